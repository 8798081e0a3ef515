/*
 * Checks the start-up picture and its two status lines against a screen composed separately in
 * Canvas. The expected pixels come from the SplashBMP data and the font table, so a fault in the
 * drawing code can't hide in the expectation. Text appears only between Show and Hide, and
 * comparing whole screens also catches stray pixels outside the lines.
 */
#include "src/fpanel/splash/Splash.h"

#include "src/fpanel/splash_table.h"
#include "src/main/main.h"
#include "src/utils/assert_font.h"
#include "tests/src/fpanel/splash/splash_fixture.h"

namespace {

// The screen as the splash should leave it, drawn from the picture's file
// and the font table.
struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(LCD_WIDTH * LCD_HEIGHT, 0);

    void picture() {
        // The low two bytes of the header's pixel offset, which is enough for an offset below
        // 65536.
        uint32_t offBits = SplashBMP[10] | SplashBMP[11] << 8;
        // The picture fills the panel and is stored bottom row first; its 320-byte rows need no
        // padding.
        for (int y = 0; y < LCD_HEIGHT; ++y)
            for (int x = 0; x < LCD_WIDTH; ++x)
                pixels[y * LCD_WIDTH + x] = SplashBMP[offBits + (LCD_HEIGHT - 1 - y) * LCD_WIDTH + x];
    }
    // A status line of the given top with the text, every character drawn.
    void line(int top, const std::string& text) {
        // Clears the whole strip, x 117 to 314, to colour 2 before any text, as an update must do
        // to remove a longer old text. There is no clipping here, so callers pass only characters
        // that are in the font and fit into 198 pixels.
        for (int y = top; y < top + FONT_HEIGHT; ++y)
            for (int x = 117; x < 117 + 198; ++x) pixels[y * LCD_WIDTH + x] = 2;
        int left = 117;
        for (char c : text) {
            const font_info_t& g = helvetica12BoldFont[c - 32];
            for (int r = 0; r < g.height; ++r)
                for (int col = 0; col < g.width; ++col) {
                    // Glyph rows start on a byte boundary with the leftmost pixel in the high bit:
                    // column 9 is mask 0x40 of the row's second byte.
                    bool set = g.bit_map[r * fontRowBytes(g.width) + col / 8] & (0x80 >> (col % 8));
                    pixels[(top + r) * LCD_WIDTH + left + col] = set ? 255 : 2;
                }
            left += g.width;
        }
    }
};

class SplashTest : public ScreenTest {
protected:
    void SetUp() override {
        // The base comes first, so the display, the kernel and the display lock exist before the
        // Splash is created. TearDown runs the other way round.
        ScreenTest::SetUp();
        splash = new Splash;
    }
    void TearDown() override {
        delete splash;
        // The pointer lives outside this fixture, so it is cleared rather than left dangling
        // between tests.
        splash = nullptr;
        ScreenTest::TearDown();
    }
};

TEST_F(SplashTest, ShowDrawsThePictureAndLoadsItsPalette) {
    ASSERT_EQ(SplashBMPSize, 77784u);
    std::vector<uint8_t> powerOn = lut();
    splash->Show();
    Canvas expected;
    expected.picture();
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);
    std::vector<uint8_t> table = lut();
    // The 232 palette entries follow the 54 header bytes as blue, green, red and a fourth byte.
    // Table entries 232 to 255 must keep the values saved in powerOn.
    const uint8_t* palette = SplashBMP + 54;
    for (int i = 0; i < 232; ++i)
        ASSERT_EQ((std::vector<uint8_t>(table.begin() + 3 * i, table.begin() + 3 * i + 3)),
                  (std::vector<uint8_t>{palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]}))
            << "entry " << i;
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 3 * 232, table.end()),
              std::vector<uint8_t>(powerOn.begin() + 3 * 232, powerOn.end()));
    EXPECT_EQ(messages(), "");
}

TEST_F(SplashTest, StatusLinesDrawOnlyWhileThePictureIsShown) {
    splash->UpdateStatusLine("Before the picture");
    splash->UpdateStatusLine1("Before the picture");
    EXPECT_EQ(lcdVisibleImage(), std::vector<uint8_t>(LCD_WIDTH * LCD_HEIGHT, 0));

    splash->Show();
    splash->UpdateStatusLine("Initializing hardware");
    splash->UpdateStatusLine1("Mounting flash disk");
    Canvas expected;
    expected.picture();
    expected.line(20, "Initializing hardware");
    expected.line(35, "Mounting flash disk");
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);

    // A new text clears the old one.
    splash->UpdateStatusLine("Done");
    expected.line(20, "Done");
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);

    // Hide leaves the picture and its text on the screen; it only stops later updates, so the
    // expected canvas stays the same.
    splash->Hide();
    splash->UpdateStatusLine("After the picture");
    TestDrawStr("After the picture");
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);
}

TEST_F(SplashTest, TextIsCutAfterTheLastCharacterThatFits) {
    struct Case {
        std::string text;
        size_t drawn;   // characters on the line
    } cases[] = {
        {std::string(18, 'O'), 18},                     // 18 x 11 = 198 pixels exactly
        {std::string(19, 'O'), 18},
        {std::string(22, 'A'), 22},                     // 22 x 9 = 198
        {std::string(17, 'O') + "WI", 17},              // 187 + 14 runs over; the narrow I after it stays out
        {std::string(60, 'W'), 14},
    };
    splash->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        splash->UpdateStatusLine(c.text.c_str());
        // Built afresh for each case, so remains of the previous text would fail the comparison.
        // Of 60 W's, 14 take 196 pixels and a fifteenth would need 210.
        Canvas expected;
        expected.picture();
        expected.line(20, c.text.substr(0, c.drawn));
        EXPECT_EQ(lcdVisibleImage(), expected.pixels);
    }
}

TEST_F(SplashTest, CharactersOutsideTheFontAreLeftOut) {
    splash->Show();
    // The literals are split because a hex escape swallows any hex digits after it: "\x01A" would
    // be the single character 0x1A. Left-out characters take up no width, so A, 0x7f and B stand
    // side by side.
    splash->UpdateStatusLine1("\x01" "A\x7f\x80" "B\xff" "\t");
    Canvas expected;
    expected.picture();
    expected.line(35, "A\x7f" "B");
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);
}

TEST_F(SplashTest, ShellCommandWritesTheFirstLine) {
    splash->Show();
    TestDrawStr("From the shell");
    Canvas expected;
    expected.picture();
    expected.line(20, "From the shell");
    EXPECT_EQ(lcdVisibleImage(), expected.pixels);
}

}  // namespace
