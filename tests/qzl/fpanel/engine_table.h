// The engine tests' own control table, generated from data/ by the same
// table kind as the instrument's, and what its functions and the
// registered callouts record.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "tests/qzl/fpanel/fpanel_actions.h"
#include "tests/qzl/fpanel/fpanel_table.h"

namespace enginetest {

// Everything the table's functions and the registered callouts did, in order.
std::vector<std::string>& calls();
// The answer of the value-returning functions "condition" and "channelOf".
extern std::ptrdiff_t conditionAnswer;

// The semaphore the table's function "handOver" gives, once, in the middle of
// the chain it runs in, so that the task waiting on it goes as far as it can
// before the chain goes on a tick later; null: "handOver" does nothing.
extern SEM_ID handOverTo;

// The 20 menus MENU_numbered_0 .. 19, for the stack tests.
const Fp2_MenuData* numberedMenu(int i);

const Fp2_ControlInfo* table();
// The id the table's records name a function of its actions by.
Fp2_ExecId execId(Fp2_ExecFunction function);
// The same table with another revision.
const Fp2_ControlInfo* tableWithRevision(Qzl_Int32 revision);

// A catalogue handle whose getMessage answers the message's first text.
Mcat_Handle* catalogue();

}  // namespace enginetest
