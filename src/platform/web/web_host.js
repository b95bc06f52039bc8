// The page's host, behind web_host.cpp: the start button, Form1 (the
// application region that takes the keys), the waits, the modal message and
// input boxes, and the page's end. Everything here runs on the page's one
// thread; each call that suspends the program ends by calling its `done`.
var ZubitHost = (function () {
  'use strict';

  // A wait sleeps on a timer until this long before its deadline (browsers
  // clamp nested timers to 4 ms), then yields by messages to the page
  // itself, which are not clamped, until the deadline.
  var kTimerMarginMs = 6;

  var kEndedText = 'The game has ended.';
  var kPlayAgainLabel = 'Play again';
  var kHeading = 'zubit';
  // How long after a box has the focus what it hides is made inert: later
  // than the browser tells the screen reader of the focus.
  var kInertAfterMs = 500;
  // How long an answered box, or the game's page at its end, stays after
  // the focus has left it, unseen.
  var kRemoveAfterMs = 1000;

  // The start: the button's press and the program's start, in either order.
  var start = {
    pressed: false,
    onPress: null,     // what the press starts besides the game
    program: null,     // the program's suspended start, until the press
  };

  // Form1, the application region that holds it and the open box, and the
  // keys.
  var form1 = {
    element: null,
    region: null,
    keyDown: null,     // the program's (code, key, modifiers) -> taken
    ended: false,
  };

  // The wait in progress, and the message channel that ends its last
  // milliseconds.
  var waits = {
    waiter: null,
    channel: null,
    channelStep: null,
    messagePending: false,
  };

  var boxes = {
    open: false,
    behind: [],        // what an open box hides
    inertTimer: 0,
    count: 0,          // boxes opened so far
  };

  // The start button.

  // Form1 shows once the button is pressed and the program takes keys;
  // what the press starts besides (the sound) starts with the press.
  function pressStart() {
    if (start.pressed) return;
    start.pressed = true;
    if (start.onPress) start.onPress();
    if (start.program) begin();
  }

  function begin() {
    showForm1();
    var done = start.program;
    start.program = null;
    done();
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
    var element = document.createElement('div');
    element.id = 'form1';
    element.setAttribute('role', 'application');
    element.setAttribute('aria-label', ZubitForm1Caption);
    element.tabIndex = -1;
    element.addEventListener('keydown', keyDown);
    if (line) element.append(line);
    region.append(element);
    main.append(heading, region);
    form1.region = region;
    form1.element = element;
    boxes.behind = [heading, element];
    element.focus();
    retire(old);
  }

  function watchStart(onPress) {
    start.onPress = onPress;
    var button = document.getElementById('start');
    if (button) {
      button.addEventListener('click', pressStart);
      button.focus();
    }
  }

  // Keys: each goes to the program as it comes, which queues it and says
  // whether the game takes it or leaves it to the browser.

  function keyDown(event) {
    if (boxes.open || form1.ended) return;
    var taken = form1.keyDown(event.code || '', event.key || '', {
      shift: event.shiftKey, control: event.ctrlKey, alt: event.altKey,
      meta: event.metaKey,
    });
    if (taken) event.preventDefault();
    if (waits.waiter && waits.waiter.onKey) waits.waiter.finish();
  }

  // Waits.

  function onMessage() {
    waits.messagePending = false;
    var step = waits.channelStep;
    waits.channelStep = null;
    if (step) step();
  }

  function wait(deadline, onKey, done) {
    var waiter = {onKey: onKey, finished: false, timer: 0};
    waiter.finish = function () {
      if (waiter.finished) return;
      waiter.finished = true;
      clearTimeout(waiter.timer);
      if (waits.waiter === waiter) waits.waiter = null;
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
      if (!waits.channel) {
        waits.channel = new MessageChannel();
        waits.channel.port1.onmessage = onMessage;
      }
      waits.channelStep = waiter.step;
      if (!waits.messagePending) {
        waits.messagePending = true;
        waits.channel.port2.postMessage(0);
      }
    };
    waits.waiter = waiter;
    waiter.step();
  }

  // Dialogs.

  function newDialog(prompt, labelTag) {
    var dialog = document.createElement('dialog');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    var text = document.createElement(labelTag);
    // Ids of their own: an answered box is still there as the next opens.
    text.id = 'zubit-prompt-' + ++boxes.count;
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
  // screen reader has met the box from Form1 and says its prompt. Keys go
  // to the box, never to the game (the program drops those Form1 had
  // queued).
  function openDialog(dialog, focus, onEscape) {
    boxes.open = true;
    dialog.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      if (onEscape) onEscape();
    });
    form1.region.append(dialog);
    dialog.show();
    focus.focus();
    boxes.inertTimer = setTimeout(function () { setBehindInert(true); },
                                  kInertAfterMs);
  }

  function setBehindInert(inert) {
    boxes.behind.forEach(function (element) { element.inert = inert; });
  }

  function closer(dialog, done) {
    var answered = false;
    return function (value) {
      if (answered) return;
      answered = true;
      clearTimeout(boxes.inertTimer);
      setBehindInert(false);
      boxes.open = false;
      dialog.classList.add('answered');
      done(value);
      // A box that the program opens at once takes the focus from this one
      // directly.
      if (!boxes.open && !form1.ended) form1.element.focus();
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
    entry.id = 'zubit-answer-' + boxes.count;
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

  // The end.

  function end() {
    form1.ended = true;
    // The last line takes the focus in the region, where the screen reader
    // follows the focus and says it.
    var place = form1.region || document.getElementById('zubit');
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

  return {
    // Calls `onPress` as the start button is pressed.
    watchStart: watchStart,
    // The program's start: `keyDown` reads each key of Form1 from then on,
    // and `done` is called once the button is pressed and Form1 shows.
    start: function (keyDown, done) {
      form1.keyDown = keyDown;
      start.program = done;
      if (start.pressed) begin();
    },
    focusForm1: function () {
      if (form1.element) form1.element.focus();
    },
    wait: wait,
    messageBox: messageBox,
    askText: askText,
    end: end,
  };
})();
