// The interpreter against the recording driver: each drawing entry becomes
// the driver operations it stands for, hidden segments return at once, and
// calls nested below 32 returns are skipped whole.
#include <string>
#include <vector>

#include "tests/src/display/velloch/layer_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Runs a hand-written list with the origin at (100, 100).
Calls run(std::vector<int16_t> list) {
    recording::calls.clear();
    // Every list starts with pen 3 and background 9, so the expected pen number tells which of the
    // two an opcode used: lines and graphs draw with 3, fills with 9.
    std::vector<int16_t> program = {dlWord(REL_ORIGIN_DL), 100, 100, dlWord(PEN_DL), 3, 9};
    program.insert(program.end(), list.begin(), list.end());
    program.push_back(dlWord(RETURN_DL));
    dli(program.data());
    return recording::drawing();
}

TEST_F(Layer, EachOpcodeBecomesItsDriverOperations) {
    struct Case {
        const char* name;
        std::vector<int16_t> list;
        Calls drawn;
    };
    const int16_t up = 0x4000, y = 0x2000, inc = 0x1000;
    // Lines, rectangles and characters are recorded in list coordinates, dots with the origin
    // added: 100,100 moved by 1,2 and offset by 3,-4 gives 104,98. Rectangle corners are
    // inclusive, so a 10 by 4 fill ends at 9,3. Where a FILL_DL follows another opcode, it checks
    // the operand count: one word too many or too few would lose the fill.
    const Case cases[] = {
        {"vectors: a move, then an incremental line", {dlWord(DRAW_VECTORS_DL), 10, int16_t(y | up | 20), int16_t(inc | 5), int16_t(y | inc)},
         {"line 10,20 15,20 pen 3"}},
        {"vectors: negative 12-bit values", {dlWord(DRAW_VECTORS_DL), 0x0FFF, int16_t(y | 0x0FFE)}, {"line 0,0 -1,-2 pen 3"}},
        {"lines of one point draw nothing", {dlWord(DRAW_LINES_DL), 1, 5, 5}, {}},
        {"lines of three points", {dlWord(DRAW_LINES_DL), 3, 0, 0, 5, 0, 5, 5}, {"line 0,0 5,0 pen 3", "line 5,0 5,5 pen 3"}},
        {"lines of no point read nothing", {dlWord(DRAW_LINES_DL), 0, dlWord(FILL_DL), 2, 2}, {"rect 0,0 1,1 pen 9"}},
        {"scatter: dots at origin plus offset", {dlWord(MOVE_DL), 1, 2, dlWord(DRAW_SCATTER_DL), 2, 0, 0, 3, -4},
         {"dot 101,102 pen 3", "dot 104,98 pen 3"}},
        {"scatter graph of 4 buckets of 2",
         {dlWord(GRAPH_SCATTER_Y_DL), 4, 2, 0, -1, -2, -3, -4, -5, -6, -7},
         {"dot 100,100 pen 3", "dot 100,99 pen 3", "dot 101,98 pen 3", "dot 101,97 pen 3", "dot 102,96 pen 3",
          "dot 102,95 pen 3", "dot 103,94 pen 3", "dot 103,93 pen 3"}},
        {"scatter graph of no bucket divides nothing", {dlWord(GRAPH_SCATTER_Y_DL), 0, 2}, {}},
        {"a histogram value of 0 fills one row", {dlWord(GRAPH_HIST_Y_DL), 5, 0, 2, 3, 0, -4},
         {"rect 0,0 3,0 pen 3", "rect 5,-4 8,0 pen 3"}},
        {"horizontal bars", {dlWord(GRAPH_HIST_X_DL), 0, -32768, 1, 2, 6}, {"rect 0,2 6,0 pen 3"}},
        {"x graphs draw nothing", {dlWord(DRAW_GRAPH_X_DL), 0, 1, 2, 5, 6}, {}},
        {"text advances by each character", {dlWord(DRAW_TEXT_DL), 2, 65, 66}, {"char 0,0 65", "char 6,0 66"}},
        {"a fill of the box with the background", {dlWord(FILL_DL), 10, 4}, {"rect 0,0 9,3 pen 9"}},
        {"the frame fill takes the background", {dlWord(FILL_FRAME_DL)}, {"frame 9"}},
        {"no-effect opcodes skip their operands",
         {dlWord(LINE_PATTERN_DL), 1, 2, dlWord(PLANE_MASK_DL), 1, dlWord(DRAW_USER_DL), dlWord(NOP_DL), 77,
          dlWord(FILL_DL), 1, 1},
         {"rect 0,0 0,0 pen 9"}},
        {"a bitmap", {dlWord(DRAW_BITMAP_DL), 4, 2, 8, 4, 1, 2, 3, 4, dlWord(FILL_DL), 1, 1},
         {"bitmap 4x2 8 4", "rect 0,0 0,0 pen 9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.list), c.drawn) << c.name;
}

TEST_F(Layer, AHiddenRootDrawsNothing) {
    const DsWindow w = createWindow(root_, 0, 0, 10, 10);
    background(w, 4);
    // "frame 16" is the root's own fill, and the second entry is the window's.
    EXPECT_EQ(flushed(), (Calls{"frame 16", "rect 0,0 9,9 pen 4"}));
    hide(root_);
    // The window itself was not hidden; it goes undrawn because the hidden root's segment returns
    // before reaching its children.
    EXPECT_EQ(flushed(), Calls{});
    EXPECT_EQ(recording::calls.back(), "complete");   // the frame is still shown
    dsshow(root_);
    hide(w);
    EXPECT_EQ(flushed(), Calls{"frame 16"});
}

TEST_F(Layer, NothingIsDrawnBeforeTheTreeIsReset) {
    powerOnDisplay();
    EXPECT_EQ(flushed(), Calls{});
    // Looks at the raw record, where even the "complete" that ends a hidden root's frame must be
    // absent: before the reset no frame is shown at all.
    EXPECT_EQ(recording::calls, Calls{});
    resetDisplay(320, 240);
    EXPECT_EQ(flushed(), Calls{"frame 16"});
}

TEST_F(Layer, ACallBelow32ReturnsIsSkippedWholeAndRecordedOnce) {
    // 34 windows nested one in the next, each filling with its own pen, then
    // a sibling of the outermost drawn last.
    DsWindow parent = root_;
    // Two levels more than can be drawn. The call to window 33 is skipped together with window 34
    // inside it, so pens 33 and 34 never appear.
    for (int depth = 1; depth <= 34; ++depth) {
        parent = createWindow(parent, 0, 0, 2, 2);
        background(parent, PenId(depth));
    }
    // Comes after the nest in the root's list. Its fill is drawn only if the interpreter finds its
    // way back through all the returns after the skipped call.
    const DsWindow last = createWindow(root_, 0, 0, 3, 3);
    background(last, 99);
    const Calls drawn = flushed();
    Calls expected = {"frame 16"};
    for (int depth = 1; depth <= 32; ++depth) expected.push_back("rect 0,0 1,1 pen " + std::to_string(depth));
    expected.push_back("rect 0,0 2,2 pen 99");
    EXPECT_EQ(drawn, expected);
    // One error, not two: window 34 is never reached, so only the call to window 33 is recorded.
    EXPECT_EQ(drainErrors(), std::vector<DsError>{DS_ERR_CALLS_TOO_DEEP});
}

TEST_F(Layer, AReadBitmapHandsItsBufferToTheDriver) {
    int16_t buffer[8] = {};
    // Height comes before width here: 2 and 8 reach the driver as 8x2.
    const DsBitMap bm{dsPixId, 2, 8, buffer, 8, 8};
    const Item r = readBitmap(root_, 0, 0, LEFT_BOTTOM, LEFT_BOTTOM, &bm);
    ASSERT_NE(r, 0);
    // The item keeps the address of the caller's buffer and not a copy, so the buffer has to stay
    // alive for as long as the item can be flushed.
    EXPECT_EQ(readBitmapBuffer(r), buffer);
    EXPECT_EQ(flushed(), (Calls{"frame 16", "read 8x2 8 8"}));
}

}  // namespace
