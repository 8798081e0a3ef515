/*
 * Runs a software tick in a task of its own and hands the running count to two callouts.
 * pit_create fills a record with functions and idle callouts, pit_initialise spawns the task, and
 * start and stop are events sent to it. The task takes the record from the global pit, not from an
 * argument, so pit must be set before the start.
 */
#include "src/hardware/pit.h"

#include <new>

#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

PitInst_t* pit = nullptr;
TASK_ID pit_taskID = 0;
uint64_t startTime = 0;
uint64_t endTime = 0;
uint32_t currentTimerDuration = 0;

namespace {

constexpr uint32_t PIT_EVENT_START = 0x1, PIT_EVENT_STOP = 0x2;
constexpr uint32_t PIT_USER_EVENTS = 0xFFFFFF;
constexpr int PIT_PRIORITY = 100, PIT_STACK = 3000;
constexpr int PIT_TICK_WAIT = 10;   // ticks: 100 ms at 100 ticks a second
constexpr uint32_t TIME_BASE_NS = 40;

int waitTime = WAIT_FOREVER;   // the tick task's wait: for ever while stopped

void pit_nullCallout(Qzl_UInt32) {}

void pit_tick() {
    // The old end becomes the new start, so successive intervals join without a gap. At 40 ns a
    // count, 2500000 counts give 100000000 ns; the 32-bit result holds intervals up to about 4.29
    // s.
    startTime = endTime;
    tb_get(&endTime);
    currentTimerDuration = static_cast<uint32_t>((endTime - startTime) * TIME_BASE_NS);
    ++pit->intCount1;
    pit->intCallout_chA(pit->intCount1);
    pit->intCallout_chB(pit->intCount1);
}

int pit_application(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        uint32_t events = 0;
        STATUS got = eventReceive(PIT_USER_EVENTS, EVENTS_WAIT_ANY, waitTime, &events);
        if (got == OK && (events & PIT_EVENT_START)) {
            // There is no continue here, so a start delivers its first tick at once; later ticks
            // come when the wait times out.
            waitTime = PIT_TICK_WAIT;
        } else if (got == OK && (events & PIT_EVENT_STOP)) {
            waitTime = WAIT_FOREVER;
            continue;
        }
        pit_tick();
    }
}

void pit_initialise(PitInst_t* p) {
    p->ticks_per_second = static_cast<Qzl_UInt16>(sysClkRateGet());
    // At 100 ticks a second the period is 10000 microseconds. The 16-bit field needs a rate of at
    // least 16.
    p->period = static_cast<Qzl_UInt16>(1000000 / p->ticks_per_second);
    tb_get(&startTime);
    tb_get(&endTime);
    // Set before the spawn, so the new task blocks until a start arrives.
    waitTime = WAIT_FOREVER;
    pit_taskID = taskSpawn("10Hz proc", PIT_PRIORITY, 0, PIT_STACK, pit_application);
}

void pit_start(PitInst_t* p) {
    eventSend(pit_taskID, PIT_EVENT_START);
    p->mode = PIT_RUNNING;
}

void pit_stop(PitInst_t* p) {
    eventSend(pit_taskID, PIT_EVENT_STOP);
    p->mode = PIT_STOPPED;
}

void pit_enable_interrupt(PitInst_t* p) { p->start(p); }
void pit_disable_interrupt(PitInst_t* p) { p->stop(p); }

// Before initialise the period comes from the clock rate, so that no caller
// divides by zero.
Qzl_UInt32 pit_ticksPer_uS(PitInst_t* p, Qzl_UInt32 uS) {
    Qzl_UInt32 period = p->period != 0 ? p->period : Qzl_UInt32(1000000 / sysClkRateGet());
    // With a period of 10000, a duration of 10000 or less gives 2, and 35000 gives 3 because the
    // division truncates.
    return uS <= period ? 2 : uS / period;
}

}  // namespace

PitInst_t* pit_create() {
    auto* p = new (std::nothrow) PitInst_t{};
    if (p == nullptr) {
        handle_assert_error("pit != NULL", "src/hardware/pit", __LINE__);
        return nullptr;
    }
    p->mode = PIT_STOPPED;
    p->initialise = pit_initialise;
    p->start = pit_start;
    p->stop = pit_stop;
    p->disable_interrupt = pit_disable_interrupt;
    p->enable_interrupt = pit_enable_interrupt;
    p->ticksPer_uS = pit_ticksPer_uS;
    // The tick calls both channels without a null test, so an idle callout must be a real
    // function.
    p->intCallout_chA = pit_nullCallout;
    p->intCallout_chB = pit_nullCallout;
    p->intCallout_display = pit_nullCallout;
    p->nullCallout = pit_nullCallout;
    return p;
}
