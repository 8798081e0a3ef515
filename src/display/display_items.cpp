// The small periodic steps of task DISP: the remote/local annunciators and
// the front panel's state, the trigger icons with their short animation,
// and the stale items of the measurement windows, served in a fixed order.
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/window_items.h"
#include "src/display/display_task.h"
#include "src/display/identify_indicator.h"
#include "src/display/status_indicators.h"
#include "src/meas/calculate.h"
#include "src/fpanel/fp2proc.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Posted requests are turned into display updates in separate steps: the update and icon functions
// only set bits, flags and an id, and the process functions act on them when next called.
// Stale-item bits are cleared atomically as they are served, so a request posted meanwhile
// survives to a later pass. Remote and local are entered only on a change of state, while the icon
// animation moves one step per call. Calls through the display object or the panel services are
// guarded, so an absent display or hook makes them do nothing.
constexpr Qzl_GenericEnum FP_STATE_REMOTE = 0, FP_STATE_LOCAL = 1;

void writeFpState(Qzl_GenericEnum state) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_fp_state, &state, 0, QZL_TYPE_ENUM);
}

// Counts a blanking that is merely requested as well as one already active; goRemote then leaves
// the keyboard enabled.
bool blankScreen(const DisplayInst_t* d) {
    return d->blank_scr_activated || d->blank_scr_request || d->sec_blank_scr_activated || d->sec_blank_scr_request;
}

// The keys come back with the local state, but not while identification
// holds them (its Off gives them back).
void goLocal(DisplayInst_t* d) {
    if (fp_Keyboard* kb = d->keyboard) {
        // The queue is emptied before the keys are enabled, so presses left over from before
        // cannot act as local input. It is emptied even when identification keeps the keys
        // disabled.
        kb->clearFifo(kb);
        if (!getLxiIdentifyState()) kb->enable(kb);
    }
    update_fpIndicators(LCL, 1);
    if (display_panelServices.initialiseLocalMode != nullptr) display_panelServices.initialiseLocalMode();
    d->instDisp_state = InstState_Local;
    writeFpState(FP_STATE_LOCAL);
    d->sec_blank_scr_request = false;
}

void goRemote(DisplayInst_t* d) {
    if (fp_Keyboard* kb = d->keyboard; kb != nullptr && !blankScreen(d)) kb->disable(kb);
    update_fpIndicators(RMT, 1);
    d->instDisp_state = InstState_Remote;
    writeFpState(FP_STATE_REMOTE);
}

void process_SCPI_annunciators() {
    DisplayInst_t* d = display;
    if (d == nullptr) return;
    const auto interfaceRemote = display_panelServices.interfaceRemote;
    // Either source is enough for remote, so local returns only when both are false. A missing
    // hook counts as not remote.
    const bool remote = (interfaceRemote != nullptr && interfaceRemote()) || isMeterInFastMode();
    // Both transitions store the new state, so later passes with the same answer do nothing.
    if (d->instDisp_state == InstState_Remote && !remote) goLocal(d);
    else if (d->instDisp_state == InstState_Local && remote) goRemote(d);
}

// Window items: the bit order in which a window's stale items are redrawn.
constexpr WindowItemUpdates_t ITEM_ORDER[] = {
    TRIGGER_MODE_UPDATE, MEAS_MODE_UPDATE, MEAS_HOLD_UPDATE, LIMITS_UPDATE, TRACE_LIMITS_UPDATE,
    ANALOG_LIMITS_UPDATE, FUNCTION_STRING_UPDATE, FEED_STRING_UPDATE, DUTY_CYCLE_UPDATE, RANGE_HOLD_UPDATE,
    OFFSET_UPDATE, RELATIVE_UPDATE,
};

// The mask has 16 bits, so an item's value must stay below 16.
uint16_t itemBit(WindowItemUpdates_t item) { return uint16_t(1u << item); }

// The first stale item of `pending` in the order, or -1 for a bit outside it.
int firstItem(uint16_t pending) {
    // The table sets the priority, not the bit number: with the relative and trigger-mode bits
    // both set, trigger mode is returned first.
    for (WindowItemUpdates_t item : ITEM_ORDER)
        if (pending & itemBit(item)) return item;
    return -1;
}

void serveWindow(DisplayInst_t* d, window_t w) {
    uint16_t pending = d->windowItemUpdates[w].load();
    while (pending != 0) {
        const int item = firstItem(pending);
        if (item < 0) {
            pell_printf("processWindowItemUpdates() - UNKNOWN REQUEST !!!\n");
            return;
        }
        pending &= uint16_t(~itemBit(WindowItemUpdates_t(item)));
        // The shared bit is cleared before the redraw. A request arriving during the redraw sets
        // it again and is served on the next pass, since this loop works from its snapshot.
        d->windowItemUpdates[w].fetch_and(uint16_t(~itemBit(WindowItemUpdates_t(item))));
        // The exchange takes the stored id and leaves null, so one id is not used for two redraws.
        const Is_IdStruct* id = item == TRIGGER_MODE_UPDATE ? d->trigModeItemIST[w].exchange(nullptr) : nullptr;
        display_updateItem(w, WindowItemUpdates_t(item), id);
    }
}

// The shown trace screen's cursored trace: only its trigger-mode item.
void serveTraceScreen(ScreenWndInst_t* s) {
    constexpr uint16_t TRIGGER_MODE = 1u << TRIGGER_MODE_UPDATE;
    if (s->serveRequests != nullptr) s->serveRequests(s);
    // fetch_and returns the old value, so the test sees whether the bit was set before this clear.
    // The loop runs again if an update was requested meanwhile.
    while (s->windowItemUpdates.fetch_and(uint16_t(~TRIGGER_MODE)) & TRIGGER_MODE) {
        const Is_IdStruct* id = s->trigModeItemIST.exchange(nullptr);
        if (s->trigModeUpdate != nullptr) s->trigModeUpdate(s, id);
    }
}

}  // namespace

void doAnunciators() {
    process_SCPI_annunciators();
    const auto interfaceError = display_panelServices.interfaceError;
    // Sent on every pass, unlike the remote and local indicators; a missing hook gives 0.
    update_fpIndicators(ERR, interfaceError != nullptr && interfaceError() ? 1 : 0);
}

void display_updateWindowItem(DisplayInst_t* d, window_t window, WindowItemUpdates_t item) {
    // Both range checks return after the assertion, so a bad item or window is dropped before it
    // reaches the shift or the array.
    if (item >= NUMBER_OF_WINDOW_ITEM_UPDATES) {
        handle_assert_error("item < NUMBER_OF_WINDOW_ITEM_UPDATES", "src/display/disp", __LINE__);
        return;
    }
    if (const int w = window; w < 0 || w >= NUMBER_OF_WINDOWS) {   // an int: the enumeration may hold more
        handle_assert_error("window < NUMBER_OF_WINDOWS", "src/display/disp", __LINE__);
        return;
    }
    // Requests for the same item before the next pass merge into one redraw.
    d->windowItemUpdates[window].fetch_or(itemBit(item));
}

void display_changeTriggerIcon(DisplayInst_t* d, const Is_IdStruct* id) {
    // An animation waiting or running is cancelled, so its closing step cannot overwrite the icon
    // asked for here.
    if (d->doAnimation || !d->animationDone) {
        d->doAnimation = false;
        d->animationDone = true;
        d->animationCtr = 0;
    }
    // The id is stored before the flag is raised, because the flag is what announces it.
    d->reqIstate = id;
    d->changeIcon = true;
}

void display_animateTriggerIcon(DisplayInst_t* d) {
    d->reqIstate = nullptr;
    d->changeIcon = false;
    d->doAnimation = true;
}

void DisplayChangeTriggerIcon(const Is_IdStruct* id) {
    DisplayInst_t* d = display;
    if (d != nullptr && d->changeTriggerIcon != nullptr) d->changeTriggerIcon(d, id);
}

void DisplayAnimateTriggerIcon() {
    DisplayInst_t* d = display;
    if (d != nullptr && d->animateTriggerIcon != nullptr) d->animateTriggerIcon(d);
}

void DisplayClearMenuStack() {
    DisplayInst_t* d = display;
    if (d != nullptr && d->clearMenuStack != nullptr) d->clearMenuStack(d);
}

void processTriggerIconChanges(PopUpWndInst_t* activePopUp) {
    DisplayInst_t* d = display;
    if (d == nullptr) return;
    // A pop-up holds back icon drawing unless a cursored trace screen is visible.
    const bool free = activePopUp == nullptr || display_cursoredTraceWindowVisible();
    // An icon change goes ahead of the animation; under a pop-up it stays pending and is tried
    // again on the next call.
    if (d->changeIcon && d->reqIstate.load() != nullptr) {
        if (!free) return;
        infoWindowUpdate(d->reqIstate.load());
        d->changeIcon = false;
    } else if (d->animationCtr != 0) {
        // The counter runs down even when drawing is held back.
        if (free) infoWindowUpdate(IST_final_measurement);
        --d->animationCtr;
    } else if (!d->animationDone) {
        // The closing step waits for the pop-up to go, so the final-measurement icon is not left
        // standing.
        if (!free) return;
        d->animationDone = true;
        infoWindowUpdate(IST_acquisitionMode);
    } else if (d->doAnimation) {
        d->doAnimation = false;
        d->animationDone = false;
        if (free) infoWindowUpdate(IST_final_measurement);
        // With nothing in the way, one animation takes three calls: this one draws the
        // final-measurement icon and sets 1, the next draws it again and counts to 0, the third
        // draws the acquisition mode.
        d->animationCtr = 1;
    }
}

ScreenWndInst_t* display_cursoredTraceScreen() {
    DisplayInst_t* d = display;
    if (d == nullptr) return nullptr;
    // If several are visible, the first in this order is the one served.
    for (ScreenWndInst_t* s : {d->tagsWnd, d->gtcsWnd, d->fullTraceWnd})
        if (s != nullptr && s->isVisible) return s;
    return nullptr;
}
bool display_cursoredTraceWindowVisible() { return display_cursoredTraceScreen() != nullptr; }

void processWindowItemUpdates() {
    DisplayInst_t* d = display;
    if (d == nullptr) return;
    // The windows are still served when a trace screen is shown.
    if (ScreenWndInst_t* s = display_cursoredTraceScreen()) serveTraceScreen(s);
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) serveWindow(d, window_t(w));
}
