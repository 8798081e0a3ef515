/*
 * Switches the front-panel keys through the shared display object; holding does not nest or count,
 * so the caller pairs each hold with one give-back using the same presetToo.
 */
#include "src/display/panel_hold.h"

#include "qzl/core/os_wrap.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/pit.h"

namespace {
fp_Keyboard* keys() { return display != nullptr ? display->keyboard : nullptr; }
}  // namespace

void display_holdKeys(bool presetToo) {
    fp_Keyboard* kb = keys();
    if (kb == nullptr) return;
    kb->disable(kb);
    if (presetToo) kb->disablePreset(kb);
}

void display_giveKeysBack(bool presetToo) {
    fp_Keyboard* kb = keys();
    if (kb == nullptr) return;
    // Emptied before enabling, so no stale key follows.
    kb->clearFifo(kb);
    kb->enable(kb);
    if (presetToo) kb->enablePreset(kb);
}

void display_noticeWait(int steps, uint32_t stepMs) {
    // The tick object takes microseconds: 50 ms goes in as 50000; without it, 50 / 10 gives 5
    // ticks.
    const uint32_t ticks = pit != nullptr ? pit->ticksPer_uS(pit, stepMs * 1000) : stepMs / 10;
    for (int i = 0; i < steps; ++i) os_delay(ticks);
}
