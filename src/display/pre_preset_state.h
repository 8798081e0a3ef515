// What the display showed when a Preset key came: the full screen covering
// the measurement area (set while the measurement windows are hidden behind
// it, 0 for none), and the keypad entry with its sub-operation indices.
#pragma once

#include "qzl/fpanel/fp2.h"
#include "src/display/velloch.h"

struct PrePresetState {
    static constexpr int SUBOPS = 10;
    DsWindow fullScreen = 0;
    Fp2_AFPtr afun = nullptr;
    Qzl_IntAlign afunSubop[SUBOPS] = {};
};
extern PrePresetState prePresetState;

// Hides prePresetState's full screen, if any.
void display_hidePrePresetScreen();
