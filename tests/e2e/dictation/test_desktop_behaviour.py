"""Dictation end to end where the desktop behaves as a real one does: our own
keystrokes reach our own key watch, our own window or another one comes to the
front, the target is a terminal emulator running a program or LibreOffice
Writer.

    python3 test_desktop_behaviour.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import time
import unittest

from dictation_desktop import (COMMAND_SHORTCUT, INSTRUCTION, OTHER_SENTENCE, SENTENCE, EntryWindow, TerminalRunningCat,
                               enter_private_network, hold_and_speak, keyboard_mapping, map_every_unmapped_key,
                               speak_instruction, speech, user_keys, xdotool)
from writer_document import WriterDocument
import test_dictation
from test_dictation import EARLIER_CLIPBOARD, PUSH_TO_TALK, DictationCase


class OwnPasteChord(DictationCase):
    def test_the_control_of_our_paste_does_not_start_a_hold_of_control(self):
        program = self.start_program(settings={"dictate_shortcut": "hold:ctrl"})
        program.wait_for_line(r"^\[ModHold\] Watching for modifier flags: 0x40000$")
        self.dictate(speech(self.desk, SENTENCE, "sentence"), keys="ctrl", keyboard=user_keys)
        self.entry.wait_for_text(SENTENCE)
        program.wait_for_line(r"^\[keyboard\] Paste simulated successfully$")
        # The paste's Control comes through XTest once the user has let go; it
        # reaches the key watch within milliseconds. Watched for a while, it
        # must start no second recording.
        watched_until = time.monotonic() + 1.5
        while time.monotonic() < watched_until:
            self.assertEqual(len(program.lines_matching(r"^\[ModHold\] PRESSED")), 1, program.log())
            self.assertFalse(program.capturing(), "a recording started after the paste")
            time.sleep(0.1)


class OwnWindowInFront(DictationCase):
    def test_a_dictation_started_over_our_own_window_goes_to_the_application_before_it(self):
        program = self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        program.wait_for_line(r"^\[PTT\] Done in")
        main = self.desk.wait_for_window("^Quendrava$")
        self.desk.focus_window(main)
        after = len(program.log_lines())
        hold_and_speak(self.desk, program, PUSH_TO_TALK, speech(self.desk, OTHER_SENTENCE, "other"))
        self.entry.wait_for_text(SENTENCE + OTHER_SENTENCE)
        self.assertEqual(program.lines_matching(r"Saved foreground app: ", after), [])
        self.assertEqual(program.lines_matching(r"^\[Context\] Refocusing: ", after),
                         ["[Context] Refocusing: EntryWindow"])


class LayoutWithoutLatinLetters(DictationCase):
    """Under ru no key makes v or c: the paste and the copy go on a key the
    layout leaves unmapped, lent the letter for the chord."""

    PASTED = r"^\[keyboard\] Paste simulated successfully$"

    def use_russian_layout(self):
        self.desk.run(["setxkbmap", "ru"], check=True)
        self.desk.wait_until(lambda: self.entry.keysym(55) == "Cyrillic_em", 10.0, "the entry to read the ru layout")

    def test_dictation_and_command_mode_reach_a_gtk_entry_and_the_mapping_comes_back(self):
        program = self.start_program()
        self.use_russian_layout()
        mapping = keyboard_mapping(self.desk)
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        program.wait_for_line(r"^\[Inject\] SUCCESS — text pasted$")
        self.assertEqual(keyboard_mapping(self.desk), mapping)

        self.entry.command(f"select 0 {len(SENTENCE)}")
        # The command shortcut's E is a place on the keyboard: under ru that key makes Cyrillic_u.
        speak_instruction(self.desk, program, speech(self.desk, INSTRUCTION, "instruction"), "ctrl+shift+Cyrillic_u")
        self.entry.wait_for_text(f"({INSTRUCTION}) {SENTENCE}")
        transform = self.cloud.requests("/transform", count=1)[0]["json"]
        self.assertEqual((transform["text"], transform["instruction"]), (SENTENCE, INSTRUCTION))
        # The paste's line comes once its chord is over, the lent key taken back.
        self.desk.wait_until(lambda: len(program.lines_matching(self.PASTED)) == 2, 10.0, "the second paste")
        self.assertEqual(keyboard_mapping(self.desk), mapping)

    def test_with_no_key_to_lend_the_paste_fails_and_leaves_the_text_on_the_clipboard(self):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        self.use_russian_layout()
        map_every_unmapped_key(self.desk)
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.assert_log_in_order([r"^\[Inject\] FAILED: The focused window did not take the pasted text$",
                                  r"^\[Inject\] Paste failed \(count: 1\) — text on clipboard, Cmd\+V to paste$"])
        time.sleep(1.2)  # past the 800 ms restore, which must not come after a failure
        self.assertEqual(self.entry.clipboard(), SENTENCE)
        self.assertEqual(self.entry.text(), "")
        self.assertEqual(program.lines_matching(r"SUCCESS|Paste simulated"), [])


class FrontWindowAtThePaste(DictationCase):
    def test_the_saved_window_is_brought_back_only_when_another_came_to_the_front(self):
        program = self.start_program()
        # Another window of the same program: the saved window is told by its id.
        other = EntryWindow(self.desk, test_dictation.ENTRY_WINDOW, title="Other entry window")
        self.addCleanup(other.stop)
        # (what, the window brought to the front while speaking, the context's line about the refocus)
        cases = [("the entry still in front", None, "[Context] Still in front: EntryWindow"),
                 ("another window came to the front", other, "[Context] Refocusing: EntryWindow")]
        expected = ""
        for (what, front_meanwhile, context_line), sentence in zip(cases, (SENTENCE, OTHER_SENTENCE)):
            with self.subTest(what):
                self.entry.focus()
                after = len(program.log_lines())
                xdotool(self.desk, "keydown", PUSH_TO_TALK)
                try:
                    program.wait_capturing()
                    if front_meanwhile:
                        front_meanwhile.focus()
                    self.desk.play_into_mic(speech(self.desk, sentence, f"sentence-{len(expected)}"))
                finally:
                    xdotool(self.desk, "keyup", PUSH_TO_TALK)
                expected += sentence
                self.entry.wait_for_text(expected)
                program.wait_for_line(r"^\[Inject\] SUCCESS — text pasted$", after=after)
                self.assertEqual(program.lines_matching(r"^\[Context\] (Refocusing|Still in front): ", after),
                                 [context_line])
                self.assertEqual(other.text(), "")


class WriterSelections(DictationCase):
    PARAGRAPHS = ["please send me the report", "the meeting moved to friday", "bring the slides along",
                  "call me later today", "keep the receipts", "ask the team first"]

    def test_command_mode_transforms_what_a_click_selected_in_writer(self):
        program = self.start_program()
        writer = WriterDocument(self.desk, self.PARAGRAPHS)
        self.addCleanup(writer.stop)
        instruction = speech(self.desk, INSTRUCTION, "instruction")
        document = list(self.PARAGRAPHS)
        # (what, paragraph, clicks that select, clicks while the instruction is spoken, the selected text)
        cases = [
            ("a line, by a triple click", 0, 3, None, "please send me the report"),
            ("the next line", 1, 3, None, "the meeting moved to friday"),
            ("a third line", 2, 3, None, "bring the slides along"),
            ("a word, by a double click", 3, 2, None, "call"),
            ("the next word", 4, 2, None, "keep"),
            ("a third word", 5, 2, None, "ask"),
            ("no selection, only the cursor", 0, 1, None, None),
            # Read at the start and transformed; gone by the paste, so the result waits on the clipboard.
            ("a line unselected while speaking", 1, 3, 1, "(make this sound more polite) the meeting moved to friday"),
        ]
        for what, paragraph, clicks, clicks_meanwhile, selected in cases:
            with self.subTest(what):
                after, transforms = len(program.log_lines()), len(self.cloud.requests("/transform"))
                writer.click(paragraph, clicks)
                if selected is None and clicks_meanwhile is None:
                    xdotool(self.desk, "keydown", COMMAND_SHORTCUT)
                    try:
                        program.wait_for_line(r"^Command mode error: No text selected$", after=after)
                    finally:
                        xdotool(self.desk, "keyup", COMMAND_SHORTCUT)
                    self.assertFalse(program.capturing(), "the microphone opened for nothing")
                else:
                    unselect = (lambda: writer.click(paragraph, clicks_meanwhile)) if clicks_meanwhile else (lambda: None)
                    speak_instruction(self.desk, program, instruction, while_speaking=unselect)
                if selected is None:
                    program.wait_for_line(r"^Command mode error: No text selected$", after=after)
                    self.assertEqual(len(self.cloud.requests("/transform")), transforms, "nothing was to transform")
                else:
                    transform = self.cloud.requests("/transform", count=transforms + 1)[-1]["json"]
                    self.assertEqual((transform["text"], transform["instruction"]), (selected, INSTRUCTION))
                    if clicks_meanwhile:
                        program.wait_for_line(r"^\[Inject\] The selected text is no longer selected — text left on "
                                              r"the clipboard$", after=after)
                    else:
                        # The selection is the paragraph's start: its transform goes in front of the rest.
                        document[paragraph] = f"({INSTRUCTION}) {document[paragraph]}"
                        program.wait_for_line(r"^\[keyboard\] Paste simulated successfully$", after=after)
                writer.wait_for_paragraphs(document)


class Terminals(DictationCase):
    def test_dictation_and_command_mode_in_terminals_leave_their_program_running(self):
        program = self.start_program()
        for name in TerminalRunningCat.COMMANDS:
            with self.subTest(name):
                terminal = TerminalRunningCat(self.desk, name)
                self.addCleanup(terminal.stop)
                terminal.focus()
                # A recognised text that ends in a line break: in a shell the break would be Enter.
                self.cloud.script("/transcribe", json={"text": SENTENCE + "\n", "raw_text": SENTENCE,
                                                       "processing_time_ms": 5, "commands": []})
                after = len(program.log_lines())
                hold_and_speak(self.desk, program, PUSH_TO_TALK, speech(self.desk, SENTENCE, f"{name}-sentence"))
                self.desk.wait_until(lambda: terminal.received().startswith(SENTENCE), 30.0,
                                     f"the sentence in {name}: {terminal.received()!r}")
                program.wait_for_line(r"^\[Indicator\] Hidden", after=after)
                self.assertEqual(terminal.received(), SENTENCE)

                terminal.select_printed_line()
                self.desk.wait_until(lambda: self.entry.primary() == "select this line", 5.0, "the line to be selected")
                after = len(program.log_lines())
                speak_instruction(self.desk, program, speech(self.desk, INSTRUCTION, f"{name}-instruction"))
                expected = SENTENCE + f"({INSTRUCTION}) select this line"
                self.desk.wait_until(lambda: terminal.received().startswith(expected), 30.0,
                                     f"the transformed selection in {name}: {terminal.received()!r}")
                program.wait_for_line(r"^\[Indicator\] Hidden", after=after)
                self.assertEqual(terminal.received(), expected, "the line break came along")
                self.assertTrue(terminal.cat_running(), f"the program in {name} was interrupted")
                transform = self.cloud.requests("/transform")[-1]["json"]
                self.assertEqual((transform["text"], transform["instruction"]), ("select this line\n", INSTRUCTION))


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
