// Display-list segments: the words of windows, their call lists as they grow,
// the show/hide switch, the object writers' conversions and the mended
// divisions.
#include <cstdint>
#include <vector>

#include "tests/src/display/velloch/layer_fixture.h"

namespace {

// Checks display-list segments from two sides: the words stored behind an object's node, and the
// operations the recording driver receives when the list is flushed. The tests build objects under
// the fixture's root, then read words at fixed offsets from the start of the segment, so a change
// of segment layout moves the expected indexes. The fixture rebuilds the tree before each test,
// which is why tests may leave objects behind and still not depend on their order.
int32_t increment(DsObject tag) { return getGraphIncrement(tagToPtr(tag)); }

TEST_F(Layer, AFreshWindowHolds13WordsOf61AndOneChildTakesThree) {
    const DsWindow w = createWindow(root_, 0, 0, 40, 30);
    const DsNode* n = tagToPtr(w);
    EXPECT_EQ(n->size, 61);
    EXPECT_EQ(n->avail, 48);
    // The position counts from the lower left, but the stored origin is the upper left corner: 240
    // - 30 gives row 210. The RETURN at word 12 marks the end of the call list; a child overwrites
    // it with its three-word call and puts RETURN behind.
    const std::vector<int16_t> expected = {
        dlWord(NOP_DL), dlWord(PLANE_ID_DL), 0, dlWord(REL_ORIGIN_DL), 0, 210, dlWord(PEN_DL), 1, TRANSPARENT_BG,
        dlWord(NOP_DL), dlWord(NOP_DL), dlWord(NOP_DL), dlWord(RETURN_DL)};
    EXPECT_EQ(std::vector<int16_t>(n->adr, n->adr + 13), expected);
    const DsWindow child = createWindow(w, 0, 0, 4, 4);
    EXPECT_EQ(n->avail, 45);
    EXPECT_EQ(std::vector<int16_t>(n->adr + 12, n->adr + 16),
              (std::vector<int16_t>{dlWord(CALL_DL), 0, child, dlWord(RETURN_DL)}));
}

TEST_F(Layer, TheFifteenthChildGrowsTheWindowTo109AndEveryChildStillDraws) {
    const DsWindow w = createWindow(root_, 0, 0, 40, 30);
    background(w, 5);
    const std::vector<int16_t> header = std::vector<int16_t>(tagToPtr(w)->adr, tagToPtr(w)->adr + 12);
    std::vector<DsWindow> children;
    for (int i = 0; i < 15; ++i) {
        children.push_back(createWindow(w, 0, 0, 2, 2));
        background(children.back(), PenId(6 + i));
        // Fourteen calls use 42 of the 48 spare words. The fifteenth would still fit in the 6
        // left, yet the segment already grows by 48, from 61 to 109.
        EXPECT_EQ(tagToPtr(w)->size, i < 14 ? 61 : 109) << "after child " << i + 1;
    }
    const DsNode* n = tagToPtr(w);
    EXPECT_EQ(n->avail, 109 - 13 - 45);
    EXPECT_EQ(std::vector<int16_t>(n->adr, n->adr + 12), header);   // the window's own words unchanged
    for (int i = 0; i < 15; ++i) EXPECT_EQ(n->adr[12 + 3 * i + 2], children[i]) << i;
    EXPECT_EQ(n->adr[12 + 45], dlWord(RETURN_DL));
    std::vector<std::string> fills;
    // Cutting each fill down to its pen leaves just the drawing order: the window first, then its
    // children in the order of their creation.
    for (const std::string& c : flushed())
        if (c.rfind("rect", 0) == 0) fills.push_back(c.substr(c.find("pen")));
    std::vector<std::string> expected = {"pen 5"};
    for (int i = 0; i < 15; ++i) expected.push_back("pen " + std::to_string(6 + i));
    EXPECT_EQ(fills, expected);
}

TEST_F(Layer, HideAndShowTouchOnlyWordZero) {
    const DsWindow w = createWindow(root_, 3, 4, 40, 30);
    drawFrame(w);
    const std::vector<int16_t> shown = words(w);
    hide(w);
    std::vector<int16_t> hidden = words(w);
    EXPECT_EQ(hidden[0], dlWord(RETURN_DL));
    // Word 0 is put back by hand, so the comparison proves that hiding left the other words alone.
    hidden[0] = shown[0];
    EXPECT_EQ(hidden, shown);
    dsshow(w);
    EXPECT_EQ(words(w), shown);
}

TEST_F(Layer, UserValuesConvertThroughTheParentsFrame) {
    const DsWindow w = createWindow(root_, 0, 0, 101, 101);
    setWindowScale(w, 100, 100);
    const DsNode* n = tagToPtr(w);
    // 101 pixels have 100 steps between them, so 100 units give one pixel per unit, held with 20
    // fraction bits.
    ASSERT_EQ(n->sx, 1 << 20);
    struct Case {
        UserUnits v;
        DcUnits x, y;
    };
    // The writers clamp to low .. low + extent - 1.
    const Case cases[] = {{0, 0, 0}, {50, 50, -50}, {99, 99, -99}, {100, 99, -99}, {-20, 0, 0}, {1000, 99, -99}};
    for (const Case& c : cases) {
        EXPECT_EQ(userToDcX(n, c.v), c.x) << c.v;
        EXPECT_EQ(userToDcY(n, c.v), c.y) << c.v;
    }
    // The clipped conversions clamp one unit further and count y down from the top.
    struct Clipped {
        UserUnits v;
        DcUnits x, y;
    };
    // With y counted from the top of 101 rows, 50 becomes 100 - 50 = 50, and 150 is first held to
    // 100, which is row 0.
    const Clipped clipped[] = {{-5, 0, 100}, {50, 50, 50}, {150, 100, 0}, {100, 100, 0}, {0, 0, 100}, {-20, 0, 100}};
    for (const Clipped& c : clipped) {
        EXPECT_EQ(userToClippedDcX(w, c.v), c.x) << c.v;
        EXPECT_EQ(userToClippedDcY(w, c.v), c.y) << c.v;
    }
    EXPECT_EQ(userToClippedDcX(0, 5), 0);
}

TEST_F(Layer, VectorTriplesBecomeAnXWordAndAYWord) {
    const DcUnits triples[] = {5, 7, 3, -1, -2048, 0, 2047, 0, 1};
    const Item v = drawVectors(root_, triples, 3);
    // Coordinates keep their low 12 bits, so -1 becomes 0xFFF and -2048 becomes 0x800; -2048 and
    // 2047 are the ends of that range. Of the third value, bit 1 goes to 0x1000 of the x word and
    // bit 0 to 0x4000 of the y word, which also carries 0x2000: 5, 7, 3 gives 0x1005 and 0x7007.
    const std::vector<int16_t> w = words(v);
    EXPECT_EQ(std::vector<int16_t>(w.begin() + 9, w.begin() + 18),
              (std::vector<int16_t>{dlWord(NOP_DL), dlWord(DRAW_VECTORS_DL), 0x1005, 0x7007, 0x0FFF, 0x2800, 0x07FF,
                                    0x6000, dlWord(RETURN_DL)}));
}

TEST_F(Layer, GraphIncrementsAndTheOnePointGraphDividesNothing) {
    const UserUnits two[] = {0, 100};
    // The step is (width - 1) / (points - 1) in 16.16 fixed point: 319 / 1 here, 319 / 319 for 320
    // points. A single point has no step, so 0 is stored.
    EXPECT_EQ(increment(drawGraphY(root_, two, 2)), 319 << 16);
    std::vector<UserUnits> many(320, 5);
    const Item g = drawGraphY(root_, many.data(), 320);
    EXPECT_EQ(increment(g), 1 << 16);
    const UserUnits one[] = {7};
    const Item single = drawGraphY(root_, one, 1);
    ASSERT_NE(single, 0);
    EXPECT_EQ(increment(single), 0);
    EXPECT_EQ(reDrawSubGraph(single, one, 0, 1), 0);   // the sub-writer divides nothing either
    EXPECT_EQ(increment(single), 0);
    EXPECT_EQ(flushed(), (std::vector<std::string>{"frame 16", "ygraph 2 inc 20905984 first 0 last -100",
                                                   "ygraph 320 inc 65536 first -5 last -5", "ygraph 1 inc 0 first -7 last -7"}));
}

TEST_F(Layer, ReDrawSubGraphRewritesExactlyTheRangeAsked) {
    std::vector<UserUnits> values(320, 10);
    const Item g = drawGraphY(root_, values.data(), 320);
    const std::vector<int16_t> before = words(g);
    std::vector<UserUnits> fresh(50, 20);
    EXPECT_EQ(reDrawSubGraph(g, fresh.data(), 100, 50), 0);
    const std::vector<int16_t> after = words(g);
    for (size_t i = 0; i < before.size(); ++i) {
        // The values start at word 13, so elements 100 to 149 sit in words 113 to 162.
        const bool inRange = i >= 13 + 100 && i < 13 + 150;
        EXPECT_EQ(after[i], inRange ? -20 : before[i]) << i;
    }
    struct Range {
        int16_t start, count;
        int16_t result;
    };
    // A range must lie wholly inside the graph: 300 + 30 passes 320 and is refused, while 319 + 1
    // just fits.
    const Range ranges[] = {{300, 30, 1}, {-1, 5, 1}, {0, 321, 1}, {319, 1, 0}, {0, 320, 0}};
    for (const Range& r : ranges) EXPECT_EQ(reDrawSubGraph(g, values.data(), r.start, r.count), r.result) << r.start;
    EXPECT_EQ(reDrawSubGraph(root_, values.data(), 0, 1), 1);   // not a graph
}

TEST_F(Layer, HistogramBaselinesFollowWhereZeroLies) {
    struct Case {
        UserUnits bottom;
        UserUnits value;
        DcUnits originY;      // the baseline row
        std::string bar;      // the one bar's fill
    };
    // A window 11 pixels wide and 21 high at the screen's lower left, 20 units high.
    const Case cases[] = {
        {-10, 5, 229, "rect 0,-5 11,0 pen 1"},    // zero in the middle: a bar up from its row
        {-10, -5, 229, "rect 0,0 11,5 pen 1"},    // a negative value reaches down
        {-10, 0, 229, "rect 0,0 11,0 pen 1"},     // zero: one row along the zero line
        {5, 5, 239, "rect 0,0 11,0 pen 1"},       // all positive: the bottom row, 5 covers only it
        {-30, -15, 219, "rect 0,0 11,4 pen 1"},   // all negative: down from the top row
    };
    for (const Case& c : cases) {
        // The window covers rows 219 to 239 at one row per unit. With the bottom at -10, zero lies
        // ten rows up, on 239 - 10 = 229. When zero is out of view the baseline stays on the
        // nearest edge, 239 or 219, and the bar's rows count from there.
        const DsWindow w = createWindow(root_, 0, 0, 11, 21);
        setWindowScale(w, 1, 20);
        setWindowLeftBottom(w, 0, c.bottom);
        const UserUnits v[] = {c.value};
        const Item h = drawHistogramY(w, v, 1, 0);
        EXPECT_EQ(tagToPtr(h)->ulc.y, c.originY) << c.bottom;
        std::vector<std::string> drawn = flushed();
        EXPECT_EQ(drawn.back(), c.bar) << c.bottom << " " << c.value;
        destroyObject(w);
    }
}

TEST_F(Layer, AHistogramOfNoBarsDividesNothing) {
    // Null data is allowed here because a count of 0 leaves no value to read.
    const Item h = drawHistogramY(root_, nullptr, 0, 2);
    ASSERT_NE(h, 0);
    EXPECT_EQ(increment(h), 0);
    EXPECT_EQ(drawHistogramX(root_, nullptr, 0, 2) != 0, true);
    EXPECT_EQ(flushed(), std::vector<std::string>{"frame 16"});
}

TEST_F(Layer, GridsRefuseDivisionsOutsideOneToTen) {
    const DsWindow w = createWindow(root_, 0, 0, 201, 101);
    struct Case {
        int16_t x, y;
        bool made;
    };
    const Case cases[] = {{0, 4, false}, {4, 0, false}, {11, 4, false}, {4, 11, false}, {-1, -1, false},
                          {1, 1, true},  {10, 10, true}, {4, 4, true}};
    for (const Case& c : cases) {
        const int32_t before = dsNodesAvailable();
        // Starting at -1 shows that a refusal really writes 0 to both tags instead of leaving them
        // alone.
        Item h = -1, v = -1;
        const DsWindow g = drawGrid(w, c.x, c.y, &h, &v);
        EXPECT_EQ(g != 0, c.made) << c.x << "x" << c.y;
        if (!c.made) {
            EXPECT_EQ(dsNodesAvailable(), before) << c.x << "x" << c.y;
            EXPECT_EQ(h, 0);
            EXPECT_EQ(v, 0);
        }
        if (g != 0) destroyObject(g);
    }
}

TEST_F(Layer, AFourByFourGridOf201By101) {
    const DsWindow w = createWindow(root_, 0, 0, 201, 101);
    Item h = 0, v = 0;
    ASSERT_NE(drawGrid(w, 4, 4, &h, &v), 0);
    auto xs = [&](Item t, int pick) {
        std::vector<int> at;
        const std::vector<int16_t> s = words(t);
        // The lines start at word 11, behind the header and the vector command, and take two x, y
        // pairs of four words each. The mask strips the flag bits; pick 0 reads the first x, pick
        // 1 the first y.
        for (int i = 11; s[i] != dlWord(RETURN_DL); i += 4) at.push_back(s[i + pick] & 0x0FFF);
        return at;
    };
    // Just the inner lines are drawn: 200 / 4 = 50 apart across, 100 / 4 = 25 apart down, with
    // none on the edges.
    EXPECT_EQ(xs(v, 0), (std::vector<int>{50, 100, 150}));
    EXPECT_EQ(xs(h, 1), (std::vector<int>{25, 50, 75}));
}

TEST_F(Layer, PlaceOnChecksTagElementAndClass) {
    const UserUnits values[] = {0, 0, 0};
    const Item g = drawGraphY(root_, values, 3);
    const DsWindow arrow = createWindow(root_, 0, 0, 3, 3);
    const Item frame = drawFrame(arrow);
    struct Case {
        DsObject target;
        int16_t element;
        DsError result;
    };
    const Case cases[] = {{g, -1, DS_ERR_BAD_ELEMENT_NUMBER}, {g, 3, DS_ERR_BAD_ELEMENT_NUMBER}, {g, 2, DS_ERR_NONE},
                          {frame, 0, DS_ERR_CLASS_NO_SUPPORT}, {0, 0, DS_ERR_BAD_TAG}};
    for (const Case& c : cases) EXPECT_EQ(placeOn(arrow, c.target, c.element), c.result) << c.target << " " << c.element;
    // The step is 319 / 2, so element 2 lands on the last column; value 0 lies on the bottom row.
    // The refused calls that came after it did not move the arrow.
    EXPECT_EQ(tagToPtr(arrow)->ulc.x, 319);   // element 2 of 3 across 320 pixels
    EXPECT_EQ(tagToPtr(arrow)->ulc.y, 239);
}

TEST_F(Layer, AFailedAllocationUndoesTheNodeAndIsQueued) {
    const int32_t before = dsNodesAvailable();
    velloch_failAllocations(1);
    EXPECT_EQ(createWindow(root_, 0, 0, 5, 5), 0);
    EXPECT_EQ(dsNodesAvailable(), before);
    EXPECT_EQ(drainErrors(), std::vector<DsError>{DS_ERR_NO_MORE_MEMORY});
    // The root's list still ends at its first word, so no call to the child that failed was left
    // in it.
    EXPECT_EQ(words(root_)[WINDOW_CALL_LIST], dlWord(RETURN_DL));
}

}  // namespace
