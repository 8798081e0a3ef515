// The raster primitives on a frame buffer in memory at each depth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/drivers/HAL/graphics.h"

namespace {

// Draws into a small byte buffer and compares the bytes with values worked out by hand for each
// depth. The drawing calls take no buffer or depth: they work on state that InitGraphics sets, so
// each test calls use() first and calls it again to change depth or get a blank raster. Rows are
// STRIDE bytes at every depth, so only the number of pixels in a row changes.
constexpr int STRIDE = 16;   // 128 pixels a row at 1 bit, 8 at 16 bits
constexpr int ROWS = 12;

class Raster : public ::testing::Test {
protected:
    void use(int depth) {
        // Refilling also blanks the raster. It comes before base() is called because it may move
        // the storage, and the spare bytes leave room for base() to skip an odd first address.
        buffer.assign(STRIDE * ROWS + 2, 0);
        InitGraphics(STRIDE, base(), depth);
    }
    // Rows start at an even address, so that the 8-bit word stores can be seen.
    uint8_t* base() {
        auto p = reinterpret_cast<uintptr_t>(buffer.data());
        return buffer.data() + (p & 1);
    }
    std::vector<uint8_t> row(int y) { return std::vector<uint8_t>(base() + y * STRIDE, base() + (y + 1) * STRIDE); }
    // The graphics state outlives the fixture, so it is taken off the buffer before the buffer is
    // freed.
    void TearDown() override { InitGraphics(0, nullptr, 8); }
    std::vector<uint8_t> buffer;
};

TEST_F(Raster, APixelChangesOnlyItsBitsAtEachDepth) {
    struct Case {
        int depth, x, colour;
        int byte;
        uint8_t value;
    };
    // The leftmost pixel sits in the highest bits: at 1 bit, x = 9 is the second pixel of byte 1,
    // hence 0x40. Colours wider than the depth lose their upper bits, so 0x1F at 4 bits stores 0xF
    // and 0x1234 at 8 bits stores 0x34.
    const Case cases[] = {
        {1, 9, 1, 1, 0x40},  {1, 0, 3, 0, 0x80},  {2, 5, 2, 1, 0x20},  {2, 3, 3, 0, 0x03},
        {4, 2, 0xA, 1, 0xA0}, {4, 3, 0x1F, 1, 0x0F}, {8, 5, 0x1234, 5, 0x34},
    };
    for (const Case& c : cases) {
        use(c.depth);
        SetPixel(c.x, 3, c.colour);
        std::vector<uint8_t> expected(STRIDE, 0);
        expected[c.byte] = c.value;
        EXPECT_EQ(row(3), expected) << c.depth << " " << c.x;
        EXPECT_EQ(row(2), std::vector<uint8_t>(STRIDE, 0));
    }
    use(16);
    SetPixel(2, 1, 0xBEEF);
    uint16_t v = 0;
    // Pixel 2 of row 1 starts 4 bytes into the row. Reading it back as a native 16-bit value keeps
    // the check independent of byte order.
    std::memcpy(&v, base() + STRIDE + 4, 2);
    EXPECT_EQ(v, 0xBEEF);
    // Clearing a sub-byte pixel keeps its neighbours.
    use(1);
    std::memset(base(), 0xFF, STRIDE * ROWS);
    SetPixel(9, 0, 0);
    EXPECT_EQ(row(0)[1], 0xBF);
}

TEST_F(Raster, HorizontalSpansAtEightBitsCoverBothEnds) {
    struct Case {
        int x1, x2;
    };
    // The ends fall on odd and even addresses in turn. With two-byte stores, 3 to 8 has a lone
    // byte at each end around the words at 4 and 6, while 0 to 7 is whole words.
    for (const Case& c : {Case{3, 8}, Case{4, 4}, Case{3, 3}, Case{0, 7}, Case{1, 6}}) {
        use(8);
        DrawRect(c.x1, 2, c.x2, 2, 9, 1);
        std::vector<uint8_t> expected(STRIDE, 0);
        for (int x = c.x1; x <= c.x2; ++x) expected[x] = 9;
        EXPECT_EQ(row(2), expected) << c.x1 << ".." << c.x2;
    }
}

TEST_F(Raster, LinesAreTheSameEitherWayAndIncludeBothEnds) {
    use(8);
    DrawLine(0, 0, 7, 11, 5);
    const std::vector<uint8_t> forward(base(), base() + STRIDE * ROWS);
    use(8);
    DrawLine(7, 11, 0, 0, 5);
    EXPECT_EQ(std::vector<uint8_t>(base(), base() + STRIDE * ROWS), forward);
    EXPECT_EQ(forward[0], 5);
    EXPECT_EQ(forward[11 * STRIDE + 7], 5);
    int plotted = 0;
    for (uint8_t b : forward) plotted += b == 5;
    EXPECT_EQ(plotted, 12);   // y-major: one pixel a row
    use(8);
    DrawLine(0, 0, 5, 5, 6);   // a diagonal
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(row(i)[i], 6) << i;
}

TEST_F(Raster, RectangleOutlinesAndFillsAtSubByteDepths) {
    use(2);
    DrawRect(1, 1, 6, 3, 3, 0);
    EXPECT_EQ(row(0), std::vector<uint8_t>(STRIDE, 0));
    EXPECT_EQ(row(1)[0], 0x3F);   // pixels 1 to 3
    EXPECT_EQ(row(1)[1], 0xFC);   // pixels 4 to 6
    EXPECT_EQ(row(2)[0], 0x30);   // the left edge
    EXPECT_EQ(row(2)[1], 0x0C);   // the right edge
    use(4);
    // At 4 bits x = 2 is the high half of byte 1, so colour 7 reads 0x70 and the low half must
    // stay 0.
    DrawRect(2, 4, 2, 6, 7, 0);   // x1 = x2: one vertical line
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(row(y)[1], 0x70) << y;
    use(1);
    DrawRect(3, 0, 20, 1, 1, 1);
    // Pixels 3 to 20 take the last five bits of byte 0, all of byte 1 and the first five bits of
    // byte 2.
    EXPECT_EQ(row(0)[0], 0x1F);
    EXPECT_EQ(row(0)[1], 0xFF);
    EXPECT_EQ(row(0)[2], 0xF8);
    EXPECT_EQ(row(1), row(0));
}

TEST_F(Raster, AnUnknownDepthDrawsOnlyRectanglesAtEightBits) {
    use(3);
    SetPixel(1, 1, 4);
    DrawLine(0, 0, 5, 5, 4);
    EXPECT_EQ(std::vector<uint8_t>(base(), base() + STRIDE * ROWS), std::vector<uint8_t>(STRIDE * ROWS, 0));
    // The filled rectangle still writes one byte a pixel at this depth, so x = 2 lands in byte 2.
    DrawRect(0, 0, 2, 0, 4, 1);
    EXPECT_EQ(row(0)[2], 4);
}

TEST_F(Raster, PixelsReadBackAtFourAndEightBits) {
    use(8);
    SetPixel(3, 2, 0x77);
    EXPECT_EQ(read_pixel(base(), 3, 2), 0x77);
    use(4);
    SetPixel(4, 2, 0x9);
    SetPixel(5, 2, 0x3);
    EXPECT_EQ(read_pixel(base(), 4, 2), 0x9);
    EXPECT_EQ(read_pixel(base(), 5, 2), 0x3);
    use(1);
    SetPixel(0, 0, 1);
    // The pixel was just set, yet read_pixel gives 0 at 1 bit: a 0 at this depth does not mean a
    // blank pixel.
    EXPECT_EQ(read_pixel(base(), 0, 0), 0);
}

}  // namespace
