// Task DISP: collects the event bits other tasks send it every 100 ms,
// handles them in priority order, runs the periodic updates (outside the
// fast mode) and the annunciators, and flushes the display list once a
// cycle.  The reset's handshake keeps it from drawing objects being reset.
#include "src/display/display.h"
#include "src/display/window_items.h"

#include "platform/kernel.h"
#include "src/common/process_signals.h"
#include "src/display/display_task.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"
#include "src/meas/calculate.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

TASK_ID display_process_pid = 0;
namespace {

// The latest cycle's set and its period in nanoseconds (for diagnostics).
uint32_t d_events_received = 0;
int32_t d_currentTimerDuration = 0;

uint64_t d_startTime = 0, d_endTime = 0;
constexpr int TIME_BASE_NS = 40;   // a 25 MHz time base

constexpr channel_t FREQ_CHANNELS[] = {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_D};

bool popUpOnScreen() { return popUpMgr != nullptr && popUpMgr->popUpActive; }
PopUpWndInst_t* activePopUp() { return popUpMgr != nullptr ? popUpMgr->getActivePopUp(popUpMgr) : nullptr; }

// POPUP_EVENT: the requests in the fifo now, each once; later ones come
// with their own event.
void takePopUpRequests() {
    if (popUpMgr == nullptr) return;
    PopUpFifoInst_t* fifo = popUpMgr->fifo;
    for (int n = popUpFifo_count(fifo); n > 0; --n) {
        PopUpMsg_t msg{};
        fifo->pop(fifo, &msg);
        if (msg.header == HDR_SHOW_POPUP) doPopUp(&msg.data);
        else if (msg.header == HDR_CLEAR_POPUP) clearPopUp();
        else pell_printf("POPUP_EVENT: unknown msg header 0x%X\n", unsigned(msg.header));
    }
}

// RESET_HANDSHAKE_EVENT or the request flag: the set is dropped, pop-up
// requests included (their messages wait in the fifo for the next pop-up
// bit), so that nothing is drawn from objects being reset; with the bit,
// every pending bit is discarded too and the reset answered.
void resetHandshake(uint32_t events) {
    if (!(events & DISPLAY_RESET_HANDSHAKE_EVENT)) return;
    uint32_t discarded = 0;
    eventReceive(DISPLAY_EVENT_MASK, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &discarded);
    display->resetRequest = false;
    semGive(resetSemaphore);
}

// A frequency-information bit: the windows measuring that channel alone are
// redrawn, or the update waits for the last pop-up to go.
void frequencyInformation(int c) {
    if (popUpOnScreen()) {
        popUpDeferredUpdates().freqUpdateRequired(c) = true;
        return;
    }
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        if (display_windowShowsChannel(w, FREQ_CHANNELS[c])) display_processFreqInfo(FREQ_CHANNELS[c], w);
}

void batteryUpdate() {
    if (popUpOnScreen()) popUpDeferredUpdates().batteryUpdateRequired = true;
    else display_updateBatteryScreen();
}

// The bits in the order they are handled (the reset's bit or flag before
// all, display_processEvents); the start event is dropped.
struct EventStep {
    uint32_t bit;
    void (*handle)();
};
const EventStep EVENT_STEPS[] = {
    {MENU_REFRESH_EVENT, display_menuRefresh},
    {POPUP_EVENT, takePopUpRequests},
    {GATE_MEAS_CHA_EVENT, [] { display_doNewGateMeasUpdate(CHANNEL_A); }},
    {GATE_MEAS_CHB_EVENT, [] { display_doNewGateMeasUpdate(CHANNEL_B); }},
    {UPPER_WINDOW_MEAS_EVENT, [] { display_doMeasurementUpdate(UPPER_WINDOW); }},
    {LOWER_WINDOW_MEAS_EVENT, [] { display_doMeasurementUpdate(LOWER_WINDOW); }},
    {UPPER_BOTTOM_WINDOW_MEAS_EVENT, [] { display_doMeasurementUpdate(UPPER_BOTTOM_WINDOW); }},
    {LOWER_BOTTOM_WINDOW_MEAS_EVENT, [] { display_doMeasurementUpdate(LOWER_BOTTOM_WINDOW); }},
    {TRACE_CHA_EVENT, [] { display_doTraceUpdate(CHANNEL_A); }},
    {TRACE_CHB_EVENT, [] { display_doTraceUpdate(CHANNEL_B); }},
    {FREQ_INFO_CHA_EVENT, [] { frequencyInformation(0); }},
    {FREQ_INFO_CHB_EVENT, [] { frequencyInformation(1); }},
    {FREQ_INFO_CHC_EVENT, [] { frequencyInformation(2); }},
    {FREQ_INFO_CHD_EVENT, [] { frequencyInformation(3); }},
    {BATTERY_UPDATE_EVENT, batteryUpdate},
    {DISPLAY_START_EVENT, [] {}},
};

// The step of the first bit present in priority order.
const EventStep* nextStep(uint32_t events) {
    for (const EventStep& step : EVENT_STEPS)
        if (events & step.bit) return &step;
    return nullptr;
}

// The periodic drawing the fast mode leaves out.
void periodicUpdates() {
    poll();
    analogueMeterPointerUpdate();
    PopUpWndInst_t* active = activePopUp();
    if (active == nullptr || active->id == ENTRY_TITLE || active->id == EDIT_NAME) display_frontPanelRefresh();
    processTriggerIconChanges(active);
    if (display_cursoredTraceWindowVisible() || active == nullptr) processWindowItemUpdates();
}

void measureLoopTime() {
    d_startTime = d_endTime;
    tb_get(&d_endTime);
    d_currentTimerDuration = int32_t(uint32_t((d_endTime - d_startTime) * TIME_BASE_NS));
}

}  // namespace

void display_sendSignal(uint32_t bits) {
    if (display_process_pid != 0) eventSend(display_process_pid, bits);
}

void display_processEvents(uint32_t events) {
    while (events != 0) {
        if (display != nullptr && (display->resetRequest || (events & DISPLAY_RESET_HANDSHAKE_EVENT))) {
            resetHandshake(events);
            return;
        }
        const EventStep* step = nextStep(events);
        if (step == nullptr) {
            handle_assert_error("QZL_FALSE", "src/display/display_proc", __LINE__);
            return;
        }
        events &= ~step->bit;
        if (step->handle != nullptr) step->handle();
    }
}

bool isMeterInFastMode() {
    return display_channelSpeed(CHANNEL_A) == S_FAST_SPEED || display_channelSpeed(CHANNEL_B) == S_FAST_SPEED;
}

void display_process() {
    pell_printf("display_process started...\n");
    pell_printf("display_process waiting\n");
    semGive(processReadySemaphore);
    uint32_t got = 0;
    eventReceive(DISPLAY_START_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &got);
    display_layOutScreen(fpWindows.displayFormat);
    velloch_flushSync();
    pell_printf("display_process running\n");
    SEM_ID sleep = semBCreate(SEM_Q_FIFO, SEM_EMPTY);   // never given: the cycle's timed sleep
    const int ticks = sysClkRateGet() / 10;
    for (;;) {
        semTake(sleep, ticks);
        uint32_t events = 0;
        eventReceive(DISPLAY_EVENT_MASK, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &events);
        d_events_received = events;
        display_doExpFullCcdfMeasurementUpdates();
        display_doSorrelMeasurementUpdates();
        display_doTopLevelSummaryUpdate();
        if (events != 0) display_processEvents(events);
        if (!isMeterInFastMode()) periodicUpdates();
        doAnunciators();
        measureLoopTime();
        velloch_flushSync();
    }
}
