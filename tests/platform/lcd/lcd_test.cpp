/*
 * Draws into display memory with the fill and colour expansion calls, then reads the result back
 * through the visible panel to check clipping, bit order, the start address and the PNG snapshot.
 * The display is global state shared by the tests, so the fixture resets it before each one. The
 * snapshot is judged by libpng: decode reads the encoded bytes from memory through Reader and
 * readBytes into a DecodedPng, which is compared with the visible image.
 */
#include "platform/lcd.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct DecodedPng {
    int width = 0, height = 0, bitDepth = 0, colourType = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
};

struct Reader {
    const std::vector<uint8_t>* data;
    size_t at;
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in decode, so a truncated stream never
    // reaches the memcpy.
    if (r->at + n > r->data->size()) png_error(png, "short");
    std::memcpy(out, r->data->data() + r->at, n);
    r->at += n;
}

bool decode(const std::vector<uint8_t>& bytes, DecodedPng& d) {
    Reader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The first call gives 0; an error in a later libpng call comes back here with a nonzero
    // value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    d.colourType = png_get_color_type(png, info);
    png_colorp pal = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &pal, &n);
    // The palette belongs to libpng, so it is copied before the read struct is destroyed.
    d.palette.assign(pal, pal + n);
    d.pixels.resize(static_cast<size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y) png_read_row(png, d.pixels.data() + y * d.width, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

class LcdTest : public ::testing::Test {
protected:
    void SetUp() override { lcdReset(); }
};

TEST_F(LcdTest, SolidFillIsClippedToThePanel) {
    struct Case {
        int left, top, width, height;
        int x0, y0, x1, y1;  // expected filled area, inclusive; x0 > x1 for none
    } cases[] = {
        {10, 20, 5, 3, 10, 20, 14, 22},
        {-3, -2, 6, 4, 0, 0, 2, 1},
        {317, 238, 10, 10, 317, 238, 319, 239},
        {320, 0, 5, 5, 1, 0, 0, 0},
        {0, 0, 0, 5, 1, 0, 0, 0},
        {5, 5, -4, 3, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        lcdReset();
        lcdSolidFill(0, c.left, c.top, c.width, c.height, 7);
        int filled = 0;
        for (int y = 0; y < LCD_HEIGHT; ++y)
            for (int x = 0; x < LCD_WIDTH; ++x) {
                bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                filled += lcdVisiblePixel(x, y) == 7;
                ASSERT_EQ(lcdVisiblePixel(x, y), inside ? 7 : 0) << c.left << "," << c.top << " at " << x << "," << y;
            }
        // The ends are inclusive, hence the + 1: the first case fills (14 - 10 + 1) * (22 - 20 +
        // 1) = 15 pixels. The count also catches an expected area that reaches off the panel.
        EXPECT_EQ(filled, c.x0 > c.x1 ? 0 : (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1));
    }
}

TEST_F(LcdTest, ColourExpansionMapsBitsMostSignificantFirst) {
    // Two rows of 10 pixels, 2 bytes a row (padded to an even row length).
    const uint8_t bits[] = {0xA0, 0x40, 0x01, 0x80};
    lcdSolidFill(0, 0, 0, 20, 5, 9);
    lcdColourExpand(0, 2, 1, 10, 2, bits, 2, 1, 8);
    // Set bits give colour 1 and clear bits 8: 0xA0 0x40 starts 1010000001, which is the first
    // row. The last six bits of each row are padding.
    const char* rows[] = {"1818888881", "8888888118"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(lcdVisiblePixel(2 + x, 1 + y), rows[y][x] - '0') << x << "," << y;
    EXPECT_EQ(lcdVisiblePixel(12, 1), 9);  // beyond the width untouched
    EXPECT_EQ(lcdVisiblePixel(1, 1), 9);

    // Transparent: clear bits keep what was there; clipped at the left edge.
    lcdColourExpand(0, -1, 1, 10, 1, bits, 2, 5, 8, true);
    // The row starts at x = -1, so bit 0 falls off the panel and pixel x shows bit x + 1: clipping
    // must not shift the pattern.
    EXPECT_EQ(lcdVisiblePixel(0, 1), 9);  // bit 1 of the row is clear: kept
    EXPECT_EQ(lcdVisiblePixel(1, 1), 5);  // bit 2 set
}

TEST_F(LcdTest, PanelShowsTheFrameAtTheStartAddress) {
    lcdSolidFill(LCD_FRAME_BYTES, 0, 0, LCD_WIDTH, LCD_HEIGHT, 3);
    // The fill went to the second frame while the panel still starts at the first.
    EXPECT_EQ(lcdVisiblePixel(5, 5), 0);
    lcdSetStartAddress(LCD_FRAME_BYTES);
    EXPECT_EQ(lcdVisiblePixel(5, 5), 3);
    // A frame that does not fit display memory is never written.
    lcdSolidFill(LCD_MEM_SIZE - 10, 0, 0, LCD_WIDTH, LCD_HEIGHT, 4);
    // Even the ten bytes that lie inside the memory stay clear: the fill is refused whole, not cut
    // short.
    for (uint32_t i = LCD_MEM_SIZE - 10; i < LCD_MEM_SIZE; ++i) EXPECT_EQ(lcdMemory()[i], 0);
    lcdSetStartAddress(LCD_MEM_SIZE);
    EXPECT_LE(lcdStartAddress() + LCD_FRAME_BYTES, LCD_MEM_SIZE);
}

TEST_F(LcdTest, PngSnapshotHoldsTheVisibleImageAndTable) {
    lcdSetLutEntry(2, 160, 0, 0);
    lcdSetLutEntry(8, 255, 255, 255);
    lcdSolidFill(0, 2, 30, 316, 156, 2);
    // The inner rectangle leaves a border of colour 2, three pixels wide; the corners of both are
    // looked up below.
    lcdSolidFill(0, 5, 33, 310, 150, 8);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(lcdSnapshotPng(bytes));
    DecodedPng d;
    ASSERT_TRUE(decode(bytes, d));
    EXPECT_EQ(d.width, LCD_WIDTH);
    EXPECT_EQ(d.height, LCD_HEIGHT);
    EXPECT_EQ(d.bitDepth, 8);
    EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.palette.size(), 256u);
    EXPECT_EQ(d.palette[2].red, 160);
    EXPECT_EQ(d.palette[8].blue, 255);
    EXPECT_EQ(d.pixels, lcdVisibleImage());
    EXPECT_EQ(d.pixels[30 * LCD_WIDTH + 2], 2);
    EXPECT_EQ(d.pixels[33 * LCD_WIDTH + 5], 8);

    // one file per process: other test runs on the machine save theirs too
    auto path = std::filesystem::temp_directory_path() / ("lcd_snapshot_test." + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(lcdSavePng(path.string()));
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    std::filesystem::remove(path);
    EXPECT_FALSE(lcdSavePng("/nonexistent-dir/x.png"));
}

}  // namespace
