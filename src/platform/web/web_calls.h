// The page's calls (library.js) as the C++ host and sound device see them.
// Those marked "suspends" hand the page back to the browser until they
// return (Asyncify).
#pragma once

#include <cstddef>

extern "C" {

// Suspends until the start button has been pressed, then shows Form1,
// whose key-downs go to zubit_key_down (web_host.cpp) from then on.
void zubit_page_start();
void zubit_page_focus_form1();
// Suspends until the page holds the browser's store of the game for this
// tab: 1 once it does (or where the browser has no way to hold it, as the
// desktop plays in a folder that cannot be locked), 0 when another tab
// holds it. The hold goes when the game ends or the tab closes.
int zubit_page_hold_store();
// Suspends forever, the page saying that the game has ended.
void zubit_page_end();

// Suspends until the clock (milliseconds of performance.now()) reaches
// `deadline_ms`, or, when `wake_on_key`, until Form1 has a key-down (which
// the page has handed to zubit_key_down, web_host.cpp).
void zubit_wait(double deadline_ms, int wake_on_key);

// Suspends until the box is answered; gives the answer's code, one of
// `answers`. The box has `count` buttons, left to right, labelled by the
// lines of `labels` and answering `answers`; the one at `default_place` has
// the focus; Escape answers `escape_answer`, or nothing when it is 0.
int zubit_message_box(const char* prompt, const char* labels,
                      const int* answers, int count, int default_place,
                      int escape_answer);
// Suspends until the entry, with its buttons `ok_label` and `cancel_label`,
// is answered; gives the text typed (malloc'd UTF-8, freed by the caller),
// or null for Cancel.
char* zubit_ask_text(const char* prompt, int max_characters,
                     const char* ok_label, const char* cancel_label);

// The local calendar's year, month (1-12) and day.
void zubit_today(int* year, int* month, int* day);

// The game's files in localStorage. The names, each ended by a line feed
// (malloc'd, freed by the caller).
char* zubit_storage_list();
// The stored file's first `max_bytes` bytes (malloc'd), or null when it is
// missing or cannot be read; `size` gets their count.
char* zubit_storage_read(const char* name, size_t max_bytes, size_t* size);
// Stores the file; gives the name of its FileResult (malloc'd, freed by
// the caller).
char* zubit_storage_write(const char* name, const char* data, size_t size);

// Suspends until the WAV bytes are decoded; gives the sound's number, or -1
// when the browser cannot decode them.
int zubit_sound_decode(const char* data, size_t size);
// Starts sound `id` at once, silencing any other; suspends until it has
// ended when `to_end`.
void zubit_sound_play(int id, int to_end);
// Fades the sound that plays out and releases it.
void zubit_sound_close();
// How long a frame handed to the output now takes to be heard, in seconds,
// from what the page keeps (no query of the browser); -1 while the page
// does not know it yet.
double zubit_sound_output_delay();
}
