"""The games each host's end-to-end suite plays, written once: the game's
own texts, and the steps of a first run, a record and the game after it,
and a second game in the folder.

A step drives `test`, a test case of a suite, through what every host's
test offers: press(key), expect_message(prompt, default, buttons) and
expect_input(prompt), which check a dialog as a screen reader finds it and
return it, answer(dialog, button), enter(dialog, text), gone(dialog), and
set_up_game(style, level, instructions_default), which returns once Form1
has the keys; `sounds.next_sound(wanted)` names the next sound the game
opened."""

import collections
import os
import subprocess
import time

from zubit_testing.harness import EXIT_SECONDS

# The game's own texts, sounds and keys.
INSTRUCTIONS_QUESTION = (
    "Zub-it By Marrowby  Would you like to read the instructions?")
INSTRUCTIONS = "".join(line + "\n" for line in (
    "     Instructions",
    "You will first be asked to enter",
    "V for voice or T for tone",
    "I recommend that you try voice first",
    "Next you will be asked to enter the number for the difficulty level",
    "Now it is time to start playing so",
    "As soon as you hear twist it press the right arrow key",
    "as soon as you hear pull it press the left arrow key",
    "as soon as you hear zub it press the down arrow key",
    "The amount of time that you have to press",
    "the correct key will decrease as you play",
    "At 100 you will get a break but be ready to continue",
    "To play you need to have the PC cursor on",
    "Do you want to read the instructions again",
))
SOUND_CARD_QUESTION = "Are you using the sound card for your synthesizer"
CUE_STYLE_QUESTION = "Enter V for voice or T for tone"
LEVEL_QUESTION = "1 = expert 2 = regular 3 = beginner\nenter the difficulty level"
READY_QUESTION = "Are you ready to start"
PLAY_AGAIN = "Would you like to play again"

SOUND_STEMS = ("ts", "space", "start", "twistit", "zubit", "pullit",
               "twistitt", "zubitt", "pullitt", "twisted", "zubbed", "pulled",
               "100", "miss", "one")
# Each cue's answer key and the feedback sound of a hit.
CUES = {
    "twistit": ("Right", "twisted"), "twistitt": ("Right", "twisted"),
    "zubit": ("Down", "zubbed"), "zubitt": ("Down", "zubbed"),
    "pullit": ("Left", "pulled"), "pullitt": ("Left", "pulled"),
}
WRONG_KEY = {"Right": "Left", "Down": "Right", "Left": "Down"}
# What a terminal sends for each arrow (ESC [ and its letter).
TERMINAL_ARROWS = {"Right": b"\x1b[C", "Left": b"\x1b[D", "Down": b"\x1b[B"}
# The buttons of the play-again question.
YES_NO_CANCEL = ("Yes", "No", "Cancel")


def today():
    return time.strftime("%m-%d-%Y")


def play_hits(test, sounds, hits):
    """Answers `hits` cues right, then the next one wrong, with the keys of
    `test` (a test with press(), on a game whose sounds `sounds` hears)."""
    for hit in range(hits + 1):
        cue = sounds.next_sound(CUES)
        key, feedback = CUES[cue]
        if hit < hits:
            test.press(key)
            test.assertEqual(sounds.next_sound(), feedback,
                             f"the {key} key did not answer {cue}")
        else:
            test.press(WRONG_KEY[key])
            test.assertEqual(sounds.next_sound(), "miss")


def set_up_game(test, style, level, instructions_default):
    """Answers the setup as a player who knows the game: no instructions,
    `style` and `level`, ready; with the dialogs of `test` (a test with
    answer(), enter(), expect_message() and expect_input())."""
    test.answer(test.expect_message(INSTRUCTIONS_QUESTION,
                                    instructions_default), "No")
    test.enter(test.expect_input(CUE_STYLE_QUESTION), style)
    test.enter(test.expect_input(LEVEL_QUESTION), level)
    test.answer(test.expect_message(READY_QUESTION, "Yes"), "Yes")


def new_record_prompt(score, level):
    return (f"Your score of  {score} is the new record for the {level} "
            "level\nPlease enter your name\n")


class Record(collections.namedtuple("Record", "name score level date")):
    """A record as the game stores it and reports it."""

    def stored(self):
        return f"{self.name}\r\n {self.score} \r\n{self.date}\r\n".encode()


def report(score, record=None):
    """The play-again question after a game of `score`, with the lines of
    `record` where one is held."""
    lines = f"Your score is  {score}\n"
    if record is not None:
        lines += (f"The record score for the {record.level} level is  "
                  f"{record.score}\nBy {record.name}\nOn {record.date}\n")
    return lines + "\n" + PLAY_AGAIN


def write_files(folder, files):
    """Stores `files` (name: bytes) in the game folder before a game."""
    for name, contents in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(contents)


def read_files(folder, names):
    """The files `names` of the game folder, by name, with their bytes."""
    result = {}
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


def read_the_instructions(test, turn_page=None):
    """The first question answered Yes, the instructions read twice (the
    second time answered by `turn_page(dialog, "Yes")`, answer() unless
    given), then left with No."""
    test.answer(test.expect_message(INSTRUCTIONS_QUESTION, "Yes"), "Yes")
    # The instructions whole, every line kept.
    (turn_page or test.answer)(test.expect_message(INSTRUCTIONS, "Yes"), "Yes")
    test.answer(test.expect_message(INSTRUCTIONS, "Yes"), "No")


def the_synthesizer_question(test, answer):
    """The question whether the synthesizer speaks through the sound card,
    its default No, answered `answer`; the answer is stored at once, before
    the next question, the cue style's, which is returned."""
    test.answer(test.expect_message(SOUND_CARD_QUESTION, "No"), answer)
    dialog = test.expect_input(CUE_STYLE_QUESTION)
    stored = b" 2 \r\n" if answer == "Yes" else b" 1 \r\n"
    test.assertEqual(test.files(), {"zubit.cfg": stored})
    return dialog


def the_report_twice(test, text):
    """The play-again question `text`, Escape on it, which is Cancel: the
    report again, returned unanswered."""
    dialog = test.expect_message(text, "Yes", YES_NO_CANCEL)
    test.press("Escape")
    test.gone(dialog)
    return test.expect_message(text, "Yes", YES_NO_CANCEL)


def a_record_of_three(test, sounds, name, enter_name=None):
    """With the setting stored (no synthesizer question), once the opening
    sound is over: a regular game of tones, three hits with the arrows, the
    count-out and `name` for the new record, given by
    `enter_name(dialog, name)` (enter() unless given). The play-again
    question comes next; returns the record."""
    test.set_up_game("t", "2", "Yes")
    # The arrows reach the game without a click.
    test.assertEqual(sounds.next_sound(), "start")
    test.press("Down")
    play_hits(test, sounds, 3)
    # The score counted out: three ones.
    test.assertEqual([sounds.next_sound() for _ in range(3)], ["one"] * 3)
    dialog = test.expect_input(new_record_prompt(3, "regular"))
    record = Record(name, 3, "regular", today())
    (enter_name or test.enter)(dialog, name)
    return record


def the_record_reported(test, sounds, record, wrong_key="a"):
    """A game of the record's regular level: a record exists, so the first
    question defaults to No; the first cue missed with `wrong_key`, never a
    right answer (a letter by default); the report, with the record,
    returned unanswered."""
    test.set_up_game("", "2", "No")
    test.assertEqual(sounds.next_sound(), "start")
    test.press("space")
    sounds.next_sound(CUES)
    test.press(wrong_key)
    test.assertEqual(sounds.next_sound(), "miss")
    return test.expect_message(report(0, record), "Yes", YES_NO_CANCEL)


def refused_second_game(test, second):
    """A second game started in the folder (`second`, its stderr a pipe)
    has ended with status 1 once its box was answered; returns what it
    wrote on stderr."""
    try:
        _, errors = second.communicate(timeout=EXIT_SECONDS)
    except subprocess.TimeoutExpired:
        test.fail(f"the second game was still running {EXIT_SECONDS} s "
                  "later")
    test.assertEqual(second.returncode, 1)
    return errors.decode()
