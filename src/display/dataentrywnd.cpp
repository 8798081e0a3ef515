/*
 * Walks a cursor over a grid whose cells hold item numbers, and treats a disabled item as an empty
 * cell that the cursor passes over. A base starts as a copy of a constant record whose function
 * slots lead to the local functions here; initialise then gives it the grid and the item
 * positions, and until then moves do nothing and no item counts as enabled. Enabling and disabling
 * rewrite cells of that shared grid, which moves, the enabled test and the pens all read back.
 * Disabling does not move the cursor, so adjustCursorPosition has to run afterwards to take it off
 * an emptied cell.
 */
#include "src/display/dataentrywnd.h"

#include <new>

#include "src/display/undo.h"
#include "src/utils/assert_error.h"

namespace {

constexpr const char* SOURCE = "src/display/dataentrywnd";

// Nothing is range-checked here, so callers pass a row and column inside a non-null grid. With
// maxCol 4, row 2, column 1 is element 9.
int16_t& cellAt(CURSOR_TAG& c, int row, int col) { return c.grid[row * c.maxCol + col]; }
bool occupied(CURSOR_TAG& c, int row, int col) { return cellAt(c, row, col) != DE_EMPTY_CELL; }
bool validItem(const DataEntryWndInst_t* self, uint16_t item) {
    return self->itemGridInfo != nullptr && self->cursor.grid != nullptr && item < self->numberOfItems;
}
// Call only after validItem has accepted the item, since both pointers and the index are used
// unchecked.
int16_t& cellOf(DataEntryWndInst_t* self, uint16_t item) {
    const WINDOW_POINT& p = self->itemGridInfo[item];
    return cellAt(self->cursor, p.x, p.y);
}

// The occupied cell of `row` nearest the cursor's column (the left one first
// at equal distance; the cursor's own column is not tested) becomes the
// cursor's column.
bool findEnabledColumnInARow(CURSOR_TAG& c, int row) {
    // Ends once both sides have left the row: from column 2 of 5 it tests 1, 3, 0, 4, and at
    // distance 3 returns false with the column unchanged.
    for (int d = 1;; ++d) {
        const int left = c.col - d, right = c.col + d;
        if (left < 0 && right >= c.maxCol) return false;
        if (left >= 0 && occupied(c, row, left)) {
            c.col = int16_t(left);
            return true;
        }
        if (right < c.maxCol && occupied(c, row, right)) {
            c.col = int16_t(right);
            return true;
        }
    }
}

// A row qualifies with its cell in the cursor's column, else with its
// nearest occupied cell (which moves the column).
bool rowQualifies(CURSOR_TAG& c, int row) {
    if (occupied(c, row, c.col)) return true;
    return findEnabledColumnInARow(c, row);
}

// Up or down: the rows nearest first in the direction, then wrapping round.
void verticalStep(CURSOR_TAG& c, int step) {
    // Stopping below maxRow leaves the cursor's own row untested; if no other row qualifies, the
    // cursor stays put.
    for (int k = 1; k < c.maxRow; ++k) {
        // The remainder of a negative number is negative in C++, hence the added maxRow: from row
        // 0 of 4 going up, -1 becomes 3.
        const int row = ((c.row + step * k) % c.maxRow + c.maxRow) % c.maxRow;
        if (rowQualifies(c, row)) {
            c.row = int16_t(row);
            return;
        }
    }
}

// Left or right: the cells nearest first in the row, no wrap.
void horizontalStep(CURSOR_TAG& c, int step) {
    for (int col = c.col + step; col >= 0 && col < c.maxCol; col += step) {
        if (occupied(c, c.row, col)) {
            c.col = int16_t(col);
            return;
        }
    }
}

void initialise(DataEntryWndInst_t* self, CURSOR cursor, uint16_t recCursorPosition, const WINDOW_POINT* itemGridInfo,
                uint16_t numberOfItems) {
    // Copies the cursor record but only the pointer to its grid, so the grid must outlive the
    // base.
    self->cursor = cursor;
    self->recCursorPosition = recCursorPosition;
    self->itemGridInfo = itemGridInfo;
    self->numberOfItems = numberOfItems;
}

void moveCursor(DataEntryWndInst_t* self, uint16_t direction) {
    CURSOR_TAG& c = self->cursor;
    if (c.grid == nullptr) return;
    switch (direction) {
        case DE_UP: verticalStep(c, -1); break;
        case DE_DOWN: verticalStep(c, +1); break;
        case DE_LEFT: horizontalStep(c, -1); break;
        case DE_RIGHT: horizontalStep(c, +1); break;
        default: handle_assert_error("0", SOURCE, __LINE__); return;
    }
    // An empty cell's -1 converts to 0xFFFF, which is DE_NO_ITEM.
    const auto now = uint16_t(cellAt(c, c.row, c.col));
    if (now != self->cursorPosition) self->cursorPosition = now;
}

uint16_t getCursorPosition(DataEntryWndInst_t* self) { return self->cursorPosition; }

uint16_t getItemColor(DataEntryWndInst_t*, uint16_t) { return 0; }

bool isItemEnabled(DataEntryWndInst_t* self, uint16_t item) {
    return validItem(self, item) && cellOf(self, item) != DE_EMPTY_CELL;
}

void enumPopupRequest(DataEntryWndInst_t*, uint16_t index, Fp2_MenuHandle menuHandle, Fp2_AFHandle afHandle,
                      Fp2_KeyActionTypes afAction, Fp2_AFPtr afPtr, const Is_IdStruct* istate,
                      const Is_IdStruct* istate_state, const Fp2_MenuData* termMenu) {
    // Saved before the editor opens, while the variable still holds the value a Cancel must bring
    // back.
    display_saveCurrentIState(istate, istate_state, index);
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, termMenu);
    if (afAction != FP2_KEY_AF) {
        handle_assert_error("0", SOURCE, __LINE__);
        return;
    }
    if (afHandle != nullptr) (void)afHandle->activate(afHandle, afPtr, 7, &fp2_useTables);
}

// Off a disabled or empty cell: the nearest row with an occupied cell (the
// row above first at equal distance), else the fall-back item's cell.
void adjustCursorPosition(DataEntryWndInst_t* self) {
    CURSOR_TAG& c = self->cursor;
    if (self->recCursorPosition == DE_NO_ITEM || c.grid == nullptr) return;
    bool found = false;
    // Distance 0 tries the cursor's own row, its own cell first, so a cursor on an enabled item
    // stays. From row 1 of 3 the order is 1, 0, 2, without wrapping.
    for (int d = 0; !found; ++d) {
        const int above = c.row - d, below = c.row + d;
        if (above < 0 && below >= c.maxRow) break;
        if (above >= 0 && rowQualifies(c, above)) {
            c.row = int16_t(above);
            found = true;
        } else if (d > 0 && below < c.maxRow && rowQualifies(c, below)) {
            c.row = int16_t(below);
            found = true;
        }
    }
    // Reached with nothing found only when the whole grid is empty, so the position read below is
    // then DE_NO_ITEM.
    if (!found && self->recCursorPosition < self->numberOfItems && self->itemGridInfo != nullptr) {
        const WINDOW_POINT& p = self->itemGridInfo[self->recCursorPosition];
        c.row = int16_t(p.x);
        c.col = int16_t(p.y);
    }
    self->cursorPosition = uint16_t(cellAt(c, c.row, c.col));
    if (fp2Handle != nullptr) {
        (void)fp2Handle->updateChanges(fp2Handle, FP2_MENU_CHANGE);
        fp2Handle->signalDisplay(fp2Handle);
    }
}

constexpr DataEntryWnd_Tag rom_dataEntryWnd = {
    nullptr, {0, 0, 0, 0, nullptr}, 0, 0, nullptr, 0, initialise, moveCursor, getCursorPosition, getItemColor,
    isItemEnabled, enumPopupRequest, adjustCursorPosition};

}  // namespace

DataEntryWndInst_t* dataEntryWnd_create(void* aggregator) {
    auto* this_inst = new (std::nothrow) DataEntryWnd_Tag(rom_dataEntryWnd);
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", SOURCE, __LINE__);
        return nullptr;
    }
    this_inst->aggregator = aggregator;
    return this_inst;
}

// Frees the base alone; the grid and the item positions stay with the window.
void dataEntryWnd_delete(DataEntryWndInst_t* self) { delete self; }

void dataEntryWnd_disableItem(DataEntryWndInst_t* self, uint16_t item) {
    if (validItem(self, item)) cellOf(self, item) = DE_EMPTY_CELL;
}
void dataEntryWnd_enableItem(DataEntryWndInst_t* self, uint16_t item) {
    // The cell holds its own item number again, which moveCursor later reads as the position.
    if (validItem(self, item)) cellOf(self, item) = int16_t(item);
}

uint16_t dataEntryWnd_penOf(DataEntryWndInst_t* self, uint16_t item) {
    // Tested before the cursor, so an item just disabled under the cursor gets the disabled pen
    // even while cursorPosition still names it.
    if (!self->isItemEnabled(self, item)) return DE_PEN_DISABLED;
    return item == self->cursorPosition ? DE_PEN_CURSOR : DE_PEN_ENABLED;
}
