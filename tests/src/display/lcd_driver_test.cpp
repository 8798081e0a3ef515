// The LCD driver on the controller: opening (and its failures), the splash
// kept through the open, the palette and the frames at reset, clipping,
// the glyph-less and glyph paths of drawChar, bitmaps, and double and
// single buffering.
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "tests/src/display/display_fixture.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"

namespace {

// The frame just drawn, shown.
std::vector<uint8_t> shownAfterSwap() {
    display_driver->drawingComplete();
    return lcdVisibleImage();
}

uint8_t at(const std::vector<uint8_t>& image, int x, int y) { return image[size_t(y) * LCD_WIDTH + size_t(x)]; }

TEST(LcdDriverOpen, AFailedAcquireOrInitialiseReturnsTheControllersCode) {
    struct Case {
        DispHalStep step;
        int code;
    };
    for (const Case c : {Case{DISP_HAL_STEP_ACQUIRE, DISP_HAL_ERR_ACQUIRE}, Case{DISP_HAL_STEP_INIT, DISP_HAL_ERR_INIT}}) {
        dispHalReset();
        dispHalFailNext(c.step, "controller refused");
        EXPECT_EQ(InitGraphicsController(0), c.code);
        char text[64];
        dispHalGetLastError(text, sizeof text);
        EXPECT_STREQ(text, "controller refused");
        EXPECT_EQ(InitGraphicsController(0), 0);   // the next open succeeds
    }
    dispHalReset();
}

TEST(LcdDriverOpen, TheSwitchToTheSecondFrameKeepsWhatIsShown) {
    dispHalReset();
    dispHalSolidFill(0, 0, LCD_WIDTH, LCD_HEIGHT, 7);
    dispHalSolidFill(10, 10, 5, 5, 9);   // the splash as it stands
    const std::vector<uint8_t> before = lcdVisibleImage();
    ASSERT_EQ(InitGraphicsController(0), 0);
    EXPECT_EQ(dispHalGetStartAddress(), LCD_FRAME_BYTES);
    EXPECT_EQ(lcdVisibleImage(), before);
    EXPECT_EQ(lcdc_driver.get_display_origin(), 0x400C0000u);
    dispHalReset();
}

TEST_F(DisplayCore, ResetLoadsThePaletteAndShowsTheFirstFrame) {
    EXPECT_EQ(dispHalGetStartAddress(), 0u);
    EXPECT_EQ(lcdc_driver.width, 320);
    EXPECT_EQ(lcdc_driver.height, 240);
    EXPECT_EQ(lcdc_driver.bgPenID, 16);
    EXPECT_EQ(lcdc_driver.buffer_offset1, LCD_FRAME_BYTES);
    for (int pen = 0; pen < LCD_PALETTE_ENTRIES; ++pen) {
        const LcdColour c = lcdGetLutEntry(pen);
        EXPECT_EQ(c.red, lcdPalette[pen].red) << pen;
        EXPECT_EQ(c.green, lcdPalette[pen].green) << pen;
        EXPECT_EQ(c.blue, lcdPalette[pen].blue) << pen;
    }
    EXPECT_EQ(lcdGetLutEntry(16).red, 208);
}

TEST_F(DisplayCore, TwoSwapsShowTheFrameShownBefore) {
    const uint32_t shown = dispHalGetStartAddress();
    display_driver->drawingComplete();
    EXPECT_NE(dispHalGetStartAddress(), shown);
    display_driver->drawingComplete();
    EXPECT_EQ(dispHalGetStartAddress(), shown);
}

TEST_F(DisplayCore, RectanglesFillInEitherCornerOrderClippedToTheScreen) {
    struct Case {
        int16_t ox, oy, x0, y0, x1, y1;
        int left, top, right, bottom;   // the filled area on screen, empty when left > right
    };
    const Case cases[] = {
        {0, 0, 10, 20, 30, 25, 10, 20, 30, 25},     {0, 0, 30, 25, 10, 20, 10, 20, 30, 25},
        {300, 230, 0, 0, 50, 50, 300, 230, 319, 239}, {-5, -5, 0, 0, 9, 9, 0, 0, 4, 4},
        {0, 0, 320, 0, 400, 10, 1, 0, 0, 0},         {0, 0, -20, -20, -1, -1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        display_driver->setBackground(16);
        display_driver->setOrigin(0, 0);
        display_driver->clearFrame(16);
        display_driver->setOrigin(c.ox, c.oy);
        display_driver->setForeground(5);
        display_driver->clearRectangle(c.x0, c.y0, c.x1, c.y1, 0);
        const std::vector<uint8_t> image = shownAfterSwap();
        int filled = 0;
        for (int y = 0; y < LCD_HEIGHT; ++y)
            for (int x = 0; x < LCD_WIDTH; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                filled += at(image, x, y) == 5;
                ASSERT_EQ(at(image, x, y), inside ? 5 : 16) << c.x0 << "," << c.y0 << " at " << x << "," << y;
            }
        EXPECT_EQ(filled > 0, c.left <= c.right);
    }
}

TEST_F(DisplayCore, LinesAreClampedAndAZeroLengthLineIsOneDot) {
    display_driver->setOrigin(0, 0);
    display_driver->clearFrame(16);
    display_driver->setForeground(3);
    display_driver->setOrigin(100, 100);
    display_driver->drawLine(5, 5, 5, 5);
    display_driver->drawLine(0, -200, 0, -90);   // vertical, clamped to row 0
    display_driver->drawLine(10, 10, 14, 12);    // sloped
    display_driver->drawDot(400, 10, 3);         // off screen: nothing
    const std::vector<uint8_t> image = shownAfterSwap();
    EXPECT_EQ(at(image, 105, 105), 3);
    EXPECT_EQ(at(image, 104, 105), 16);
    for (int y = 0; y <= 10; ++y) EXPECT_EQ(at(image, 100, y), 3) << y;
    EXPECT_EQ(at(image, 100, 11), 16);
    EXPECT_EQ(at(image, 110, 110), 3);
    EXPECT_EQ(at(image, 114, 112), 3);
}

// A font of two 8 x 8 glyphs ('A' a full block, 'B' its top row), advance 8;
// each padded row one data byte and one pad byte, swapped.
uint8_t glyphBits[] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF,
                       0, 0xFF, 0, 0,    0, 0,    0, 0,    0, 0,    0, 0,    0, 0,    0, 0};
CharInfo glyphs[] = {{0, 8, 8, 0, 0, 8}, {16, 8, 8, 0, 0, 8}};
powerCompFont testFont = {2, 'A', 8, 8, 0, 0, -1, glyphs, glyphBits, false, 0, 32};

TEST_F(DisplayCore, DrawCharWithoutAFontOrGlyphDrawsNothing) {
    display_driver->setOrigin(0, 0);
    display_driver->clearFrame(16);
    display_driver->setOrigin(20, 30);
    display_driver->setOffset(1, 2);
    display_driver->setFont(3);   // not installed
    EXPECT_EQ(display_driver->drawChar(5, 6, 'A'), 5 + 21);
    fontTable[3] = &testFont;
    EXPECT_EQ(display_driver->drawChar(5, 6, 'Z'), 5 + 21);    // outside the font, no default character
    EXPECT_EQ(display_driver->drawChar(300, 6, 'A'), 8);       // would cross the right edge: the advance only
    EXPECT_EQ(display_driver->drawChar(5, 205, 'A'), 8);       // would cross the bottom edge
    fontTable[3] = nullptr;
    const std::vector<uint8_t> image = shownAfterSwap();
    EXPECT_EQ(image, std::vector<uint8_t>(LCD_WIDTH * LCD_HEIGHT, 16));
}

TEST_F(DisplayCore, DrawCharExpandsTheGlyphInTheCharactersPen) {
    fontTable[3] = &testFont;
    display_driver->setOrigin(0, 0);
    display_driver->clearFrame(16);
    display_driver->setFont(3);
    display_driver->setForeground(1);
    display_driver->setBackground(8);
    EXPECT_EQ(display_driver->drawChar(10, 10, int16_t(0x0200 | 'B')), 8);   // pen 2 from the character word
    EXPECT_EQ(display_driver->penID, 2);                                       // and it stays
    fontTable[3] = nullptr;
    const std::vector<uint8_t> image = shownAfterSwap();
    for (int x = 10; x < 18; ++x) {
        EXPECT_EQ(at(image, x, 10), 2) << x;   // the glyph's top row
        EXPECT_EQ(at(image, x, 11), 8) << x;   // opaque background below it
    }
    EXPECT_EQ(at(image, 18, 10), 16);
}

// An inverse character fills the font's whole cell in its pen and draws its
// ink in the background's: the underscore, in the cell's last rows, shows
// on the bar, and the row under the cell is left alone.
TEST_F(DisplayCore, AnInverseCellCoversTheFontsWholeCell) {
    const InstalledFonts fonts;
    const powerCompFont& f = *fontTable[2];
    display_driver->setOrigin(0, 0);
    display_driver->clearFrame(16);
    display_driver->setFont(2);
    display_driver->setForeground(1);
    display_driver->setBackground(16);
    const int16_t advance = display_driver->drawChar(10, 10, int16_t(INVERSE_BIT | '_'));
    const std::vector<uint8_t> image = shownAfterSwap();
    std::vector<int> inkRows;   // the cell's rows with a pixel in the background's pen
    for (int y = 10; y < 10 + f.fbbY; ++y)
        for (int x = 10; x < 10 + advance; ++x) {
            const int pen = at(image, x, y);
            EXPECT_TRUE(pen == 1 || pen == 16) << x << "," << y;
            if (pen == 16 && (inkRows.empty() || inkRows.back() != y)) inkRows.push_back(y);
        }
    ASSERT_EQ(inkRows.size(), 1u) << "the underscore's one row on the bar, the rest of the cell the bar";
    EXPECT_GE(inkRows[0], 10 + f.fbbY - 4) << "in the cell's last rows";
    for (int x = 10; x < 10 + advance; ++x) EXPECT_EQ(at(image, x, 10 + f.fbbY), 16) << x;
}

TEST_F(DisplayCore, BitmapsGoOnWholeAndComeBackAtEightAndFourBits) {
    struct Case {
        int16_t bpp;
        std::vector<int16_t> words;   // 4 x 2 pixels 1..8
    };
    const Case cases[] = {{8, {0x0201, 0x0403, 0x0605, 0x0807}}, {4, {0x4321, int16_t(0x8765)}}};
    for (const Case& c : cases) {
        display_driver->setOrigin(0, 0);
        display_driver->clearFrame(16);
        display_driver->setOrigin(50, 60);   // the block's bottom-left pixel
        display_driver->setOffset(7, 7);     // not used by bitmaps
        display_driver->draw_bitmap(c.words.data(), 4, 2, c.bpp, int16_t(c.words.size()));
        display_driver->setOrigin(318, 60);
        display_driver->draw_bitmap(c.words.data(), 4, 2, c.bpp, int16_t(c.words.size()));   // off the edge: dropped
        const std::vector<uint8_t> image = shownAfterSwap();
        for (int i = 0; i < 8; ++i) EXPECT_EQ(at(image, 50 + i % 4, 59 + i / 4), (i + 1)) << c.bpp << " " << i;
        EXPECT_EQ(at(image, 318, 59), 16);
        display_driver->setOrigin(50, 60);
        std::vector<int16_t> back(c.words.size(), 0);
        display_driver->read_bitmap(back.data(), 4, 2, c.bpp, int16_t(back.size()));
        EXPECT_EQ(back, c.words) << c.bpp;
    }
}

TEST_F(DisplayCore, WithRoomForOneFrameItDrawsIntoTheShownOne) {
    dispHalSetMemSize(LCD_FRAME_BYTES);
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    display_driver->reset();
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NE(out.log().find("Not enough display memory for ping pong buffering\n"), std::string::npos);
    display_driver->setOrigin(0, 0);
    display_driver->clearFrame(4);
    EXPECT_EQ(lcdVisiblePixel(0, 0), 4);   // drawn where it shows
    display_driver->drawingComplete();
    EXPECT_EQ(dispHalGetStartAddress(), 0u);
    EXPECT_EQ(lcdc_driver.visible_buffer_offset, lcdc_driver.buffer_offset1);   // the offsets still alternate
}

}  // namespace
