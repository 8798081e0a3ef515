// The base of the data-entry windows: a grid of fields walked with a
// two-dimensional cursor, fields switched off when they do not apply, the
// pen of each field's value text, and the request that opens a field's
// enumeration editor.  The owning window (the aggregator) draws its title,
// labels and values; the front-panel engine writes the values and asks for
// the colours.  Only the front-panel task uses a base (the engine's actions
// run one at a time), so it holds no lock.
#pragma once

#include <cstdint>

#include "qzl/core/istate.h"
#include "qzl/fpanel/fp2.h"
#include "qzl/fpanel/fp2_table.h"
#include "src/display/window_helpers.h"

// The arrow keys' direction codes.
enum DataEntryDirection_t : uint16_t { DE_UP = 93, DE_LEFT = 94, DE_RIGHT = 96, DE_DOWN = 97 };

// No item: an empty cell under the cursor, or no fall-back item (which
// switches the cursor repair off).
inline constexpr uint16_t DE_NO_ITEM = 0xFFFF;
// A grid cell without an item, or with a disabled one.
inline constexpr int16_t DE_EMPTY_CELL = -1;

// The grid (maxRow x maxCol cells, row-major, owned by the window) and the
// cell the cursor stands on.  A cell holds its item's number while the item
// is enabled.
struct CURSOR_TAG {
    int16_t row, col;
    int16_t maxRow, maxCol;
    int16_t* grid;
};
typedef CURSOR_TAG CURSOR;

struct DataEntryWnd_Tag;
typedef DataEntryWnd_Tag DataEntryWndInst_t;
struct DataEntryWnd_Tag {
    void* aggregator;                    // the window that owns the base
    CURSOR_TAG cursor;
    uint16_t cursorPosition;             // the item under the cursor; DE_NO_ITEM on an empty cell
    uint16_t recCursorPosition;          // the fall-back item of the cursor repair; DE_NO_ITEM: no repair
    const WINDOW_POINT* itemGridInfo;    // item i's cell: x the row, y the column
    uint16_t numberOfItems;
    void (*initialise)(DataEntryWndInst_t* self, CURSOR cursor, uint16_t recCursorPosition,
                       const WINDOW_POINT* itemGridInfo, uint16_t numberOfItems);
    void (*moveCursor)(DataEntryWndInst_t* self, uint16_t direction);
    uint16_t (*getCursorPosition)(DataEntryWndInst_t* self);
    uint16_t (*getItemColor)(DataEntryWndInst_t* self, uint16_t item);   // each window's own
    bool (*isItemEnabled)(DataEntryWndInst_t* self, uint16_t item);
    void (*enumPopupRequest)(DataEntryWndInst_t* self, uint16_t index, Fp2_MenuHandle menuHandle,
                             Fp2_AFHandle afHandle, Fp2_KeyActionTypes afAction, Fp2_AFPtr afPtr,
                             const Is_IdStruct* istate, const Is_IdStruct* istate_state, const Fp2_MenuData* termMenu);
    void (*adjustCursorPosition)(DataEntryWndInst_t* self);
};

// The pens the windows give their items' value texts.
inline constexpr uint16_t DE_PEN_ENABLED = 1, DE_PEN_CURSOR = 255, DE_PEN_DISABLED = 9;

// A base for `aggregator`, its cursor on row 0, column 0 with no grid until
// initialised; null (with an assertion report) when it cannot be made.
DataEntryWndInst_t* dataEntryWnd_create(void* aggregator);
void dataEntryWnd_delete(DataEntryWndInst_t* self);   // null is ignored

// The windows' colour functions switch items on and off in the grid.
void dataEntryWnd_disableItem(DataEntryWndInst_t* self, uint16_t item);
void dataEntryWnd_enableItem(DataEntryWndInst_t* self, uint16_t item);
// The pen of an item by the windows' common rule: the cursor's pen for the
// enabled item under the cursor, the enabled or disabled pen otherwise.
uint16_t dataEntryWnd_penOf(DataEntryWndInst_t* self, uint16_t item);
