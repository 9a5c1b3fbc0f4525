"""Speech files for the virtual microphone and measurements of captured sound."""

import array
import os
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass


@dataclass
class SoundStats:
    duration: float          # seconds of audio in the file
    rms: float               # 0..1, over the whole file
    peak: float              # 0..1
    sound_start: float | None  # first moment above the threshold, seconds
    sound_end: float | None    # last moment above the threshold, seconds

    @property
    def sound_duration(self):
        if self.sound_start is None:
            return 0.0
        return self.sound_end - self.sound_start

    def heard(self, min_rms=0.005):
        return self.rms >= min_rms


def speak_to_wav(text, path, rate=16000, channels=1, voice="en"):
    """Write `text` spoken by espeak-ng as 16-bit PCM WAV at the given rate; return path."""
    with tempfile.NamedTemporaryFile(suffix=".wav") as raw:
        subprocess.run(["espeak-ng", "-v", voice, "-w", raw.name, text], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        subprocess.run(["sox", raw.name, "-r", str(rate), "-c", str(channels), "-b", "16",
                        "-e", "signed-integer", os.fspath(path)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return path


def _samples(wav_path):
    with wave.open(os.fspath(wav_path), "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{wav_path}: only 16-bit PCM is measured")
        frames, channels, rate = w.getnframes(), w.getnchannels(), w.getframerate()
        pcm = array.array("h", w.readframes(frames))
    if sys.byteorder == "big":
        pcm.byteswap()
    return pcm, channels, rate


def sound_stats(wav_path, threshold=0.02):
    """Loudness of a 16-bit WAV, and where sound above `threshold` (0..1) begins and ends."""
    pcm, channels, rate = _samples(wav_path)
    frames = len(pcm) // channels
    if not pcm:
        return SoundStats(0.0, 0.0, 0.0, None, None)
    full_scale = 32768.0
    rms = (sum(s * s for s in pcm) / len(pcm)) ** 0.5 / full_scale
    peak = max(abs(s) for s in pcm) / full_scale
    limit = threshold * full_scale
    loud = [i for i, s in enumerate(pcm) if abs(s) > limit]
    start = loud[0] // channels / rate if loud else None
    end = loud[-1] // channels / rate if loud else None
    return SoundStats(frames / rate, rms, peak, start, end)
