// Channels A and B (ChannelFixture) with the display, the two recorder
// outputs and the calculation object made as start-up makes them, task CALC
// running on the virtual clock.  The test's own observer stands where the
// display's observer stands and records each announced window result.
#pragma once

#include <string>
#include <vector>

#include "channel_fixture.h"
#include "include/ist_safe_write.h"
#include "platform/motherboard.h"
#include "qzl/fpanel/fp2.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/recorder.h"
#include "src/meas/window.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/condition_requests.h"
#include "tests/support/popup_requests.h"
#include "tests/support/window_slot_spy.h"

class CalcFixture : public ChannelFixture {
public:
    static double final(int w) { return istReadF64Atomic(IST_final_measurement, w); }

protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        if (HasFatalFailure()) return;
        display = display_create();
        keptObjects().push_back(display);
        WindowSlotSpy::watch(display);
        recordConditionRequests(display);
        setPopUpShown(false);
        menuHandle = nullptr;   // no menu engine here (an earlier test's may be gone)
        fpWindows = {{SINGLE_NUMERIC, SINGLE_NUMERIC}, {TRACE_FEED_CHA, TRACE_FEED_CHB, TRACE_FEED_CHA, TRACE_FEED_CHB}};
        processReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        resetSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        for (int r = 0; r < NUMBER_OF_RECORDERS; ++r) {
            recorders[r] = recorder_create(static_cast<recorderType_t>(r));
            keptObjects().push_back(recorders[r]);
            recorders[r]->initialise(recorders[r]);
        }
        calculate = calc_create();
        ASSERT_NE(calculate, nullptr);
        keptObjects().push_back(calculate);
        calculate->initialise(calculate);
        watch();
        ProcessInst_t* p = calculate->process;
        ASSERT_EQ(p->spawn(p, "CALC", 130, 4000, calculate), 0u);
        ASSERT_EQ(semTake(processReadySemaphore, WAIT_FOREVER), OK);
        for (Channel* c : ab) c->dataValid = 0;
        callTrace_take();
    }
    void TearDown() override {
        if (displayTask != 0) taskDelete(displayTask);
        display_process_pid = 0;
        calculate = nullptr;
        for (RecorderInst_t*& r : recorders) r = nullptr;
        display = nullptr;
        ChannelFixture::TearDown();
    }

    // Attaches the recording observer (again after a re-initialisation).
    void watch() {
        observer_.aggregator = this;
        observer_.update = [](ObserverInst_t* o, Topic_t topic) {
            auto* self = static_cast<CalcFixture*>(o->aggregator);
            auto* w = static_cast<windowInst_t*>(topic.ptr);
            self->announced.push_back(w->window);
            if (self->onAnnounce) self->onAnnounce(self, w);
        };
        calculate->subject->attach(calculate->subject, Topic_t{CALC_NEW_MEASUREMENT_TOPIC, nullptr}, &observer_);
    }

    // Task DISP as start-up starts it, with the user interface released.
    void startDisplayTask() {
        displayTask = taskSpawn("DISP", 160, 0, 22000, [](long, long, long, long, long, long, long, long, long, long) {
            display_process();
            return 0;
        });
        ASSERT_NE(displayTask, ERROR);
        display_process_pid = displayTask;
        ASSERT_EQ(semTake(processReadySemaphore, 100), OK);
        eventSend(displayTask, 0x4);
        kernelRunUntilIdle();
    }
    // The display cycles once or more (its poll applies the condition marks).
    static constexpr uint32_t DISPLAY_CYCLE_TICKS = 10;

    windowInst_t* window(int w) { return calculate->windows[w]; }
    void setFunction(int w, function_t f) { window(w)->makeConnections(window(w), f); }

    // Channel c holds a valid result of `watts` and publishes it, as the
    // channel task does; CALC has not run yet.
    void result(int c, double watts) {
        ab[c]->cwMeas.cwData.average = watts;
        ab[c]->dataValid = 1;
        ab[c]->channel_updateMeasurement();
    }
    // ...and CALC has handled it.
    void resultHandled(int c, double watts) {
        result(c, watts);
        kernelRunUntilIdle();
    }

    void setF64(const Is_IdStruct* id, int i, double v) { IstSafeWriteFloat64(id, v, i); }
    void setEnum(const Is_IdStruct* id, int i, int v) { IstSafeWriteEnum(id, v, i); }

    ObserverInst_t observer_{};
    TASK_ID displayTask = 0;
    std::vector<int> announced;
    void (*onAnnounce)(CalcFixture* self, windowInst_t* w) = nullptr;
};
