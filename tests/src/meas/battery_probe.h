// A battery monitor that polls the battery and its charger on the shared
// bus over and over (the battery task does so once a minute), with a watch
// of its access flag at every tick: the ticks at which the access was off,
// and the bus transactions of the polls begun while it was off and while it
// was on.  It runs on the virtual clock until stopped.
#pragma once

#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"

class BatteryProbe {
public:
    struct Seen {
        int ticksOff = 0;           // ticks at which the access was off
        unsigned busWhileOff = 0;   // transactions of the polls begun then
        unsigned busWhileOn = 0;
    };
    void start() {
        seen_ = Seen{};
        running_ = true;
        taskSpawn("tBattPoll", 200, 0, 10000, poll, reinterpret_cast<long>(this));
        taskSpawn("tBattWatch", 200, 0, 4000, watch, reinterpret_cast<long>(this));
    }
    // Ends the polling once its last poll is through; what it saw.
    Seen stop() {
        running_ = false;
        while (polling_) kernelAdvance(1);
        kernelAdvance(1);
        return seen_;
    }

private:
    static int poll(long self, long, long, long, long, long, long, long, long, long) {
        auto* probe = reinterpret_cast<BatteryProbe*>(self);
        probe->polling_ = true;
        while (probe->running_) {
            const bool off = !battery->enable_battery_access;
            const unsigned before = motherboardSmbusTransactions();
            battery->checkStatus();
            (off ? probe->seen_.busWhileOff : probe->seen_.busWhileOn) += motherboardSmbusTransactions() - before;
            taskDelay(1);
        }
        probe->polling_ = false;
        return 0;
    }
    static int watch(long self, long, long, long, long, long, long, long, long, long) {
        auto* probe = reinterpret_cast<BatteryProbe*>(self);
        while (probe->running_) {
            if (!battery->enable_battery_access) ++probe->seen_.ticksOff;
            taskDelay(1);
        }
        return 0;
    }
    bool running_ = false, polling_ = false;
    Seen seen_;
};
