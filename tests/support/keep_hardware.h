// What the firmware never frees stays reachable: its destructors would need
// the kernel of the test that built it.
#pragma once

#include <vector>

#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"

inline std::vector<void*>& keptObjects() {
    static std::vector<void*>& kept = *new std::vector<void*>;  // never destroyed
    return kept;
}

// Keeps the hardware model of this start-up reachable (the manager holds
// every board it made).  The front panel's driver, the one object that a
// later start-up would find again, ends with its receive task, so that the
// next test's start-up makes its own.
inline void keepHardware() {
    for (void* p : {static_cast<void*>(hwManager), static_cast<void*>(latchManager)}) keptObjects().push_back(p);
    fpanelDrv_delete();
}
