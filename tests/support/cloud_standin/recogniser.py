"""Real speech recognition for the stand-in: pocketsphinx held to a JSGF
grammar of the sentences a test may speak. Free recognition of synthetic
speech is useless; with the grammar each sentence comes out exactly and audio
that is not one of them (reversed, sped up, noise) yields ""."""
import io
import os
import re
import subprocess
import tempfile
import wave

DICTIONARY = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
SAMPLE_RATE = 16000


def normalise(sentence):
    return " ".join(re.sub(r"[^a-z' ]", " ", sentence.lower()).split())


_DICTIONARY_TEXT = None


def unknown_words(sentences):
    """Words of `sentences` that the recogniser's dictionary does not know."""
    global _DICTIONARY_TEXT
    if _DICTIONARY_TEXT is None:
        with open(DICTIONARY, "rb") as dictionary:
            _DICTIONARY_TEXT = b"\n" + dictionary.read()
    words = {w for s in sentences for w in normalise(s).split()}
    return sorted(w for w in words if b"\n" + w.encode() + b" " not in _DICTIONARY_TEXT)


def grammar_text(sentences):
    alternatives = " | ".join(normalise(s) for s in sentences if normalise(s))
    return f"#JSGF V1.0;\ngrammar standin;\npublic <sentence> = {alternatives};\n"


def wav_format(data):
    """(rate, channels, bits, frames) of a PCM WAV, or None when wave cannot read it."""
    try:
        with wave.open(io.BytesIO(data)) as reader:
            return (reader.getframerate(), reader.getnchannels(), reader.getsampwidth() * 8, reader.getnframes())
    except (wave.Error, EOFError):
        return None


DITHER_SEEDS = (1, 2, 3)


def recognise(wav_bytes, sentences):
    """The recognised sentence ("" for none). Raises RuntimeError when the tools fail."""
    with tempfile.TemporaryDirectory(prefix="standin-asr-") as folder:
        upload = os.path.join(folder, "upload.wav")
        with open(upload, "wb") as out:
            out.write(wav_bytes)
        speech = upload
        fmt = wav_format(wav_bytes)
        if fmt is None or fmt[:3] != (SAMPLE_RATE, 1, 16):
            speech = os.path.join(folder, "speech16k.wav")
            converted = subprocess.run(["sox", upload, "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", speech],
                                       capture_output=True, text=True)
            if converted.returncode != 0:
                raise RuntimeError(f"sox could not read the upload: {converted.stderr.strip()}")
        grammar = os.path.join(folder, "sentences.gram")
        with open(grammar, "w", encoding="utf-8") as out:
            out.write(grammar_text(sentences))
        # Dithered, with fixed seeds: on the exact digital silence a virtual
        # microphone gives before the speech, intact speech came out as "" when it
        # began a few samples earlier or later, and still does with one seed at
        # rare start positions; another seed hears it. Garbled audio is heard by
        # none. The same upload always gives the same answer.
        for seed in DITHER_SEEDS:
            text = run_pocketsphinx(speech, grammar, seed)
            if text:
                return text
        return ""


def run_pocketsphinx(speech, grammar, seed):
    result = subprocess.run(["pocketsphinx_continuous", "-infile", speech, "-jsgf", grammar,
                             "-dither", "yes", "-seed", str(seed), "-logfn", os.devnull],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"pocketsphinx failed ({result.returncode}): {result.stderr.strip()}")
    return " ".join(line.strip() for line in result.stdout.splitlines() if line.strip())
