#!/usr/bin/env python3
"""The game's web page in a real browser, as a blind player meets it, in each
of the three engines (tests/zubit_testing/browsers.py): Chromium, Firefox and WebKitGTK.

Every dialog is read the way a screen reader reads it: in Chromium from the
page's whole accessibility tree (Accessibility.getFullAXTree: role, name,
the pieces of text, the buttons, the focused node); in Firefox and WebKitGTK,
whose WebDriver gives no tree, from each element's computed role and name,
with the text read from the page. Answers are real key events to whatever
has the focus. Which sound the page plays is seen by a script the test puts
into a copy of the page before its own, which notes each sound as the page
decodes it (by a hash of its bytes) and each start of one. The game's files
are read from the page's localStorage. The browser plays into a private
PulseAudio server with a null sink, whose monitor the sound tests record.

Run one test at a time, each in a process of its own, with the engine in
ZUBIT_ENGINE (chromium when unset), the page's path in ZUBIT_PAGE and the
sounds it holds in ZUBIT_SOUNDS:

    ZUBIT_ENGINE=firefox ZUBIT_PAGE=build/web/zubit.html \\
        zubit_web_e2e.py FirstRun.test_first_run
"""

import os
import re
import shutil
import sys
import tempfile
import time
import unittest
import wave

import numpy

from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
from zubit_testing.browsers import key_actions, open_browser, page_clock
from zubit_testing.harness import poll_until
from zubit_testing.recording import Recording
from zubit_testing.private_pulse import PrivatePulse
from zubit_testing import scenarios
from zubit_testing.scenarios import (
    CUES, CUE_STYLE_QUESTION, INSTRUCTIONS_QUESTION, LEVEL_QUESTION,
    PLAY_AGAIN, READY_QUESTION, SOUND_CARD_QUESTION, SOUND_STEMS, play_hits,
    set_up_game)

# How CTest names these tests: each class in a process of its own, in each
# engine (zubit_testing/discover.py).
CTEST = {"name": "web_e2e", "by": "class",
         "variants": {engine: {"ZUBIT_ENGINE": engine}
                      for engine in ("chromium", "firefox", "webkit")}}

PAGE = os.path.abspath(os.environ.get("ZUBIT_PAGE", "build/web/zubit.html"))
SOUND_TEST_PAGE = os.path.abspath(os.environ.get(
    "ZUBIT_SOUND_TEST_PAGE",
    "build/web/src/platform/web/zubit_web_sound_test.html"))
SOUNDS = os.path.abspath(os.environ.get(
    "ZUBIT_SOUNDS", os.path.join(HERE, "..", "..", "sounds")))
ENGINE = os.environ.get("ZUBIT_ENGINE", "chromium")

# The pause after each key that a test presses.
KEY_PAUSE_MS = 30
STORAGE_PREFIX = "zubit:"
START_LINE = "zubit is played with a screen reader and the arrow keys."
ENDED_LINE = "The game has ended."

# Each key by the name the desktop tests give it.
KEYS = {"Right": Keys.ARROW_RIGHT, "Left": Keys.ARROW_LEFT,
        "Down": Keys.ARROW_DOWN, "Up": Keys.ARROW_UP, "space": Keys.SPACE,
        "Return": Keys.ENTER, "Escape": Keys.ESCAPE, "Tab": Keys.TAB}

# Put into the page before its own script: notes each sound the page
# decodes by a hash of its bytes (FNV-1a; the game's sounds are plain WAV
# files, which the device hands on unchanged), each start of one, and each
# change the page makes to its storage.
SOUND_LOG = """
(() => {
  const log = [];
  window.zubitTestSounds = log;
  const hashes = new WeakMap();
  const hash = (bytes) => {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; ++i) {
      h ^= bytes[i];
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h;
  };
  window.zubitTestDecodes = 0;
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (data, ...rest) {
    ++window.zubitTestDecodes;
    const h = hash(new Uint8Array(data));
    return decode.call(this, data, ...rest).then((buffer) => {
      hashes.set(buffer, h);
      return buffer;
    });
  };
  // Every change of the page's storage, counted.
  window.zubitTestWrites = 0;
  for (const name of ['setItem', 'removeItem', 'clear']) {
    const change = Storage.prototype[name];
    Storage.prototype[name] = function (...args) {
      ++window.zubitTestWrites;
      return change.apply(this, args);
    };
  }
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const h = this.buffer ? hashes.get(this.buffer) : undefined;
    if (h !== undefined) log.push({hash: h, time: performance.now()});
    return start.apply(this, args);
  };
})();
"""


def fnv1a(data):
    h = 0x811c9dc5
    for byte in data:
        h = ((h ^ byte) * 0x01000193) & 0xffffffff
    return h


def sound_hashes():
    """The stem of each sound the page holds, by the hash of its file."""
    hashes = {}
    for stem in SOUND_STEMS:
        with open(os.path.join(SOUNDS, stem + ".wav"), "rb") as f:
            hashes[fnv1a(f.read())] = stem
    return hashes


def instrumented(page, folder):
    """A copy of `page` in `folder` with the sound log's script first in its
    head, run before the page's own: one way into every engine."""
    with open(page, encoding="utf-8") as f:
        html = f.read()
    head = html.index("<head>") + len("<head>")
    html = html[:head] + "<script>" + SOUND_LOG + "</script>" + html[head:]
    copy = os.path.join(folder, os.path.basename(page))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(html)
    return copy


def spoken(text):
    """`text` as an accessible name holds it: every run of white space,
    line breaks among them, one blank."""
    return re.sub(r"\s+", " ", text)


def value_of(node, field):
    return node.get(field, {}).get("value", "")


def is_focused(node):
    return any(p["name"] == "focused" and p["value"].get("value")
               for p in node.get("properties", []))


class Dialog:
    def __init__(self, node_id, role, name, texts, buttons, focus):
        self.node_id = node_id
        self.role = role
        self.name = name
        self.texts = texts      # the text it shows, piece by piece
        self.buttons = buttons  # left to right
        self.focus = focus

    def __repr__(self):
        return (f"Dialog({self.role!r}, {self.name!r}, {self.buttons!r}, "
                f"focus {self.focus!r})")


class View:
    """What a screen reader meets on the page at one moment: the focused
    node as (role, name, value), the pieces of text, the open dialogs and
    every button as (role, name)."""

    def __init__(self, focus, texts, dialogs, buttons):
        self.focus = focus
        self.texts = texts
        self.dialogs = dialogs
        self.buttons = buttons


def tree_view(browser):
    """Chromium: the view from the whole accessibility tree."""
    tree = browser.cdp("Accessibility.getFullAXTree")["nodes"]
    nodes = {node["nodeId"]: node for node in tree}
    shown = [n for n in nodes.values() if not n.get("ignored")]

    def descendants(node, role):
        found = []
        for child in node.get("childIds", []):
            child_node = nodes.get(child)
            if child_node is None:
                continue
            if not child_node.get("ignored") and value_of(
                    child_node, "role") == role:
                found.append(child_node)
            found += descendants(child_node, role)
        return found

    focused = [n for n in shown if is_focused(n)
               and value_of(n, "role") != "RootWebArea"]
    focus = None
    if focused:
        node = focused[-1]  # the innermost
        focus = (value_of(node, "role"), value_of(node, "name"),
                 value_of(node, "value"))
    dialogs = [Dialog(box["nodeId"], value_of(box, "role"),
                      value_of(box, "name"),
                      [value_of(t, "name")
                       for t in descendants(box, "StaticText")],
                      [value_of(b, "name")
                       for b in descendants(box, "button")], focus)
               for box in shown
               if value_of(box, "role") in ("alertdialog", "dialog")]
    return View(focus, [value_of(n, "name") for n in shown
                        if value_of(n, "role") == "StaticText"],
                dialogs, [(value_of(n, "role"), value_of(n, "name"))
                          for n in shown if value_of(n, "role") == "button"])


# The page's elements whose computed role and name are asked for: the
# focused one (none when it is the page itself), every open dialog (each
# numbered once for good) with its buttons and its pieces of text, and every
# button of the page; none of what the page has done with (`.answered`,
# unseen, kept a moment for the screen reader).
DOM_LOOK = """
const number = (e) => e.zubitTestNumber ||
    (e.zubitTestNumber = window.zubitTestNumbers =
         (window.zubitTestNumbers || 0) + 1);
const texts = (root) => {
  const found = [];
  const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    const parent = n.parentElement;
    if (parent && parent.closest('script, style, [hidden], .answered'))
      continue;
    if (n.data.trim()) found.push(n.data);
  }
  return found;
};
const active = document.activeElement;
const focus = active && active !== document.body &&
    active !== document.documentElement ? active : null;
return {
  focus: focus, value: focus && 'value' in focus ? focus.value : '',
  texts: texts(document.body),
  dialogs: Array.from(document.querySelectorAll(
      'dialog[open]:not(.answered)')).map(
      (d) => ({element: d, number: number(d), texts: texts(d),
               buttons: Array.from(d.querySelectorAll('button'))})),
  buttons: Array.from(document.querySelectorAll('button')).filter(
      (b) => !b.closest('.answered')),
};
"""


def dom_view(browser):
    """Firefox and WebKitGTK: the view from the computed role and name that
    their accessibility code gives each element, the text from the page."""
    seen = browser.js(DOM_LOOK)
    focus = None
    if seen["focus"] is not None:
        focus = browser.role_and_name(seen["focus"]) + (seen["value"] or "",)
    dialogs = []
    for box in seen["dialogs"]:
        role, name = browser.role_and_name(box["element"])
        dialogs.append(Dialog(
            box["number"], role, name, box["texts"],
            [browser.role_and_name(b)[1] for b in box["buttons"]], focus))
    return View(focus, seen["texts"], dialogs,
                [browser.role_and_name(b) for b in seen["buttons"]])


class SoundLog:
    """The sounds the page starts, in order, by their stems."""

    def __init__(self, browser):
        self.browser = browser
        self.hashes = sound_hashes()
        self.pending = []
        self.started = []  # every start read so far, in order

    def _read(self):
        entries = self.browser.js(
            "return window.zubitTestSounds ? "
            "window.zubitTestSounds.splice(0) : [];")
        for entry in entries:
            start = (self.hashes.get(entry["hash"], "?"), entry["time"])
            self.pending.append(start)
            self.started.append(start)

    def next_sound(self, wanted=None):
        return self.next_start(wanted)[0]

    def next_start(self, wanted=None):
        """(stem, performance.now() of its start) of the next sound started,
        skipping those not in `wanted` when it is given."""
        def look():
            while self.pending:
                start = self.pending.pop(0)
                if wanted is None or start[0] in wanted:
                    return start
            self._read()
            return None
        return poll_until(look, f"no sound of {wanted} was played")


class WebGameTest(unittest.TestCase):
    """A sound server, a browser of the engine ZUBIT_ENGINE and the page in
    it, all gone afterwards; the methods the desktop tests' helpers
    (set_up_game, play_hits) call."""

    # Whether the browser refuses the page its storage.
    block_storage = False

    def setUp(self):
        self.pulse = PrivatePulse()
        self.pulse.start()
        self.addCleanup(self.pulse.stop)
        self.folder = tempfile.mkdtemp(prefix="zubit-web-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.browser = open_browser(ENGINE, self.pulse.env,
                                    self.block_storage)
        self.addCleanup(self.browser.quit)
        self.sounds = SoundLog(self.browser)

    def open_page(self, files=None, page=PAGE):
        """Opens the page, with `files` (name: text) stored beforehand."""
        self.browser.get("file://" + instrumented(page, self.folder))
        self.until(lambda: self.browser.js(
            "return document.readyState === 'complete'"), "the page loaded")
        for name, text in (files or {}).items():
            self.browser.js("localStorage.setItem(arguments[0], arguments[1])",
                            STORAGE_PREFIX + name, text)

    def start(self, form1=True):
        """Presses "Start zubit" as the player does; Form1 has the keys
        unless `form1` is false (a box may take them at once)."""
        page = self.until(lambda: self.page() if self.page().focus else None,
                          "the start button took the focus")
        self.assertEqual(page.focus, ("button", "Start zubit", ""))
        self.assertEqual(page.texts, [START_LINE, "Start zubit"])
        self.press("Return")
        if form1:
            self.wait_form1_focused()

    def page(self):
        if self.browser.has_ax_tree:
            return tree_view(self.browser)
        return dom_view(self.browser)

    def until(self, look, what):
        return poll_until(look, what)

    def wait_form1_focused(self):
        self.until(lambda: self.page().focus == ("application", "Form1", ""),
                   "Form1 did not get the keyboard focus")

    def press(self, *keys):
        steps = []
        for key in keys:
            key = KEYS.get(key, key)
            steps += [("down", key), ("up", key)]
        self.browser.perform(key_actions(steps, KEY_PAUSE_MS))

    def type_text(self, text):
        self.browser.perform(key_actions(
            [step for c in text for step in (("down", c), ("up", c))]))

    def files(self):
        """The game's files in localStorage, as the bytes of a file: the
        value in UTF-8 (where half a character becomes U+FFFD)."""
        stored = self.browser.js(
            "const files = {};"
            "for (let i = 0; i < localStorage.length; ++i) {"
            "  const key = localStorage.key(i);"
            "  if (key.startsWith(arguments[0]))"
            "    files[key.slice(arguments[0].length)] = Array.from("
            "        new TextEncoder().encode(localStorage.getItem(key)));"
            "}"
            "return files;", STORAGE_PREFIX)
        return {name: bytes(data) for name, data in stored.items()}

    def ended(self):
        """Waits for the page's last line, focused, and its button."""
        self.until(lambda: self.browser.js(
            "return document.activeElement && "
            "document.activeElement.textContent") == ENDED_LINE,
            "the page did not say that the game has ended")
        self.assertIn(("button", "Play again"), self.page().buttons)

    # Dialogs, as a screen reader presents them.

    def dialog(self):
        def look():
            page = self.page()
            if len(page.dialogs) != 1 or page.focus is None:
                return None
            return page.dialogs[0]
        return self.until(look, "no dialog opened")

    def gone(self, dialog):
        self.until(lambda: not any(
            d.node_id == dialog.node_id for d in self.page().dialogs),
            f"{dialog} stayed open")

    def name_of(self, text):
        """`text` as this engine names a node by it. Chromium makes each run
        of blanks one blank; Firefox trims the ends as well, and WebKitGTK
        keeps the line breaks: a screen reader says each alike, so the
        names are compared with white space folded and trimmed there."""
        if self.browser.has_ax_tree:
            return spoken(text)
        return spoken(text).strip()

    def expect_prompt(self, dialog, prompt):
        """The prompt is the box's name, which a screen reader reads as it
        opens, and its text, every line and blank kept, the first thing in
        it; the box has no title of its own."""
        self.assertEqual(self.name_of(dialog.name), spoken(prompt)
                         if self.browser.has_ax_tree else self.name_of(prompt))
        self.assertEqual(dialog.texts[0], prompt)

    def expect_message(self, prompt, default, buttons=("Yes", "No")):
        dialog = self.dialog()
        self.expect_prompt(dialog, prompt)
        self.assertEqual(dialog.texts[1:], list(buttons))
        self.assertEqual(dialog.buttons, list(buttons))
        self.assertEqual(dialog.focus[:2], ("button", default))
        return dialog

    def answer(self, dialog, button):
        """Moves the focus to `button` with Tab or Shift+Tab, then presses
        Enter."""
        target = dialog.buttons.index(button)
        here = dialog.buttons.index(self.page().focus[1])
        for _ in range(abs(target - here)):
            if target > here:
                self.press("Tab")
            else:
                # Shift held down over the Tab.
                self.browser.perform(key_actions(
                    [("down", Keys.SHIFT), ("down", Keys.TAB),
                     ("up", Keys.TAB), ("up", Keys.SHIFT)]))
        self.until(lambda: self.page().focus[:2] == ("button", button),
                   f"the focus did not reach {button}")
        self.press("Return")
        self.gone(dialog)

    def expect_input(self, prompt):
        dialog = self.dialog()
        # The prompt names the entry, not its box, so that it is read once;
        # it is the box's first text, every line kept.
        self.assertEqual(dialog.name, "")
        self.assertEqual(dialog.texts[0], prompt)
        self.assertEqual(dialog.buttons, ["OK", "Cancel"])
        # The entry has the focus, is empty, and is named by the question.
        self.assertEqual(dialog.focus[0], "textbox")
        self.assertEqual(self.name_of(dialog.focus[1]),
                         spoken(prompt).strip())
        self.assertEqual(dialog.focus[2], "")
        return dialog

    def enter(self, dialog, text):
        if text:
            self.type_text(text)
            self.until(lambda: self.page().focus == (
                "textbox", dialog.focus[1], text),
                       f"the entry did not take {text!r}")
        self.press("Return")
        self.gone(dialog)

    def play_hits(self, sounds, hits):
        play_hits(self, sounds, hits)

    def set_up_game(self, style, level, instructions_default):
        set_up_game(self, style, level, instructions_default)
        self.wait_form1_focused()


class FirstRun(WebGameTest):
    def test_first_run(self):
        """Empty storage: every setup question, a time-out, the report, the
        end of the page."""
        self.open_page()
        self.start()
        # A key during the pre-roll waits for the opening sound, and ends it.
        self.press("space")

        scenarios.read_the_instructions(self)
        # An entry takes the longest line the game stores, and no more; an
        # answer that is no cue style is asked again.
        dialog = scenarios.the_synthesizer_question(self, "No")
        self.type_text("v" * 260)
        self.until(lambda: self.page().focus == (
            "textbox", dialog.focus[1], "v" * 255), "the entry took 255")
        self.press("Return")
        self.gone(dialog)
        self.enter(self.expect_input(CUE_STYLE_QUESTION), "v")
        self.enter(self.expect_input(LEVEL_QUESTION), "1")
        dialog = self.expect_message(READY_QUESTION, "Yes")
        # A Yes/No box has no Cancel: Escape leaves it open.
        self.press("Escape")
        time.sleep(0.3)
        self.assertEqual(self.dialog().node_id, dialog.node_id)
        self.answer(dialog, "Yes")

        # No key: the start sound and the first cue run out; a miss. The
        # keys the boxes took never reached the game: the start sound ran
        # its whole time.
        self.wait_form1_focused()
        start = self.sounds.next_start({"start"})[1]
        cue = self.sounds.next_start(CUES)[1]
        self.assertGreaterEqual(cue - start, 2100)
        self.assertEqual(self.sounds.next_sound(), "miss")
        self.answer(scenarios.the_report_twice(self, scenarios.report(0)),
                    "No")

        self.ended()
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})


class Record(WebGameTest):
    def test_a_record_set_with_the_arrows_is_read_back_after_a_reload(self):
        self.open_page({"zubit.cfg": " 1 \r\n"})
        self.start()
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")

        record = scenarios.a_record_of_three(self, self.sounds,
                                             'Ann, "Q" \u00e9')
        files = {"zubit.cfg": b" 1 \r\n", "zubit.fl2": record.stored()}
        self.assertEqual(self.files(), files)
        self.answer(self.expect_message(PLAY_AGAIN, "Yes",
                                        scenarios.YES_NO_CANCEL), "Yes")
        self.answer(scenarios.the_record_reported(self, self.sounds, record),
                    "No")
        self.ended()

        # The page again, as a player comes back to it: the record is read
        # back from the browser's storage.
        self.browser.refresh()
        self.start()
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")
        self.answer(scenarios.the_record_reported(self, self.sounds, record,
                                                  wrong_key="Up"), "No")
        self.ended()
        self.assertEqual(self.files(), files)


class DamagedStorage(WebGameTest):
    def test_damaged_values_are_read_as_damaged_files(self):
        """A setting that is no number, and a record whose name holds half a
        character and whose score has words after it."""
        self.open_page({"zubit.cfg": "loud\r\n"})
        # Half a character (a lone surrogate) cannot pass as JSON.
        self.browser.js(
            "localStorage.setItem(arguments[0], 'Bob' +"
            " String.fromCharCode(0xd800) + '\\r\\n 7 points\\r\\n12-01-2025')",
            STORAGE_PREFIX + "zubit.fl2")
        self.start()
        # A setting that is no number is none: a pre-roll.
        self.assertEqual([self.sounds.next_sound() for _ in range(6)],
                         ["space"] * 5 + ["ts"])
        self.press("space")
        # No setting: the question again, and the record makes No the
        # default of the first.
        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "No"), "No")
        self.answer(self.expect_message(SOUND_CARD_QUESTION, "No"), "No")
        # Escape on an entry is Cancel, no text: the voice cues.
        dialog = self.expect_input(CUE_STYLE_QUESTION)
        self.press("Escape")
        self.gone(dialog)
        self.enter(self.expect_input(LEVEL_QUESTION), "2")
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")
        self.wait_form1_focused()
        self.assertEqual(self.sounds.next_sound(), "start")
        self.sounds.next_sound(CUES)
        self.press("a")
        self.assertEqual(self.sounds.next_sound(), "miss")
        dialog = self.expect_message(
            "Your score is  0\n"
            "The record score for the regular level is  7\n"
            "By Bob\ufffd\nOn 12-01-2025\n\n" + PLAY_AGAIN,
            "Yes", ("Yes", "No", "Cancel"))
        self.answer(dialog, "No")
        self.ended()
        self.assertEqual(self.files()["zubit.cfg"], b" 1 \r\n")


class TwoTabs(WebGameTest):
    BUSY = ("zubit cannot start: another game is already running in a tab "
            "or window of this browser.")

    def test_a_second_tab_says_that_a_game_runs_and_stores_nothing(self):
        self.open_page({"zubit.cfg": " 1 \r\n"})
        first = self.browser.tab()
        self.start()
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")
        question = self.expect_message(INSTRUCTIONS_QUESTION, "Yes")

        # The same page in a second tab while the first plays: an OK box
        # that says so, and the end, with the store as it was.
        second = self.browser.new_tab()
        self.open_page()
        self.start(form1=False)
        dialog = self.expect_message(self.BUSY, "OK", ("OK",))
        self.press("Return")
        self.gone(dialog)
        self.ended()
        self.assertEqual(self.browser.js("return window.zubitTestWrites;"), 0)
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})

        # The first tab's game goes on, and lets the store go when it ends.
        self.browser.switch_to(first)
        self.assertEqual(self.dialog().node_id, question.node_id)
        self.set_up_game("t", "3", "Yes")
        self.assertEqual(self.sounds.next_sound(), "start")
        self.press("space")
        self.sounds.next_sound(CUES)
        self.press("a")
        self.assertEqual(self.sounds.next_sound(), "miss")
        self.answer(self.expect_message("Your score is  0\n\n" + PLAY_AGAIN,
                                        "Yes", ("Yes", "No", "Cancel")), "No")
        self.ended()

        # Then the second tab plays once it is opened again.
        self.browser.switch_to(second)
        self.browser.refresh()
        self.start()
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")
        self.expect_message(INSTRUCTIONS_QUESTION, "Yes")


class Sound(WebGameTest):
    """What the browser plays, as the private server's sink has it."""

    # A bound only a broken page reaches: Chromium's output reaches the
    # sink some 30 to 50 ms after a start or a stop.
    SINK_SECONDS = 0.25
    # The "close" of a sound and its fade, to silence.
    CUT_SECONDS = 0.25

    def test_the_opening_sound_its_cut_and_the_break_sound_are_heard(self):
        self.pulse.keep_busy()
        self.open_page({"zubit.cfg": " 1 \r\n"})
        with self.pulse.capture() as capture:
            self.start()
            stem, ts = self.sounds.next_start()
            self.assertEqual(stem, "ts")
            time.sleep(1.5)
            key = time.monotonic()
            self.press("space")
            dialog = self.expect_message(INSTRUCTIONS_QUESTION, "Yes")
            # Silence while the question waits.
            time.sleep(self.CUT_SECONDS + 0.5)
            self.answer(dialog, "No")
            self.enter(self.expect_input(CUE_STYLE_QUESTION), "t")
            self.enter(self.expect_input(LEVEL_QUESTION), "3")
            self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")
            self.wait_form1_focused()
            self.assertEqual(self.sounds.next_sound(), "start")
            self.press("Down")
            # A hundred hits and the break: its sound, then the start's.
            self.play_hits(self.sounds, 100)
            to_ours = page_clock(self.browser)[0]
        starts = self.sounds.started
        stems = [start[0] for start in starts]
        hundred = stems.index("100")
        self.assertEqual(stems[hundred + 1], "start")
        self.assertIn(stems[hundred - 1], ("twisted", "zubbed", "pulled"))
        # The break sound follows the last hit's feedback by its pause.
        feedback = starts[hundred - 1][1] / 1000
        self.assertGreaterEqual(starts[hundred][1] / 1000 - feedback, 0.35)

        recording = Recording(capture)
        ts = ts / 1000 + to_ours
        heard = recording.sound_in(ts - 0.05, key)
        self.assertIsNotNone(heard, "the opening sound was not heard")
        self.assertLess(heard[0] - ts, self.SINK_SECONDS)
        # Cut by the key: silence soon after it, for as long as the question
        # waits.
        self.assertIsNone(recording.sound_in(key + self.CUT_SECONDS,
                                             key + self.CUT_SECONDS + 0.5),
                          "the opening sound went on after its key")
        heard = recording.sound_in(key - 0.2, key + self.CUT_SECONDS)
        self.assertIsNotNone(heard)
        self.assertLess(heard[1] - key, self.CUT_SECONDS)
        # The break sound at the sink on time, and its samples whole.
        hundred = starts[hundred][1] / 1000 + to_ours
        heard = recording.sound_in(hundred - 0.05, hundred + 1)
        self.assertIsNotNone(heard, "the break sound was not heard")
        self.assertLess(heard[0] - hundred, self.SINK_SECONDS)


class BrowserKeys(WebGameTest):
    """Which of Form1's keys the game takes from the browser, on the sound
    device's page (src/platform/web/web_sound_test.cpp), whose program
    never reads its keys: nothing a key does there changes what comes next.
    A listener of the test's own, after the page's, notes whether the page
    prevented each key's default action, then prevents it, so that the
    focus and the page stay where they are."""

    # Each key with its modifiers, and whether the game takes it.
    CASES = [
        ((Keys.ARROW_LEFT,), True),
        ((Keys.SHIFT, Keys.ARROW_RIGHT), True),
        (("a",), True),
        ((Keys.SPACE,), True),
        ((Keys.ESCAPE,), True),
        ((Keys.TAB,), False),
        ((Keys.SHIFT, Keys.TAB), False),
        ((Keys.F1,), False),
        ((Keys.F12,), False),
        ((Keys.CONTROL, Keys.ARROW_DOWN), False),
        ((Keys.ALT, Keys.ARROW_DOWN), False),
    ]
    NOTE = """
      window.zubitTestKeys = [];
      document.getElementById('form1').addEventListener('keydown', (e) => {
        window.zubitTestKeys.push([e.key, e.shiftKey, e.ctrlKey, e.altKey,
                                   e.defaultPrevented]);
        e.preventDefault();
      });
    """

    def test_the_game_leaves_tab_the_function_keys_and_shortcuts(self):
        self.open_page(page=SOUND_TEST_PAGE)
        self.press("Return")  # the start button
        self.wait_form1_focused()
        self.browser.js(self.NOTE)
        for keys, _ in self.CASES:
            steps = [("down", key) for key in keys]
            steps += [("up", key) for key in reversed(keys)]
            self.browser.perform(key_actions(steps, KEY_PAUSE_MS))
        noted = self.until(lambda: (lambda keys: keys if len(keys) >= len(
            [k for c in self.CASES for k in c[0]]) else None)(
                self.browser.js("return window.zubitTestKeys;")),
            "Form1 did not have every key")
        # Only each case's last key, the one pressed with the others held.
        pressed = [n for n in noted if n[0] not in ("Shift", "Control", "Alt")]
        self.assertEqual(len(pressed), len(self.CASES))
        for (keys, taken), (key, shift, control, alt, prevented) in zip(
                self.CASES, pressed):
            self.assertEqual((shift, control, alt),
                             (Keys.SHIFT in keys, Keys.CONTROL in keys,
                              Keys.ALT in keys), key)
            self.assertEqual(prevented, taken, key)
        self.assertFalse(self.browser.js(
            "return document.getElementById('ended') !== null;"),
            "the page ended before every key was pressed")


class Device(WebGameTest):
    """The web sound device alone (src/platform/web/web_sound_test.cpp)."""

    # The sine of each playable file of the table, and a bound only a broken
    # wait for the end of a sound reaches.
    TONE_SECONDS = 0.2
    END_SLACK = 0.2
    # How much sooner than its sound's time a waiting play may return: the
    # page's clock is coarsened (to 0.1 ms in Chromium, 1 ms in Firefox,
    # whose "ended" came 1 to 2 ms early here).
    EARLY_END = 0.005
    # How long before the sink has played a sound's last frame a waiting
    # play may return: the recorder's times are good to a few ms, and
    # WebKitGTK holds some 6 to 9 ms in front of its sink that nothing the
    # page can read shows (bench/README.md). Firefox's page never reads the
    # output's latency, so its waiting play returns once the context has
    # played the sound, some 25 to 45 ms before the sink has its last frame.
    HEARD_END_SLACK = {"chromium": 0.005, "firefox": 0.05, "webkit": 0.015}

    def test_plays_what_every_device_plays_and_refuses_the_rest(self):
        self.pulse.keep_busy()
        self.open_page(page=SOUND_TEST_PAGE)
        with self.pulse.capture() as capture:
            self.press("Return")  # the start button
            lines = []
            self.until(lambda: lines.extend(self.browser.js(
                "return zubitOutput.splice(0);")) or (
                    lines and lines[-1].startswith("end")),
                "the device test did not finish")
            to_ours = page_clock(self.browser)[0]
        fields = [line.split() for line in lines]
        cases = [f for f in fields if f[0] == "case"]
        self.assertGreater(len(cases), 10)
        recording = Recording(capture)
        playable = 0
        for i, (_, name, opened, expected, play, played) in enumerate(cases):
            self.assertEqual(opened, expected, name)
            if opened == "1":
                playable += 1
                # A waiting play returns when its sound has been heard to
                # its end at the sink, not before.
                play, played = float(play), float(played)
                self.assertGreaterEqual(
                    played - play, self.TONE_SECONDS - self.EARLY_END, name)
                self.assertLess(played - play,
                                self.TONE_SECONDS + self.END_SLACK, name)
                later = (float(cases[i + 1][4]) if i + 1 < len(cases)
                         else played + 0.5)
                heard = recording.sound_in(play + to_ours, later + to_ours)
                self.assertIsNotNone(heard, name)
                self.assertGreaterEqual(
                    played + to_ours + self.HEARD_END_SLACK[ENGINE],
                    heard[1], name)
        again = {f[1]: f[2] for f in fields if f[0] == "again"}
        self.assertEqual(again, {c[1]: c[2] for c in cases})
        self.assertIn(["missing", "0"], fields)
        # Every file was decoded once, at start: an open decodes nothing.
        self.assertEqual(self.browser.js("return window.zubitTestDecodes;"),
                         playable)

        # What is heard is the playable sines whole, one after another, and
        # nothing of the refused files or of the opens closed unplayed.
        begin = float(fields[0][1]) + to_ours
        end = float(fields[-1][1]) + to_ours
        first = recording.frame_of(begin)
        last = recording.frame_of(end + 0.2)
        channels = recording.channels
        samples = recording.samples[first * channels:last * channels]
        loud = sum(1 for i in range(0, len(samples), channels)
                   if any(abs(s) > 1000 for s in
                          samples[i:i + channels]))
        expected = playable * self.TONE_SECONDS * self.pulse.rate
        # Which sine came short, should one: its sound frames at the sink
        # between its play and the next.
        each = {}
        for i, (_, name, opened, _, play, _) in enumerate(cases):
            if opened != "1":
                continue
            later = (float(cases[i + 1][4]) if i + 1 < len(cases)
                     else float(fields[-1][1]) + 0.2)
            heard = recording.samples[
                recording.frame_of(float(play) + to_ours) * channels:
                recording.frame_of(later + to_ours) * channels]
            each[name] = sum(1 for i in range(0, len(heard), channels)
                             if any(abs(s) > 1000 for s in
                                    heard[i:i + channels]))
        self.assertLessEqual(loud, expected * 1.01, each)
        self.assertGreaterEqual(loud, expected * 0.9, each)


class HeardWindow(WebGameTest):
    """Each cue's window as the player hears it, from a bot that listens to
    the sink's monitor as it records: the window's heard end is the cue's
    first frame at the sink plus the window the game gives it (the cue's
    length and the expert's allowance). The deadline the game waits for
    lies between 5 ms before that end and 15 ms after it, so that a key 5 ms
    before the end is a hit and one 15 ms after it a miss; and real keys
    sent there are judged by that deadline (a key that reaches the page
    before it is a hit; one that reaches it after the page's wait has woken
    past it, a miss, which ends the game). The page's
    deadline is read from its waits, since the browser's own way from a key
    sent to the page takes 1 to 8 ms, more under load. WebKitGTK holds
    some 6 to 9 ms in front of its sink (the quanta its render keeps queued
    there, and PulseAudio's sink) that nothing the page can read shows (the
    Device test's slack too), so its window as heard may come up to 15 ms
    short. Firefox's page reports no delay (its latency is never read
    there), so the window counts from the cue's play, as for any device
    that cannot tell: the same bounds hold around the play's moment plus
    the window."""

    # The tone cues' lengths in the game's table and the expert's
    # allowance, in seconds.
    TONE_CUE_SECONDS = 0.35
    EXPERT_ALLOWANCE = 0.52
    WINDOW = TONE_CUE_SECONDS + EXPERT_ALLOWANCE
    # How far before and after the heard end the deadline may lie.
    SHORT_BY = {"chromium": 0.005, "firefox": 0.005, "webkit": 0.015}
    LONG_BY = 0.015
    # Where the keys are sent: before and after the heard end (in
    # WebKitGTK before the end it may come short of).
    EARLY = {"chromium": -0.005, "firefox": -0.005, "webkit": -0.020}
    LATE = 0.015
    # A key the page takes before its wait has woken past the deadline is
    # in time, as the game takes a key it pumps before it reads the clock;
    # on a busy page that wake comes up to a few ms late, so a key down
    # that soon after the deadline may go either way.
    WAKE_SLACK = 0.005
    # Whether the page reports the output's delay in the engine.
    REPORTS_DELAY = {"chromium": True, "firefox": False, "webkit": True}
    # Fewer hits than speed the game up (ten).
    HITS = 8
    # The program's reading of the output's delay at each cue, the
    # deadlines of its waits for a key and each key-down's time, on the
    # page's clock.
    WATCH = """
      window.zubitTestDelays = [];
      const delay = ZubitSound.outputDelay;
      ZubitSound.outputDelay = function () {
        const value = delay();
        window.zubitTestDelays.push(value);
        return value;
      };
      window.zubitTestDeadlines = [];
      const wait = ZubitHost.wait;
      ZubitHost.wait = function (deadline, onKey, done) {
        if (onKey) window.zubitTestDeadlines.push(deadline);
        return wait(deadline, onKey, done);
      };
      window.zubitTestKeys = [];
      document.addEventListener('keydown', (event) => {
        window.zubitTestKeys.push(performance.now());
      }, true);
    """

    # How much of a cue's start is looked for in the recording, and how long
    # after its start at the latest.
    TEMPLATE_SECONDS = 0.05
    SEARCH_SECONDS = 0.25

    def template(self, stem):
        """The start of the cue's samples at the sink's rate, as numbers."""
        with wave.open(os.path.join(SOUNDS, stem + ".wav")) as f:
            rate = f.getframerate()
            channels = f.getnchannels()
            samples = numpy.frombuffer(
                f.readframes(int(rate * self.TEMPLATE_SECONDS)),
                dtype="<i2").reshape(-1, channels).mean(axis=1)
        count = int(self.TEMPLATE_SECONDS * self.pulse.rate)
        return numpy.interp(numpy.arange(count) * rate / self.pulse.rate,
                            numpy.arange(len(samples)), samples)

    def onset(self, capture, stem, after):
        """When the cue `stem`, started at `after` (this clock), reached the
        sink with its first frame: where the recording matches its start
        best (the last sound's end may still be heard as it begins)."""
        template = self.template(stem)
        rate = self.pulse.rate
        channels = self.pulse.channels
        first = max(0, int((after - capture.frame_time(0)) * rate))
        need = first + int(self.SEARCH_SECONDS * rate) + len(template)
        poll_until(lambda: len(capture._data) // 2 // channels >= need,
                   "the sink did not record", interval=0.005)
        heard = numpy.frombuffer(
            bytes(capture._data[first * 2 * channels:need * 2 * channels]),
            dtype="<i2").reshape(-1, channels).mean(axis=1)
        match = numpy.correlate(heard, template, "valid")
        energy = numpy.sqrt(numpy.convolve(heard * heard,
                                           numpy.ones(len(template)),
                                           "valid"))
        likeness = match / (energy * numpy.linalg.norm(template) + 1e-9)
        lag = int(numpy.argmax(likeness))
        self.assertGreater(likeness[lag], 0.8, f"{stem} was not heard")
        return capture.frame_time(first + lag)

    def answer_by_ear(self, capture, to_ours, offset):
        """Waits for the next cue, hears its start at the sink and sends its
        key `offset` after the window's heard end; checks the game's
        deadline against that end and the key's verdict against the
        deadline. Gives the sound that follows."""
        stem, started = self.sounds.next_start(CUES)
        heard = self.onset(capture, stem, to_ours(started / 1000))
        reports = self.REPORTS_DELAY[ENGINE]
        end = (heard if reports else to_ours(started / 1000)) + self.WINDOW
        send = end + offset
        time.sleep(max(0, send - time.monotonic() - 0.002))
        while time.monotonic() < send:
            pass
        sent = time.monotonic()
        self.press(CUES[stem][0])
        after = self.sounds.next_sound()
        delays = self.browser.js("return zubitTestDelays.splice(0);")
        deadlines = self.browser.js("return zubitTestDeadlines.splice(0);")
        keys = self.browser.js("return zubitTestKeys.splice(0);")
        deadline = to_ours(deadlines[-1] / 1000)
        down = to_ours(keys[-1] / 1000)
        seen = (f"{stem}: heard {1000 * (heard - to_ours(started / 1000)):.1f}"
                f" ms after its start, the output's delay read "
                f"{[round(1000 * d, 1) for d in delays]} ms, the deadline "
                f"{1000 * (deadline - end):+.1f} ms from the window's "
                f"{'heard' if reports else 'played'} end; key "
                f"sent {1000 * (sent - end):+.1f} ms from it, down "
                f"{1000 * (down - sent):.1f} ms after; then {after}")
        print(seen, file=sys.stderr)
        self.assertTrue(delays, seen)
        self.assertEqual(all(d >= 0 for d in delays), reports, seen)
        self.assertGreater(deadline, end - self.SHORT_BY[ENGINE], seen)
        self.assertLess(deadline, end + self.LONG_BY, seen)
        hit = after in ("twisted", "zubbed", "pulled")
        if down < deadline:
            self.assertTrue(hit, seen)
        elif down > deadline + self.WAKE_SLACK:
            self.assertFalse(hit, seen)
        return after

    def test_a_key_just_inside_the_heard_window_hits_and_one_after_misses(self):
        self.pulse.keep_busy()
        self.open_page({"zubit.cfg": " 1 \r\n"})
        self.browser.js(self.WATCH)
        self.start()
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")
        self.set_up_game("t", "1", "Yes")
        to_ours = page_clock(self.browser)[0]
        with self.pulse.capture() as capture:
            # The start sound runs out: the first cue then follows silence,
            # as every other does.
            self.assertEqual(self.sounds.next_sound(), "start")
            for _ in range(self.HITS):
                after = self.answer_by_ear(capture, lambda t: t + to_ours,
                                           self.EARLY[ENGINE])
                if after == "miss":
                    # The browser took the key past the deadline.
                    return
            self.answer_by_ear(capture, lambda t: t + to_ours, self.LATE)


class Unstored:
    """A new record that the browser will not store: an OK box says why
    before the play-again question, and the old files stay."""

    def play_to_a_record(self, message, key):
        self.start()
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")
        self.set_up_game("t", "2", "Yes")
        self.assertEqual(self.sounds.next_sound(), "start")
        self.play_hits(self.sounds, 1)
        self.enter(self.expect_input(
            "Your score of  1 is the new record for the regular level\n"
            "Please enter your name\n"), "Ann")
        dialog = self.expect_message(message, "OK", ("OK",))
        # An OK box answers OK to Enter and to Escape alike.
        self.press(key)
        self.gone(dialog)
        self.answer(self.expect_message(PLAY_AGAIN, "Yes",
                                        ("Yes", "No", "Cancel")), "No")
        self.ended()


class FullStorage(Unstored, WebGameTest):
    def test_a_full_store_is_a_full_disk(self):
        self.open_page({"zubit.cfg": " 1 \r\n"})
        # The page's storage filled to its last character.
        filled = self.browser.js("""
            let size = 1 << 20, count = 0;
            while (size >= 1) {
              try {
                localStorage.setItem('filler' + count, 'x'.repeat(size));
                ++count;
              } catch (e) {
                if (e.name !== 'QuotaExceededError') throw e;
                size = Math.floor(size / 2);
              }
            }
            return count;""")
        self.assertGreater(filled, 0)
        self.play_to_a_record(
            "The record could not be stored: the disk is full.", "Escape")
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})


class RefusedStorage(Unstored, WebGameTest):
    block_storage = True
    # WebKitGTK's MiniBrowser has no setting that refuses a page its
    # storage.
    ctest_variants = ("chromium", "firefox")

    def test_a_refused_store_is_a_folder_that_may_not_be_written(self):
        self.open_page()
        self.assertEqual(self.browser.js(
            "try { localStorage; return ''; } catch (e) { return e.name; }"),
            "SecurityError")
        # Nothing is read either: a pre-roll, and the synthesizer question.
        self.start()
        self.assertEqual([self.sounds.next_sound() for _ in range(6)],
                         ["space"] * 5 + ["ts"])
        self.press("space")
        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "Yes"), "No")
        self.answer(self.expect_message(SOUND_CARD_QUESTION, "No"), "No")
        self.enter(self.expect_input(CUE_STYLE_QUESTION), "t")
        self.enter(self.expect_input(LEVEL_QUESTION), "2")
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")
        self.wait_form1_focused()
        self.assertEqual(self.sounds.next_sound(), "start")
        self.play_hits(self.sounds, 1)
        self.enter(self.expect_input(
            "Your score of  1 is the new record for the regular level\n"
            "Please enter your name\n"), "Ann")
        dialog = self.expect_message(
            "The record could not be stored: the game may not write in its "
            "folder.", "OK", ("OK",))
        self.press("Return")
        self.gone(dialog)
        self.answer(self.expect_message(PLAY_AGAIN, "Yes",
                                        ("Yes", "No", "Cancel")), "No")
        self.ended()


if __name__ == "__main__":
    unittest.main()
