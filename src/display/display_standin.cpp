#include "src/display/display.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "src/common/standin_trace.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/backlight.h"
#include "src/display/display_task.h"
#include "src/display/fixed_screen.h"
#include "src/display/identify_indicator.h"
#include "src/display/list_windows.h"
#include "src/display/status_indicators.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/velloch/display.h"
#include "src/drivers/display_drv.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/main/main.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

DisplayInst_t* display = nullptr;
void (*display_splashStatusLine1)(const char* text) = nullptr;
void (*display_hideSplash)() = nullptr;
fp_windows fpWindows = {{SINGLE_NUMERIC, SINGLE_NUMERIC},
                         {TRACE_FEED_CHA, TRACE_FEED_CHB, TRACE_FEED_CHA, TRACE_FEED_CHB}};   // chosen

namespace {

// The calculation and the channels as src/main hands them down.
CalculateInst_t* const* calculationKept = nullptr;
Channel* const* channelsKept = nullptr;

constexpr DcUnits SCREEN_WIDTH = 320;
constexpr DcUnits SCREEN_HEIGHT = 240;

// The display objects: the splash stops, the frame is cleared and the
// display tree is made (its first flush draws over the splash).
void createDisplayObjects(DisplayInst_t* d) {
    if (display_hideSplash != nullptr) display_hideSplash();
    display_clearFrame(d);
    powerOnDisplay();
    fpWindows.rootWindow = resetDisplay(SCREEN_WIDTH, SCREEN_HEIGHT);
    display_createMeasurementWindows(d);
    display_createDataEntryWindows(d);
    display_createSoftkeyWindow();
    display_createStatusWindow();
    display_createSecondStatusWindow();
    display_createStatusSideWindows();
    display_createSaveRecallWindow();
    display_createSensorCalWindow();
    display_createErrorList();
}

// The pop-up manager, in the display tree just made (a display made again
// makes it again).
void createPopUpWindows() {
    popUpMgr_delete(popUpMgr);
    popUpMgr = popUpMgr_create();
    if (popUpMgr == nullptr) handle_assert_error("popUpMgr != NULL", "src/display/display", __LINE__);
}

}  // namespace

void display_setMeasurement(CalculateInst_t* const* calculation, Channel* const* channelTable) {
    calculationKept = calculation;
    channelsKept = channelTable;
}
CalculateInst_t* display_calculation() { return calculationKept != nullptr ? *calculationKept : nullptr; }
Channel* display_channel(int c) { return channelsKept != nullptr ? channelsKept[c] : nullptr; }

DisplayInst_t* display_create() {
    auto* d = new DisplayInst_t{};
    d->initialiseObserver = display_initialiseObserver;
    d->setCondition = display_setCondition;
    d->clearCondition = display_clearCondition;
    d->updateWindowItem = display_updateWindowItem;
    d->changeTriggerIcon = display_changeTriggerIcon;
    d->animateTriggerIcon = display_animateTriggerIcon;
    d->clearMenuStack = display_clearMenuStack;
    d->animateKey = display_animateKey;
    d->removeKey = display_removeKey;
    d->restoreKey = display_restoreKey;
    d->animationDone = true;
    d->instDisp_state = InstState_Local;
    display_installBacklight(d);
    display_cacheFonts(0);
    display = d;
    createDisplayObjects(d);
    createPopUpWindows();
    display_createSelfTestWindow();
    display_createVersionInfo(d);
    display_createBatteryStatus(d);
    display_createUSBSensorVersionInfo();
    display_initIdentificationIndicator();
    return d;
}



void restorePopUpArea() {
    standin_trace("restorePopUpArea");
    popUp_requestClear();
}

// No active function is edited and no trace set-up screen shows yet.
bool display_editingTraceScaling(bool* scalePerDivision) {
    if (scalePerDivision != nullptr) *scalePerDivision = false;
    return false;
}
TraceSetupScreen_t display_currentTraceSetupScreen() { return NO_TRACE_SETUP_SCREEN; }
bool display_windowShowsChannel(int window, int channel) {
    static const function_t single[NUMBER_OF_CHANNELS] = {FUNCTION_A, FUNCTION_B, FUNCTION_C, FUNCTION_D};
    CalculateInst_t* calc = display_calculation();
    if (calc == nullptr || window < 0 || window >= NUMBER_OF_WINDOWS || channel < 0 || channel >= NUMBER_OF_CHANNELS)
        return false;
    const windowInst_t* w = calc->windows[window];
    return w != nullptr && w->measurementFunction == single[channel];
}

void display_removeFullScreens() { standin_trace("removeFullScreens"); }


// ---- what task DISP's cycle calls -------------------------------------------------------------
// The screens, summaries, traces, gates and the needle are not drawn yet:
// the event-driven updates are recorded, the window results counted, and the
// periodic ones do nothing (a cycle records nothing of its own).

measurement_speed_t display_channelSpeed(channel_t channel) {
    const Channel* c = channel >= 0 && channel < NUMBER_OF_CHANNELS ? display_channel(channel) : nullptr;
    return c != nullptr ? c->speed : NORMAL_SPEED;
}

void display_doExpFullCcdfMeasurementUpdates() {}
void display_doSorrelMeasurementUpdates() {}
void analogueMeterPointerUpdate() {}
bool display_cursoredTraceWindowVisible() { return false; }

void display_doTraceUpdate(channel_t channel) { standin_trace("traceUpdate " + std::to_string(channel)); }
void display_doNewGateMeasUpdate(channel_t channel) { standin_trace("gateMeasUpdate " + std::to_string(channel)); }

// No tags or gate screen shows: the menus are cleared only off the battery
// warning's menu.
void display_menuRefresh() {
    standin_trace("menuRefresh");
    if (menuHandle != nullptr && menuHandle->getMenu(menuHandle) == MENU_batteryWarningTerminationMenu && display != nullptr)
        display_clearMenuStack(display);
}

void display_clearMenuStack(DisplayInst_t*) {
    constexpr int MENU_DEPTH = 16;   // chosen: deeper than any menu path
    Fp2_MenuHandle m = menuHandle;
    for (int n = 0; m != nullptr && m->getMenu(m) != MENU_initial_menu && n < MENU_DEPTH; ++n) m->popMenu(m);
}

namespace {
std::atomic<unsigned> frontPanelRefreshes{0};
}  // namespace

void display_frontPanelRefresh() { frontPanelRefreshes.fetch_add(1); }
unsigned display_frontPanelRefreshCount() { return frontPanelRefreshes.load(); }

// The channels' sensor and calibration displays are not refreshed yet.
void display_verifyWindowConditions(window_tag* w, conditionDataType_t type) {
    standin_trace("verifyWindowConditions " + std::to_string(w != nullptr ? int(w->window) : -1) + " " +
                  std::to_string(type));
}

// The trace and analogue windows do not draw their limits yet.
void display_traceLimitsUpdate(window_t w) { standin_trace("traceLimitsUpdate " + std::to_string(w)); }
void display_analogLimitsUpdate(window_t w) { standin_trace("analogLimitsUpdate " + std::to_string(w)); }
