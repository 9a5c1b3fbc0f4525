#!/bin/sh
# Draws the application's microphone mark (512 px master and the 32 px window
# icon) with ImageMagick. Run it again after changing the drawing.
set -eu
cd "$(dirname "$0")"
convert -size 512x512 xc:none \
  -fill '#1f2a44' -draw 'roundrectangle 16,16 496,496 96,96' \
  -fill '#f4f6fb' -draw 'circle 256,230 380,230' \
  -fill '#1f2a44' -draw 'circle 256,230 352,230' -draw 'rectangle 120,100 392,230' \
  -fill '#f4f6fb' -draw 'roundrectangle 124,216 152,244 14,14' -draw 'roundrectangle 360,216 388,244 14,14' \
  -draw 'roundrectangle 196,84 316,300 60,60' \
  -draw 'rectangle 242,350 270,404' \
  -draw 'roundrectangle 176,396 336,428 16,16' \
  -fill '#5b8cff' -draw 'roundrectangle 226,120 286,200 30,30' \
  -strip PNG32:icon.png
convert icon.png -resize 32x32 -strip PNG32:32x32.png
