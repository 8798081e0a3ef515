// What the command handlers call of the layers above them, one slot each:
// handed down by src/main at start-up (the input-settings screen's slot by
// the screens' install, which src/main calls; the SCPI debugger's switch by
// the framework manager as it starts).  A slot left null does nothing, but
// where its handler says otherwise.
#pragma once

#include "include/meas_types.h"

struct ScpiServices {
    // DIAGnostic:DBUG:HAPPenings: the display of internal happenings (the
    // application's reporter) on or off; none: the command only succeeds.
    void (*internalHappeningsSwitch)(bool show) = nullptr;
    // DIAGnostic:SCPI:DEBug: the SCPI traffic debugger of every remote
    // connection on or off; none: the command only succeeds.
    void (*scpiDebugSwitch)(bool on) = nullptr;
    // SERVice:LAN:PHOStname's preset of the host name: the remote
    // interfaces' collection makes the default name and stores it in the
    // state and the LAN manager; none: no collection, and the command fails
    // with a system error.
    void (*presetHostname)() = nullptr;
    // The input-settings screen's note whether a wexel channel running free
    // in peak mode holds its lower range (its free-run range flag).
    void (*setFreeRunRangeFlag)(channel_t channel, bool lowerRange) = nullptr;
    // The 653 emulation's limit checking off, as the limits go off.
    void (*clearLimitState653)() = nullptr;
};
extern ScpiServices scpi_services;
