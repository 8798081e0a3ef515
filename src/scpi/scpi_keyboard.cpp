// The commands' way to the front panel's keyboard and its remote state: the
// display's local function and the remote indicator.
#include "src/display/display.h"
#include "src/display/requests.h"
#include "src/display/status_indicators.h"
#include "src/fpanel/fp2proc.h"
#include "src/scpi/scpi_utils.h"

namespace {

fp_Keyboard* keyboard() { return display != nullptr ? display->keyboard : nullptr; }

}  // namespace

void scpi_keyboardDisablePreset() {
    if (fp_Keyboard* kb = keyboard()) kb->disablePreset(kb);
}
void scpi_keyboardEnablePreset() {
    if (fp_Keyboard* kb = keyboard()) kb->enablePreset(kb);
}
void scpi_keyboardClearFifo() {
    if (fp_Keyboard* kb = keyboard()) kb->clearFifo(kb);
}
void scpi_keyboardDisable() {
    if (fp_Keyboard* kb = keyboard()) kb->disable(kb);
}

Qzl_Happening scpi_keyboardSaveKeycode(Qzl_UInt8 code) {
    fp_Keyboard* kb = keyboard();
    if (kb == nullptr || kb->remoteKbd == nullptr) return hap_execGenError;
    return kb->remoteKbd->saveKeycode(kb->remoteKbd, char(code));
}

// Returns the instrument to local when it is remote.
void scpi_localFunction() { presetRequest(0); }

void scpi_remoteIndicatorOn() {
    update_fpIndicators(RMT, 1);
    if (display != nullptr) display->instDisp_state = InstState_Remote;
}
