// A small control table of the engine tests' own, built from the engine's
// records, and what its generated functions and callouts record.
#pragma once

#include <string>
#include <vector>

#include "qzl/fpanel/fp2.h"

namespace enginetest {

// Everything the table's functions and the registered callouts did, in order.
std::vector<std::string>& calls();
// The answer of the value-returning functions named "cond" and "colour".
extern std::ptrdiff_t conditionAnswer;

// Key codes of the table's hard keys.
enum Key : LEX_CHAR {
    KEY_EXEC = 'B',          // EXEC "b"
    KEY_HELPED = 'C',        // help chain EXEC "help C", pressed EXEC "pressed C"
    KEY_HELP_FAILS = 'D',    // help chain fails (CONST_IMM without result), pressed EXEC "pressed D"
    KEY_SINGLE_HELP = 'E',   // HELP_SINGLE
    KEY_CONT_HELP = 'F',     // HELP_CONTINUOUS
    KEY_EXIT = 'G',          // EXEC "exit" (asks the loop to end)
    KEY_CHANGES = 'H',       // EXEC "changes" (updateChanges 1, then 2)
    KEY_FOREIGN = 'J',       // EXEC "foreign" (another thread signals the display)
    KEY_FIRST_FAILS = 'K',   // EXEC_RET (no result word), then EXEC "after"
    KEY_BRANCH_NULL = 'L',   // Branch, true: null; false: EXEC "false"
    KEY_BAD_KIND = 'M',      // kind 29, then EXEC "after"
    KEY_MENU_THIS = 'N',     // MENU with handle -1
    KEY_MENU_USER = 'O',     // MENU with user handle 0 (menu A)
    KEY_SOFT0 = 'P',         // MENU_KEY position 0, help MENU_KEY_HELP 0
    KEY_NO_CHAIN = 'Q',      // no pressed chain
};

// Menus of the table.
extern const Fp2_MenuData* const MENU_test_a;     // label chains of every kind used here, 6 keys
extern const Fp2_MenuData* const MENU_test_b;     // 3 keys: blank, labelled, blank
extern const Fp2_MenuData* const MENU_test_long;  // title 81 characters, "%%" in a key
extern const Fp2_MenuData* const MENU_test_empty; // no selectable keys
const Fp2_MenuData* numberedMenu(int i);          // 20 distinct menus for stack tests

const Fp2_ControlInfo* table();
// The same table with another revision.
const Fp2_ControlInfo* tableWithRevision(Qzl_Int32 revision);

// A catalogue handle whose getMessage answers the message's first text.
Mcat_Handle* catalogue();

}  // namespace enginetest
