// Turns the bytes a terminal sends into key presses with the Windows
// virtual-key codes that the game compares PressedKey with: one key for each
// character typed and for each escape sequence, whatever the terminal split
// it into.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/virtual_keys.h"

namespace zubit {

struct TerminalKey {
  // kKeyOther for a key the table does not know, or a sequence it cannot
  // read.
  int code = kKeyOther;
  // As the shift argument of a Windows key-down (KeyModifier bits).
  int shift = 0;
  // The character the key types, in the bytes the terminal sent; empty for
  // a key that types none (an arrow, Enter, a control key).
  std::string text;

  bool operator==(const TerminalKey&) const = default;
};

class KeyDecoder {
 public:
  // How long an escape, or a sequence begun, waits for the rest before it
  // counts as it stands: a lone ESC is the Escape key. Terminals send a
  // whole sequence at once; a remote shell may split it across packets.
  static constexpr double kEscapeSeconds = 0.05;
  // A sequence longer than this is no key of any terminal.
  static constexpr size_t kLongestSequence = 32;

  // `utf8`: the terminal sends characters in UTF-8, so that the bytes of
  // one character are one key; otherwise every byte is a character.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Takes bytes the terminal sent at `now` (seconds on any steady clock).
  void Feed(std::string_view bytes, double now);
  // The next whole key, if any by `now`; bytes left waiting for the rest of
  // a sequence since kEscapeSeconds before `now` are taken as they stand.
  std::optional<TerminalKey> Next(double now);
  // Forgets every key not taken yet, and the bytes waiting for the rest of
  // one: what was typed before a question was asked.
  void DropKeys();
  // Whether Next(now) has a key to give.
  bool Ready(double now) const;
  // When the bytes waiting for the rest of a sequence will count as they
  // stand; infinity when there are none.
  double Expiry() const;

 private:
  // Decodes the key at the start of `bytes`: the bytes it takes, or 0 when
  // they are the start of a key whose rest has not come yet. `whole`: no
  // more is coming, so that nothing waits (then never 0 for non-empty
  // bytes).
  size_t Decode(std::string_view bytes, bool whole, TerminalKey* key) const;
  size_t DecodeCharacter(std::string_view bytes, bool whole,
                         TerminalKey* key) const;
  // Moves the whole keys at the start of pending_ to keys_.
  void Split(bool whole);

  bool utf8_;
  std::string pending_;
  double pending_since_ = 0;
  std::deque<TerminalKey> keys_;
};

}  // namespace zubit
