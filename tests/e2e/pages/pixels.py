"""Colours and grey levels of a screenshot (ImageMagick reads the PNG) and WCAG contrast."""

import subprocess
from collections import Counter


def _netpbm(image):
    """(width, pixel bytes) of a binary PPM or PGM image."""
    # Header: magic, width, height, maximum value, each followed by whitespace.
    fields, at = [], 0
    while len(fields) < 4:
        while image[at:at + 1].isspace():
            at += 1
        start = at
        while not image[at:at + 1].isspace():
            at += 1
        fields.append(image[start:at])
    return int(fields[1]), image[at + 1:]


def region_colours(png, left, top, width, height):
    """Counter of (r, g, b) over the region of the image."""
    ppm = subprocess.run(["convert", str(png), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    _, pixels = _netpbm(ppm)
    return Counter(tuple(pixels[i:i + 3]) for i in range(0, len(pixels) - 2, 3))


def grey_rows(png):
    """The rows of the image's grey levels (0-255), top down."""
    pgm = subprocess.run(["convert", str(png), "-colorspace", "gray", "-depth", "8", "pgm:-"], check=True,
                         capture_output=True).stdout
    width, pixels = _netpbm(pgm)
    return [pixels[y * width:(y + 1) * width] for y in range(len(pixels) // width)]


def _luminance(colour):
    def channel(value):
        c = value / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(a, b):
    light, dark = sorted((_luminance(a), _luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)
