#pragma once
// Pixels decoded from PNG at build time, 4 bytes per pixel, rows top to bottom.
#include <cstddef>
#include <span>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::span<const unsigned char> pixels;
};
