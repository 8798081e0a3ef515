// The undo record of a front-panel edit (fpWindows' currentAFIstate and the
// values kept with it): the value saved when its editor opens, pushed back
// on Cancel through its active function (so that limits and couplings apply
// as to an entry), and the handlers an accepted edit runs again for their
// couplings.  And the averaging-count check of the older-model languages.
// One edit at a time; task FPAN.
#pragma once

#include <cstdint>

#include "qzl/core/istate.h"

// companion: the edited value's on/off variable, or null for none.
void display_saveCurrentIState(const Is_IdStruct* istate, const Is_IdStruct* companion, uint16_t index);
void display_actOnCurrentIState();
void display_restoreCurrentIState();
// 1 when the averaging count just entered is refused (an older-model
// language allows at most 512; its notice shown for 6 s), else 0.
int FP_filterAvgTest();
