// The engineering multiplier (aW up to EW) in which a watt value is edited
// on the front panel: chosen when its editor opens, and the typed value
// re-expressed when a multiplier key picks another one, then set through the
// value's active function so that its limits and window items follow.
// fpWindows' currentSuffix holds the multiplier shown.  Task FPAN.
#pragma once

#include "include/channel.h"
#include "qzl/fpanel/fp2.h"
#include "src/scpi/panel_services.h"

// Multiplier m stands for 1000^(m - 6) W.
enum watts_multiplier_t {
    FP_ATTOWATT = 0, FP_FEMTOWATT = 1, FP_PICOWATT = 2, FP_NANOWATT = 3, FP_MICROWATT = 4, FP_MILLIWATT = 5,
    FP_WATT = 6, FP_KILOWATT = 7, FP_MEGAWATT = 8, FP_GIGAWATT = 9, FP_TERAWATT = 10, FP_PETAWATT = 11,
    FP_EXAWATT = 12, FP_DEFAULT = 13
};

// The units of the active window (its IST_fpUnits).
fpUnits_t windowUnits();
// dBm and dB: the function's suffix; watts and percent: the multiplier the
// value falls in.  Either way the multiplier is written to
// IST_current_watts_multiplier.
void display_setAFunSuffix(Fp2_AFPtr af, const Is_IdStruct* istate, fpUnits_t units, int index);
// After a multiplier key: the linear editor's value (the trace scale per
// division's own, for the Step form) rescaled from the multiplier shown to
// the one chosen and set through the edited variable's active function.
void display_unitsScaling();
void display_unitsScalingStep();
