// Menu actions of the settings-screen and system menus that need no screen:
// the summary in place of the softkeys under the initial menu, the meter's
// USB-sensor answer, the offsets key's and the auto-scale key's conditions,
// the auto scale itself, the tables key and Restart Network.
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/fpanel/fpan_screens.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/fpanel/fpanel.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

Channel* channelOf(int ch) { return ch >= 0 && ch < NUMBER_OF_CHANNELS ? display_channel(ch) : nullptr; }
bool hasSensor(int ch) {
    const Channel* c = channelOf(ch);
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}
// The channel of the trace feed of the active display window.
int traceFeedChannel() {
    const window_t w = fpWindows.active_window;
    return int(fpWindows.traceFeed[w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1]);
}
void swap(Item hidden, Item shown) {
    if (hidden != 0) velloch_hide(hidden);
    if (shown != 0) velloch_show(shown);
}

}  // namespace

// The initial menu: the channels' summary takes the softkey column's place.
void W_h_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    swap(fpWindows.softkeysWindow, fpWindows.summaryWindow);
}
void W_i_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    swap(fpWindows.summaryWindow, fpWindows.softkeysWindow);
}

// The tables key of the system menu: the table changes the menu; nothing more.
void W_O_fp_execute_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}

// The meter takes USB sensors on channels C and D.
void W_s_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    if (r != nullptr) *r = 1;
}
// Offsets: always for channels A and B, for C and D with a sensor.
void W_v_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const channel_t ch = fpanel_inputSettingsCh();
    if (r != nullptr) *r = ch == CHANNEL_A || ch == CHANNEL_B || hasSensor(ch) ? 1 : 0;
}
// Auto scale: the trace's channel has a sensor, is not free running and is
// not triggered externally.
void W_P_fp_execRet_0(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* r, void*, void*, void*) {
    const int ch = traceFeedChannel();
    const bool ok = hasSensor(ch) && trigger_getAcquisitionMode(channel_t(ch)) != ACQ_FREE_RUN &&
                    trigger_getTriggerSource(channel_t(ch)) != EXTernal;
    if (r != nullptr) *r = ok ? 1 : 0;
}
void W_O_fp_execute_1(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (const Channel* c = channelOf(traceFeedChannel()); c != nullptr && c->pid != 0)
        eventSend(c->pid, AUTOSCALE_PARAM_EVENT);
}

// Restart Network: the LAN restarts and the meter says so.
void W_V_fp_execute_2(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    SorrelDisplays::RestartNetwork();
    display_RestartNetworkPopup();
}
