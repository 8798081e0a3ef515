// The power manager: the one listener of the battery monitor and of the
// temperature and fan monitor.  It records the reason of every shutdown event
// in the instrument state and, unless the shutdown bypass is set, powers the
// instrument down: at once for an empty battery, two minutes later for
// overheating or a failed fan.  Its constructor also sets the power-up values
// of the instrument state.
//
// eventOccurred runs in the monitor's task under the notifier's guard; a
// power-down, once begun, waits there until the instrument is off.
#pragma once

#include <cstdint>

#include "src/common/notifier.h"

class MotherboardAssembly;

// Reasons of a shutdown event (IST_record_shutdown_event).
enum ShutdownEvent : uint16_t {
    SHUTDOWN_BATT_OVER_TEMP = 1,
    SHUTDOWN_BATT_EMPTY = 2,
    SHUTDOWN_FAN_FAILED = 3,
    SHUTDOWN_OVER_TEMP = 4,
};

class PMManager : public ListenerBase {
public:
    PMManager();
    ~PMManager() override;
    void eventOccurred(NotifierBase* notifier) override;

    static constexpr int OVERHEAT_DELAY_TICKS = 12000;  // 2 minutes
    static constexpr int DISPLAY_SHUTDOWN_TICKS = 3000; // 30 s
    static constexpr int MESSAGE_TICKS = 500;           // 5 s

private:
    void powerOff();
    void powerOffDelay(int ticks);
    void powerOffDelayMsg(int ticks, const char* message);
    void recordShutdownEvent(uint16_t reason);
    void batteryTemperatureWarning(const char* message);

    MotherboardAssembly* mb;
};
