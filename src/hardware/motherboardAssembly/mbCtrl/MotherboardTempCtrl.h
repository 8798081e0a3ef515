// Cooling: the fan-failed and over-temperature lines watched once a minute
// by task tTemp, which raises an event for a condition seen twice in a row,
// and the fan drive.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "src/common/notifier.h"
#include "src/hardware/framework/address_handle.h"

class MotherboardTempEvents : public EventBase {
public:
    MotherboardTempEvents();
    const uint32_t EVENT_FAN_FAILED = 0x01;
    const uint32_t EVENT_OVER_TEMP = 0x02;
};

class MotherboardTempCtrl : public NotifierBase {
public:
    MotherboardTempCtrl(AddressHandle* fanFailAddr, AddressHandle* overTempAddr, MotherboardTempEvents* events);
    Qzl_Boolean IsFanFail();
    Qzl_Boolean IsOverTemperature();
    // One minute of the monitor (tTemp runs it every 6000 ticks).
    struct Watch {
        bool previous = false;
        bool alert = false;
    };
    void poll(Watch& fan, Watch& overTemp);

private:
    static int tempProcess(long self, long, long, long, long, long, long, long, long, long);
    void watch(Watch& w, bool condition, uint32_t event);

    AddressHandle* fanFail;
    AddressHandle* overTemp;
    MotherboardTempEvents* events;
};

class MotherboardFanDrv {
public:
    explicit MotherboardFanDrv(AddressHandle* drive) : fanDrv(drive) {}
    virtual ~MotherboardFanDrv() = default;
    void EnableFan() { fanDrv->Write(uint16_t(1)); }
    void DisableFan() { fanDrv->Write(uint16_t(0)); }

private:
    AddressHandle* fanDrv;
};

extern TASK_ID temp_process_pid;
