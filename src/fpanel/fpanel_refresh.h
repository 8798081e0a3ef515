// What the rest of the instrument asks of the front-panel engine after it
// changed something the panel shows, and at a preset.  Each does nothing
// while the engine is not open (fp2Handle null).
#pragma once

#include "qzl/core/qzl_types.h"

// The engine's change bits (Fp2_Changes) set; drawn by the next display signal.
void fpanel_updateChanges(Qzl_UInt32 mask);
// Draws what changed.
void fpanel_signalDisplay();
// Everything changed: every change bit set, then drawn.
void fp2_updateAllChanges();
void fp_updateAllChanges();
// The preset of the engine: its active functions and menus.
void fp_instPresetInitialize();
