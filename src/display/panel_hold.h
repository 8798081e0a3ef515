// What the front-panel operations that take time do with the keys and the
// clock: the keys held (the preset key too, where asked) and given back with
// the keys pressed meanwhile thrown away, and a notice's wait in steps.
// Nothing without a display or its keyboard.  Task FPAN.
#pragma once

#include <cstdint>

void display_holdKeys(bool presetToo);
void display_giveKeysBack(bool presetToo);
// steps waits of stepMs each, each converted to clock ticks by the tick
// object (without one, at 10 ms a tick).
void display_noticeWait(int steps, uint32_t stepMs);
