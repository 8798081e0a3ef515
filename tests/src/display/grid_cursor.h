// A data-entry window's grid set as a user would have left it: the cursor
// on an item's cell and the items of a mask disabled (the others enabled).
#pragma once

#include <cstdint>

#include "src/display/measwnd.h"

inline void gridCursorOn(ScreenWndInst_t* s, uint16_t item) {
    DataEntryWndInst_t* b = s->dataEntry;
    b->cursor.row = int16_t(b->itemGridInfo[item].x);
    b->cursor.col = int16_t(b->itemGridInfo[item].y);
    b->cursorPosition = item;
}
inline void gridDisable(ScreenWndInst_t* s, uint32_t mask) {
    DataEntryWndInst_t* b = s->dataEntry;
    for (uint16_t i = 0; i < b->numberOfItems; ++i) {
        if ((mask >> i) & 1u) dataEntryWnd_disableItem(b, i);
        else dataEntryWnd_enableItem(b, i);
    }
}
