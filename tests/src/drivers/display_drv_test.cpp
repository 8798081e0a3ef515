// The display-level primitives: the range check, the byte masks, lines and
// boxes through the LCD driver onto the frame.
#include <gtest/gtest.h>

#include <string>

#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "src/drivers/display_drv.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"

namespace {

TEST(DisplayPrimitives, MasksOfConsecutiveBits) {
    struct Case {
        int8_t start, width;
        uint8_t mask;
    };
    // Positions count from the most significant bit: start 2 with width 3 gives 0x20 + 0x10 + 0x08
    // = 0x38. A width of zero or less counts as one, a run past the last bit is cut off (6, 5
    // gives 0x03), and a start outside 0 to 7 gives an empty mask.
    const Case cases[] = {{2, 3, 0x38}, {0, 0, 0x80}, {0, 8, 0xFF}, {7, 1, 0x01}, {6, 5, 0x03}, {4, -2, 0x08}, {-1, 3, 0}, {8, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(maskLR(c.start, c.width), c.mask) << int(c.start) << "," << int(c.width);
    EXPECT_EQ(swap_bits(0x81), 0);
}

class OnTheFrame : public ::testing::Test {
protected:
    void SetUp() override {
        dispHalReset();
        kernelInit(KernelClock::Virtual);
        displayLockCreate();
        // A failure here ends SetUp before display_driver is dereferenced below.
        ASSERT_EQ(InitGraphicsController(0), 0);
        display_driver->reset();
        display_driver->setOrigin(0, 0);
        display_clearFrame(nullptr);
    }
    void TearDown() override {
        kernelShutdown();
        dispHalReset();
    }
    // Ends the drawing pass before reading, so the image holds what was drawn since the last call.
    static std::vector<uint8_t> shown() {
        display_driver->drawingComplete();
        return lcdVisibleImage();
    }
};

TEST_F(OnTheFrame, ABoxCountsYUpwardFromRow199) {
    // The arguments are two opposite corners, not a size: columns 10 to 20, rows 199 - 0 = 199 up
    // to 199 - 5 = 194. Only the outline is drawn; the inside keeps ERASE_PEN.
    drawBox(nullptr, 10, 0, 20, 5);
    const std::vector<uint8_t> image = shown();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool edge = ((y == 199 || y == 194) && x >= 10 && x <= 20) || ((x == 10 || x == 20) && y >= 194 && y <= 199);
            ASSERT_EQ(image[size_t(y) * 320 + size_t(x)], edge ? BOX_PEN : ERASE_PEN) << x << "," << y;
        }
}

TEST_F(OnTheFrame, LinesCoverLengthPlusOnePixelsAndEraseInPen16) {
    // Unlike the box, lines count y downward from the top row.
    display_drawHorizontalLine(nullptr, 5, 7, 3, 4);
    display_drawVerticalLine(nullptr, 50, 60, 2, 6);
    display_drawLine(nullptr, 100, 100, 103, 103, 2);
    display_drawString(nullptr, 0, 0, 3, nullptr, 1, 2);   // draws nothing
    std::vector<uint8_t> image = shown();
    // Captures image by reference, so it reads the new frame once image is reassigned below.
    auto at = [&](int x, int y) { return image[size_t(y) * 320 + size_t(x)]; };
    for (int x = 5; x <= 8; ++x) EXPECT_EQ(at(x, 7), 4) << x;
    EXPECT_EQ(at(9, 7), ERASE_PEN);
    for (int y = 60; y <= 62; ++y) EXPECT_EQ(at(50, y), 6) << y;
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(at(100 + i, 100 + i), 2) << i;
    // The erase lines are drawn into the other frame: draw there first.
    display_drawHorizontalLine(nullptr, 5, 7, 3, 4);
    display_eraseHorizontalLine(nullptr, 5, 7, 1);
    image = shown();
    EXPECT_EQ(at(5, 7), ERASE_PEN);
    EXPECT_EQ(at(6, 7), ERASE_PEN);
    EXPECT_EQ(at(7, 7), 4);
}

TEST_F(OnTheFrame, TheRangeCheckLogsWhatIsOutOfRange) {
    struct Case {
        int16_t x, y, length, maximum;
        int result;
    };
    // Limits are inclusive, and length is checked against maximum alone: x = 319 with length 5
    // passes although the sum exceeds 319.
    const Case cases[] = {{319, 199, 5, 5, 0}, {0, 0, 0, 0, 0}, {320, 0, 0, 0, 1}, {0, 200, 0, 0, 1},
                          {-1, 0, 0, 0, 1},    {0, -1, 0, 0, 1}, {0, 0, 6, 5, 1}, {0, 0, -1, 5, 1}};
    OutputCapture out;
    // Warnings must pass the threshold for the capture to hold the range error.
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    for (const Case& c : cases) EXPECT_EQ(par_range_check(c.x, c.y, c.length, c.maximum), c.result) << c.x << "," << c.y;
    const std::string log = out.log();
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NE(log.find("par_range_check : range error x=320 y=0 len=0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("x=319"), std::string::npos);
}

}  // namespace
