// The data-entry base: the cursor's walk over a grid (wrapping up and down,
// not left and right, to the nearest cell of a row), the repair of a cursor
// left on a disabled item, and what counts as enabled.
#include "src/display/dataentrywnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// A window's grid: `cells` row by row, -1 for an empty cell; the items'
// cells are found from the grid as the windows' tables give them.
struct Grid {
    // The base gets a pointer into this vector and edits it in place when items are disabled or
    // enabled, so it must not be resized once the constructor has run.
    std::vector<int16_t> cells;
    std::vector<WINDOW_POINT> info;
    DataEntryWndInst_t* base;
    // `rows` times `cols` must match the length of `layout`, as nothing here checks it. The
    // fall-back is the item whose cell takes the cursor when no item is enabled.
    Grid(int rows, int cols, std::initializer_list<int16_t> layout, uint16_t fallBack = 0) : cells(layout) {
        int items = 0;
        // Sizes the table by the highest item number plus one. An empty cell gives -1 + 1 = 0 and
        // so never raises it.
        for (int16_t c : cells) items = c + 1 > items ? c + 1 : items;
        info.resize(size_t(items));
        // Cells run row by row, so the index gives both coordinates. In the input-settings layout
        // item 4 is at index 7: 7 / 2 = row 3, 7 % 2 = column 1.
        for (int i = 0; i < int(cells.size()); ++i)
            if (cells[size_t(i)] >= 0) info[size_t(cells[size_t(i)])] = {uint16_t(i / cols), uint16_t(i % cols)};
        base = dataEntryWnd_create(this);
        base->initialise(base, CURSOR{0, 0, int16_t(rows), int16_t(cols), cells.data()}, fallBack, info.data(),
                         uint16_t(items));
    }
    ~Grid() { dataEntryWnd_delete(base); }
    // The cursor put on an item's cell, as a walk would have left it.
    void at(uint16_t item) {
        // A point's x holds the row and its y the column, the order in which the constructor
        // filled them. Row, column and item are set together because a walk starts from the cell
        // while the position names the item.
        base->cursor.row = int16_t(info[item].x);
        base->cursor.col = int16_t(info[item].y);
        base->cursorPosition = item;
    }
    uint16_t move(uint16_t direction) {
        base->moveCursor(base, direction);
        return base->getCursorPosition(base);
    }
};

// The input-settings window's layout: two columns, some rows left-only.
Grid inputSettings() {
    // Row 3 holds items 3 and 4, row 4 items 5 and 6, row 5 items 7 and 8, and row 9 items 12 and
    // 13; the other rows have a left cell only. Item 3 is the fall-back. The grid is returned as a
    // temporary and built directly in the caller's object, so the aggregator pointer taken in the
    // constructor stays right.
    return Grid(12, 2, {0, -1, 1, -1, 2, -1, 3, 4, 5, 6, 7, 8, 9, -1, 10, -1, 11, -1, 12, 13, 14, -1, 15, -1}, 3);
}

TEST(DataEntryBase, FreshBaseHasNoGridAndTheBasePen) {
    int owner = 0;
    DataEntryWndInst_t* b = dataEntryWnd_create(&owner);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->aggregator, &owner);
    EXPECT_EQ(b->cursor.row, 0);
    EXPECT_EQ(b->cursor.col, 0);
    EXPECT_EQ(b->cursorPosition, 0);
    EXPECT_EQ(b->recCursorPosition, 0);
    EXPECT_EQ(b->cursor.grid, nullptr);
    EXPECT_EQ(b->getItemColor(b, 0), 0);
    EXPECT_FALSE(b->isItemEnabled(b, 0));   // no grid yet
    b->moveCursor(b, DE_DOWN);               // nothing to walk
    EXPECT_EQ(b->getCursorPosition(b), 0);
    dataEntryWnd_delete(b);
    dataEntryWnd_delete(nullptr);
}

TEST(DataEntryBase, CursorWalk) {
    struct Case {
        const char* what;
        bool twoColumns;
        uint16_t from;
        uint16_t direction;
        uint16_t to;
    };
    // Item 8 is at row 5, column 1. Row 6 has nothing in column 1, so the walk down takes its
    // nearest cell, item 9, rather than going on to a row with a right cell.
    const Case cases[] = {
        {"one column: up from the first row wraps to the last", false, 0, DE_UP, 7},
        {"one column: down from the last row wraps to the first", false, 7, DE_DOWN, 0},
        {"one column: down one row", false, 3, DE_DOWN, 4},
        {"one column: left does nothing", false, 4, DE_LEFT, 4},
        {"one column: right does nothing", false, 4, DE_RIGHT, 4},
        {"down from a right cell to a left-only row", true, 8, DE_DOWN, 9},
        {"up from a right cell to a left-only row", true, 4, DE_UP, 2},
        {"down from a left cell keeps the column", true, 3, DE_DOWN, 5},
        {"right to the next cell", true, 5, DE_RIGHT, 6},
        {"left from the leftmost cell stays", true, 5, DE_LEFT, 5},
        {"right from the rightmost cell stays", true, 6, DE_RIGHT, 6},
        {"right on a left-only row stays", true, 9, DE_RIGHT, 9},
        {"down from the last row wraps to the first", true, 15, DE_DOWN, 0},
        {"up from the first row wraps to the last", true, 0, DE_UP, 15},
    };
    for (const Case& c : cases) {
        Grid g = c.twoColumns ? inputSettings() : Grid(8, 1, {0, 1, 2, 3, 4, 5, 6, 7});
        g.at(c.from);
        EXPECT_EQ(g.move(c.direction), c.to) << c.what;
    }
}

TEST(DataEntryBase, WalkSkipsDisabledItemsAndAnEmptyCellFindingNothingStaysEmpty) {
    Grid g(8, 1, {0, 1, 2, 3, 4, 5, 6, 7});
    // With 1 to 3 off, down from 0 lands on 4 and up returns to 0. Enabling 2 again makes it the
    // next stop, which shows that a disabled item keeps its place in the table.
    for (uint16_t i : {1, 2, 3}) dataEntryWnd_disableItem(g.base, i);
    g.at(0);
    EXPECT_EQ(g.move(DE_DOWN), 4);
    EXPECT_EQ(g.move(DE_UP), 0);
    dataEntryWnd_enableItem(g.base, 2);
    EXPECT_EQ(g.move(DE_DOWN), 2);

    // Every item off: the cursor stands on an empty cell and no walk finds one.
    for (uint16_t i = 0; i < 8; ++i) dataEntryWnd_disableItem(g.base, i);
    // Only the item is replaced; row and column stay where the last walk left them.
    g.base->cursorPosition = DE_NO_ITEM;
    for (uint16_t d : {DE_UP, DE_DOWN, DE_LEFT, DE_RIGHT}) EXPECT_EQ(g.move(d), DE_NO_ITEM) << d;
}

TEST(DataEntryBase, EnabledItems) {
    Grid g = inputSettings();
    EXPECT_TRUE(g.base->isItemEnabled(g.base, 4));
    dataEntryWnd_disableItem(g.base, 4);
    EXPECT_FALSE(g.base->isItemEnabled(g.base, 4));
    EXPECT_TRUE(g.base->isItemEnabled(g.base, 3));
    dataEntryWnd_enableItem(g.base, 4);
    EXPECT_TRUE(g.base->isItemEnabled(g.base, 4));
    // The items run from 0 to 15, so 16 is the first number past the table.
    for (uint16_t outside : {uint16_t(16), uint16_t(100), DE_NO_ITEM})
        EXPECT_FALSE(g.base->isItemEnabled(g.base, outside)) << outside;
    // An item outside the grid changes no cell.
    const std::vector<int16_t> before = g.cells;
    dataEntryWnd_disableItem(g.base, DE_NO_ITEM);
    dataEntryWnd_enableItem(g.base, 40);
    EXPECT_EQ(g.cells, before);
}

TEST(DataEntryBase, PensByTheCommonRule) {
    Grid g(5, 1, {0, 1, 2, 3, 4});
    g.at(2);
    // Item 2 is enabled as well as under the cursor, so the cursor's pen must win over the enabled
    // one.
    dataEntryWnd_disableItem(g.base, 4);
    EXPECT_EQ(dataEntryWnd_penOf(g.base, 2), DE_PEN_CURSOR);
    EXPECT_EQ(dataEntryWnd_penOf(g.base, 1), DE_PEN_ENABLED);
    EXPECT_EQ(dataEntryWnd_penOf(g.base, 4), DE_PEN_DISABLED);
}

TEST(DataEntryBase, CursorRepair) {
    struct Case {
        const char* what;
        std::vector<uint16_t> disabled;
        uint16_t from;
        uint16_t to;
    };
    // The other cell of the same row is tried first, which is why the first case turns off 6 along
    // with 5. Rows 3 and 5 are then both one row away, and the upper gives item 3. In the fourth
    // case rows 3 to 5 are all off, so item 2 in row 2 wins over item 9 in row 6.
    const Case cases[] = {
        {"the row above wins over the row below at equal distance", {5, 6}, 5, 3},
        {"the nearest row below when none above", {0, 1, 2}, 1, 3},
        {"the cell of the same row in the other column", {7}, 7, 8},
        {"two rows away when the rows next to it are off", {3, 4, 5, 6, 7, 8}, 5, 2},
        {"an enabled cursor item stays", {}, 12, 12},
    };
    for (const Case& c : cases) {
        Grid g = inputSettings();
        g.at(c.from);
        // The cursor is placed first, so that it is left standing on an item that is then turned
        // off.
        for (uint16_t i : c.disabled) dataEntryWnd_disableItem(g.base, i);
        g.base->adjustCursorPosition(g.base);
        EXPECT_EQ(g.base->getCursorPosition(g.base), c.to) << c.what;
    }
}

TEST(DataEntryBase, EveryItemOffSendsTheCursorToTheFallBackCell) {
    Grid g = inputSettings();
    g.at(12);
    // The fall-back item 3 is turned off too, so the cursor gets its cell but no item.
    for (uint16_t i = 0; i < 16; ++i) dataEntryWnd_disableItem(g.base, i);
    g.base->adjustCursorPosition(g.base);
    EXPECT_EQ(g.base->getCursorPosition(g.base), DE_NO_ITEM);
    EXPECT_EQ(g.base->cursor.row, 3);   // item 3's cell
    EXPECT_EQ(g.base->cursor.col, 0);
    EXPECT_FALSE(g.base->isItemEnabled(g.base, g.base->getCursorPosition(g.base)));
}

TEST(DataEntryBase, NoFallBackItemNeverMovesTheCursor) {
    // Without a fall-back item the repair does nothing at all: items 1 and 3 are enabled right
    // beside the cursor, yet it stays on the disabled item 2.
    Grid g(5, 1, {0, 1, 2, 3, 4}, DE_NO_ITEM);
    g.at(2);
    dataEntryWnd_disableItem(g.base, 2);
    g.base->adjustCursorPosition(g.base);
    EXPECT_EQ(g.base->cursor.row, 2);
    EXPECT_EQ(g.base->getCursorPosition(g.base), 2);
}

}  // namespace
