// The display's 14 bitmap fonts (0 to 13): the compiled fonts, generated
// from data/ (glyph files and table.tsv), and the run-time font table the
// font manager builds from them once at start-up, whose glyphs are padded so
// that the LCD driver copies each glyph row as whole 16-bit words.  Text
// layout measures characters through the cell queries; the LCD driver draws
// from fontTable.
//
// fontTable is filled once by display_cacheFonts, before any text is drawn,
// and read-only afterwards: no lock.  Before that every query answers as
// for a font that is not installed.
#pragma once

#include <cstdint>

using FontId = int16_t;

// One glyph.  In a compiled font, bitmapIndex is the byte where its packed
// bits start (bbx x bby bits, row after row, most significant bit first);
// in a run-time font, the byte offset of its padded rows.  offx and offy
// place the glyph's lower-left pixel from the character origin on the
// baseline, y upward.
struct CharInfo {
    int bitmapIndex;
    uint8_t bbx, bby;
    int8_t offx, offy;
    uint8_t dwidth;   // advance: the width text layout uses
};

// A compiled font: codes firstChar .. firstChar + numChars - 1.
struct CompFont {
    int numChars, firstChar;
    uint8_t fbbX, fbbY;   // the box; fbbY is every character's cell height
    int8_t fbbOffsetX, fbbOffsetY;
    int defaultChar;      // drawn for a code the font lacks
    const CharInfo* glyphs;
    const uint8_t* bitmap;
};

// A run-time font: the compiled font's fields with glyphs of its own and
// the padded bitmap block.
struct powerCompFont {
    int numChars, firstChar;
    uint8_t fbbX, fbbY;
    int8_t fbbOffsetX, fbbOffsetY;
    int defaultChar;
    CharInfo* glyphs;
    uint8_t* bitmap;
    bool fontCached;     // the padded block is in display memory from videoMemStart
    int videoMemStart;
    int bytesInFont;
};

constexpr int FONT_TABLE_SIZE = 14;
extern powerCompFont* fontTable[FONT_TABLE_SIZE];

// Builds fontTable (once; later calls find it built) and, when the flag is
// not 0, copies the fonts that fit into display memory.  Always 1.
int display_cacheFonts(int displayMemory);

// Bytes a padded glyph row of bbx pixels takes: whole bytes, rounded up to even.
int paddedRowBytes(int bbx);

bool isFontInstalled(FontId font);
bool isFontProportional(FontId font);
uint8_t queryCharCellHeightDC(uint8_t character, FontId font);
uint8_t queryFontCellHeightDC(FontId font);
uint8_t queryCharCellWidthDC16(int16_t character, FontId font);
uint8_t queryCharCellWidthDC(uint8_t character, FontId font);
void queryCharCellDC(int16_t* width, int16_t* height, uint8_t character, FontId font);
void queryFontCellDC(int16_t* width, int16_t* height, FontId font);
// The glyph of a code, null when the font is not installed or lacks it.
const CharInfo* fontGlyph(FontId font, int character);
