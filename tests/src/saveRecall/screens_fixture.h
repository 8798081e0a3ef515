// The table and register screens on the instrument's table, drawn into the
// display's real list windows: what a cell reads and whether it is shown
// in inverse video (its display list's first character), and the key codes
// of the screens' cursors.
#pragma once

#include <string>

#include "src/display/list_windows.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/display/velloch/text.h"
#include "tests/src/vrex_tabs/table_menus_fixture.h"

constexpr char KEY_UP = 93, KEY_LEFT = 94, KEY_RIGHT = 96, KEY_DOWN = 97;

inline std::string cell(Item item) { return velloch_textOf(item); }

// The text's first run: move (3 words), font (2), draw-text with its count
// and then the characters, each with its enhancement bits.
inline bool inverse(Item item) {
    const DsNode* n = tagToPtr(item);
    if (n == nullptr || n->adr == nullptr) return false;
    constexpr int DRAW = 9 + 5;
    return n->adr[DRAW] == dlWord(DRAW_TEXT_DL) && n->adr[DRAW + 1] > 0 && (n->adr[DRAW + 2] & INVERSE_ATTR) != 0;
}

inline bool hidden(DsObject tag) { return (tagToPtr(tag)->flags & obDirectHide) != 0; }

class Screens : public TableMenus {};
