// What the rest of the instrument asks of the front-panel engine after it
// changed something the panel shows, and at a preset.  Each does nothing
// while the engine is not open (fp2Handle null).
#pragma once

#include "qzl/core/qzl_types.h"
#include "qzl/fpanel/fp2_table.h"

// The engine's change bits (Fp2_Changes) set; drawn by the next display signal.
void fpanel_updateChanges(Qzl_UInt32 mask);
// Draws what changed.
void fpanel_signalDisplay();
// Everything changed: every change bit set, then drawn.
void fp2_updateAllChanges();
void fp_updateAllChanges();
// The preset of the engine: its active functions and menus.
void fp_instPresetInitialize();

// What the rest asks the engine about its menus and active functions (each
// false or nothing without the engine):
// the self-test result menu is shown (a reset ends the self test first);
bool fp_selfTestMenuShown();
// the keypad entry is the video averaging count: a change comes from the
// knob or the arrow keys;
bool fpanel_videoAvgCountActive();
// the analog maximum's suffix follows a unit (an fpUnits_t: dBm, W, dB, %).
void fpanel_setAnalogMaxSuffix(int units);
// The control table's cells these name: the two self-test result menus,
// the video averaging count's and the analog maximum's active functions and
// the suffixes by fpUnits_t.  The table is generated with the command
// bindings (src/vrex_tabs), above this library; src/main hands the cells
// down at start-up (none before: no menu is the self test's, no entry the
// count, no suffix is set).
struct FpanelCells {
    Fp2_MenuCell selfTestMenus[2] = {};
    Fp2_AfunCell videoAvgCount = nullptr;
    Fp2_AfunCell anaMax = nullptr;
    Fp2_SuffCell unitSuffixes[4] = {};
};
extern FpanelCells fpanelCells;
