// The game's page: the start button, Form1 (the application region that
// takes the keys), the modal message and input boxes, the game's files in
// localStorage, the sound over Web Audio and the waits. The program reaches
// it through library.js; everything here runs on the page's one thread, and
// each call that suspends the program ends by calling its `done`.
var ZubitPage = (function () {
  'use strict';

  // Every file of the game is one localStorage entry under this prefix: all
  // pages opened from file:// share one origin.
  var kStoragePrefix = 'zubit:';
  // The Web Lock that one tab holds while its game plays in the store.
  var kStoreLock = kStoragePrefix + 'game';
  // What became of a stored file, by the names of FileResult
  // (platform/host.h), which the program reads back.
  var kStored = 'Stored';
  var kDiskFull = 'DiskFull';
  var kNoPermission = 'NoPermission';
  var kFailed = 'Failed';

  // A wait sleeps on a timer until this long before its deadline (browsers
  // clamp nested timers to 4 ms), then yields by messages to the page
  // itself, which are not clamped, until the deadline.
  var kTimerMarginMs = 6;
  // "close" fades the sound out over this long, so that it ends without a
  // click.
  var kFadeSeconds = 0.003;
  // Silence played as the sound starts: the first sound of a fresh audio
  // output can otherwise come late.
  var kWarmUpSeconds = 0.25;
  // How much longer than its sound a waiting "play" may wait for the end,
  // should the browser never say that it has ended.
  var kEndSlackMs = 500;
  // A "close" that no sound follows at once drops what the audio output
  // holds (by suspending the context and resuming it) where the context's
  // clock runs ahead by more than this, as WebKitGTK's does by what its
  // output holds (some 60 ms while a sound plays, which the fade alone
  // leaves to play). Elsewhere only the fade: Firefox drops nothing that
  // way.
  var kFlushAboveSeconds = 0.03;
  // ... but not for a sound with no more than this still to play, or one
  // that has run out: that plays out whole.
  var kFlushMarginSeconds = 0.02;
  // How long after the close the queue is dropped: the fade and a few of
  // the context's 128-frame blocks.
  var kFlushAfterMs = 10;
  // Once nothing has played for this long, the output has played out all
  // it held.
  var kDrainedSeconds = 0.5;
  // How often the lead of the context's clock is looked at: as it starts,
  // for a while once the output has played out, and while a sound that is
  // waited for plays. Each look reads currentTime, which every engine
  // answers from a value it keeps.
  var kLeadLookMs = 5;
  // How long the lead is looked at once the output has played out: some
  // ten of the engines' callbacks (about 10 ms each), between which the
  // lead falls, so that its lowest is found to within a millisecond.
  var kQuietLookSeconds = 0.1;
  // How often it is looked at again while nothing plays: the lead with an
  // empty output moves (by some milliseconds when the page's thread has
  // been held, by tens when the output was dropped and refilled).
  var kQuietRelookSeconds = 2;
  // How long after the last "close" the page's audio output is released.
  var kCloseAfterMs = 100;
  // Key codes whose default action the game leaves to the browser: Tab
  // (the way out of the region) and the function keys.
  var kTab = 9;
  var kFirstFunctionKey = 112;
  var kLastFunctionKey = 135;
  var kShiftBits = 16;
  // The code of a key that has none of its own (web/key_codes.h).
  var kOtherKeyCode = 255;

  var kEndedText = 'The game has ended.';
  var kPlayAgainLabel = 'Play again';
  var kHeading = 'zubit';
  // How long after a box has the focus what it hides is made inert: later
  // than the browser tells the screen reader of the focus.
  var kInertAfterMs = 500;
  // How long an answered box, or the game's page at its end, stays after
  // the focus has left it, unseen.
  var kRemoveAfterMs = 1000;

  var page = {
    form1: null,
    keys: [],          // key-downs not yet pumped: code | shift << 16
    keyCode: null,     // (code, key) -> the key's Windows code
    waiter: null,      // the wait in progress
    dialogOpen: false,
    region: null,      // the application region: Form1 and the open box
    behind: [],        // what an open box hides
    inertTimer: 0,
    boxes: 0,          // boxes opened so far
    ended: false,
    audio: null,
    sounds: [],        // decoded AudioBuffers, by number
    playing: null,     // {source, gain, endsAt} of the sound that plays
    closes: 0,         // the closes that may drop the output's queue, counted
    quietLead: null,   // the context's clock less the page's, all played
    latency: null,     // the output's latency as the context reports it
    drainedAt: 0,      // when the output will have played all it holds
    drainTimer: 0,
    started: false,
    onStart: null,
    channel: null,
    channelStep: null,
    messagePending: false,
    releaseStore: null,  // lets go of the store's lock
  };

  // The start button.

  function pressStart() {
    if (page.started) return;
    page.started = true;
    startAudio();
    showForm1();
    if (page.onStart) {
      var done = page.onStart;
      page.onStart = null;
      done();
    }
  }

  function startAudio() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      page.audio = new Context({latencyHint: 'interactive'});
    } catch (e) {
      page.audio = null;
      return;
    }
    var silence = page.audio.createBuffer(
        1, Math.ceil(kWarmUpSeconds * page.audio.sampleRate),
        page.audio.sampleRate);
    var source = page.audio.createBufferSource();
    source.buffer = silence;
    source.connect(page.audio.destination);
    source.start();
    // The lead of the context's clock, looked at until the warm-up has
    // played out: before the output starts it holds nothing, which gives
    // the lead that means an empty output.
    drainAt(seconds() + kWarmUpSeconds + kDrainedSeconds);
    var look = function () {
      clockAhead();
      if (seconds() < page.drainedAt && !page.ended)
        setTimeout(look, kLeadLookMs);
    };
    look();
    watchLatency();
  }

  // The page's keys: an application region holds Form1, itself an
  // application that takes the focus, and the boxes as they open, so that a
  // screen reader that leaves browse mode for Form1 stays in focus mode
  // through every box. Form1 holds the page's line: a named region with no
  // content would pass for a button with Orca, which keeps browse mode there.
  function showForm1() {
    var main = document.getElementById('zubit');
    var line = main.querySelector('p');
    var old = Array.prototype.slice.call(main.children).filter(
        function (element) { return element !== line; });
    var heading = document.createElement('h1');
    heading.textContent = kHeading;
    var region = document.createElement('div');
    region.setAttribute('role', 'application');
    var form1 = document.createElement('div');
    form1.id = 'form1';
    form1.setAttribute('role', 'application');
    form1.setAttribute('aria-label', ZubitForm1Caption);
    form1.tabIndex = -1;
    form1.addEventListener('keydown', keyDown);
    if (line) form1.append(line);
    region.append(form1);
    main.append(heading, region);
    page.region = region;
    page.behind = [heading, form1];
    page.form1 = form1;
    form1.focus();
    retire(old);
  }

  function watchStart() {
    var button = document.getElementById('start');
    if (button) {
      button.addEventListener('click', pressStart);
      button.focus();
    }
  }

  // Keys.

  function keyDown(event) {
    if (page.dialogOpen || page.ended) return;
    // A key pressed before the program has started fills the slot as a key
    // of no code of its own would: it can only end the opening sound.
    var code = page.keyCode ? page.keyCode(event.code || '', event.key || '')
                            : kOtherKeyCode;
    var modified = event.ctrlKey || event.altKey || event.metaKey;
    if (!modified && code !== kTab &&
        !(code >= kFirstFunctionKey && code <= kLastFunctionKey))
      event.preventDefault();
    var shift = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
        (event.altKey ? 4 : 0);
    page.keys.push(code | shift << kShiftBits);
    if (page.waiter && page.waiter.onKey) page.waiter.finish();
  }

  function takeKey() {
    return page.keys.length ? page.keys.shift() : -1;
  }

  // Waits.

  function onMessage() {
    page.messagePending = false;
    var step = page.channelStep;
    page.channelStep = null;
    if (step) step();
  }

  function wait(deadline, onKey, done) {
    var waiter = {onKey: onKey, finished: false, timer: 0};
    waiter.finish = function () {
      if (waiter.finished) return;
      waiter.finished = true;
      clearTimeout(waiter.timer);
      if (page.waiter === waiter) page.waiter = null;
      done();
    };
    waiter.step = function () {
      if (waiter.finished) return;
      var left = deadline - performance.now();
      if (left <= 0) return waiter.finish();
      if (left > kTimerMarginMs) {
        waiter.timer = setTimeout(waiter.step, left - kTimerMarginMs);
        return;
      }
      if (!page.channel) {
        page.channel = new MessageChannel();
        page.channel.port1.onmessage = onMessage;
      }
      page.channelStep = waiter.step;
      if (!page.messagePending) {
        page.messagePending = true;
        page.channel.port2.postMessage(0);
      }
    };
    page.waiter = waiter;
    if (onKey && page.keys.length) return waiter.finish();
    waiter.step();
  }

  // Dialogs.

  function newDialog(prompt, labelTag) {
    var dialog = document.createElement('dialog');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    var text = document.createElement(labelTag);
    // Ids of their own: an answered box is still there as the next opens.
    text.id = 'zubit-prompt-' + ++page.boxes;
    text.className = 'prompt';
    text.textContent = prompt;
    // A message box is named by its prompt, said as the focus enters it; an
    // entry's box is not, since the prompt names the entry.
    if (labelTag !== 'label') dialog.setAttribute('aria-labelledby', text.id);
    dialog.append(text);
    return {dialog: dialog, text: text};
  }

  function newButton(label, onClick) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.addEventListener('click', onClick);
    return button;
  }

  // Opens `dialog` with the focus on `focus`; `answer(value)` closes it and
  // hands `value` to `done`, once. The box opens beside Form1 in the
  // application region, not in the browser's top layer (where a modal
  // dialog would leave the region, and the screen reader its focus mode);
  // what it hides is made inert once the focus is in the box, so that the
  // screen reader has met the box from Form1 and says its prompt.
  function openDialog(dialog, focus, onEscape) {
    // Keys that Form1 had queued go to the dialog, never to the game.
    page.keys.length = 0;
    page.dialogOpen = true;
    dialog.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      if (onEscape) onEscape();
    });
    page.region.append(dialog);
    dialog.show();
    focus.focus();
    page.inertTimer = setTimeout(function () { setBehindInert(true); },
                                 kInertAfterMs);
  }

  function setBehindInert(inert) {
    page.behind.forEach(function (element) { element.inert = inert; });
  }

  function closer(dialog, done) {
    var answered = false;
    return function (value) {
      if (answered) return;
      answered = true;
      clearTimeout(page.inertTimer);
      setBehindInert(false);
      page.dialogOpen = false;
      page.keys.length = 0;
      dialog.classList.add('answered');
      done(value);
      // A box that the program opens at once takes the focus from this one
      // directly.
      if (!page.dialogOpen && !page.ended) page.form1.focus();
      retire([dialog]);
    };
  }

  // What the focus has left, answered: it stays a while, unseen, since the
  // screen reader must meet the new focus while the box or page that had it
  // is still there (a focus that its element takes away with it moves the
  // screen reader's own on without a word, and the next focus then goes
  // unsaid). A screen reader may still move the focus back into it (Orca
  // does, to the start button, when a key cuts short its reading of the
  // page): the focus goes straight back where it came from, before the
  // browser has told anyone. A disabled control would not do: the browser
  // gives such a focus to the document, out of the game.
  function retire(elements) {
    elements.forEach(function (element) {
      element.classList.add('answered');
      element.addEventListener('focusin', giveFocusBack);
    });
    setTimeout(function () {
      elements.forEach(function (element) { element.remove(); });
    }, kRemoveAfterMs);
  }

  function giveFocusBack(event) {
    var from = event.relatedTarget;
    if (from && from.isConnected && !from.closest('.answered')) from.focus();
  }

  // A box as the program describes it: its buttons' labels and answers,
  // left to right, the default's place, and what Escape answers (null:
  // nothing).
  function messageBox(prompt, box, done) {
    var parts = newDialog(prompt, 'p');
    var answer = closer(parts.dialog, done);
    var row = document.createElement('div');
    var focus = null;
    box.labels.forEach(function (label, place) {
      var button = newButton(label, function () { answer(box.answers[place]); });
      if (place === box.defaultPlace) {
        button.autofocus = true;
        focus = button;
      }
      row.append(button);
    });
    parts.dialog.append(row);
    openDialog(parts.dialog, focus, box.escape === null ? null : function () {
      answer(box.escape);
    });
  }

  // An entry with the buttons `labels.ok` and `labels.cancel`.
  function askText(prompt, maxCharacters, labels, done) {
    var parts = newDialog(prompt, 'label');
    var answer = closer(parts.dialog, done);
    var entry = document.createElement('input');
    entry.type = 'text';
    entry.id = 'zubit-answer-' + page.boxes;
    entry.maxLength = maxCharacters;
    entry.autocomplete = 'off';
    entry.spellcheck = false;
    entry.autofocus = true;
    parts.text.htmlFor = entry.id;
    entry.addEventListener('keydown', function (event) {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      answer(entry.value);
    });
    var row = document.createElement('div');
    row.append(newButton(labels.ok, function () { answer(entry.value); }),
               newButton(labels.cancel, function () { answer(null); }));
    parts.dialog.append(entry, row);
    openDialog(parts.dialog, entry, function () { answer(null); });
  }

  // The store's hold.

  // Calls `done(true)` once this tab holds the store's lock, until the game
  // ends or the tab closes; `done(false)` when another tab holds it. A
  // browser without Web Locks, or one that refuses this page a lock, plays
  // without a hold, as the desktop does on a file system without locks.
  function holdStore(done) {
    var answered = false;
    var answer = function (held) {
      if (answered) return;
      answered = true;
      done(held);
    };
    var locks = navigator.locks;
    if (!locks || !locks.request) return answer(true);
    try {
      locks.request(kStoreLock, {ifAvailable: true}, function (lock) {
        if (!lock) return answer(false);
        answer(true);
        return new Promise(function (release) {
          page.releaseStore = release;
        });
      }).catch(function () { answer(true); });
    } catch (e) {
      answer(true);
    }
  }

  // Files.

  function storage() {
    // Throws a SecurityError where the browser refuses the page storage.
    return window.localStorage;
  }

  function listFiles() {
    var names = [];
    try {
      var store = storage();
      for (var i = 0; i < store.length; ++i) {
        var key = store.key(i);
        if (key === null || key.indexOf(kStoragePrefix) !== 0) continue;
        var name = key.slice(kStoragePrefix.length);
        if (name && name.indexOf('\n') < 0 && name.indexOf('\0') < 0)
          names.push(name);
      }
    } catch (e) {
      return [];
    }
    return names;
  }

  // The file's bytes, UTF-8 as the desktop writes them; null when it is
  // missing or storage is refused.
  function readFile(name) {
    var text;
    try {
      text = storage().getItem(kStoragePrefix + name);
    } catch (e) {
      return null;
    }
    if (text === null) return null;
    return new TextEncoder().encode(text);
  }

  function writeFile(name, bytes) {
    // The game writes UTF-8; a byte that is not becomes U+FFFD.
    var text = new TextDecoder('utf-8').decode(bytes);
    try {
      storage().setItem(kStoragePrefix + name, text);
      return kStored;
    } catch (e) {
      var kind = e && e.name;
      if (kind === 'QuotaExceededError') return kDiskFull;
      if (kind === 'SecurityError') return kNoPermission;
      return kFailed;
    }
  }

  // Sound.

  function decodeSound(bytes, done) {
    if (!page.audio) return done(-1);
    var decoding;
    try {
      decoding = page.audio.decodeAudioData(bytes.buffer);
    } catch (e) {
      return done(-1);
    }
    decoding.then(function (buffer) {
      page.sounds.push(buffer);
      done(page.sounds.length - 1);
    }, function () {
      done(-1);
    });
  }

  function seconds() { return performance.now() / 1000; }

  // The output's latency as the context reports it (outputLatency), read
  // once the context runs and its first sound has played, and kept; read
  // again only when the context's output device changes. Never read in a
  // loop: Firefox answers each read by a query of its audio server made on
  // this thread (read every few milliseconds, it deadlocked the tab), where
  // Chromium and WebKit answer from a value they keep. Before the output
  // runs the engines report no latency yet.
  function watchLatency() {
    var audio = page.audio;
    var read = function () {
      if (page.audio !== audio || audio.state !== 'running') return;
      page.latency = audio.outputLatency || 0;
    };
    var readOnceRunning = function () {
      if (audio.state !== 'running') return;
      audio.removeEventListener('statechange', readOnceRunning);
      setTimeout(read, kWarmUpSeconds * 1000);
    };
    audio.addEventListener('statechange', readOnceRunning);
    readOnceRunning();
    audio.addEventListener('sinkchange', read);
  }

  // How long a frame handed to the context now takes to be heard: the
  // output's latency the context reported, and how far its clock runs
  // ahead of the page's beyond its lead when the output holds nothing,
  // which is what the context itself holds: up to one of its callbacks in
  // Chromium and Firefox (the baseLatency they report is that callback,
  // counted here as it stands at this moment), and all its output holds in
  // WebKitGTK, which reports no output latency. Null until the latency has
  // been read. What the page's waits for the end of a sound and the
  // program's response windows both count.
  function outputDelay() {
    if (page.latency === null) return null;
    return page.latency + clockAhead();
  }

  // How far the context's clock runs ahead of the page's beyond its lead
  // when the output holds nothing.
  function clockAhead() {
    var lead = page.audio.currentTime - seconds();
    if (page.quietLead === null || lead < page.quietLead)
      page.quietLead = lead;
    return lead - page.quietLead;
  }

  // The output will have played all it holds at `when` (seconds()); the
  // lead is looked at anew then, and again every so often until a sound
  // plays, since the lead with an empty output moves.
  function drainAt(when) {
    page.drainedAt = when;
    clearTimeout(page.drainTimer);
    var relook = function () {
      if (page.ended || !page.audio) return;
      var lowest = null;
      var until = seconds() + kQuietLookSeconds;
      var look = function () {
        if (page.drainTimer !== timer) return;
        var lead = page.audio.currentTime - seconds();
        if (lowest === null || lead < lowest) lowest = lead;
        if (seconds() < until && !page.ended) {
          setTimeout(look, kLeadLookMs);
          return;
        }
        page.quietLead = lowest;
        timer = setTimeout(relook, kQuietRelookSeconds * 1000);
        page.drainTimer = timer;
      };
      look();
    };
    var timer = setTimeout(relook, Math.max(0, when - seconds()) * 1000);
    page.drainTimer = timer;
  }

  // Drops what the output holds: the context suspended and resumed,
  // asked together (a resume asked once the suspend is done made the next
  // sound later still). A sound started meanwhile starts as it resumes.
  function flushOutput() {
    page.audio.suspend().catch(function () {});
    page.audio.resume().catch(function () {});
  }

  function stopNow() {
    var playing = page.playing;
    if (!playing) return;
    page.playing = null;
    var ahead = clockAhead();
    drainAt(seconds() + kDrainedSeconds);
    playing.source.onended = function () {
      playing.source.disconnect();
      playing.gain.disconnect();
    };
    if (ahead > kFlushAboveSeconds &&
        seconds() < playing.endsAt - kFlushMarginSeconds) {
      // Once the fade has been handed to the output, unless a sound has
      // started by then: a play right after a close is heard no sooner for
      // the drop (a resumed output fills its queue again first), and a
      // suspend holds the page's thread for some milliseconds.
      var closes = ++page.closes;
      setTimeout(function () {
        if (page.closes === closes && !page.playing && !page.ended) {
          flushOutput();
          drainAt(seconds() + kFlushAfterMs / 1000);
        }
      }, kFlushAfterMs);
    }
    var now = page.audio.currentTime;
    playing.gain.gain.cancelScheduledValues(now);
    playing.gain.gain.setValueAtTime(playing.gain.gain.value, now);
    playing.gain.gain.linearRampToValueAtTime(0, now + kFadeSeconds);
    try {
      playing.source.stop(now + kFadeSeconds);
    } catch (e) {
      // Already stopped.
    }
  }

  function playSound(id, toEnd, done) {
    stopNow();
    var buffer = page.sounds[id];
    if (!page.audio || !buffer) return done();
    var source = page.audio.createBufferSource();
    source.buffer = buffer;
    var gain = page.audio.createGain();
    source.connect(gain);
    gain.connect(page.audio.destination);
    clockAhead();
    var playing = {source: source, gain: gain,
                   endsAt: seconds() + buffer.duration};
    page.playing = playing;
    drainAt(playing.endsAt + kDrainedSeconds);
    source.start();
    if (!toEnd) return done();
    var finished = false;
    var finish = function () {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      clearTimeout(looking);
      done();
    };
    // "ended" comes once the context has played the sound; the player
    // hears its end once the output has played what it held then, which
    // is looked at while the sound plays (the lead falls as soon as the
    // context runs silent).
    var held = 0;
    var looking = 0;
    var look = function () {
      held = outputDelay() || 0;
      looking = setTimeout(look, kLeadLookMs);
    };
    look();
    source.onended = function () {
      clearTimeout(timer);
      clearTimeout(looking);
      timer = setTimeout(finish, Math.max(held, outputDelay() || 0) * 1000);
    };
    var timer = setTimeout(finish, buffer.duration * 1000 + kEndSlackMs);
  }

  // The end.

  function end() {
    stopNow();
    page.ended = true;
    if (page.releaseStore) page.releaseStore();
    // The sound device goes once the fade is over.
    if (page.audio) {
      var audio = page.audio;
      setTimeout(function () { audio.close(); }, kCloseAfterMs);
    }
    // The last line takes the focus in the region, where the screen reader
    // follows the focus and says it.
    var place = page.region || document.getElementById('zubit');
    var old = Array.prototype.slice.call(place.children);
    var line = document.createElement('p');
    line.id = 'ended';
    line.tabIndex = -1;
    line.textContent = kEndedText;
    var again = newButton(kPlayAgainLabel, function () {
      window.location.reload();
    });
    place.append(line, again);
    line.focus();
    retire(old);
  }

  watchStart();

  return {
    // Calls the program's suspended start once the button is pressed.
    start: function (done) {
      if (page.started) return done();
      page.onStart = done;
    },
    holdStore: holdStore,
    focusForm1: function () {
      if (page.form1) page.form1.focus();
    },
    setKeyCode: function (keyCode) { page.keyCode = keyCode; },
    takeKey: takeKey,
    keyPending: function () { return page.keys.length > 0; },
    wait: wait,
    messageBox: messageBox,
    askText: askText,
    listFiles: listFiles,
    readFile: readFile,
    writeFile: writeFile,
    decodeSound: decodeSound,
    playSound: playSound,
    closeSound: stopNow,
    // The output's delay in seconds, or -1 while it is not known.
    outputDelay: function () {
      var delay = page.audio ? outputDelay() : null;
      return delay === null ? -1 : delay;
    },
    end: end,
  };
})();
