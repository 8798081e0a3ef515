// helvetica12BoldFont: the font of the assertion screen (and of the splash
// lines): 96 glyphs for the character codes 32 to 127.  A glyph's bitmap has
// `height` rows of one bit a pixel, the leftmost pixel in the most significant
// bit; each row is padded to whole bytes and to an even number of bytes.
#pragma once

#include <cstdint>

struct font_info_t {
    uint16_t height;
    uint16_t width;
    const uint8_t* bit_map;
};

constexpr int FONT_FIRST_CHAR = 32;
constexpr int FONT_GLYPHS = 96;
constexpr uint16_t FONT_HEIGHT = 15;

extern const font_info_t helvetica12BoldFont[FONT_GLYPHS];

// Bytes of one bitmap row.
constexpr int fontRowBytes(int width) { return ((width + 7) / 8 + 1) & ~1; }
