// The run-time font table: each font's metrics, the padded glyphs the
// driver copies (against the committed glyph files), the display-memory
// copy and the cell queries.
#include <gtest/gtest.h>

#include "platform/display_hal.h"
#include "src/display/display.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch/display.h"
#include "tests/support/glyph_file.h"

namespace {

class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(display_cacheFonts(0), 1); }
};

struct Metrics {
    int font, first, count, fbbX, fbbY, offX, offY, defaultChar, minAdvance, maxAdvance;
};
const Metrics FONT_METRICS[] = {
    {0, 32, 26, 40, 60, 0, -11, 32, 10, 47},   {1, 32, 95, 17, 17, -1, -4, 32, 4, 16},
    {2, 32, 95, 11, 14, -1, -5, 32, 3, 11},    {3, 30, 98, 26, 28, -1, -5, 31, 6, 26},
    {4, 33, 6, 14, 40, -1, -3, 31, 32, 40},    {5, 32, 26, 57, 80, 0, -12, 32, 17, 64},
    {6, 32, 26, 71, 101, 0, -15, 32, 27, 80},  {7, 33, 13, 14, 14, -1, -3, 31, 8, 48},
    {8, 33, 11, 45, 29, -1, -3, 31, 48, 48},   {9, 33, 10, 12, 12, 0, 0, 33, 7, 11},
    {10, 30, 98, 17, 17, -3, -4, 31, 3, 12},   {11, 30, 98, 13, 15, 0, -3, 31, 3, 14},
    {12, 30, 98, 13, 15, 0, -3, 31, 3, 14},    {13, 32, 95, 10, 9, -1, -2, 32, 2, 9},
};

TEST_F(Fonts, EveryFontHasItsMetrics) {
    for (const Metrics& m : FONT_METRICS) {
        SCOPED_TRACE(m.font);
        ASSERT_TRUE(isFontInstalled(FontId(m.font)));
        const powerCompFont& f = *fontTable[m.font];
        EXPECT_EQ(f.firstChar, m.first);
        EXPECT_EQ(f.numChars, m.count);
        EXPECT_EQ(f.fbbX, m.fbbX);
        EXPECT_EQ(f.fbbY, m.fbbY);
        EXPECT_EQ(f.fbbOffsetX, m.offX);
        EXPECT_EQ(f.fbbOffsetY, m.offY);
        EXPECT_EQ(f.defaultChar, m.defaultChar);
        EXPECT_FALSE(f.fontCached);
        for (int i = 0; i < f.numChars; ++i) {
            const CharInfo& g = f.glyphs[i];
            EXPECT_GE(g.dwidth, m.minAdvance) << "code " << m.first + i;
            EXPECT_LE(g.dwidth, m.maxAdvance) << "code " << m.first + i;
            if (g.bbx == 0) continue;   // no ink
            EXPECT_GE(g.offx, m.offX) << "code " << m.first + i;
            EXPECT_LE(g.offx + g.bbx, m.offX + m.fbbX) << "code " << m.first + i;
            EXPECT_GE(g.offy, m.offY) << "code " << m.first + i;
            EXPECT_LE(g.offy + g.bby, m.offY + m.fbbY) << "code " << m.first + i;
        }
    }
}

// Each glyph of the committed glyph files, padded: rows of whole bytes
// rounded up to even, ink most significant bit first, the two bytes of each
// word swapped; glyphs one after another in code order.
TEST_F(Fonts, PaddedGlyphsAreTheGlyphFilesRows) {
    for (int n = 0; n < FONT_TABLE_SIZE; ++n) {
        SCOPED_TRACE(n);
        const powerCompFont& f = *fontTable[n];
        const auto file = readGlyphFile(n);
        ASSERT_EQ(int(file.size()), f.numChars);
        int offset = 0;
        for (const auto& [code, entry] : file) {
            const CharInfo& g = f.glyphs[code - f.firstChar];
            ASSERT_EQ(g.bbx, entry.width()) << code;
            ASSERT_EQ(g.bby, entry.height()) << code;
            EXPECT_EQ(g.offx, entry.offx) << code;
            EXPECT_EQ(g.offy, entry.offy) << code;
            EXPECT_EQ(g.dwidth, entry.advance) << code;
            ASSERT_EQ(g.bitmapIndex, offset) << code;
            const int rowBytes = paddedRowBytes(g.bbx);
            for (int y = 0; y < g.bby; ++y)
                for (int x = 0; x < g.bbx; ++x) {
                    const int byte = y * rowBytes + x / 8;
                    const bool ink = (f.bitmap[offset + (byte ^ 1)] >> (7 - x % 8)) & 1;
                    ASSERT_EQ(ink, entry.rows[size_t(y)][size_t(x)] == '#') << code << " at " << x << "," << y;
                }
            offset += rowBytes * g.bby;
        }
        EXPECT_EQ(f.bytesInFont, offset);
    }
}

TEST(PaddedRows, WholeBytesRoundedUpToAnEvenCount) {
    const struct {
        int bbx, bytes;
    } cases[] = {{0, 0}, {1, 2}, {5, 2}, {8, 2}, {9, 2}, {16, 2}, {17, 4}, {24, 4}, {32, 4}, {33, 6}, {71, 10}};
    for (const auto& c : cases) EXPECT_EQ(paddedRowBytes(c.bbx), c.bytes) << c.bbx;
    EXPECT_EQ(paddedRowBytes(5) * 7, 14);   // a 5 x 7 glyph
}

TEST_F(Fonts, CellQueries) {
    const powerCompFont& f3 = *fontTable[3];
    const struct {
        int character;
        FontId font;
        int width, height;
    } cases[] = {
        {29, 3, 0, 0},                                           // below the first code: outside
        {30, 3, f3.glyphs[0].dwidth, 28},                        // the first code
        {127, 3, f3.glyphs[f3.numChars - 1].dwidth, 28},         // the last glyph
        {128, 3, 0, 0},                                          // beyond the last
        {'A', 14, 0, 0},                                         // no font 14
        {'A', -1, 0, 0},
        {'0', 0, fontTable[0]->glyphs['0' - 32].dwidth, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        SCOPED_TRACE(c.font);
        int16_t w = -1, h = -1;
        queryCharCellDC(&w, &h, uint8_t(c.character), c.font);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(queryCharCellWidthDC(uint8_t(c.character), c.font), c.width);
        EXPECT_EQ(queryCharCellWidthDC16(int16_t(c.character), c.font), c.width);
        EXPECT_EQ(queryCharCellWidth(char(c.character), c.font), c.width);   // the display object's query
    }
    const struct {
        FontId font;
        int width, height;
    } fonts[] = {{3, 26, 28}, {13, 10, 9}, {14, 0, 0}, {-1, 0, 0}};
    for (const auto& c : fonts) {
        int16_t w = -1, h = -1;
        queryFontCellDC(&w, &h, c.font);
        EXPECT_EQ(w, c.width) << c.font;
        EXPECT_EQ(h, c.height) << c.font;
        EXPECT_EQ(queryFontCellHeightDC(c.font), c.height) << c.font;
        EXPECT_EQ(queryCharCellHeightDC('A', c.font), c.height) << c.font;
        EXPECT_EQ(queryCellWidth(c.font), c.width) << c.font;
        EXPECT_EQ(queryCellHeight(c.font), c.height) << c.font;
    }
    EXPECT_TRUE(isFontProportional(0));
}

// A text's width: its characters' advances; a code the font lacks counts as
// the font's default character, or nothing when the default is outside the
// font too.
TEST_F(Fonts, StringExtentSumsTheAdvances) {
    const auto advance = [](FontId font, int code) { return int(fontTable[font]->glyphs[code - fontTable[font]->firstChar].dwidth); };
    const struct {
        const char* text;
        FontId font;
        int width;
    } cases[] = {
        {"", 2, 0},
        {"AB", 2, advance(2, 'A') + advance(2, 'B')},
        {"A\x7f", 2, advance(2, 'A') + advance(2, 32)},      // 127 is past font 2's last code: its default, 32
        {"\x1d", 3, advance(3, 31)},                          // 29 is below font 3's first code: its default, 31
        {"! !", 4, 2 * advance(4, '!')},                      // font 4's default (31) is outside it: 0
        {"AB", 14, 0},                                        // no font 14
        {nullptr, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(display_getStringExtent(nullptr, c.font, c.text), c.width);
    }
}

// With the flag, fonts go into display memory in number order while the
// bytes cached stay below 90000; a font that does not fit is skipped and
// later, smaller ones may still go.
TEST_F(Fonts, DisplayMemoryTakesTheFontsThatFit) {
    dispHalReset();
    ASSERT_EQ(display_cacheFonts(1), 1);
    int cached = 0, offset = 160000;
    for (int n = 0; n < FONT_TABLE_SIZE; ++n) {
        SCOPED_TRACE(n);
        const powerCompFont& f = *fontTable[n];
        EXPECT_EQ(f.videoMemStart, offset);
        offset += f.bytesInFont;
        const bool fits = cached + f.bytesInFont < 90000;
        EXPECT_EQ(f.fontCached, fits);
        if (!fits) continue;
        cached += f.bytesInFont;
        const uint8_t* memory = dispHalGetFrameBufferBase() + f.videoMemStart;
        for (int i = 0; i < f.bytesInFont; ++i)   // the rows in pixel order
            ASSERT_EQ(memory[i], f.bitmap[i ^ 1]) << i;
    }
    for (powerCompFont* f : fontTable) f->fontCached = false;
}

}  // namespace
