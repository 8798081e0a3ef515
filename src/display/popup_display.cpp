// Pop-up requests and what task DISP does with them.
#include <cstring>

#include "src/display/display.h"
#include "src/display/window_items.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

// Built on the first call and the same object on every later one, so a flag raised through this
// reference is the one deferredUpdates() reads.
PopUpDeferredUpdates& popUpDeferredUpdates() {
    static PopUpDeferredUpdates updates;
    return updates;
}

// Picks the channel's flag from a table of member pointers. c must be 0 to 3, as nothing checks
// it; the reference lets deferredUpdates() both test and clear the flag.
bool& PopUpDeferredUpdates::freqUpdateRequired(int c) {
    static constexpr bool PopUpDeferredUpdates::*FLAGS[] = {
        &PopUpDeferredUpdates::freqUpdateRequired_ChA, &PopUpDeferredUpdates::freqUpdateRequired_ChB,
        &PopUpDeferredUpdates::freqUpdateRequired_ChC, &PopUpDeferredUpdates::freqUpdateRequired_ChD};
    return this->*FLAGS[c];
}

namespace {

constexpr PenId ERROR_PEN = 25, NOTE_PEN = 24, ENTRY_PEN = 21;
constexpr FontId ENTRY_FONT = 1, MESSAGE_KIND_FONT = 2;

// What a kind of message shows; null texts are the request's own.
struct PopUpKind {
    PopUpTitle_t title;
    FontId font;
    const char* titleText;   // null: the request text is the title
    const char* symbol;      // null: unchanged
    const char* message;     // null with an edit window shown: not set; else null: the request text
    PenId pen;
    bool editShown;
};
// One row for each title, found by kindOf(). An ERROR_TITLE request shows " ERROR " as title and
// its own text as message; a CONFIRM_TITLE request shows its own text as title and "Please
// Confirm" below it.
const PopUpKind KINDS[] = {
    {ERROR_TITLE, MESSAGE_KIND_FONT, " ERROR ", "!", nullptr, ERROR_PEN, false},
    {CONFIRM_TITLE, MESSAGE_KIND_FONT, nullptr, "\"", "Please Confirm", ENTRY_PEN, false},
    {WAIT_TITLE, MESSAGE_KIND_FONT, nullptr, "#", "Please Wait", NOTE_PEN, false},
    {RESULT_TITLE, MESSAGE_KIND_FONT, " RESULT ", "$", nullptr, NOTE_PEN, false},
    {ENTRY_TITLE, ENTRY_FONT, nullptr, "$", nullptr, ENTRY_PEN, true},
    {ENTRY2_TITLE, ENTRY_FONT, nullptr, "%", nullptr, ENTRY_PEN, true},
    {ATTENTION_TITLE, MESSAGE_KIND_FONT, " ATTENTION PLEASE ", "!", nullptr, NOTE_PEN, false},
    {BATTERY_WARNING_ATTENTION_TITLE, MESSAGE_KIND_FONT, " ATTENTION PLEASE ", "!", nullptr, NOTE_PEN, false},
    {BATTERY_CAPACITY_INACCURATE_TITLE, MESSAGE_KIND_FONT, " CAPACITY INACCURATE ", "!", nullptr, NOTE_PEN, false},
    {SENSOR_NOTE, MESSAGE_KIND_FONT, " ACCURACY WARNING ", "!", nullptr, NOTE_PEN, false},
    {SET_BRIGHTNESS, MESSAGE_KIND_FONT, " WARNING ", "!", nullptr, NOTE_PEN, false},
    {EDIT_NAME, ENTRY_FONT, nullptr, nullptr, nullptr, ENTRY_PEN, true},
};

// A title without a row gives null, which doPopUp() reports as an assertion error.
const PopUpKind* kindOf(PopUpTitle_t title) {
    for (const PopUpKind& k : KINDS)
        if (k.title == title) return &k;
    return nullptr;
}

void sendToDisplay() { display_sendSignal(POPUP_EVENT); }

// Queues first and signals second, so that the display task finds the message when the event wakes
// it. Nothing is drawn in the caller's task.
void push(const PopUpMsg_t& msg) {
    if (popUpMgr == nullptr) {
        pell_printf("requestPopUp(): no pop-up manager, request dropped\n");
        return;
    }
    popUpMgr->fifo->push(popUpMgr->fifo, &msg);
    sendToDisplay();
}

// The window a request takes; null when none is free (or none fits).
PopUpWndInst_t* chooseWindow(PopUpTitle_t title) {
    // While a trace scaling is edited, the trace set-up screen shown decides the window. On
    // neither of the two screens the result is null, and doPopUp() drops the request as if no
    // window were free.
    if (title == ENTRY_TITLE && display_editingTraceScaling(nullptr)) {
        switch (display_currentTraceSetupScreen()) {
            case SMALL_TRACE_SETUP_SCREEN: return popUpMgr->getPopUp(popUpMgr, SMALL_EDIT_POPUP_WND);
            case ACQ_TRACE_SETUP_SCREEN: return popUpMgr->getPopUp(popUpMgr, POPUP_WND);
            default: return nullptr;
        }
    }
    return popUpMgr->getPopUp(popUpMgr, title == EDIT_NAME ? EDIT_POPUP_WND : POPUP_WND);
}

void showOneOf(DsObject shown, DsObject hidden) {
    velloch_show(shown);
    velloch_hide(hidden);
}

// Dresses a window that is still hidden: a font named in the request wins over the kind's own, and
// the title band and frame take the kind's pen.
void fill(PopUpWndInst_t* w, const PopUpKind& k, const PopUpData_t& data) {
    velloch_font(w->message, data.popUpFont == POPUP_DEFAULT_FONT ? k.font : data.popUpFont);
    velloch_reDrawText(w->title, k.titleText != nullptr ? k.titleText : data.popUpMessage);
    const char* symbol = k.symbol;
    bool scalePerDivision = false;
    if (k.title == ENTRY_TITLE) {
        display_editingTraceScaling(&scalePerDivision);
        if (scalePerDivision) symbol = "&";
    }
    // A null symbol, as for EDIT_NAME, leaves the symbol text untouched; an ENTRY_TITLE request
    // for a scale per division has had its "$" replaced by "&".
    if (symbol != nullptr) velloch_reDrawText(w->symbol, symbol);
    if (!k.editShown) velloch_reDrawText(w->message, k.message != nullptr ? k.message : data.popUpMessage);
    velloch_background(w->titleWnd, k.pen);
    velloch_background(w->title, k.pen);
    velloch_pen(w->frame1, k.pen);
    velloch_pen(w->frame2, k.pen);
    if (k.editShown) showOneOf(w->editWnd, w->messageWnd);
    else showOneOf(w->messageWnd, w->editWnd);
}

// Redraws what was put off while pop-ups were up: for each flagged channel, the frequency
// information in the windows that show it, then the battery screen. A flag is cleared after its
// redraw.
void deferredUpdates() {
    PopUpDeferredUpdates& updates = popUpDeferredUpdates();
    for (int c = 0; c < 4; ++c) {
        if (!updates.freqUpdateRequired(c)) continue;
        for (int w = 0; w < 4; ++w)
            if (display_windowShowsChannel(w, c)) display_processFreqInfo(c, w);
        updates.freqUpdateRequired(c) = false;
    }
    if (!updates.batteryUpdateRequired) return;
    display_updateBatteryScreen();
    updates.batteryUpdateRequired = false;
}

}  // namespace

void requestPopUp(PopUpTitle_Tag title, const char* message) {
    // Zeroed on purpose: strncpy writes no terminator when the text fills its limit, so the last
    // byte must already be 0. A null message becomes an empty text.
    PopUpMsg_t msg{};
    msg.header = HDR_SHOW_POPUP;
    msg.data.popUpTitle = title;
    // At most 95 characters and the terminator: a longer message is cut.
    std::strncpy(msg.data.popUpMessage, message != nullptr ? message : "", POPUP_MESSAGE_SIZE - 1);
    msg.data.popUpFont = POPUP_DEFAULT_FONT;
    push(msg);
}

// Asks for one pop-up to be removed, the topmost, so stacked pop-ups need one request each. Only
// the header of the message counts.
void restorePopUpArea() {
    PopUpMsg_t msg{};
    msg.header = HDR_CLEAR_POPUP;
    push(msg);
}

// Needs a manager, since chooseWindow() uses popUpMgr unchecked. The window is filled before it is
// pushed, because push shows it at once and it should appear complete.
void doPopUp(const PopUpData_t* data) {
    velloch_flushSync();
    PopUpWndInst_t* w = chooseWindow(data->popUpTitle);
    if (w == nullptr) {
        pell_printf("doPopUp(): ignoring popUp request - no more free popUps\n");
        return;
    }
    const PopUpKind* k = kindOf(data->popUpTitle);
    if (k == nullptr) {
        handle_assert_error("0", "src/display/display_proc", __LINE__);
        return;
    }
    fill(w, *k, *data);
    w->id = data->popUpTitle;
    popUpMgr->push(popUpMgr, w);
    velloch_flushSync();
    popUpMgr->popUpRequested = false;
}

// Takes off the top pop-up only. With two stacked, the first call uncovers the lower one and the
// second empties the stack; only then do the deferred updates run.
void clearPopUp() {
    if (popUpMgr == nullptr || !popUpMgr->popUpActive) return;
    popUpMgr->pop(popUpMgr);
    if (!popUpMgr->popUpActive) deferredUpdates();
}
