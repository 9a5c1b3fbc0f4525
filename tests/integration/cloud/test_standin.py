"""The cloud stand-in itself: its recognition is exact for the sentences of its
grammar and finds nothing in audio that has been garbled, and it records the
multipart parts of an upload as they were sent."""
import array
import io
import json
import os
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request
import uuid
import wave
from concurrent.futures import ThreadPoolExecutor

import recogniser
from standin_client import CloudStandin

OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # loopback, never a proxy
SENTENCES = ["hello world this is a test", "the quick brown fox jumps over the lazy dog",
             "please send the report by friday"]


def post_wav(base_url, path, wav, part_name="audio", filename="audio.wav", content_type="audio/wav"):
    boundary = uuid.uuid4().hex
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{part_name}\"; filename=\"{filename}\"\r\n"
            f"Content-Type: {content_type}\r\n\r\n").encode() + wav + f"\r\n--{boundary}--\r\n".encode()
    request = urllib.request.Request(base_url + path, data=body, method="POST",
                                     headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
    try:
        with OPENER.open(request, timeout=60) as reply:
            return reply.status, json.loads(reply.read())
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read())


class StandinRecognitionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="standin-test-")
        cls.cloud = CloudStandin(sentences=SENTENCES).start()

    @classmethod
    def tearDownClass(cls):
        cls.cloud.stop()
        cls.folder.cleanup()

    def setUp(self):
        self.cloud.reset()

    def sox(self, *args):
        subprocess.run(["sox", *args], check=True, capture_output=True)

    def speech(self, sentence, name, *effects):
        """espeak-ng speech of `sentence` as 16 kHz mono 16-bit PCM, with sox `effects` applied."""
        spoken = os.path.join(self.folder.name, f"{name}-spoken.wav")
        converted = os.path.join(self.folder.name, f"{name}.wav")
        subprocess.run(["espeak-ng", "-w", spoken, sentence], check=True, capture_output=True)
        # Repeatable: sox dithers with a seed of its own on every run otherwise.
        self.sox("-R", spoken, "-r", "16000", "-c", "1", "-b", "16", converted, *effects)
        with open(converted, "rb") as wav:
            return wav.read()

    def test_each_grammar_sentence_is_recognised_exactly(self):
        for index, sentence in enumerate(SENTENCES):
            with self.subTest(sentence=sentence):
                status, reply = post_wav(self.cloud.base_url, "/transcribe", self.speech(sentence, f"s{index}"))
                self.assertEqual(status, 200, reply)
                self.assertEqual(reply["text"], sentence)
                self.assertEqual(reply["commands"], [])

    def test_garbled_audio_yields_nothing(self):
        sentence = SENTENCES[0]
        noise = os.path.join(self.folder.name, "noise.wav")
        self.sox("-n", "-r", "16000", "-c", "1", "-b", "16", noise, "synth", "3", "whitenoise", "vol", "0.3")
        with open(noise, "rb") as wav:
            garbled = {"noise": wav.read()}
        for name, effects in [("reversed", ["reverse"]), ("fast", ["tempo", "1.5"])]:
            garbled[name] = self.speech(sentence, name, *effects)
        for name, wav in garbled.items():
            with self.subTest(name):
                status, reply = post_wav(self.cloud.base_url, "/transcribe/raw", wav)
                self.assertEqual(status, 200, reply)
                self.assertEqual(reply, {"text": ""})

    def test_speech_is_recognised_wherever_it_begins_after_the_microphone_opened(self):
        # A virtual microphone gives exact digital silence until the speech, for as
        # long as the player took to start; the program stores each sample scaled
        # by 32767/32768. The same speech must come out however long that was.
        cases = [
            # Every sample of one 10 ms frame of the recogniser.
            ("my favourite colour is green and my brother likes blue", range(160)),
            # Around a start (3,811 samples in) that one dither seed alone missed.
            ("make this sound more polite", range(3780, 3840)),
        ]
        for sentence, leads in cases:
            with self.subTest(sentence):
                with wave.open(io.BytesIO(self.speech(sentence, "late"))) as reader:
                    spoken = array.array("h", reader.readframes(reader.getnframes()))
                uploaded = array.array("h", (int(x * 32767 / 32768) for x in spoken))

                def recognised_after(lead):
                    out = io.BytesIO()
                    with wave.open(out, "wb") as writer:
                        writer.setnchannels(1)
                        writer.setsampwidth(2)
                        writer.setframerate(16000)
                        writer.writeframes(bytes(2 * lead) + uploaded.tobytes() + bytes(1600))
                    return recogniser.recognise(out.getvalue(), [sentence] + SENTENCES)

                with ThreadPoolExecutor(4) as pool:
                    missed = [lead for lead, text in zip(leads, pool.map(recognised_after, leads)) if text != sentence]
                self.assertEqual(missed, [], "silence (samples) before the speech that made the recogniser miss it")

    def test_other_formats_are_converted_before_recognition(self):
        spoken = os.path.join(self.folder.name, "stereo-spoken.wav")
        stereo = os.path.join(self.folder.name, "stereo.wav")
        subprocess.run(["espeak-ng", "-w", spoken, SENTENCES[1]], check=True)
        self.sox(spoken, "-r", "48000", "-c", "2", "-b", "16", stereo)
        with open(stereo, "rb") as wav:
            data = wav.read()
        status, reply = post_wav(self.cloud.base_url, "/transcribe/raw", data)
        self.assertEqual((status, reply), (200, {"text": SENTENCES[1]}))
        part = self.cloud.requests("/transcribe/raw")[0]["parts"][0]
        self.assertEqual(part["wav"], {"rate": 48000, "channels": 2, "bits": 16, "frames": part["wav"]["frames"]})
        self.assertEqual(part["size"], len(data))

    def test_upload_parts_are_recorded_as_sent(self):
        wav = self.speech(SENTENCES[2], "parts")
        post_wav(self.cloud.base_url, "/transcribe", wav, part_name="file", filename="x.bin",
                 content_type="application/octet-stream")
        status, reply = post_wav(self.cloud.base_url, "/transcribe", wav)
        self.assertEqual((status, reply["text"]), (200, SENTENCES[2]))
        wrong, right = self.cloud.requests("/transcribe", count=2)
        self.assertEqual([(p["name"], p["filename"], p["content_type"]) for p in wrong["parts"]],
                         [("file", "x.bin", "application/octet-stream")])
        self.assertEqual([(p["name"], p["filename"], p["content_type"], p["size"]) for p in right["parts"]],
                         [("audio", "audio.wav", "audio/wav", len(wav))])

    def test_unknown_words_and_missing_audio_are_refused(self):
        with self.assertRaisesRegex(RuntimeError, "qwzx"):
            self.cloud.set_sentences(["hello qwzx"])
        status, reply = post_wav(self.cloud.base_url, "/transcribe", b"RIFF", part_name="file")
        self.assertEqual(status, 400)
        self.assertIn("audio", reply["error"])

    def test_scripts_apply_the_given_number_of_times(self):
        self.cloud.script("/cleanup", status=503, times=2, json={"error": "busy"})
        statuses = []
        for _ in range(3):
            request = urllib.request.Request(self.cloud.base_url + "/cleanup", data=b'{"text":"hi"}', method="POST",
                                             headers={"Content-Type": "application/json"})
            try:
                with OPENER.open(request, timeout=10) as reply:
                    statuses.append((reply.status, json.loads(reply.read())))
            except urllib.error.HTTPError as error:
                statuses.append((error.code, json.loads(error.read())))
        self.assertEqual(statuses, [(503, {"error": "busy"}), (503, {"error": "busy"}),
                                    (200, {"text": "Hi.", "processing_time_ms": 1})])


if __name__ == "__main__":
    unittest.main()
