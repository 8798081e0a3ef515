/*
 * Turns front-panel requests into channel jobs, USB sensor commands, a preset or a pop-up prompt.
 * A zero or calibration holds the keys, marks the operation pending, hands the command to the
 * channel task through fields of its Channel and an event, and then waits on the channel's
 * completion semaphore. A USB sensor is not waited for there; its zero is done by a query from the
 * calling task. Services outside the display are reached through display_panelServices, whose
 * hooks may be null.
 */
#include "src/display/requests.h"

#include <cstdio>

#include "platform/kernel.h"
#include "src/common/language_state.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_hold.h"
#include "src/display/panel_services.h"
#include "src/display/popupmgr.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"

DisplayPanelServices display_panelServices{};

bool display_usbOption() {
    const DisplayPanelServices& s = display_panelServices;
    return s.checkUSBOptionSupport != nullptr && s.checkUSBOptionSupport();
}

namespace {

constexpr uint32_t USB_CAL_TIMEOUT_MS = 55000;

// The other helpers dereference ch->sensor without a test, so a channel must pass this check
// before it reaches isUsb, startJob or zeroOne.
bool hasSensor(const Channel* ch) {
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series != NO_SENSOR;
}
bool isUsb(const Channel* ch) { return ch->sensor->type.series == Y_SERIES; }

void markPending(Channel* ch, bool pending) {
    if (display_panelServices.operationPending != nullptr) display_panelServices.operationPending(ch, pending);
}

// Takes until the semaphore is empty. A job that finished after its wait was given up, or the give
// in usbZero, would otherwise end the next wait at once.
void drain(SEM_ID sem) {
    while (sem != nullptr && semTake(sem, NO_WAIT) == OK) {}
}

// Steps 3 to 6: the job marked pending, handed to the channel task and, but
// for a USB sensor, waited for within the bound.
void startJob(Channel* ch, bool zeroing, channelDoZeroCalCommand_t command) {
    // The semaphore is emptied and the command fields are filled in before the event goes out, so
    // the channel task finds a complete command and its completion cannot be drained by mistake.
    markPending(ch, true);
    drain(ch->zeroCalCompleteSemaphore);
    ch->zeroing = zeroing;
    ch->calibrating = !zeroing;
    ch->channelDoZeroCalCommand = command;
    if (ch->pid != 0) eventSend(ch->pid, ZERO_AND_CAL_EVENT);
    if (isUsb(ch)) return;
    // The bound is in ticks: at 60 ticks a second, 90 * 60 = 5400. A timeout is only logged; the
    // caller goes on to clear the pending mark and give the keys back.
    if (semTake(ch->zeroCalCompleteSemaphore, ZERO_CAL_WAIT_SECONDS * sysClkRateGet()) != OK)
        vantor1_printf(logLevelWarning, "%s of channel %c did not finish within %d s: given up\n",
                       zeroing ? "Zero" : "Calibration", char('A' + ch->channel), ZERO_CAL_WAIT_SECONDS);
}

// Step 7: a USB sensor zeroes as it answers "CAL?"; an answer of 1 or a
// failed exchange is a zero error.
void usbZero(Channel* ch) {
    Qzl_Int16 answer = 0;
    ch->zeroError = 0;
    const Qzl_Happening hap =
        display_panelServices.usbSensorQueryInt16 != nullptr
            ? display_panelServices.usbSensorQueryInt16(ch->channel, "CAL?", USB_CAL_TIMEOUT_MS, &answer)
            : hap_fail;
    // A missing query hook counts as hap_fail, so it ends as a zero error too, although answer is
    // still 0.
    if (hap != hap_OK || answer == 1) ch->zeroError = 1;
    semGive(ch->zeroCalCompleteSemaphore);
}

void zeroOne(Channel* ch, bool withUsb) {
    startJob(ch, true, CHAN_DO_ZERO_COMMAND);
    if (withUsb && isUsb(ch)) usbZero(ch);
    markPending(ch, false);
}

// The keys are held once around the whole loop, not per channel. Channels run one after another,
// so two stuck sensors can take 2 * 90 = 180 seconds; channels without a sensor are skipped.
void zeroEach(int channels, bool withUsb) {
    display_holdKeys(true);
    for (int c = 0; c < channels; ++c) {
        Channel* ch = display_channel(c);
        if (hasSensor(ch)) zeroOne(ch, withUsb);
    }
    display_giveKeysBack(true);
}

// While an emulation runs, its own flag alone decides; otherwise the hook does, and without a hook
// the instrument counts as local.
bool instrumentIsRemote() {
    if (languageState().emulationRuns()) return languageState().Flcl_to_rmt != 0;
    return display_panelServices.isRemote != nullptr && display_panelServices.isRemote();
}

// Either sign of remote, the instrument's state or the one the display shows, is enough to ask for
// the return to local.
Qzl_Boolean localRequest() {
    if (!instrumentIsRemote() && (display == nullptr || display->instDisp_state != InstState_Remote)) return 1;
    if (display_panelServices.returnToLocal != nullptr) display_panelServices.returnToLocal();
    return 0;
}

// The cursor item is read before the preset runs. The wait message is requested before the preset
// and its removal after it, and measurement updates are then allowed again.
Qzl_Boolean presetFromWindow() {
    const ScreenWndInst_t* window = display != nullptr ? display->presetWnd : nullptr;
    const int setup = screenWnd_cursorItem(window);
    requestPopUp(WAIT_TITLE, " Presetting instrument ");
    if (display_panelServices.fpPreset != nullptr) display_panelServices.fpPreset(setup);
    restorePopUpArea();
    fpWindows.dontUpdateMeasurement = false;
    return 1;
}

}  // namespace

void zeroRequest(channel_t channel) {
    Channel* ch = channel >= 0 && channel < NUMBER_OF_CHANNELS ? display_channel(channel) : nullptr;
    if (!hasSensor(ch)) return;
    display_holdKeys(true);
    zeroOne(ch, true);
    display_giveKeysBack(true);
}

void zeroRequestBothChannels() { zeroEach(2, false); }
void zeroRequestAllChannels() { zeroEach(NUMBER_OF_CHANNELS, true); }

void zeroTypeRequest(channel_t channel, zeroType_t type) {
    if (display_panelServices.usbSensorCommand == nullptr) return;
    char command[32];
    // Any type other than EXT is sent as INT. The longest text, "CAL:ZERO:TYPE EXT", needs 18
    // bytes with its terminator.
    std::snprintf(command, sizeof command, "%s %s", "CAL:ZERO:TYPE", type == EXT ? "EXT" : "INT");
    display_panelServices.usbSensorCommand(channel, command);
}

void autoCalRequest(channel_t channel) {
    Channel* ch = channel >= 0 && channel < NUMBER_OF_CHANNELS ? display_channel(channel) : nullptr;
    if (!hasSensor(ch)) return;
    display_holdKeys(true);
    startJob(ch, false, CHAN_DO_CAL_COMMAND);
    markPending(ch, false);
    display_giveKeysBack(true);
}

Qzl_Boolean presetRequest(int function) {
    if (function == 0) return localRequest();
    if (function == 1) return presetFromWindow();
    return 0;
}

void qvibAddrChangeRequest() { requestPopUp(ENTRY_TITLE, " Please enter QVIB address "); }

void setFreqRequest(channel_t channel) {
    static const char* const prompts[NUMBER_OF_CHANNELS] = {
        " Please enter ChA freq. ", " Please enter ChB freq. ", " Please enter ChC freq. ", " Please enter ChD freq. "};
    if (channel >= 0 && channel < NUMBER_OF_CHANNELS) requestPopUp(ENTRY_TITLE, prompts[channel]);
}

void setRelRequest() { requestPopUp(ENTRY_TITLE, " Please enter relative level "); }
