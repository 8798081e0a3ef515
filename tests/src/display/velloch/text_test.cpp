// Text layout: line and word lists, escapes and control characters, line
// positions, justified and tabbed words, enhancements, and the text
// segments the objects carry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "src/display/fonts/dsfonts.h"
#include "src/display/velloch/text.h"
#include "tests/src/display/velloch/layer_fixture.h"

namespace {

// Follows text through two stages: the builders split a string into runs or words of encoded
// characters, and the text objects store these as move, font and draw commands in a segment, which
// entries() reads back. Expected positions are sums of cell widths from the same font data, so few
// pixel numbers are fixed here. SetUp runs the base first, because the window needs its root, and
// drains the error queue last, so the error lists the tests compare hold just their own errors. A
// word list belongs to the caller, who frees it.
class Text : public Layer {
protected:
    void SetUp() override {
        Layer::SetUp();
        display_cacheFonts(0);
        window_ = createWindow(root_, 10, 10, 300, 200);
        font(window_, 12);
        drainErrors();
    }
    static int width(const std::string& s, FontId f) {
        int w = 0;
        // Taking the characters as unsigned keeps codes above 127 from turning negative.
        for (unsigned char c : s) w += queryCharCellWidthDC(c, f);
        return w;
    }
    struct Entry {
        int x, y, font;
        std::vector<int16_t> chars;
    };
    // The entries of a text segment, behind its 9 header words.
    static std::vector<Entry> entries(Item tag) {
        const std::vector<int16_t> w = words(tag);
        std::vector<Entry> out;
        size_t at = 9;
        // An entry is seven words, MOVE x y, FONT f, DRAW_TEXT count, followed by count
        // characters. An entry of 2 characters at word 9 thus puts the next one at 9 + 7 + 2 = 18.
        // The walk stops at the first word that is no MOVE, which must be the RETURN.
        while (at + 7 <= w.size() && uint16_t(w[at]) == MOVE_DL) {
            Entry e{w[at + 1], w[at + 2], w[at + 4], {}};
            EXPECT_EQ(uint16_t(w[at + 3]), FONT_DL);
            EXPECT_EQ(uint16_t(w[at + 5]), DRAW_TEXT_DL);
            e.chars.assign(w.begin() + long(at) + 7, w.begin() + long(at) + 7 + w[at + 6]);
            at += 7 + size_t(w[at + 6]);
            out.push_back(e);
        }
        EXPECT_EQ(uint16_t(w[at]), RETURN_DL);
        return out;
    }
    static std::vector<int16_t> plain(const std::string& s, int16_t attr = 0) {
        std::vector<int16_t> out;
        // The attribute bits lie above the character's byte, so both share one word.
        for (unsigned char c : s) out.push_back(int16_t(c | attr));
        return out;
    }
    DsWindow window_ = 0;
};

// One expected entry of a line list. A font change inside a line starts a new entry with newLine
// false and the same line number; line numbers count from 1.
struct LineRun {
    int chars;
    bool newLine;
    int line, font;
};

TEST_F(Text, LineListsBreakAndChangeFont) {
    const int h12 = 15, h3 = 28;
    // CR LF and LF CR each count as one break, but LF LF as two, with an empty line between. An LF
    // at the end opens no further line, so "A\n" stays 15 high. A line that mixes fonts 12 and 3
    // counts 28. In \f123 the first two digits select font 12 and the third is swallowed.
    const struct Case {
        const char* name;
        std::string text;
        std::vector<LineRun> runs;
        int dy;
    } cases[] = {
        {"CR LF", "A\r\nB", {{1, true, 1, 12}, {1, true, 2, 12}}, 2 * h12},
        {"LF CR", "A\n\rB", {{1, true, 1, 12}, {1, true, 2, 12}}, 2 * h12},
        {"LF LF", "A\n\nB", {{1, true, 1, 12}, {0, true, 2, 12}, {1, true, 3, 12}}, 3 * h12},
        {"one LF at the end", "A\n", {{1, true, 1, 12}}, h12},
        {"escape first", "\\f3AB", {{2, true, 1, 3}}, h3},
        {"escape mid-line", "A\\f3B", {{1, true, 1, 12}, {1, false, 1, 3}}, h3},
        {"escape lasts across lines", "A\\f3B\nC", {{1, true, 1, 12}, {1, false, 1, 3}, {1, true, 2, 3}}, 2 * h3},
        {"two digits", "\\f10A", {{1, true, 1, 10}}, 17},
        {"more digits: the first two", "\\f123A", {{1, true, 1, 12}}, h12},
        {"no digit: text", "\\fA", {{3, true, 1, 12}}, h12},
        {"empty", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DsLineList& l = buildLineList(12, c.text.c_str());
        ASSERT_EQ(l.lineCount, int(c.runs.size()));
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(l.lines[i].charCount, c.runs[i].chars) << i;
            EXPECT_EQ(l.lines[i].realNewLine, c.runs[i].newLine) << i;
            EXPECT_EQ(l.lines[i].lineNumber, c.runs[i].line) << i;
            EXPECT_EQ(l.lines[i].lineFont, c.runs[i].font) << i;
        }
        EXPECT_EQ(l.dy, c.dy);
        EXPECT_TRUE(drainErrors().empty());
    }
    EXPECT_EQ(buildLineList(14, "A").lineCount, 0);   // no font 14
    EXPECT_EQ(buildLineList(12, "AB\nABC").dx, width("ABC", 12));
}

TEST_F(Text, LineListLimits) {
    std::string lines25, lines26;
    for (int i = 0; i < 25; ++i) lines25 += i ? "\nA" : "A";
    lines26 = lines25 + "\nA";
    std::string escapes26 = "A";
    // These 25 escapes make 26 entries on a single visual line, which shows that the limit of 25
    // applies to entries and not just to line breaks.
    for (int i = 0; i < 25; ++i) escapes26 += "\\f3B";
    const struct Case {
        const char* name;
        std::string text;
        int entries, chars;
        std::vector<DsError> errors;
    } cases[] = {
        {"25 lines", lines25, 25, 25, {}},
        {"a 26th line", lines26, 25, 25, {DS_ERR_TOO_MANY_LINES}},
        {"a 26th entry by a font escape", escapes26, 25, 25, {DS_ERR_TOO_MANY_LINES}},
        {"499 characters", std::string(499, 'x'), 1, 499, {}},
        {"a 500th", std::string(500, 'x'), 1, 499, {DS_ERR_TOO_MANY_CHARS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DsLineList& l = buildLineList(12, c.text.c_str());
        EXPECT_EQ(l.lineCount, c.entries);
        // The pointer difference is the number of characters stored; line feeds and font escapes
        // take no room. Text past a limit is cut off, and what came before it stays.
        EXPECT_EQ(l.nextLine - l.theLines, c.chars);
        EXPECT_EQ(drainErrors(), c.errors);
    }
}

TEST_F(Text, EscapesAndControlCharacters) {
    const int16_t INV = 0x1000, UL = 0x2000, BOLD = 0x4000;
    // A character word holds the code in its low byte, the pen in 0x0F00 and the enhancements
    // above. Pen 15 is therefore the highest; "1x5" reads as 15 because the x between the digits
    // is passed over. After a bad sequence just the ESC is dropped and the rest becomes plain
    // text. The flag character counts by its low bits, so '0', 0x30, clears. Literals are split
    // before an A or B because a hex escape would take that letter as another digit.
    const struct Case {
        const char* name;
        FontId font;
        std::string text;
        std::vector<int16_t> chars;
        std::vector<DsError> errors;
    } cases[] = {
        {"flags 14 with a bold partner", 11, "\x1b&d\x0e" "A", {int16_t('A' | INV | UL | BOLD)}, {}},
        {"flags 14 without one", 12, "\x1b&d\x0e" "A", {int16_t('A' | INV | UL)}, {}},
        {"flags 0 clear", 12, "\x0e\x10" "A\x1b&d0B", {int16_t('A' | INV | UL), 'B'}, {}},
        {"pen 3", 12, "\x1b&v3sA", {int16_t('A' | 0x0300)}, {}},
        {"pen 15 upper-case S", 12, "\x1b&v1x5SA", {int16_t('A' | 0x0F00)}, {}},
        {"SI clears pen and enhancements", 12, "\x1b&v3s\x0e" "A\x0f" "B", {int16_t('A' | 0x0300 | INV), 'B'}, {}},
        {"SO and DLE", 12, "\x0e" "A\x10" "B", {int16_t('A' | INV), int16_t('B' | INV | UL)}, {}},
        {"pen 16 is no pen", 12, "\x1b&v16sA", plain("&v16sA"), {DS_ERR_BAD_ESCAPE_SEQ}},
        {"pen 200 is no pen", 12, "\x1b&v200sA", plain("&v200sA"), {DS_ERR_BAD_ESCAPE_SEQ}},
        {"ESC & x", 12, "\x1b&xA", plain("&xA"), {DS_ERR_BAD_ESCAPE_SEQ}},
        {"ESC x", 12, "\x1bxA", plain("xA"), {DS_ERR_BAD_ESCAPE_SEQ}},
        {"ESC & d at the end", 12, "A\x1b&d", plain("A&d"), {DS_ERR_BAD_ESCAPE_SEQ}},
        {"other control character", 12, "A\x01" "B", plain("AB"), {DS_ERR_BAD_CONTROL_CHAR}},
        {"pen escape to the end", 12, "A\x1b&v3", plain("A"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DsLineList& l = buildLineList(c.font, c.text.c_str());
        std::vector<int16_t> got(l.theLines + 0, l.theLines + (l.nextLine - l.theLines));
        EXPECT_EQ(got, c.chars);
        EXPECT_EQ(drainErrors(), c.errors);
        // The separator does not occur in these texts, so the whole text is one word and must
        // encode to the same characters and errors as the line list.
        DsWordList* w = buildWordList(c.font, c.text.c_str(), '|');
        EXPECT_EQ(std::vector<int16_t>(w->theWords + 0, w->theWords + (w->nextWord - w->theWords)), c.chars);
        EXPECT_EQ(drainErrors(), c.errors);
        std::free(w);
    }
}

// A bold character is drawn in its run's font, and measured there.
TEST_F(Text, BoldIsMeasuredInTheRunsFont) {
    for (FontId f : {FontId(1), FontId(3), FontId(11)}) {
        const DsLineList& l = buildLineList(f, "\x1b&d\x08WWW");
        EXPECT_EQ(l.lines[0].hx, width("WWW", f)) << f;
        // Without this check the width would also match if the bold escape had been ignored.
        EXPECT_EQ(l.theLines[0] & 0x4000, 0x4000) << f;
    }
}

TEST_F(Text, WordLists) {
    std::string twenty, twentyOne;
    for (int i = 0; i < 20; ++i) twenty += i ? " w" : "w";
    // Twenty words are the limit. The 21st is dropped and reported with the same error as a
    // surplus line.
    twentyOne = twenty + " w";
    const struct Case {
        const char* name;
        std::string text;
        std::vector<int> chars;
        std::vector<DsError> errors;
    } cases[] = {
        {"two words", "ab c", {2, 1}, {}},
        {"an empty word between two separators", "a  b", {1, 0, 1}, {}},
        {"backslash f is text", "\\f3", {3}, {}},
        {"20 words", twenty, std::vector<int>(20, 1), {}},
        {"a 21st", twentyOne, std::vector<int>(20, 1), {DS_ERR_TOO_MANY_LINES}},
        {"a 500th character", std::string(500, 'x'), {499}, {DS_ERR_TOO_MANY_CHARS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsWordList* w = buildWordList(12, c.text.c_str(), ' ');
        ASSERT_EQ(w->wordCount, int(c.chars.size()));
        int dx = 0;
        for (size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(w->words[i].charCount, c.chars[i]) << i;
            dx += w->words[i].width;
        }
        // The total width is that of the words alone, without the separators between them.
        EXPECT_EQ(w->dx, dx);
        EXPECT_EQ(w->dy, 15);
        EXPECT_EQ(drainErrors(), c.errors);
        std::free(w);
    }
}

// Lines aligned whole by the object's own anchor; runs of a line follow on.
TEST_F(Text, LinesTakeTheirPlaceByTheAnchor) {
    const std::string a = "AB", b = "W", c = "xyzzy";
    const int wa = width(a, 12), wb = width(b, 3), wc = width(c, 3);
    const int dx = std::max(wa + wb, wc);
    const struct Case {
        AnchorPoint point;
        // Centring halves the slack less one: 10 spare pixels give (10 - 1) / 2 = 4. For the
        // widest line the slack is 0, and -1 / 2 truncates to 0, so it still starts at the left
        // edge.
        int line1, line2;   // x of each visual line
    } cases[] = {
        {LEFT_TOP, 0, 0},
        {CENTER_CENTER, (dx - wa - wb - 1) / 2, (dx - wc - 1) / 2},
        {RIGHT_BOTTOM, dx - wa - wb, dx - wc},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.point);
        const Item t = drawTextFont(window_, 0, 0, "AB\\f3W\nxyzzy", LEFT_TOP, k.point, 12);
        ASSERT_NE(t, 0);
        EXPECT_EQ(queryWidth(t), dx);
        EXPECT_EQ(queryHeight(t), 28 + 28);   // the first line ends in font 3, which the second keeps
        const std::vector<Entry> e = entries(t);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].x, k.line1);
        EXPECT_EQ(e[1].x, k.line1 + wa);
        EXPECT_EQ(e[0].y, 0);
        EXPECT_EQ(e[1].y, 0);
        EXPECT_EQ(e[2].x, k.line2);
        EXPECT_EQ(e[2].y, 28);
        EXPECT_EQ(e[0].font, 12);
        EXPECT_EQ(e[1].font, 3);
        EXPECT_EQ(e[2].font, 3);
        destroyObject(t);
    }
}

TEST_F(Text, AnEmptyTextIsOneEmptyEntry) {
    // Even without characters the object gets a segment with one entry of count 0, in the window's
    // font 12. For \f99 the test asks just for an object whose segment can be walked to its
    // RETURN.
    for (const char* text : {"", "\\f99AB"}) {
        const Item t = drawText(window_, 5, 5, text, LEFT_TOP, LEFT_TOP);
        ASSERT_NE(t, 0);
        const std::vector<Entry> e = entries(t);
        if (std::string(text).empty()) {
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0].font, 12);
            EXPECT_TRUE(e[0].chars.empty());
        }
        destroyObject(t);
    }
    EXPECT_EQ(drawText(999, 0, 0, "A", LEFT_TOP, LEFT_TOP), 0);   // no window
}

// Words spread over a fixed width: the gap, and one pixel more for each
// of the first gaps while the remainder lasts.
TEST_F(Text, JustifiedWords) {
    const std::vector<std::string> w = {"Power", "is", "at", "max"};
    int total = 0;
    for (const auto& s : w) total += width(s, 12);
    // Ten spare pixels over three gaps give 10 / 3 = 3 with remainder 1, hence 4, 3, 3; eleven
    // leave 2, hence 4, 4, 3. With none spare the words touch.
    const struct Case {
        int extra;
        std::vector<int> gaps;
    } cases[] = {{9, {3, 3, 3}}, {10, {4, 3, 3}}, {11, {4, 4, 3}}, {0, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // The object starts empty because the fixed width has to be set before the words are laid
        // out; the redraw then spreads them.
        const Item t = drawText(window_, 0, 0, "", LEFT_TOP, LEFT_TOP);
        setTextFixedWidth(t, DcUnits(total + c.extra));
        EXPECT_EQ(reDrawText(t, "Power is at max"), 0);
        const std::vector<Entry> e = entries(t);
        ASSERT_EQ(e.size(), 4u);
        int x = 0;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(e[i].x, x) << i;
            EXPECT_EQ(e[i].chars, plain(w[i])) << i;
            if (i < 3) x += width(w[i], 12) + c.gaps[i];
        }
        EXPECT_EQ(queryWidth(t), total + c.extra);
        EXPECT_EQ(queryHeight(t), 15);
        destroyObject(t);
    }
}

TEST_F(Text, WordsOverTabColumns) {
    const Item t = drawText(window_, 0, 0, "", LEFT_TOP, LEFT_TOP);
    EXPECT_EQ(reDrawFormatText(t, "a\tb", nullptr, 0, '\t'), 1);   // not of fixed width
    setTextFixedWidth(t, 280);
    // The widths add up to column starts 0, 60, 130 and 180, and an end at 220. R sets the word
    // against the column's right edge less 5 pixels, c centres it, and L starts it at the left.
    // The unknown letter x is placed like L.
    const TabSpecifier tabs[] = {{'R', 60}, {'c', 70}, {'L', 50}, {'x', 40}};
    ASSERT_EQ(reDrawFormatText(t, "dBm,W,ok,no,last", tabs, 4, ','), 0);
    const std::vector<Entry> e = entries(t);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].x, 60 - width("dBm", 12) - 5);
    EXPECT_EQ(e[1].x, 60 + (70 - width("W", 12)) / 2);
    EXPECT_EQ(e[2].x, 130);
    EXPECT_EQ(e[3].x, 180);
    EXPECT_EQ(e[4].x, 220);   // past the tabs: where the last column ends
}

TEST_F(Text, EnhanceSetAndClear) {
    const Item t = drawText(window_, 0, 0, "AB\nC\\f3D", LEFT_TOP, LEFT_TOP);
    const Item u = drawTextFont(window_, 0, 50, "\x1b&d\x08" "E", LEFT_TOP, LEFT_TOP, 11);
    const std::vector<int16_t> before = words(t);
    const struct Case {
        EnhanceCommand ec;
        int16_t set, cleared;
    } cases[] = {
        {SET_INVERSE, 0x1000, 0},     {SET_UNDERLINE, 0x2000, 0},   {SET_UNDERLINE_INVERSE, 0x3000, 0},
        {CLEAR_INVERSE, 0, 0x1000},   {CLEAR_UNDERLINE, 0, 0x2000}, {EnhanceCommand(9), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ec);
        // A clear command needs something to clear, so both bits are set first. Clearing inverse
        // must then leave 0x3000 & ~0x1000 = 0x2000, the underline alone.
        if (c.cleared) enhanceText(t, SET_UNDERLINE_INVERSE);
        enhanceText(t, c.ec);
        for (const Entry& e : entries(t))
            for (int16_t ch : e.chars) {
                EXPECT_EQ(ch & c.set, c.set);
                EXPECT_EQ(ch & c.cleared, 0);
                EXPECT_EQ(ch & 0x3000, c.cleared ? 0x3000 & ~c.cleared : c.set);
            }
        enhanceText(t, CLEAR_ALL_ENHANCEMENTS);
        // Comparing the whole segment catches a command that changes bits in a coordinate, font or
        // count word instead of a character.
        EXPECT_EQ(words(t), before);   // moves, fonts and counts intact, the characters back
    }
    // On a window: every text below it, bold cleared too.
    enhanceText(window_, SET_INVERSE);
    // This text was bold from the start, 0x4000, and inverse adds 0x1000, so setting one
    // enhancement keeps the others.
    EXPECT_EQ(entries(u)[0].chars, std::vector<int16_t>{int16_t('E' | 0x5000)});
    enhanceText(window_, CLEAR_ALL_ENHANCEMENTS);
    EXPECT_EQ(entries(u)[0].chars, plain("E"));
    EXPECT_EQ(words(t), before);
}

}  // namespace
