"""Real capture from a PulseAudio virtual microphone through the capture probe.

    python3 test_audio_capture.py <path to audio_capture_probe>

Each microphone configuration gets its own desktop. Into the running capture
goes a spoken sentence, then silence, then a tone; the test follows the level
while it plays, asks for the partial transcription from the cloud stand-in
(pocketsphinx held to a grammar) and checks the final WAV, which the stop
sends to the stand-in, against the input.
"""
import array
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import wave
from pathlib import Path

TESTS = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TESTS))
sys.path.insert(0, str(TESTS / "support" / "cloud_standin"))
sys.dont_write_bytecode = True

from harness.desktop import TestDesktop  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from standin_client import CloudStandin  # noqa: E402

PROBE = None  # set from the command line
SENTENCE = "my favourite colour is green and my brother likes blue"
# Other sentences in the grammar, so that recognition has to choose.
DECOYS = ["please open the window and close the door", "send the report to the team tomorrow morning"]
TONE_SECONDS = 0.5
LOUD = 0.02      # a sample louder than this counts as sound (0..1)
GAP = 0.3        # silence longer than this separates two sounds, seconds
RATE = 16000     # the rate of every WAV recording


def read_mono_16k(path):
    with wave.open(os.fspath(path), "rb") as w:
        assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (RATE, 1, 2), path
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def pcm_of_wav_bytes(data):
    samples = array.array("h", data[44:])
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def sounds(samples):
    """(start, end) sample indices of the sounds, separated by gaps longer than GAP."""
    limit = LOUD * 32768
    gap = int(GAP * RATE)
    segments = []
    for i, s in enumerate(samples):
        if abs(s) <= limit:
            continue
        if segments and i - segments[-1][1] <= gap:
            segments[-1][1] = i
        else:
            segments.append([i, i])
    return [tuple(s) for s in segments]


def best_correlation(captured, start, reference, ref_start, search=48):
    """The highest normalised correlation of the reference against the capture
    around the alignment of their first sounds."""
    ref = reference[ref_start:]
    ref_energy = sum(r * r for r in ref)
    best = -1.0
    for lag in range(-search, search + 1):
        offset = start + lag
        if offset < 0:
            continue
        window = captured[offset:offset + len(ref)]
        if len(window) < len(ref):
            continue
        energy = sum(c * c for c in window)
        if energy == 0:
            continue
        dot = sum(c * r for c, r in zip(window, ref))
        best = max(best, dot / (energy * ref_energy) ** 0.5)
    return best


class Probe:
    """The capture probe as a child process, one command and one answer per line,
    sending its recordings to the cloud stand-in at `cloud_url`."""

    def __init__(self, env, cloud_url):
        env = dict(env, QUENDRAVA_API_BASE_URL=cloud_url)
        # Into a file, not a pipe: a probe that logs without end must not
        # block on a full pipe before the test can see what it wrote.
        self.log_file = tempfile.TemporaryFile()
        self.process = subprocess.Popen([PROBE], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log_file, text=True, start_new_session=True)
        self.log = None

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise AssertionError(f"probe ended at {command!r}: {self.close()}")
        return answer.rstrip("\n")

    def level(self):
        return float(self.ask("level"))

    def close(self):
        """Stop the probe by its pid; its exit status and standard error."""
        if self.log is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.close()
            except BrokenPipeError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.log_file.seek(0)
            self.log = self.log_file.read().decode(errors="replace")
            self.log_file.close()
            self.process.stdout.close()
        return self.process.returncode, self.log


class AudioCaptureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cloud = CloudStandin(sentences=[SENTENCE] + DECOYS).start()
        cls.folder = tempfile.TemporaryDirectory(prefix="audio-capture-test-")

    @classmethod
    def tearDownClass(cls):
        cls.cloud.stop()
        cls.folder.cleanup()

    def setUp(self):
        self.cloud.reset()

    def start_probe(self, env):
        self.probe = Probe(env, self.cloud.base_url)

    def sent_recordings(self, folder, count):
        """The WAV recordings the stops sent to the stand-in, written into `folder`."""
        paths = []
        for i, upload in enumerate(self.cloud.requests("/transcribe", count=count)):
            audio, = [part for part in upload["parts"] if part["name"] == "audio"]
            path = Path(folder) / f"recording-{i + 1}.wav"
            path.write_bytes(base64.b64decode(audio["base64"]))
            paths.append(path)
        self.assertEqual(len(paths), count)
        return paths

    def levels_while(self, player):
        levels = []
        while player.running():
            levels.append(self.probe.level())
            time.sleep(0.01)  # the meter's sampling interval, not a wait
        return levels

    def level_falls_to_zero(self):
        # Played audio still on its way through the server arrives after paplay ends.
        return wait_until(lambda: self.probe.level() == 0.0, 3.0, "the level to fall to 0.0", 0.01)

    def capture(self, mic_rate, mic_channels):
        folder = Path(self.folder.name) / f"{mic_rate}-{mic_channels}"
        folder.mkdir()
        with TestDesktop(notifications=False, mic_rate=mic_rate, mic_channels=mic_channels) as desk:
            speech = desk.speak_to_wav(SENTENCE, folder / "speech.wav", rate=mic_rate, channels=mic_channels)
            tone = folder / "tone.wav"
            subprocess.run(["sox", "-n", "-r", str(mic_rate), "-c", str(mic_channels), "-b", "16", str(tone),
                            "synth", str(TONE_SECONDS), "sine", "440", "vol", "0.5"], check=True)
            reference = folder / "reference.wav"
            subprocess.run(["sox", str(speech), "-r", str(RATE), "-c", "1", str(reference)], check=True)

            self.start_probe(desk.env())
            try:
                self.assertEqual(self.probe.ask("config"), f"config {mic_rate} {mic_channels} i16")
                self.assertEqual(self.probe.ask("start"), "ok")
                # Speak only once the device really delivers: a stream that is
                # still starting would cut off the first word.
                wait_until(lambda: int(self.probe.ask("samples")) >= mic_rate // 5, 5.0,
                           "the capture to deliver samples", 0.01)

                speech_levels = self.levels_while(desk.spawn(["paplay", "-d", "vmicsink", str(speech)]))
                self.level_falls_to_zero()
                chunk = json.loads(self.probe.ask("chunk"))

                tone_levels = self.levels_while(desk.spawn(["paplay", "-d", "vmicsink", str(tone)]))
                self.level_falls_to_zero()

                stopped = self.probe.ask("stop")
            finally:
                status, log = self.probe.close()
        self.assertEqual(status, 0, log)
        self.assertEqual(stopped, "ok", log)
        recording, = self.sent_recordings(folder, 1)
        return dict(speech_levels=speech_levels, tone_levels=tone_levels, chunk=chunk, recording=recording,
                    reference=reference, log=log)

    def check_capture(self, mic_rate, mic_channels):
        result = self.capture(mic_rate, mic_channels)
        recording = result["recording"]

        # The level follows the sound: loud while it plays, back to 0.0 after.
        self.assertGreater(max(result["speech_levels"], default=0.0), 0.2)
        self.assertGreater(max(result["tone_levels"], default=0.0), 0.9)

        # The partial transcription sent the capture so far and got the sentence.
        self.assertEqual(result["chunk"], SENTENCE, result["log"])
        uploads = self.cloud.requests("/transcribe/raw", count=1)
        self.assertEqual(len(uploads), 1)
        chunk_wav = base64.b64decode(uploads[0]["parts"][0]["base64"])

        # The final recording is a WAV that sox decodes, 16 kHz mono.
        sox = subprocess.run(["sox", "--i", str(recording)], capture_output=True, text=True)
        self.assertEqual(sox.returncode, 0, sox.stderr)
        self.assertRegex(sox.stdout, r"Channels\s*: 1\n")
        self.assertRegex(sox.stdout, r"Sample Rate\s*: 16000\n")
        self.assertRegex(sox.stdout, r"Sample Encoding: 16-bit Signed Integer PCM")
        captured = read_mono_16k(recording)
        # One sample per frame at the device's rate, whatever its channel count.
        counted = re.search(r"\[Audio\] (\d+) samples at (\d+)Hz \((\d+\.\d)s\)\n", result["log"])
        self.assertIsNotNone(counted, result["log"])
        samples, rate = int(counted.group(1)), int(counted.group(2))
        self.assertEqual(rate, mic_rate)
        self.assertEqual(len(captured), int(samples / (rate / RATE)))

        # Everything recorded up to the partial transcription is the start of
        # the final recording (the last sample may have been interpolated).
        partial = pcm_of_wav_bytes(chunk_wav)
        self.assertGreaterEqual(len(chunk_wav), 96000)
        self.assertLess(len(partial), len(captured))
        self.assertEqual(partial[:-1], captured[:len(partial) - 1])

        # Two sounds, each lasting as long as it was played.
        reference = read_mono_16k(result["reference"])
        (ref_start, ref_end), = sounds(reference)
        found = sounds(captured)
        self.assertEqual(len(found), 2, found)
        (speech_start, speech_end), (tone_start, tone_end) = found
        self.assertAlmostEqual((speech_end - speech_start) / RATE, (ref_end - ref_start) / RATE, delta=0.02)
        self.assertAlmostEqual((tone_end - tone_start) / RATE, TONE_SECONDS, delta=0.02)

        # The speech is the input, sample for sample.
        self.assertGreater(best_correlation(captured, speech_start, reference, ref_start), 0.9)

    def test_sixteen_kilohertz_mono(self):
        self.check_capture(16000, 1)

    def test_forty_four_kilohertz_stereo(self):
        self.check_capture(44100, 2)

    def test_forty_eight_kilohertz_stereo(self):
        self.check_capture(48000, 2)

    def test_capture_holds_the_sound_that_was_playing_from_its_first_sample(self):
        # Noise never repeats and is never silent: a block of zeros or a block
        # delivered twice at the start of a fresh stream shows in it.
        for mic_rate, mic_channels in [(16000, 1), (48000, 2)]:
            with self.subTest(rate=mic_rate, channels=mic_channels), \
                    TestDesktop(notifications=False, mic_rate=mic_rate, mic_channels=mic_channels) as desk:
                self.cloud.reset()
                noise = desk.dir / "noise.wav"
                subprocess.run(["sox", "-n", "-r", str(mic_rate), "-c", str(mic_channels), "-b", "16", str(noise),
                                "synth", "20", "whitenoise", "vol", "0.5"], check=True)
                with desk.listen_to_mic() as mic:
                    desk.spawn(["paplay", "-d", "vmicsink", str(noise)])
                    wait_until(lambda: mic.path.exists() and any(mic.path.read_bytes()[44:]), 5.0,
                               "the noise in the microphone")
                self.start_probe(desk.env())
                try:
                    self.assertEqual(self.probe.ask("start"), "ok")
                    wait_until(lambda: int(self.probe.ask("samples")) >= mic_rate // 2, 5.0, "half a second of capture",
                               0.01)
                    stopped = self.probe.ask("stop")
                finally:
                    status, log = self.probe.close()
                self.assertEqual(status, 0, log)
                self.assertEqual(stopped, "ok", log)
                recording, = self.sent_recordings(desk.dir, 1)
                captured = read_mono_16k(recording)
                silence = next((i for i in range(len(captured) - 8) if not any(captured[i:i + 8])), None)
                self.assertIsNone(silence, f"silence in the noise from sample {silence} of {len(captured)}")
                first_seen, repeated = {}, None
                for i in range(len(captured) - 32):
                    stretch = captured[i:i + 32].tobytes()
                    if stretch in first_seen:
                        repeated = (first_seen[stretch], i)
                        break
                    first_seen[stretch] = i
                self.assertIsNone(repeated, "a stretch of the capture that came twice (first, again)")

    @staticmethod
    def source_modules(desk):
        """The modules of every source, the microphone first: the sinks' monitors are
        sources too, and PulseAudio would otherwise move a stream to one of them."""
        modules = desk.run(["pactl", "list", "short", "modules"], check=True).stdout.splitlines()
        return [next(line.split("\t")[0] for line in modules if argument in line)
                for argument in ("source_name=vmic ", "sink_name=vmicsink ", "sink_name=vspk ")]

    def test_microphone_that_vanishes_mid_recording_is_reported_lost_and_nothing_more_arrives(self):
        with TestDesktop(notifications=False, mic_rate=48000, mic_channels=2) as desk:
            sources = self.source_modules(desk)
            self.start_probe(desk.env())
            try:
                self.assertEqual(self.probe.ask("start"), "ok")
                wait_until(lambda: int(self.probe.ask("samples")) >= 48000, 5.0, "a second of capture", 0.01)
                # Unplugged, as a USB or Bluetooth microphone is.
                for module in sources:
                    desk.run(["pactl", "unload-module", module], check=True)
                at_unload = int(self.probe.ask("samples"))
                unloaded = time.monotonic()
                counts = []
                while time.monotonic() - unloaded < 2.0:  # the time the buffer would have grown in
                    counts.append(int(self.probe.ask("samples")))
                    time.sleep(0.05)
                stopped = self.probe.ask("stop")
            finally:
                status, log = self.probe.close()
        self.assertEqual(status, 0, log[-2000:])
        # Only what came before the device went: a block or two in flight, no more.
        self.assertLessEqual(max(counts), at_unload + 48000 // 10, counts[-5:])
        self.assertEqual(counts[-1], counts[len(counts) // 2])
        # What came before is not taken for the whole recording: the stop says
        # the microphone was lost, and sends nothing.
        self.assertTrue(stopped.startswith("error Microphone lost during the recording: "), stopped)
        self.assertEqual(self.cloud.requests("/transcribe"), [])
        # One line for the error, at the stop, and none from the audio thread.
        self.assertEqual(log.count("Audio stream error: "), 1, log[-2000:])
        self.assertLess(len(log), 2000, log[-2000:])

    def test_a_dropped_stream_delivers_nothing_more_and_the_next_capture_opens_at_once(self):
        with TestDesktop(notifications=False) as desk:
            self.start_probe(desk.env())
            pid = self.probe.process.pid

            def streams():
                listing = desk.run(["pactl", "list", "source-outputs"], check=True).stdout
                return listing.count(f'application.process.id = "{pid}"')
            try:
                # The stream's drop returns before the sound server has let go
                # of the device; what the device reads after it reaches no one.
                self.assertEqual(self.probe.ask("open-raw"), "ok")
                wait_until(lambda: int(self.probe.ask("blocks")) >= 3, 5.0, "blocks from the device", 0.01)
                self.assertEqual(self.probe.ask("drop-raw"), "ok")
                wait_until(lambda: streams() == 0, 5.0, "the dropped stream to close", 0.01)
                self.assertEqual(self.probe.ask("late"), "0")

                # A stop and, at once, the next start: the new capture records
                # while the old stream may still be closing.
                self.assertEqual(self.probe.ask("start"), "ok")
                wait_until(lambda: int(self.probe.ask("samples")) >= RATE // 5, 5.0, "the first capture", 0.01)
                self.assertEqual(self.probe.ask("restart"), "ok")
                wait_until(lambda: int(self.probe.ask("samples")) >= RATE // 5, 5.0, "the next capture", 0.01)
                wait_until(lambda: streams() == 1, 5.0, "only the next capture's stream", 0.01)
                self.assertEqual(self.probe.ask("stop"), "ok")
                wait_until(lambda: streams() == 0, 5.0, "every stream to close", 0.01)
            finally:
                status, log = self.probe.close()
        self.assertEqual(status, 0, log[-2000:])
        first, second = self.sent_recordings(self.folder.name, 2)
        self.assertGreater(first.stat().st_size, 44 + 2 * RATE // 5)
        self.assertGreater(second.stat().st_size, 44 + 2 * RATE // 5)

    def test_a_server_without_any_source_is_no_device_until_one_comes_back(self):
        with TestDesktop(notifications=False) as desk:
            for module in self.source_modules(desk):
                desk.run(["pactl", "unload-module", module], check=True)
            self.assertEqual(desk.run(["pactl", "get-default-source"]).stdout.strip(), "(null)")
            self.start_probe(desk.env())
            try:
                # The input library's own probe of such a server crashes the process.
                self.assertEqual(self.probe.ask("config"), "error No input device available")
                self.assertEqual(self.probe.ask("start"), "error No input device available")

                desk.run(["pactl", "load-module", "module-null-sink", "sink_name=vmicsink", "rate=16000",
                          "channels=1"], check=True)
                desk.run(["pactl", "load-module", "module-remap-source", "source_name=vmic",
                          "master=vmicsink.monitor"], check=True)
                desk.run(["pactl", "set-default-source", "vmic"], check=True)
                self.assertEqual(self.probe.ask("config"), "config 16000 1 i16")
                self.assertEqual(self.probe.ask("start"), "ok")
                wait_until(lambda: int(self.probe.ask("samples")) > 0, 5.0, "the plugged microphone to deliver", 0.01)
                self.assertEqual(self.probe.ask("stop"), "ok")
            finally:
                status, log = self.probe.close()
        self.assertEqual(status, 0, log[-2000:])

    def test_no_sound_server(self):
        env = {k: v for k, v in os.environ.items()}
        env["PULSE_SERVER"] = f"unix:{self.folder.name}/no-server"
        env["XDG_RUNTIME_DIR"] = self.folder.name
        probe = Probe(env, self.cloud.base_url)
        try:
            self.assertEqual(probe.ask("start"), "error No input device available")
            self.assertEqual(probe.ask("level"), "0.0")
            self.assertEqual(probe.ask("chunk"), "null")
            self.assertEqual(probe.ask("stop"), "error Not recording")
        finally:
            status, log = probe.close()
        self.assertEqual(status, 0, log)


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main()
