#include "src/meas/panel_keys.h"

#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/scpi/bus_events.h"

namespace {

fp_Keyboard* keyboard() { return display != nullptr ? display->keyboard : nullptr; }

}  // namespace

void panelKeysHold(bool clearBuffer) {
    fp_Keyboard* k = keyboard();
    if (k == nullptr) return;
    if (clearBuffer && k->clearFifo != nullptr) k->clearFifo(k);
    if (k->disable != nullptr) k->disable(k);
    if (k->disablePreset != nullptr) k->disablePreset(k);
}

void panelKeysRelease() {
    fp_Keyboard* k = keyboard();
    if (k == nullptr) return;
    if (k->clearFifo != nullptr) k->clearFifo(k);
    if (k->enable != nullptr && !qvib_isRemote(qvib_getStatus())) k->enable(k);
    if (k->enablePreset != nullptr) k->enablePreset(k);
}
