/*
 * Runs the assertion report inside a simulated kernel and compares the resulting screen, pixel by
 * pixel, with one drawn independently here. A spawned task calls handle_assert_error with a
 * Report, the kernel runs until idle, and the test then checks task suspension and the visible
 * image. Canvas and expectedReport build the expected image from the same font table, while
 * decodePng turns a screen snapshot back into pixels for the same comparison. The kernel must be
 * initialised and the screen reset before a task is spawned, since the expected image starts from
 * colour 0 everywhere.
 */
#include "src/utils/assert_error.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/utils/assert_font.h"

namespace {

// The screen as the report should leave it, drawn pixel by pixel from the
// font table.
struct Canvas {
    // One byte per pixel holding a colour index, row after row, LCD_WIDTH bytes each.
    std::vector<uint8_t> pixels;
    explicit Canvas(const std::vector<uint8_t>& start) : pixels(start) {}
    void fill(int left, int top, int width, int height, uint8_t colour) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) pixels[y * LCD_WIDTH + x] = colour;
    }
    void text(int x, int y, const std::string& s, int maxWidth = 290) {
        int drawn = 0;
        for (char c : s) {
            // The width is tested before a glyph is drawn, so the glyph that crosses maxWidth
            // still appears in full and only the next one is dropped.
            if (drawn > maxWidth) break;
            // The table starts at the space character, so callers must replace codes below 32
            // first; a negative index would result otherwise.
            const font_info_t& g = helvetica12BoldFont[c - 32];
            // Glyph rows are padded to whole 16-bit units: a width of 5 needs 1 byte and takes 2,
            // a width of 17 needs 3 and takes 4.
            int rowBytes = ((g.width + 7) / 8 + 1) / 2 * 2;
            for (int r = 0; r < g.height; ++r)
                for (int col = 0; col < g.width; ++col) {
                    bool set = g.bit_map[r * rowBytes + col / 8] & (0x80 >> (col % 8));
                    int px = x + drawn + col;
                    // Without the bound, a glyph crossing the right edge would continue at the
                    // start of the next row. Clear bits are painted too, in the box's colour 8.
                    if (px < LCD_WIDTH) pixels[(y + r) * LCD_WIDTH + px] = set ? 1 : 8;
                }
            drawn += g.width;
        }
    }
};

Canvas expectedReport(const std::string& expression, const std::string& task, const std::string& file,
                      int line) {
    Canvas c(std::vector<uint8_t>(LCD_WIDTH * LCD_HEIGHT, 0));
    c.fill(2, 30, 316, 156, 2);
    // The inner box starts 3 pixels further in and is 6 smaller both ways (316 to 310, 156 to
    // 150), which leaves a 3-pixel frame of colour 2.
    c.fill(5, 33, 310, 150, 8);
    c.text(8, 50, "Assertion failed: " + expression);
    c.text(8, 70, "Task: " + task);
    c.text(8, 90, "File: " + file);
    c.text(8, 110, "Line: " + std::to_string(line));
    c.text(50, 140, "Note this problem and report it to");
    c.text(90, 158, "Corvane Technologies");
    return c;
}

struct PngReader {
    const std::vector<uint8_t>* data;
    size_t at = 0;
};

// Yields an empty vector when libpng reports an error, which can't equal a full screen. No
// transformations are requested, so the rows hold the stored values and must fit LCD_WIDTH bytes
// each.
std::vector<uint8_t> decodePng(const std::vector<uint8_t>& bytes) {
    PngReader reader{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> pixels(LCD_WIDTH * LCD_HEIGHT);
    // png_error jumps back to here. The vector is constructed before this point, so the jump skips
    // no destructor and both exits release the read structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<PngReader*>(png_get_io_ptr(p));
        // png_error does not return, so the copy below never reads past the end of the data.
        if (r->at + n > r->data->size()) png_error(p, "short");
        std::memcpy(out, r->data->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    for (int y = 0; y < LCD_HEIGHT; ++y) png_read_row(png, pixels.data() + y * LCD_WIDTH, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

struct Report {
    const char* expression;
    const char* file;
    int line;
};

int assertingTask(long arg, long, long, long, long, long, long, long, long, long) {
    // The report travels as a plain task argument and is not copied here; it has to outlive the
    // run of the kernel.
    auto* r = reinterpret_cast<Report*>(arg);
    handle_assert_error(r->expression, r->file, r->line);
    return 0;
}

int idleTask(long, long, long, long, long, long, long, long, long, long) {
    for (;;) taskDelay(1000);
}

class AssertReport : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        lcdReset();
    }
    void TearDown() override { kernelShutdown(); }
};

TEST_F(AssertReport, PaintsFrameAndTextsAndSuspendsTaskAndDisplay) {
    // This task asserts nothing; it exists so that the report has a separate DISP task to suspend.
    TASK_ID display = taskSpawn("DISP", 160, 0, 8192, idleTask);
    Report report{"count < 30", "src/meas/channel", 321};
    TASK_ID failing = taskSpawn("CHA", 125, 0, 8192, assertingTask, reinterpret_cast<long>(&report));
    kernelRunUntilIdle();

    EXPECT_TRUE(taskIsSuspended(failing));
    EXPECT_TRUE(taskIsSuspended(display));
    Canvas expected = expectedReport("count < 30", "CHA", "channel", 321);
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);

    std::vector<uint8_t> png;
    ASSERT_TRUE(lcdSnapshotPng(png));
    EXPECT_EQ(decodePng(png), expected.pixels);
}

TEST_F(AssertReport, EdgeCasesOfTheScreen) {
    struct Case {
        const char* taskName;
        Report report;
        const char* shownFile;
    } cases[] = {
        // In DISP itself: suspended once, at the end, as the failing task.
        {"DISP", {"0", "src/display/AssertErrorReport", 147}, "AssertErrorReport"},
        // A file name without '/' is shown whole.
        {"tFail", {"p != 0", "main", 7}, "main"},
        // A long expression is cut after the first glyph past 290 pixels.
        {"tFail", {"aVeryLongExpressionThatDoesNotFitOnTheAssertionScreenAtAll() == 0", "a/b/c", 1}, "c"},
        // Characters without a glyph of their own.
        {"tFail", {"\x01\x7f\xff", "x", 2}, "x"},
    };
    for (const Case& c : cases) {
        // Every case needs a blank screen, because expectedReport starts from one and the previous
        // report would show around the new one.
        lcdReset();
        TASK_ID failing = taskSpawn(c.taskName, 100, 0, 8192, assertingTask, reinterpret_cast<long>(&c.report));
        kernelRunUntilIdle();
        EXPECT_TRUE(taskIsSuspended(failing)) << c.taskName;
        std::string expression = c.report.expression;
        // The cast matters where char is signed: \xff would otherwise be -1. Here \x01 and \xff
        // become '?', while \x7f stays as it is.
        for (char& ch : expression)
            if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 127) ch = '?';
        Canvas expected = expectedReport(expression, c.taskName, c.shownFile, c.report.line);
        EXPECT_EQ(lcdVisibleImage(), expected.pixels) << c.report.expression;
        // The task is still suspended after its report, and the next case may spawn one of the
        // same name.
        taskDelete(failing);
    }
}

TEST_F(AssertReport, DrawStringStopsOnceTheWidthIsPassed) {
    const int w = helvetica12BoldFont['W' - 32].width;
    DrawString(std::string(100, 'W').c_str(), 0, 0, 290);
    // With a width of 12, 290 / 12 gives 24 glyphs or 288 pixels, so a 25th is drawn and ends at
    // 300. An exact fit also gets one more, since 290 is not past 290.
    int glyphs = 290 / w + 1;   // the first glyph that passes 290 is still drawn
    // Colour 8 is the background of a drawn glyph and 0 the untouched screen, so the two pixels
    // enclose the end of the text.
    EXPECT_EQ(lcdVisiblePixel(glyphs * w - 1, 0), 8);
    EXPECT_EQ(lcdVisiblePixel(glyphs * w, 0), 0);
}

}  // namespace
