#!/bin/sh
# Draws Quendrava's own artwork with ImageMagick: a microphone mark on a dark
# rounded square (the icon) and the mark beside the word "quendrava" (the wordmark
# for dark backgrounds). Everything is drawn at 4x and scaled down for clean edges.
#   sh scripts/make-artwork.sh [out_dir] [icon sizes...]
# Without arguments it writes main/assets/32x32.png and main/assets/logo-dark.png;
# the desktop shell can ask for more icon sizes, e.g. `make-artwork.sh icons 32 128 256`.
set -eu

CONVERT=${CONVERT:-/usr/bin/convert}
HERE=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$HERE/main/assets}
[ $# -gt 0 ] && shift
SIZES=${*:-32}
FONT=${FONT:-DejaVu-Sans-Bold}
ACCENT="#22d3ee"
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The microphone, drawn into a 1024x1024 canvas: capsule, cradle arc, stem and foot.
mic() { # $1 = colour, $2 = output
  "$CONVERT" -size 1024x1024 xc:none -fill "$1" -stroke none \
    -draw "roundrectangle 392,180 632,600 120,120" \
    -fill none -stroke "$1" -strokewidth 64 -draw "path 'M 262,440 A 250,270 0 0 0 762,440'" \
    -draw "line 512,710 512,850" -draw "line 380,850 644,850" \
    "$2"
}

mic "$ACCENT" "$WORK/mic.png"

"$CONVERT" -size 1024x1024 xc:none -fill "#0a0a0a" -stroke "#1f2937" -strokewidth 16 \
  -draw "roundrectangle 24,24 1000,1000 224,224" \
  "$WORK/mic.png" -gravity center -composite "$WORK/icon.png"
for size in $SIZES; do
  "$CONVERT" "$WORK/icon.png" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$OUT/${size}x${size}.png"
done

# Wordmark 1014x227: the mark, then the word in white.
"$CONVERT" "$WORK/mic.png" -resize 880x880 "$WORK/mark.png"
"$CONVERT" -size 4056x908 xc:none \
  "$WORK/mark.png" -gravity west -geometry +0+0 -composite \
  -font "$FONT" -pointsize 470 -fill "#ffffff" -gravity west -annotate +940+-30 "quendrava" \
  "$WORK/wordmark.png"
"$CONVERT" "$WORK/wordmark.png" -filter Lanczos -resize 1014x227! -strip "PNG32:$OUT/logo-dark.png"
