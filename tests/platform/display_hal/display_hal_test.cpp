#include "platform/display_hal.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/lcd.h"

namespace {

class DisplayHalTest : public ::testing::Test {
protected:
    void SetUp() override { dispHalReset(); }
    void TearDown() override { dispHalReset(); }
};

TEST_F(DisplayHalTest, ModeRegistersTakeOnlyTheControllersValues) {
    struct Case {
        bool swivel;   // else bits per pixel
        int value;
        bool taken;
    } cases[] = {
        {true, 90, true},   {true, 180, true}, {true, 270, true}, {true, 0, true},
        {true, 45, false},  {true, -90, false}, {true, 360, false},
        {false, 1, true},   {false, 2, true},  {false, 4, true},  {false, 16, true}, {false, 8, true},
        {false, 0, false},  {false, 3, false}, {false, 24, false}, {false, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.swivel ? "swivel " : "bits ") + std::to_string(c.value));
        int before = c.swivel ? dispHalGetSwivel() : dispHalGetBitsPerPixel();
        bool taken = c.swivel ? dispHalSetSwivel(c.value) : dispHalSetBitsPerPixel(c.value);
        int after = c.swivel ? dispHalGetSwivel() : dispHalGetBitsPerPixel();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(after, c.taken ? c.value : before);
    }
    dispHalSetSwivel(DISP_SWIVEL_270);
    dispHalSetBitsPerPixel(4);
    dispHalReset();
    EXPECT_EQ(dispHalGetSwivel(), DISP_SWIVEL_0);
    EXPECT_EQ(dispHalGetBitsPerPixel(), 8);
    EXPECT_EQ(dispHalGetPanelWidth(), 320);
    EXPECT_EQ(dispHalGetPanelHeight(), 240);
}

TEST_F(DisplayHalTest, FrameBufferAtTheStartAddressIsTheVisibleImage) {
    lcdSetStartAddress(LCD_FRAME_BYTES);
    ASSERT_EQ(dispHalGetStartAddress(), LCD_FRAME_BYTES);
    uint8_t* visible = dispHalGetFrameBufferBase() + dispHalGetStartAddress();
    visible[7 * LCD_WIDTH + 300] = 77;
    visible[239 * LCD_WIDTH + 319] = 78;
    EXPECT_EQ(lcdVisiblePixel(300, 7), 77);
    EXPECT_EQ(lcdVisiblePixel(319, 239), 78);
    EXPECT_EQ(dispHalGetFrameBufferBase()[7 * LCD_WIDTH + 300], 0);   // the first frame is not shown
}

TEST_F(DisplayHalTest, LookupTableTriplesSkipEntriesPastTheEnd) {
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    LcdColour entry0 = lcdGetLutEntry(0);
    dispHalWriteLut(254, rgb, 3);   // 254, 255 and one past the table
    LcdColour c = lcdGetLutEntry(254);
    EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue}), (std::vector<int>{1, 2, 3}));
    c = lcdGetLutEntry(255);
    EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue}), (std::vector<int>{4, 5, 6}));
    c = lcdGetLutEntry(0);
    EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue}), (std::vector<int>{entry0.red, entry0.green, entry0.blue}));

    uint8_t back[9];
    std::fill(std::begin(back), std::end(back), 0xEE);
    dispHalReadLut(254, back, 3);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0}));
}

TEST_F(DisplayHalTest, SolidFillDrawsIntoTheVisibleImageClippedToThePanel) {
    lcdSetStartAddress(LCD_FRAME_BYTES);
    dispHalSolidFill(10, 20, 5, 3, 9);
    dispHalSolidFill(318, 238, 10, 10, 4);
    std::vector<uint8_t> screen = lcdVisibleImage();
    for (int y = 0; y < LCD_HEIGHT; ++y)
        for (int x = 0; x < LCD_WIDTH; ++x) {
            int expected = (x >= 10 && x < 15 && y >= 20 && y < 23) ? 9 : (x >= 318 && y >= 238) ? 4 : 0;
            ASSERT_EQ(screen[y * LCD_WIDTH + x], expected) << x << "," << y;
        }
    EXPECT_EQ(dispHalGetFrameBufferBase()[20 * LCD_WIDTH + 10], 0);
}

TEST_F(DisplayHalTest, ColourExpansionFromAnySourceCorner) {
    // Three rows of 24 source pixels, 4 bytes a row (one byte unused).
    const uint8_t src[] = {0xF0, 0x0F, 0xAA, 0x00,  //
                           0x81, 0x42, 0x3C, 0x00,  //
                           0x55, 0xFF, 0x01, 0x00};
    auto bit = [&](int x, int y) { return (src[y * 4 + x / 8] & (0x80 >> (x % 8))) != 0; };
    struct Case {
        int srcLeft, srcTop, width, height;
        uint32_t attributes;
    } cases[] = {
        {0, 0, 24, 3, DISP_BLT_OPAQUE},   // whole source
        {3, 1, 13, 2, DISP_BLT_OPAQUE},   // a corner off the byte boundary
        {8, 0, 9, 3, 0},                  // on a byte boundary, transparent
        {5, 2, 19, 1, 0},                 // off the boundary, transparent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcLeft) + "," + std::to_string(c.srcTop));
        dispHalReset();
        dispHalSolidFill(0, 0, LCD_WIDTH, LCD_HEIGHT, 6);
        dispHalColourExpand(c.srcLeft, c.srcTop, 40, 50, c.width, c.height, 200, 100, c.attributes, 4, src);
        for (int y = 48; y < 50 + c.height + 2; ++y)
            for (int x = 38; x < 40 + c.width + 2; ++x) {
                int expected = 6;
                if (x >= 40 && x < 40 + c.width && y >= 50 && y < 50 + c.height) {
                    bool set = bit(c.srcLeft + x - 40, c.srcTop + y - 50);
                    expected = set ? 200 : (c.attributes & DISP_BLT_OPAQUE) ? 100 : 6;
                }
                ASSERT_EQ(lcdVisiblePixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(DisplayHalTest, ColourExpansionRefusesASourceRectangleOutsideItsRows) {
    const uint8_t src[] = {0xFF, 0xFF};
    dispHalColourExpand(4, 0, 0, 0, 13, 1, 200, 100, DISP_BLT_OPAQUE, 2, src);   // needs 17 bits of 16
    dispHalColourExpand(-1, 0, 0, 0, 8, 1, 200, 100, DISP_BLT_OPAQUE, 2, src);
    dispHalColourExpand(0, 0, 0, 0, 8, 1, 200, 100, DISP_BLT_OPAQUE, 2, nullptr);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(lcdVisiblePixel(x, 0), 0) << x;
}

}  // namespace

namespace {

class DisplayHalFrames : public ::testing::Test {
protected:
    void SetUp() override { dispHalReset(); }
    void TearDown() override { dispHalReset(); }
};

TEST_F(DisplayHalFrames, BlitsGoToTheFrameNamedAndTheStartAddressShowsIt) {
    dispHalSolidFillFrame(LCD_FRAME_BYTES, 2, 3, 4, 5, 9);
    EXPECT_EQ(lcdVisiblePixel(2, 3), 0);   // frame 0 is shown
    dispHalUpdateStartAddress(LCD_FRAME_BYTES);
    EXPECT_EQ(dispHalGetStartAddress(), LCD_FRAME_BYTES);
    EXPECT_EQ(lcdVisiblePixel(2, 3), 9);
    EXPECT_EQ(lcdVisiblePixel(5, 7), 9);
    EXPECT_EQ(lcdVisiblePixel(6, 7), 0);
    // Colour expansion into frame 0, opaque and transparent, from processor and from display memory.
    const uint8_t bits[2] = {0xA0, 0x50};   // two rows: x0 x2 set, then x1 x3 set
    dispHalColourExpandFrame(0, 10, 10, 4, 2, 5, 6, DISP_BLT_OPAQUE, 1, bits);
    ASSERT_TRUE(dispHalWriteMemory16(LCD_FRAME_BYTES * 2, 0x50A0));   // the same rows, cached
    dispHalColourExpandFromMemory(0, LCD_FRAME_BYTES * 2, 1, 20, 10, 4, 2, 7, 6, 0);
    dispHalUpdateStartAddress(0);
    const int opaque[2][4] = {{5, 6, 5, 6}, {6, 5, 6, 5}};
    const int transparent[2][4] = {{7, 0, 7, 0}, {0, 7, 0, 7}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(lcdVisiblePixel(10 + x, 10 + y), opaque[y][x]) << x << "," << y;
            EXPECT_EQ(lcdVisiblePixel(20 + x, 10 + y), transparent[y][x]) << x << "," << y;
        }
    EXPECT_FALSE(dispHalWriteMemory16(LCD_MEM_SIZE - 1, 1));
}

TEST_F(DisplayHalFrames, FailuresAndTheReportedMemory) {
    uint32_t mem = 0, regs = 0;
    EXPECT_EQ(dispHalAcquireController(&mem, &regs), 0);
    EXPECT_NE(mem, 0u);
    EXPECT_EQ(dispHalInitController(0), 0);
    char text[32] = "x";
    dispHalGetLastError(text, sizeof text);
    EXPECT_STREQ(text, "");
    dispHalFailNext(DISP_HAL_STEP_INIT, "no panel");
    EXPECT_EQ(dispHalAcquireController(&mem, &regs), 0);   // only the step named fails
    EXPECT_EQ(dispHalInitController(0), DISP_HAL_ERR_INIT);
    dispHalGetLastError(text, sizeof text);
    EXPECT_STREQ(text, "no panel");
    EXPECT_EQ(dispHalInitController(0), 0);
    struct Size {
        uint32_t asked, reported;
    };
    for (const Size s : {Size{0, LCD_FRAME_BYTES}, Size{LCD_FRAME_BYTES + 5, LCD_FRAME_BYTES + 5},
                         Size{LCD_MEM_SIZE * 2, LCD_MEM_SIZE}}) {
        dispHalSetMemSize(s.asked);
        EXPECT_EQ(dispHalGetMemSize(), s.reported) << s.asked;
    }
    dispHalReset();
    EXPECT_EQ(dispHalGetMemSize(), LCD_MEM_SIZE);
    EXPECT_EQ(dispHalGetStride(), LCD_WIDTH);
    dispHalSetLutEntry(5, 16, 32, 48);
    uint8_t r = 0, g = 0, b = 0;
    dispHalGetLutEntry(5, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{16, 32, 48}));
}

}  // namespace
