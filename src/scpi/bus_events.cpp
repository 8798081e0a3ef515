#include "src/scpi/bus_events.h"

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_data_lock.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/status_report.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/common/language_state.h"

BusEvents& busEvents() {
    static BusEvents events;
    return events;
}

void scpi_operationPending(Channel* channel, Qzl_Boolean pending) {
    if (channel != nullptr) channel->pendingOperation = pending;
    bool any = false;
    for (Channel* c : channels)
        if (c != nullptr && c->pendingOperation) any = true;
    busEvents().noOperationsPending = any ? 0 : 1;
}

namespace {

void wake(int& task, uint32_t events) {
    TASK_ID t = task;
    if (t == 0) return;
    eventSend(t, events);
    task = 0;
}

// A FETCh waiting for a window's result returns; the window's result stays
// as it is.  A GPIB device clear comes at interrupt level, where the lock
// cannot be taken: each waiter is one word, taken and cleared whole.
void wakeWindowWaiters() {
    if (calculate == nullptr) return;
    const bool locked = !intContext();
    if (locked) measDataLock();
    for (windowInst_t* w : calculate->windows)
        if (w != nullptr) window_wakeWaiters(w);
    if (locked) measDataUnlock();
}

}  // namespace

// A waiting task is woken and finds its operation abandoned; a running
// measurement ends at the channel task's next look at abortMeasurement.
void DCASNotify() {
    for (int i = CHANNEL_A; i <= CHANNEL_D; ++i) {
        Channel* c = channels[i];
        if (c == nullptr) continue;
        scpi_operationPending(c, 0);
        if (i <= CHANNEL_B) {
            wake(c->zeroCalCompleteSignalTaskId, c->zeroCalCompleteSignal);
            wake(c->signalCompletionTaskId, c->measCompleteSignal);
        }
        if (i == CHANNEL_A) wakeWindowWaiters();
        if (c->eventHandshake.completionSemaphore != nullptr) semGive(c->eventHandshake.completionSemaphore);
        if (c->measurement_in_progress) c->abortMeasurement = 1;
        // A trace block being sent ends after the chunk in progress.
        if (i <= CHANNEL_B && c->path != nullptr && c->path->dsp != nullptr) c->path->dsp->device_clear_sent = true;
    }
    scpi_operationPending(nullptr, 0);
}

// Arms the channels that the *DDT definition names.  A completion request
// is withdrawn when its trigger fails, so that no task waits for a
// measurement that was never started.
void GETNotify() {
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    Qzl_Boolean doTrg = 0;
    Qzl_Boolean doTrigger[2] = {};
    is->safeReadAtomic(is, IST_getDoTrg, &doTrg, 0, QZL_TYPE_BOOLEAN);
    for (int ch = 0; ch < 2; ++ch) is->safeReadAtomic(is, IST_getDoTrigger, &doTrigger[ch], ch, QZL_TYPE_BOOLEAN);
    HrScpiHandle* shr = hrScpiHandle;
    if (doTrg) {
        Qzl_Happening hap = IeeeTrg(GET);
        if (hap != hap_OK && shr != nullptr) shr->write(shr, hap);
        return;
    }
    for (int ch = CHANNEL_A; ch <= CHANNEL_B; ++ch) {
        if (!doTrigger[ch]) continue;
        Channel* c = channels[ch];
        if (c != nullptr) c->signalCompletionTaskId = taskIdSelf();
        Qzl_Happening hap = TrigImm(static_cast<channel_t>(ch));
        if (hap == hap_OK) continue;
        if (c != nullptr) c->signalCompletionTaskId = 0;
        if (shr != nullptr) shr->write(shr, hap);
    }
}

void SRQCNotify(Qzl_Int32 rsvValue, void*) { busEvents().qvib_srq = rsvValue != 0 ? 1 : 0; }

void errorNotify(HrScpiHandle*, Qzl_Int16 errorNumber, void*) {
    busEvents().interface_error = errorNumber != 0 ? 1 : 0;
    status_report(errorNumber != 0 ? HAP_ERROR_QUEUE_NOT_EMPTY_SET : HAP_ERROR_QUEUE_NOT_EMPTY_CLR);
}

Qzl_Int32 qvib_getStatus() { return 0; }

Qzl_Int32 qvib_isRemote(Qzl_Int32 addressStatus) {
    if (languageState().currentLang != 0) return 0;  // the old-model languages keep their own remote state
    return (addressStatus >> 7) & 1;
}

void scpi_changeQvibAddress(Qzl_Int32 address) {
    if (qzlManager != nullptr) qzlManager->SetGpibAddress(address);
}

void qvib_returnToLocal() {
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    // The old-model GPIB driver's return-to-local is part of that driver.
    for (int ch = CHANNEL_A; ch <= CHANNEL_B; ++ch) {
        Qzl_GenericEnum immediate = IMMEDIATE;
        Qzl_Boolean continuous = 1;
        is->safeWrite(is, IST_trig_source, &immediate, ch, QZL_TYPE_ENUM);
        is->safeWrite(is, IST_init_continuous, &continuous, ch, QZL_TYPE_BOOLEAN);
        const Channel* c = channels[ch];
        if (c == nullptr || c->sensor == nullptr || c->sensor->type.series == NO_SENSOR) continue;
        TrigSource(static_cast<channel_t>(ch), IMMEDIATE);
        InitContinuous(static_cast<channel_t>(ch), 1);
    }
}
