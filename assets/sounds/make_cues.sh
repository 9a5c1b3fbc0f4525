#!/bin/sh
# Makes the two cue sounds from synthesised tones, so that every sound the
# program plays is its own. Run from anywhere; writes beside this script.
set -eu
cd "$(dirname "$0")"

# Tink: a short, bright bell-like strike that dies away quickly.
sox -D -n -r 44100 -c 1 -b 16 Tink.wav \
    synth 0.18 sine 2093 sine 4186 sine 6279 remix 1-3 \
    fade q 0.002 0.18 0.16 gain -n -3

# Purr: a soft, low rolling tone with a quick flutter.
sox -D -n -r 44100 -c 1 -b 16 Purr.wav \
    synth 0.40 sine 180 sine 360 remix 1-2 tremolo 28 70 \
    fade h 0.03 0.40 0.25 gain -n -4
