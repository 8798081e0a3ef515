// What the old-model emulation asks of the display beside display.h: the
// per-window offset indicators and the windows that show a function.
#pragma once

#include <cstdint>

inline constexpr int DISPLAY_MARKED_WINDOWS = 4;
// The windows display_getAllMeasFuncWindows marked, 255 for none.
extern uint8_t display_markedWindows[DISPLAY_MARKED_WINDOWS];

// Hides the offset indicator of window 0 or 1 (velloch_hide of its object
// once the windows exist).
void display_hideOffsetIndicator(int window);
// Marks the windows that show the measurement function; true when one does.
bool display_getAllMeasFuncWindows(int function);
