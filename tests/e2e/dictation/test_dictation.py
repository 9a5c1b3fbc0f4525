"""Dictation end to end: the program as a user runs it, in a private desktop and a
private network, with the cloud stand-in recognising real speech on 127.0.0.1.

    python3 test_dictation.py <quendrava> <entry_window> <grab_holder> [TestClass ...]

A failing test keeps its desktop folder (its path is printed): the logs, the WAVs
played into the microphone and, in uploads/, the audio of every request the
stand-in received.
"""

import json
import re
import sys
import unittest

from harness.desktop import TestDesktop
from e2e.pages.inspector import main_page

from dictation_desktop import (INSTRUCTION, OTHER_SENTENCE, SENTENCE, SENTENCES, EntryWindow, RestartableStandin,
                               Program, speak_instruction, enter_private_network, hold_and_speak, keep_uploads,
                               speech, user_keys, xdotool)

PROGRAM = ENTRY_WINDOW = GRAB_HOLDER = None
PUSH_TO_TALK = "ctrl+shift+space"
EARLIER_CLIPBOARD = "what was on the clipboard before"
# Each test script runs in a network of its own: the port is never taken by another suite.
INSPECTOR = "127.0.0.1:9222"
INSPECTED = {"WEBKIT_INSPECTOR_HTTP_SERVER": INSPECTOR}


class DictationCase(unittest.TestCase):
    """One desktop, stand-in and entry window per test; the program started by the test."""

    desktop_options = {}
    entry_options = ()
    # False: no window of another program is open when the test begins.
    entry_at_start = True

    def setUp(self):
        self.desk = TestDesktop(**self.desktop_options)
        self.desk.start()
        self.addCleanup(self._stop_desktop)
        self.cloud = RestartableStandin(sentences=SENTENCES).start()
        self.addCleanup(self.cloud.stop)
        self.addCleanup(self._keep_uploads_of_a_failure)
        self.entry = None
        if self.entry_at_start:
            self.entry = EntryWindow(self.desk, ENTRY_WINDOW, options=self.entry_options)
            self.addCleanup(self.entry.stop)

    def _failed(self):
        # Failures reach the result as they happen, before the cleanups run.
        return len(self._result.failures) + len(self._result.errors) > self._problems_before

    def _keep_uploads_of_a_failure(self):
        # Beside the played speech in the kept desktop folder: a failing run can
        # be told apart as lost audio or a recogniser that missed intact audio.
        if self._failed() and self.cloud.process is not None:
            keep_uploads(self.cloud, self.desk.dir / "uploads")

    def _stop_desktop(self):
        self.program_log = self.program.log() if self.program else ""
        self.desk.stop(keep_dir=self._failed())

    def run(self, result=None):
        # A failure shows the program's log: the pipeline's lines tell where it stopped.
        self._result = result = result or self.defaultTestResult()
        self._problems_before = len(result.failures) + len(result.errors)
        self.program, self.program_log = None, ""
        outcome = super().run(result)
        if self._failed() and self.program_log:
            print(f"\n--- program log of {self.id()} ---\n{self.program_log}", file=sys.stderr)
        return outcome

    def start_program(self, **options):
        self.program = Program(self.desk, PROGRAM, cloud=self.cloud, **options)
        self.program.wait_ready()
        if self.entry:
            self.entry.focus()
        return self.program

    def start_over_the_entry(self, inspected=False, **options):
        """The program started while the entry window is in front, as from a launcher
        while working in another program; its main window comes to the front by itself.
        One started earlier in the test is stopped first: one program owns the
        application id at a time."""
        if self.program:
            self.program.process.stop()
        self.entry.focus()
        self.program = Program(self.desk, PROGRAM, cloud=self.cloud, extra_env=INSPECTED if inspected else {},
                               **options)
        return self.program

    def start_with_inspector(self, **options):
        """The program with its pages open to WebKit's inspector; self.page is its main page."""
        program = self.start_program(extra_env=INSPECTED, **options)
        self.attach_main_page()
        # Loading the page may have brought the main window in front of the entry.
        if self.entry:
            self.entry.focus()
        return program

    def attach_main_page(self):
        self.page = main_page(self.desk, INSPECTOR)
        self.addCleanup(self.page.close)

    def invoke(self, command, args="{}"):
        """A page command through the main page's bridge, as the page's own controls
        call it: {"ok": value} or {"error": text}."""
        return self.page.evaluate(f"window.quendrava.invoke({command!r}, {args}).then((v) => ({{ok: v}}), "
                                  f"(e) => ({{error: String(e)}}))")

    def record_page_events(self, *names):
        """From now on the main page keeps the payload of every one of these events."""
        listeners = "".join(f"window.heard[{json.dumps(name)}] = []; window.quendrava.listen({json.dumps(name)}, "
                            f"(payload) => window.heard[{json.dumps(name)}].push(payload)); " for name in names)
        self.page.evaluate(f"window.heard = window.heard || {{}}; {listeners}true")

    def page_events(self, name):
        """The payloads of a recorded event the main page was sent, oldest first."""
        return self.page.evaluate(f"window.heard[{json.dumps(name)}]")

    def quendrava_notifications(self):
        # Other suites on this machine run stand-ins named like the conflicting
        # applications; the start-up warnings about them are not this test's.
        return [n for n in self.desk.notifications()
                if n.summary == "Quendrava" and "may intercept Quendrava's shortcuts" not in n.body]

    def assert_log_in_order(self, patterns, after=0):
        """Each regex matches a log line, later than the previous one's."""
        # Lines after the paste (SUCCESS, the Fn timings) may still be on their way
        # when the text is already in the entry.
        self.program.wait_for_line(patterns[-1], after=after)
        lines = self.program.log_lines()[after:]
        position = 0
        for pattern in patterns:
            regex = re.compile(pattern)
            found = next((i for i in range(position, len(lines)) if regex.search(lines[i])), None)
            self.assertIsNotNone(found, f"no line matching {pattern!r} after line {position}:\n" + "\n".join(lines))
            position = found + 1

    def wait_for_text_in(self, window, text, timeout=30.0):
        """Until the window's entry holds the text; a failure tells what it holds and how the log ends."""
        try:
            window.wait_for_text(text, timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}{self.program.log_tail()}") from None

    def dictate(self, wav, keys=PUSH_TO_TALK, keyboard=xdotool):
        self.entry.focus()
        hold_and_speak(self.desk, self.program, keys, wav, keyboard)


class CloudPushToTalk(DictationCase):
    def test_sentence_is_typed_into_the_focused_entry_and_the_clipboard_restored(self):
        program = self.start_program()
        self.entry.copy_to_clipboard(EARLIER_CLIPBOARD)
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)

        program.wait_for_line(r"^\[Inject\] SUCCESS — text pasted$")
        # The dictated text sits on the clipboard only until the timed restore.
        self.desk.wait_until(lambda: self.entry.clipboard() == EARLIER_CLIPBOARD, 5.0, "the earlier clipboard text")
        self.assert_log_in_order([
            r"^\[PTT\] Hold — start recording$",
            r"^\[PTT\] Release — stop \+ transcribe \+ inject$",
            r"^\[PTT\] Mode: normal \(translate=false, rewrite=false\)$",
            r"^\[Audio\] \d+ samples at 16000Hz \(\d+\.\d+s\)$",
            r"^\[Audio\] Total stop_capture: \d+ms$",
            r"^\[PTT\] Done in \d+ms — ready$",
            rf"^\[Inject\] Got text: {SENTENCE[:50]}$",
            r"^\[Inject\] Refocusing previous app\.\.\.$",
            r"^\[Inject\] Calling keyboard::inject_text\.\.\.$",
            r"^\[keyboard\] Paste simulated successfully$",
            r"^\[Inject\] SUCCESS — text pasted$",
        ])
        upload = self.cloud.requests("/transcribe", count=1)[0]
        audio = next(part for part in upload["parts"] if part["name"] == "audio")
        self.assertEqual((audio["wav"]["rate"], audio["wav"]["channels"]), (16000, 1))
        self.assertEqual([r["path"] for r in self.cloud.requests()], ["/transcribe"],
                         "the program sent requests other than the one transcription")

    def test_second_dictation_appends_after_the_first(self):
        self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        self.program.wait_for_line(r"^\[PTT\] Done in")
        self.dictate(speech(self.desk, OTHER_SENTENCE, "other"))
        self.entry.wait_for_text(SENTENCE + OTHER_SENTENCE)


class SpokenKeys(DictationCase):
    # A busy chat window: it reads the paste keystroke, and asks for the text only 200 ms later.
    entry_options = ("--busy-on-paste", "200")

    def test_a_spoken_enter_is_pressed_after_the_text_is_in_the_entry(self):
        program = self.start_program()
        # The service recognised "see you then press enter": the text, and Return as a command.
        self.cloud.script("/transcribe", json={"text": "See you then.", "raw_text": "see you then press enter",
                                               "processing_time_ms": 5, "commands": ["press_enter"]})
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_output(lambda lines: "activated" in lines, "Return to reach the entry")
        program.wait_for_line(r"^\[Command\] Simulating Enter key$")
        lines = self.entry.output()
        activated = lines.index("activated")
        self.assertIn("text See you then.", lines[:activated], "Return came before the pasted text:\n" + "\n".join(lines))

    def test_no_enter_is_pressed_into_a_window_that_takes_the_text_too_late(self):
        program = self.start_program()
        hung = EntryWindow(self.desk, ENTRY_WINDOW, title="Hung chat", options=("--busy-on-paste", "1500"))
        self.addCleanup(hung.stop)
        self.cloud.script("/transcribe", json={"text": "See you then.", "raw_text": "see you then press enter",
                                               "processing_time_ms": 5, "commands": ["press_enter"]})
        hung.focus()
        hold_and_speak(self.desk, program, PUSH_TO_TALK, speech(self.desk, SENTENCE, "sentence"))
        program.wait_for_line(r"^\[Inject\] FAILED: The focused window did not take the pasted text$")
        # The text stays on the clipboard, so the window still pastes it once it gets to it.
        hung.wait_for_text("See you then.")
        hung.command("sync")
        self.assertNotIn("activated", hung.output())
        self.assertFalse(any(re.search(r"^\[Command\] Simulating", line) for line in program.log_lines()))


class CloudPushToTalkAt48kStereo(DictationCase):
    desktop_options = {"mic_rate": 48000, "mic_channels": 2}

    def test_sentence_from_a_48k_stereo_microphone_is_resampled_and_typed(self):
        program = self.start_program()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        program.wait_for_line(r"^\[Audio\] Resample 48000→16000: \d+ms$")
        self.assert_log_in_order([r"^\[Audio\] \d+ samples at 48000Hz", r"^\[PTT\] Done in \d+ms — ready$"])
        upload = self.cloud.requests("/transcribe", count=1)[0]
        audio = next(part for part in upload["parts"] if part["name"] == "audio")
        self.assertEqual((audio["wav"]["rate"], audio["wav"]["channels"]), (16000, 1))



class OnDevicePushToTalk(DictationCase):
    def test_known_text_of_the_local_model_is_cleaned_up_by_the_service_and_typed(self):
        program = self.start_program(model=True)
        program.wait_for_line(r"^\[Startup\] Local STT loaded — on-device mode active$")
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text("Hello world.")
        self.assert_log_in_order([
            r"^\[PTT\] Mode: normal \(translate=false, rewrite=false\)$",
            r"^\[PTT\] Audio capture: \d+ms, \d+ samples$",
            r'^\[LocalSTT\] Transcribed in \d+ms: "hello world"$',
            r'^\[PTT\] Local STT: \d+ms, raw: "hello world"$',
            r'^\[PTT\] LLM cleanup: \d+ms, polished: "Hello world\."$',
            r"^\[PTT\] Done in \d+ms — ready$",
            r"^\[Inject\] SUCCESS — text pasted$",
        ])
        self.assertEqual([(r["path"], r["json"]["text"]) for r in self.cloud.requests()],
                         [("/cleanup", "hello world")], "recognised on the device, only cleaned up remotely")

    def test_model_whisper_cannot_run_is_refused_and_dictation_goes_to_the_cloud(self):
        # Every tensor fits this header; whisper.cpp would overflow its batch buffer with it.
        program = self.start_program(model=True, model_options=("--text-ctx", "4"))
        self.assert_log_in_order([
            r"^\[LocalSTT\] Model file rejected: text context 4, not 448$",
            r"^\[Startup\] Local STT failed to load: Failed to create a new whisper context\. — will use cloud server$",
        ])
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        self.assertEqual([r["path"] for r in self.cloud.requests()], ["/transcribe"])


class OtherTriggers(DictationCase):
    def test_toggle_mode_starts_on_one_press_and_stops_on_the_next(self):
        program = self.start_program(settings={"recording_mode": "toggle"})
        program.wait_for_line(r"^\[Settings\] Recording mode: toggle, dictate=ctrl\+shift\+Space")
        wav = speech(self.desk, SENTENCE, "sentence")
        self.entry.focus()
        xdotool(self.desk, "key", PUSH_TO_TALK)
        program.wait_capturing()
        self.desk.play_into_mic(wav)
        self.assertTrue(program.capturing(), "recording stopped before the second press")
        xdotool(self.desk, "key", PUSH_TO_TALK)
        self.entry.wait_for_text(SENTENCE)
        self.assert_log_in_order([r"^\[Toggle\] Press — start recording$",
                                  r"^\[Toggle\] Press — stop \+ transcribe \+ inject$",
                                  r"^\[PTT\] Done in \d+ms — ready$"])

    def test_holding_control_and_alt_dictates(self):
        program = self.start_program(settings={"dictate_shortcut": "hold:ctrl+alt"})
        program.wait_for_line(r"^\[ModHold\] Watching for modifier flags: 0xC0000$")
        self.dictate(speech(self.desk, SENTENCE, "sentence"), keys="ctrl+alt", keyboard=user_keys)
        self.entry.wait_for_text(SENTENCE)
        self.assert_log_in_order([r"^\[ModHold\] PRESSED \(flags=0xC0000\)$",
                                  r"^\[ModHold\] Pressed — start recording$",
                                  r"^\[ModHold\] RELEASED \(held \d+ms\)$",
                                  r"^\[ModHold\] Released — stop \+ transcribe \+ inject$",
                                  r"^\[PTT\] Done in \d+ms — ready$"])

    def test_fn_with_control_rewrites_the_local_transcript(self):
        # PC keyboards rarely report Fn: a spare keycode is given its keysym.
        xdotool_keycode = "93"
        self.desk.run(["xmodmap", "-e", f"keycode {xdotool_keycode} = XF86Fn"], check=True)
        program = self.start_program(model=True)
        program.wait_for_line(r"^\[Startup\] Local STT loaded — on-device mode active$")
        wav = speech(self.desk, SENTENCE, "sentence")
        self.entry.focus()
        user_keys(self.desk, "keydown", "ctrl")
        try:
            hold_and_speak(self.desk, program, "XF86Fn", wav, user_keys)
        finally:
            user_keys(self.desk, "keyup", "ctrl")
        self.entry.wait_for_text("(professional) hello world")
        rewrite = self.cloud.requests("/rewrite", count=1)[0]
        self.assertEqual((rewrite["json"]["text"], rewrite["json"]["style"]), ("hello world", "professional"))
        self.assert_log_in_order([r"^\[Fn Key\] PRESSED — mode: REWRITE \(Fn\+Ctrl\)$",
                                  r"^\[Fn PTT\] Pressed — start recording \(mode: REWRITE \(Fn\+Ctrl\)\)$",
                                  r"^\[Fn Key\] RELEASED \(held \d+ms\)$",
                                  r"^\[PTT\] Mode: rewrite \(translate=false, rewrite=true\)$",
                                  r'^\[PTT\] Rewrite: \d+ms, result: "\(professional\) hello world"$',
                                  r"^\[Fn PTT\] stop_recording: \d+ms$",
                                  r"^\[Fn PTT\] inject: \d+ms$",
                                  r"^\[Fn PTT\] TOTAL: \d+ms$"])


class CommandMode(DictationCase):
    def test_spoken_instruction_replaces_the_selection_with_the_transformed_text(self):
        self.start_program()
        selected = "please send me the report"
        self.entry.command(f"set {selected}")
        self.entry.command(f"select 0 {len(selected)}")
        speak_instruction(self.desk, self.program, speech(self.desk, INSTRUCTION, "instruction"))
        self.entry.wait_for_text(f"({INSTRUCTION}) {selected}")
        transform = self.cloud.requests("/transform", count=1)[0]["json"]
        self.assertEqual((transform["text"], transform["instruction"]), (selected, INSTRUCTION))
        self.assertEqual([r["path"] for r in self.cloud.requests()], ["/transcribe/raw", "/transform"])


class CloudOutage(DictationCase):
    def test_failed_transcription_hides_the_indicator_at_once_and_the_next_one_works(self):
        program = self.start_program()
        self.cloud.stop()
        self.entry.focus()
        xdotool(self.desk, "keydown", PUSH_TO_TALK)
        try:
            program.wait_capturing()
            self.desk.wait_until(lambda: program.indicator_windows(mapped_only=True), 5.0, "the indicator to show")
            self.desk.play_into_mic(speech(self.desk, SENTENCE, "sentence"))
        finally:
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
        program.wait_for_line(r"^\[Inject\] stop_recording error: .+")
        # A success hides it 800 ms later; an error must not wait for that.
        self.desk.wait_until(lambda: not program.indicator_windows(mapped_only=True), 0.6,
                             "the indicator to hide after the error")
        self.assertTrue(program.indicator_windows(mapped_only=False), "the indicator window itself is gone")
        self.assertEqual(self.entry.text(), "")

        self.cloud.start()
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)


class NoMicrophone(DictationCase):
    desktop_options = {"audio": False}

    def test_start_fails_with_the_error_and_leaves_the_flags_idle(self):
        program = self.start_program()
        for attempt in range(2):
            after = len(program.log_lines())
            self.entry.focus()
            xdotool(self.desk, "keydown", PUSH_TO_TALK)
            line = program.wait_for_line(r"^Failed to start: ", after=after)
            xdotool(self.desk, "keyup", PUSH_TO_TALK)
            # A second attempt that fails the same way (not "Already recording") shows
            # the first left the flags idle.
            self.assertNotIn("Already recording", line)
            self.assertNotIn("Still processing", line)
        self.assertTrue(program.process.running())
        self.assertNotIn("[PTT] Release", program.log())


class ShortcutHeldElsewhere(DictationCase):
    def test_start_up_falls_back_and_keeps_running(self):
        holder = self.desk.spawn([GRAB_HOLDER], name="grab-holder")
        self.desk.wait_until(lambda: "grabbed" in holder.log_text(), 10.0, "the other client's grab")
        program = self.start_program()
        self.assert_log_in_order([
            r"^\[Shortcut\] Failed to register: Register dictate failed: Ctrl\+Shift\+Space is already taken by "
            r"another program — falling back to defaults$",
            r"^\[Quendrava\] Started! Hold Fn or Ctrl\+Shift\+Space to dictate\.$",
        ])
        # The key belongs to the other client: our program must not react to it.
        after = len(program.log_lines())
        xdotool(self.desk, "key", PUSH_TO_TALK)
        self.assertTrue(program.process.running())
        self.assertFalse(any("[PTT]" in line for line in program.log_lines()[after:]))

if __name__ == "__main__":
    PROGRAM, ENTRY_WINDOW, GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
