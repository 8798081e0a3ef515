// What the old-model emulation asks of the display beside display.h: the
// per-window offset indicators.
#pragma once

// Hides the offset indicator of window 0 or 1 (velloch_hide of its object
// once the windows exist).
void display_hideOffsetIndicator(int window);
