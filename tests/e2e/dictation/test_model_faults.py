"""Models whisper.cpp cannot run, end to end in the real program: files it would
load but not run are refused at start-up, a recognition that never ends is
stopped by its time limit, and quitting during a recognition exits cleanly.

    python3 test_model_faults.py <quendrava> <entry_window> <grab_holder> [TestClass ...]
"""

import sys
import time
import unittest

from dictation_desktop import APP_ID, SENTENCE, enter_private_network, speech
from test_dictation import DictationCase
import test_dictation

# Fills the decoder's final layer norm with NaN: every logit is NaN and no text ever ends.
# At real base dimensions: no machine ends its runaway within the limit.
RUNAWAY_MODEL = ("--poison", "nan", "--dims", "base")
# Everything of a stopped recognition but the limit itself: start-up of the
# recognition, the last step, the failure's way to the log. On a loaded
# machine one step of whisper's compute took over 5 s; a runaway the limit
# did not stop takes minutes.
LIMIT_SLACK_SECONDS = 30.0
# The limit's base for the runaway: 1 s instead of 10 s.
LIMIT_BASE = 1.0
QUIT_ROUNDS = 3


def set_log_aside(program, name):
    """Moves an exited program's log aside, so that the next start begins a log of its own."""
    log = program.process.log_path
    log.rename(log.with_name(name))


class ModelTypesWhisperCannotRun(DictationCase):
    def start_with_refused_model(self, options, fault):
        program = self.start_program(model=True, model_options=options)
        self.assert_log_in_order([
            rf"^\[LocalSTT\] Model file rejected: {fault}$",
            r"^\[Startup\] Local STT failed to load: Failed to create a new whisper context\. — will use cloud server$",
        ])
        return program

    def test_an_all_f32_model_is_refused_and_dictation_goes_to_the_cloud(self):
        # whisper.cpp loads it and stops in an assertion at the first recognition.
        self.start_with_refused_model(("--all-f32",), r"all-f32 weights: whisper\.cpp's convolutions need f16 kernels")
        self.dictate(speech(self.desk, SENTENCE, "sentence"))
        self.entry.wait_for_text(SENTENCE)
        self.assertEqual([r["path"] for r in self.cloud.requests()], ["/transcribe"])
        self.assertTrue(self.program.process.running())

    def test_tensors_labelled_with_another_type_of_their_size_are_refused(self):
        cases = [
            (("--label", "f16=bf16"), r"tensor 'encoder\.conv1\.weight' is stored as bf16 where whisper\.cpp reads f16"),
            (("--label", "f32=i32"),
             r"tensor 'encoder\.positional_embedding' is stored as i32 where whisper\.cpp reads f32"),
        ]
        for number, (options, fault) in enumerate(cases):
            with self.subTest(options=options):
                program = self.start_with_refused_model(options, fault)
                program.process.stop()
                set_log_aside(program, f"quendrava-{number}.log")


class RecognitionTimeLimit(DictationCase):
    def test_a_recognition_that_never_ends_is_stopped_and_the_model_stays_loaded(self):
        # A short base: how long the runaway takes to give up by itself depends on the machine.
        program = self.start_program(model=True, model_options=RUNAWAY_MODEL,
                                     extra_env={"QUENDRAVA_RECOGNITION_LIMIT_BASE_MS": str(int(LIMIT_BASE * 1000))})
        program.wait_for_line(r"^\[Startup\] Local STT loaded — on-device mode active$")
        # A short word: the limit grows with the audio.
        self.dictate(speech(self.desk, "hello", "word"))
        started = time.monotonic()
        capture = program.wait_for_line(r"^\[Audio\] Raw capture: \d+ms, \d+ samples at 16kHz$")
        samples = int(capture.split(", ")[1].split()[0])
        limit = LIMIT_BASE + 3.0 * samples / 16000
        stopped = program.wait_for_line(r"^\[LocalSTT\] Recognition stopped after \d+ms: over its limit of \d+ms "
                                        r"for \d+\.\ds of audio$", timeout=limit + LIMIT_SLACK_SECONDS)
        took = time.monotonic() - started
        print(f"\nrecognition stopped after {took:.1f} s (limit {limit:.1f} s): {stopped}", file=sys.stderr)
        failed = program.wait_for_line(r"^\[PTT\] Local STT failed: ")
        self.assertEqual(failed, f"[PTT] Local STT failed: Recognition took longer than {int(limit)} s and was stopped")
        self.assertNotIn("Model unloaded", program.log())

        # The model is still there: the next dictation is recognised on the device again.
        after = len(program.log_lines())
        self.dictate(speech(self.desk, SENTENCE, "again"))
        program.wait_for_line(r"^\[Audio\] Raw capture: ", after=after)
        self.assertNotIn("Blocked", "\n".join(program.log_lines()[after:]))


class QuitDuringRecognition(DictationCase):
    def test_quit_stops_the_recognition_and_the_program_exits_cleanly_and_starts_again(self):
        wav = speech(self.desk, SENTENCE, "sentence")
        exits = []
        for round_number in range(QUIT_ROUNDS):
            # A start after the previous exit: nothing of it may still hold the bus name.
            program = self.start_program(model=True, model_options=RUNAWAY_MODEL)
            program.wait_for_line(r"^\[Startup\] Local STT loaded — on-device mode active$")
            self.dictate(wav)
            program.wait_for_line(r"^\[Audio\] Raw capture: ")
            program.wait_for_line(r"^\[PTT\] Audio capture: ")
            quit_at = time.monotonic()
            self.desk.run(["gapplication", "action", APP_ID, "quit"], check=True)
            self.assertTrue(program.process.wait_exit(10.0), f"round {round_number}: no exit 10 s after quit")
            exits.append(time.monotonic() - quit_at)
            self.assertEqual(program.process.returncode, 0, f"round {round_number}:\n{program.log()}")
            self.assertRegex(program.log(), r"\[LocalSTT\] Recognition stopped after \d+ms: the program is quitting")
            program.process.stop()
            set_log_aside(program, f"quendrava-{round_number}.log")
        print(f"\nquit to exit during recognition: {', '.join(f'{s * 1000:.0f} ms' for s in exits)}", file=sys.stderr)


if __name__ == "__main__":
    test_dictation.PROGRAM, test_dictation.ENTRY_WINDOW, test_dictation.GRAB_HOLDER = sys.argv[1:4]
    enter_private_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
