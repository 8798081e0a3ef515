// The display object: made once by task FPAN with its slots, the display
// tree and every window of the screen in stacking order, then initialised
// from the instrument state; the menus back to the initial one; the
// sensor and zero/cal conditions of the channels feeding a window.
#include "src/display/display.h"

#include "qzl/fpanel/fp2.h"
#include "src/display/backlight.h"
#include "src/display/display_task.h"
#include "src/display/fixed_screen.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/identify_indicator.h"
#include "src/display/list_windows.h"
#include "src/display/panel_services.h"
#include "src/display/pre_preset_state.h"
#include "src/display/status_indicators.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/drivers/display_drv.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

// Null until display_create stores the new object here. It does so before the windows are built,
// so code that runs during their creation already finds it; display_processEvents tests it for
// null before reading the reset flag.
DisplayInst_t* display = nullptr;
PrePresetState prePresetState;
fp_windows fpWindows = {{SINGLE_NUMERIC, SINGLE_NUMERIC},
                         {TRACE_FEED_CHA, TRACE_FEED_CHB, TRACE_FEED_CHA, TRACE_FEED_CHB}};   // chosen

namespace {

constexpr const char* SOURCE = "src/display/disp";

// The calculation and the channels as src/main hands them down.
CalculateInst_t* const* calculationKept = nullptr;
// Both are addresses of the caller's own pointers, read again on every access, so a calculation or
// channel put in their place later is seen without another display_setMeasurement. What they point
// to must therefore outlive the display.
Channel* const* channelsKept = nullptr;

// The layout record of a display made anew: its measurement updates on.
void fpWindowsCreate() {
    // Only these two fields change here; the formats and trace feeds keep their values until
    // display_initialise passes the record to fpWindows_initialise.
    fpWindows.dontUpdateMeasurement = false;
    fpWindows.updateSofties = 0;
}

// Other code reaches these functions through the object, as the observer does with clearMenuStack.
// A slot set neither here nor by display_installBacklight stays as display_create's
// value-initialisation left it.
void fillSlots(DisplayInst_t* d) {
    d->initialise = display_initialise;
    d->animateKey = display_animateKey;
    d->removeKey = display_removeKey;
    d->restoreKey = display_restoreKey;
    display_installBacklight(d);
    d->setCondition = display_setCondition;
    d->clearCondition = display_clearCondition;
    d->clearMenuStack = display_clearMenuStack;
    d->animateTriggerIcon = display_animateTriggerIcon;
    d->changeTriggerIcon = display_changeTriggerIcon;
    d->updateWindowItem = display_updateWindowItem;
    d->initialiseObserver = display_initialiseObserver;
    d->getStringExtent = display_getStringExtent;
}

// The pop-up manager, in the display tree just made (a display made again
// makes it again).
void createPopupWindows() {
    // The old manager is deleted before popUpMgr is overwritten, since its pointer would be lost
    // otherwise.
    popUpMgr_delete(popUpMgr);
    popUpMgr = popUpMgr_create();
}

// The order is the stacking order: later windows lie above earlier ones.
void createDisplayObjects(DisplayInst_t* d) {
    // The hook is optional: with none installed there is no splash to hide.
    if (display_panelServices.hideSplash != nullptr) display_panelServices.hideSplash();
    display_clearFrame(d);
    powerOnDisplay();   // a display made again starts on a fresh tree
    fpWindows.rootWindow = velloch_resetDisplay();
    velloch_setAnchor(fpWindows.rootWindow, LEFT_BOTTOM);
    // Moving a call from here on changes what covers what: the measurement windows lie lowest, and
    // the pop-ups lie above the error list but below the self-test window.
    display_createMeasurementWindows(d);
    display_createDataEntryWindows(d);
    display_createSoftkeyWindow();
    display_createStatusWindow();
    display_createSecondStatusWindow();
    display_createStatusSideWindows();
    display_createSaveRecallWindow();
    display_createSensorCalWindow();
    display_createErrorList();
    createPopupWindows();
    display_createSelfTestWindow();
    display_createVersionInfo(d);
    display_createBatteryStatus(d);
    display_createUSBSensorVersionInfo();
    display_initIdentificationIndicator();
}

}  // namespace

void display_setMeasurement(CalculateInst_t* const* calculation, Channel* const* channelTable) {
    calculationKept = calculation;
    channelsKept = channelTable;
}
CalculateInst_t* display_calculation() { return calculationKept != nullptr ? *calculationKept : nullptr; }
// Null means either that no table has been handed down or that the entry itself is null, so
// callers test the result. They also keep c inside the table.
Channel* display_channel(int c) { return channelsKept != nullptr ? channelsKept[c] : nullptr; }

// Makes the object and its windows but leaves part of the run-time state to display_initialise,
// which has to follow. The observer is filled in here yet hears nothing until
// display_initialiseObserver attaches it to the subjects.
DisplayInst_t* display_create() {
    auto* d = new DisplayInst_t{};
    d->resetRequest = false;
    d->animationDone = true;   // no animation has run
    fpWindowsCreate();
    fillSlots(d);
    display = d;
    display_cacheFonts(0);
    createDisplayObjects(d);
    d->enableTraceCtrlScreenTest = istReadBool(IST_diag_screenTest, 0) != 0;
    d->instDisp_state = InstState_Local;
    d->observer = ObserverInst_t{d, display_observerUpdate};   // attached by initialiseObserver
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        d->windowItemUpdates[w] = 0;
        d->trigModeItemIST[w] = nullptr;
    }
    return d;
}

// Sets the run-time state of an object display_create has already made: no key pressed, no
// animation running, no zoomed or full trace.
void display_initialise(DisplayInst_t* d) {
    fpWindows_initialise(&fpWindows);
    display_initBacklight(d);
    if (popUpMgr != nullptr) popUpMgr->initialise(popUpMgr);
    d->key_pressed_this_min = false;
    d->mins_since_key_pressed = 0;
    d->reqIstate = nullptr;
    d->changeIcon = false;
    d->doAnimation = false;
    d->animationCtr = 0;
    d->zoomedTrace = false;
    d->fullTrace = false;
    // The whole record is replaced, so nothing held from an earlier preset carries over.
    prePresetState = PrePresetState{};
    d->animationDone = true;
}

// Adds up the advance widths of the glyphs: three characters of widths 6, 7 and 6 give 19. Null
// text or a font that is not installed gives 0, and that test has to come before fontTable[font]
// is dereferenced.
DcUnits display_getStringExtent(DisplayInst_t*, FontId font, const char* text) {
    if (text == nullptr || !isFontInstalled(font)) return 0;
    const int fallback = fontTable[font]->defaultChar;
    int width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Where char is signed, the byte 0xE9 would be looked up as -23; the cast makes it 233.
        const CharInfo* g = fontGlyph(font, uint8_t(*c));
        // A character without a glyph is measured as the font's default character, and adds
        // nothing if that one is missing too.
        if (g == nullptr) g = fontGlyph(font, fallback);
        if (g != nullptr) width += g->dwidth;
    }
    return DcUnits(width);
}

void display_clearMenuStack(DisplayInst_t*) {
    constexpr int MENU_DEPTH = 16;   // chosen: deeper than any menu path
    Fp2_MenuHandle m = menuHandle;
    // Pops at most 16 menus, so the loop ends even if the initial menu never comes up. A null
    // handle pops nothing.
    for (int n = 0; m != nullptr && m->getMenu(m) != MENU_initial_menu && n < MENU_DEPTH; ++n) m->popMenu(m);
}

// ---- window conditions --------------------------------------------------------------------------

namespace {

// The functions of each channel group and the channels they refresh, the
// first named first.
struct ChannelGroup {
    // The list does not own its elements. Their backing arrays live as long as channelGroups
    // because the table is brace-initialised at namespace scope; a ChannelGroup built locally and
    // returned by value would be left with a dangling list.
    std::initializer_list<int> functions;
    channel_t first, second;   // second NUMBER_OF_CHANNELS: one channel
};
constexpr auto NONE = channel_t(NUMBER_OF_CHANNELS);
// No function stands in two groups, so the order of the rows does not matter to the search. The
// order of the channels does: FUNCTION_A_MINUS_C refreshes CHANNEL_C, then CHANNEL_A. A function
// without a row ends in the assertion of display_verifyWindowConditions.
const ChannelGroup channelGroups[] = {
    {{FUNCTION_A, FUNCTION_A_OVER_A, FUNCTION_A_MINUS_A}, CHANNEL_A, NONE},
    {{FUNCTION_B, FUNCTION_B_OVER_B, FUNCTION_B_MINUS_B}, CHANNEL_B, NONE},
    {{FUNCTION_C, FUNCTION_C_OVER_C, FUNCTION_C_MINUS_C}, CHANNEL_C, NONE},
    {{FUNCTION_D, FUNCTION_D_OVER_D, FUNCTION_D_MINUS_D}, CHANNEL_D, NONE},
    {{FUNCTION_A_OVER_B, FUNCTION_B_OVER_A, FUNCTION_A_MINUS_B, FUNCTION_B_MINUS_A}, CHANNEL_A, CHANNEL_B},
    {{FUNCTION_C_OVER_D, FUNCTION_D_OVER_C, FUNCTION_C_MINUS_D, FUNCTION_D_MINUS_C}, CHANNEL_C, CHANNEL_D},
    {{FUNCTION_A_OVER_C, FUNCTION_A_MINUS_C, FUNCTION_C_OVER_A, FUNCTION_C_MINUS_A}, CHANNEL_C, CHANNEL_A},
    {{FUNCTION_A_OVER_D, FUNCTION_A_MINUS_D, FUNCTION_D_OVER_A, FUNCTION_D_MINUS_A}, CHANNEL_D, CHANNEL_A},
    {{FUNCTION_B_OVER_C, FUNCTION_B_MINUS_C, FUNCTION_C_OVER_B, FUNCTION_C_MINUS_B}, CHANNEL_C, CHANNEL_B},
    {{FUNCTION_B_OVER_D, FUNCTION_B_MINUS_D, FUNCTION_D_OVER_B, FUNCTION_D_MINUS_B}, CHANNEL_D, CHANNEL_B},
};

const ChannelGroup* groupOf(int function) {
    for (const ChannelGroup& g : channelGroups)
        for (int f : g.functions)
            if (f == function) return &g;
    return nullptr;
}

}  // namespace

// A missing channel, a channel without a sensor and a sensor of series NO_SENSOR all count as not
// connected. In that case PLEASE_ZERO_CAL is left as it was.
void UpdateSensorCalDisplay(const Channel* channel, channel_t ch) {
    if (channel == nullptr || channel->sensor == nullptr || channel->sensor->type.series == NO_SENSOR) {
        DisplaySetCondition(SENSOR_NOT_CONNECTED, ch);
        return;
    }
    DisplayClearCondition(SENSOR_NOT_CONNECTED, ch);
    // With this setting off, PLEASE_ZERO_CAL is neither set nor cleared.
    if (!istReadBool(IST_cal_rcal, 0)) return;
    // Both steps are needed: a channel zeroed but not calibrated still shows the request.
    if (channel->haveZeroed && channel->haveCalibrated) DisplayClearCondition(PLEASE_ZERO_CAL, ch);
    else DisplaySetCondition(PLEASE_ZERO_CAL, ch);
}

// The type decides where the channels come from: the window's measurement function, which may name
// two, or its trace feed, which names one. FUNCTION_A_OVER_B refreshes A and then B. Each failed
// check asserts and returns with no condition changed.
void display_verifyWindowConditions(window_tag* w, conditionDataType_t type) {
    if (w == nullptr) {
        handle_assert_error("window != NULL", SOURCE, __LINE__);
        return;
    }
    switch (type) {
    case CALC_CONDITION_TYPE: {
        const ChannelGroup* g = groupOf(w->measurementFunction);
        if (g == nullptr) {
            handle_assert_error("0", SOURCE, __LINE__);
            return;
        }
        UpdateSensorCalDisplay(display_channel(g->first), g->first);
        if (g->second != NONE) UpdateSensorCalDisplay(display_channel(g->second), g->second);
        return;
    }
    case TRACE_CONDITION_TYPE: {
        const int window = w->window;
        if (window < 0 || window >= NUMBER_OF_WINDOWS) {
            handle_assert_error("window < NUMBER_OF_WINDOWS", SOURCE, __LINE__);
            return;
        }
        // The mask keeps the channel index within 0 to 3: a feed value of 5 would select channel
        // 1.
        const auto feed = channel_t(windowTraceFeed(window) & 3);
        UpdateSensorCalDisplay(display_channel(feed), feed);
        return;
    }
    default: handle_assert_error("0", SOURCE, __LINE__);
    }
}
