/*
 * Watches the fan and over-temperature inputs from a background task and notifies listeners. The
 * constructor spawns the task, which polls both inputs every POLL_TICKS and passes each through
 * watch.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTempCtrl.h"

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"

TASK_ID temp_process_pid = 0;

namespace {
constexpr int POLL_TICKS = 6000;
}

MotherboardTempEvents::MotherboardTempEvents() {
    UpdateEventMasks(EVENT_FAN_FAILED | EVENT_OVER_TEMP);
    SetEventType(FAN_EVENTS_TYPE);
}

MotherboardTempCtrl::MotherboardTempCtrl(AddressHandle* fanFailAddr, AddressHandle* overTempAddr,
                                         MotherboardTempEvents* ev)
    : NotifierBase(ev), fanFail(fanFailAddr), overTemp(overTempAddr), events(ev) {
    // Spawned last, once the members that the task uses are set. The task holds a bare pointer and
    // never ends, so the object must outlive it.
    temp_process_pid = taskSpawn("tTemp", 200, 0, 5000, tempProcess, reinterpret_cast<long>(this));
    if (temp_process_pid == ERROR) vantor1_printf(logLevelFatal, "assertion failed: temp_process_pid != ERROR\n");
}

// Both inputs are active low: 0 means a fault.
Qzl_Boolean MotherboardTempCtrl::IsFanFail() { return mbRead(fanFail) == 0; }
Qzl_Boolean MotherboardTempCtrl::IsOverTemperature() { return mbRead(overTemp) == 0; }

void MotherboardTempCtrl::watch(Watch& w, bool condition, uint32_t event) {
    // A change is just recorded, so an event needs two equal polls in a row, which filters out
    // short glitches.
    if (condition != w.previous) {
        w.previous = condition;
    } else if (condition && !w.alert) {
        w.alert = true;
        notify(event);
    } else {
        w.alert = false;
    }
}

void MotherboardTempCtrl::poll(Watch& fan, Watch& hot) {
    watch(fan, IsFanFail() != 0, events->EVENT_FAN_FAILED);
    watch(hot, IsOverTemperature() != 0, events->EVENT_OVER_TEMP);
}

int MotherboardTempCtrl::tempProcess(long self, long, long, long, long, long, long, long, long, long) {
    auto* ctrl = reinterpret_cast<MotherboardTempCtrl*>(self);
    Watch fan, hot;
    for (;;) {
        ctrl->poll(fan, hot);
        taskDelay(POLL_TICKS);
    }
}
