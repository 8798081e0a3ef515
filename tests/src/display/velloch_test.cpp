// The text cache of the windowing wrapper: what draws a text item again and
// what leaves the display list still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch.h"
#include "src/utils/logging.h"
#include "tests/src/display/display_fixture.h"
#include "tests/support/output_capture.h"

namespace {

// Checks when a text item is drawn again, by comparing the result of the redraw call with the
// characters found in the item's display-list segment. The fixture makes a window with font 3 and
// one text item in it, and the tests then offer that item texts, fonts and pens. The window's font
// has to be set before the item is made, because the item takes its font from the window at
// creation.
class TextCache : public DisplayCore {
protected:
    void SetUp() override {
        DisplayCore::SetUp();
        display_cacheFonts(0);
        window_ = velloch_createWindow(root_, 10, 10, 200, 100);
        font(window_, 3);
        item_ = velloch_drawText(window_, 0, 0, "-0001.41 dBm", LEFT_TOP, LEFT_TOP);
        ASSERT_NE(item_, 0);
    }
    // The characters the item's segment draws.
    std::string drawn() const {
        const DsNode* n = tagToPtr(item_);
        std::string s;
        // Starts behind the segment's fixed leading words and steps from one instruction to the
        // next until the return or the end of the segment. The words are signed, so they are cast
        // before being compared with the instruction codes.
        for (int at = 9; at < n->size && uint16_t(n->adr[at]) != RETURN_DL;) {
            if (uint16_t(n->adr[at]) == DRAW_TEXT_DL) {
                // The count follows the code and then comes one character per word, in the low
                // byte. A three-character text thus takes 2 + 3 = 5 words.
                for (int i = 0; i < n->adr[at + 1]; ++i) s += char(n->adr[at + 2 + i] & 0xFF);
                at += 2 + n->adr[at + 1];
            } else {
                // The step must match each instruction's length, or an operand would be read as a
                // code.
                at += uint16_t(n->adr[at]) == MOVE_DL ? 3 : 2;
            }
        }
        return s;
    }
    DsWindow window_ = 0;
    Item item_ = 0;
};

TEST_F(TextCache, RedrawsWhatChangedOnly) {
    EXPECT_EQ(queryFont(item_), 3);   // the parent window's font
    // Each step starts from what the one before left. "back" restores the first text so that the
    // next step can offer a different one with equal length and CRC, which shows that the
    // characters themselves must decide. A font or pen request forces one redraw of an unchanged
    // text and no second one.
    const struct Step {
        const char* name;
        void (*change)(Item);
        const char* text;
        bool redrawn;
        FontId font;
    } steps[] = {
        {"the text it was made with", nullptr, "-0001.41 dBm", false, 3},
        {"a new text", nullptr, "-0001.42 dBm", true, 3},
        {"the same again", nullptr, "-0001.42 dBm", false, 3},
        {"one character changed", nullptr, "-0001.43 dBm", true, 3},
        {"a shorter one", nullptr, "-1.43 dBm", true, 3},
        {"back", nullptr, "-0001.41 dBm", true, 3},
        {"another text of the same length and CRC", nullptr, "-0010.00 dBm", true, 3},
        {"a font asked for", [](Item i) { velloch_font(i, 12); }, "-0010.00 dBm", true, 12},
        {"after it", nullptr, "-0010.00 dBm", false, 12},
        {"a new pen", [](Item i) { velloch_pen(i, 5); }, "-0010.00 dBm", true, 12},
        {"after the pen", nullptr, "-0010.00 dBm", false, 12},
        {"an empty text", nullptr, "", true, 12},
        {"empty again", nullptr, "", false, 12},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.change != nullptr) s.change(item_);
        EXPECT_EQ(velloch_reDrawText(item_, s.text), s.redrawn);
        EXPECT_EQ(drawn(), s.text);
        EXPECT_EQ(queryFont(item_), s.font);
    }
}

TEST_F(TextCache, ANullTextIsLoggedAndDrawsNothing) {
    OutputCapture out;
    // Lowered so that the warning reaches the log, and raised again before the checks.
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    EXPECT_FALSE(velloch_reDrawText(item_, nullptr));
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NE(out.log().find("velloch_reDrawText, text pointer is NULL!!!\n"), std::string::npos);
    EXPECT_EQ(drawn(), "-0001.41 dBm");
    // Offering the old text draws nothing, so the null call left the cached text as it was.
    EXPECT_FALSE(velloch_reDrawText(item_, "-0001.41 dBm"));
}

TEST_F(TextCache, AFontGivenAtCreation) {
    const Item t = velloch_drawTextFont(window_, 0, 40, "x", LEFT_TOP, LEFT_TOP, 13);
    // The font given at creation wins over the window's font 3, and a later redraw must keep it.
    EXPECT_EQ(queryFont(t), 13);
    EXPECT_FALSE(velloch_reDrawText(t, "x"));
    EXPECT_TRUE(velloch_reDrawText(t, "y"));
    EXPECT_EQ(queryFont(t), 13);
}

}  // namespace
