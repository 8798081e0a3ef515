// The font manager: the run-time font table built from the compiled fonts.
#include <cstring>
#include <vector>

#include "platform/display_hal.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/fonts_table.h"

powerCompFont* fontTable[FONT_TABLE_SIZE] = {};

namespace {

constexpr int FONT_MEMORY_START = 160000;   // display memory behind the frames
constexpr int FONT_MEMORY_LIMIT = 90000;    // bytes of fonts display memory takes
// buildPaddedFontBmps walks initialFontTable up to FONT_TABLE_SIZE, so a differing count must stop
// the build.
static_assert(INITIAL_FONT_COUNT == FONT_TABLE_SIZE);

// Bit 0 is the top bit of the first byte; bit 10 is in byte 1, shifted down by 5.
bool bitAt(const uint8_t* stream, long bit) { return (stream[bit / 8] >> (7 - bit % 8)) & 1; }

// One glyph's padded rows written at `out`: bits most significant first, then
// the two bytes of every word swapped.  The bytes it took.
int buildBitmap(const uint8_t* stream, const CharInfo& g, uint8_t* out) {
    // The packed rows follow each other without padding, the output rows do not. In a glyph 10
    // wide and 3 high, pixel 9 of row 1 is source bit 19 and goes to output byte 3 as 0x40; the
    // swap then moves it to byte 2.
    const int rowBytes = paddedRowBytes(g.bbx);
    const int size = rowBytes * g.bby;
    // Needed because the block comes uninitialised from new and the loop only sets bits.
    std::memset(out, 0, size_t(size));
    const long start = long(g.bitmapIndex) * 8;
    for (int y = 0; y < g.bby; ++y)
        for (int x = 0; x < g.bbx; ++x)
            if (bitAt(stream, start + long(y) * g.bbx + x)) out[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    for (int i = 0; i + 1 < size; i += 2) std::swap(out[i], out[i + 1]);
    return size;
}

// Must add up exactly what buildBitmap returns for the same glyphs, since the block is allocated
// from this sum.
int requiredSize(const CompFont& f) {
    int size = 0;
    for (int i = 0; i < f.numChars; ++i) size += paddedRowBytes(f.glyphs[i].bbx) * f.glyphs[i].bby;
    return size;
}

powerCompFont* buildFontTableEntry(const CompFont& f, int videoMemStart) {
    auto* p = new powerCompFont{f.numChars, f.firstChar, f.fbbX, f.fbbY, f.fbbOffsetX, f.fbbOffsetY, f.defaultChar,
                                new CharInfo[size_t(f.numChars)], nullptr, false, videoMemStart, requiredSize(f)};
    p->bitmap = new uint8_t[size_t(p->bytesInFont) + 1];
    int at = 0;
    for (int i = 0; i < f.numChars; ++i) {
        p->glyphs[i] = f.glyphs[i];
        // The copied index refers to the packed bits and is replaced by the padded offset. After a
        // first glyph of 10 by 3, which takes 6 bytes, the second starts at 6.
        p->glyphs[i].bitmapIndex = at;
        at += buildBitmap(f.bitmap, f.glyphs[i], p->bitmap + at);
    }
    return p;
}

void buildPaddedFontBmps() {
    // Every font gets its address here, whether or not it is copied later, so a font left out
    // keeps its range unused.
    int next = FONT_MEMORY_START;
    for (int n = 0; n < FONT_TABLE_SIZE; ++n) {
        fontTable[n] = buildFontTableEntry(*initialFontTable[n], next);
        next += fontTable[n]->bytesInFont;
    }
}

// Each word of the block as the processor reads it (first byte high) goes
// to the controller, whose memory is little-endian: there the glyph rows
// stand in pixel order again.
void copyIntoDisplayMemory() {
    int cached = 0;
    for (powerCompFont* f : fontTable) {
        // A font that would bring the total to exactly the limit is left out too, but a smaller
        // one after it may still fit: from 80000, one of 10000 is skipped and one of 9000 is
        // taken.
        if (f->fontCached || cached + f->bytesInFont >= FONT_MEMORY_LIMIT) continue;
        // Row bytes 80 01 stand in the block as 01 80, make the word 0x0180, and land low byte
        // first as 80 01.
        for (int i = 0; i + 1 < f->bytesInFont; i += 2)
            dispHalWriteMemory16(uint32_t(f->videoMemStart + i), uint16_t(f->bitmap[i] << 8 | f->bitmap[i + 1]));
        f->fontCached = true;
        cached += f->bytesInFont;
    }
}

const powerCompFont* installed(FontId font) { return isFontInstalled(font) ? fontTable[font] : nullptr; }

}  // namespace

// Widths 1 to 16 give 2 bytes, 17 gives 4, and 0 gives 0.
int paddedRowBytes(int bbx) {
    const int bytes = (bbx + 7) / 8;
    return bytes + (bytes & 1);
}

int display_cacheFonts(int displayMemory) {
    if (fontTable[0] == nullptr) buildPaddedFontBmps();
    if (displayMemory != 0) copyIntoDisplayMemory();
    return 1;
}

bool isFontInstalled(FontId font) { return font >= 0 && font < FONT_TABLE_SIZE && fontTable[font] != nullptr; }
bool isFontProportional(FontId) { return true; }

const CharInfo* fontGlyph(FontId font, int character) {
    const powerCompFont* f = installed(font);
    if (f == nullptr) return nullptr;
    // The cast makes a code below firstChar wrap to a high index: in a font of 95 codes from 32,
    // code 10 becomes 234 and is refused. A negative code finds the glyph of its low byte, -28
    // that of 228.
    const auto index = uint8_t(character - f->firstChar);
    return index > f->numChars - 1 ? nullptr : &f->glyphs[index];
}

uint8_t queryCharCellHeightDC(uint8_t, FontId font) { return queryFontCellHeightDC(font); }
uint8_t queryFontCellHeightDC(FontId font) {
    const powerCompFont* f = installed(font);
    return f == nullptr ? 0 : f->fbbY;
}
// A code the font lacks measures 0; defaultChar is not consulted.
uint8_t queryCharCellWidthDC16(int16_t character, FontId font) {
    const CharInfo* g = fontGlyph(font, character);
    return g == nullptr ? 0 : g->dwidth;
}
uint8_t queryCharCellWidthDC(uint8_t character, FontId font) { return queryCharCellWidthDC16(character, font); }

// For a missing code the height is 0 as well, unlike queryCharCellHeightDC, which ignores the
// character.
void queryCharCellDC(int16_t* width, int16_t* height, uint8_t character, FontId font) {
    const CharInfo* g = fontGlyph(font, character);
    *width = g == nullptr ? 0 : g->dwidth;
    *height = g == nullptr ? 0 : queryFontCellHeightDC(font);
}

void queryFontCellDC(int16_t* width, int16_t* height, FontId font) {
    const powerCompFont* f = installed(font);
    *width = f == nullptr ? 0 : f->fbbX;
    *height = f == nullptr ? 0 : f->fbbY;
}
