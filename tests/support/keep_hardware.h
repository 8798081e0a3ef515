// What the firmware never frees stays reachable: its destructors would need
// the kernel of the test that built it.
#pragma once

#include <vector>

#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"

inline std::vector<void*>& keptObjects() {
    static std::vector<void*>& kept = *new std::vector<void*>;  // never destroyed
    return kept;
}

// Keeps the hardware model of this start-up reachable (the manager holds
// every board it made).
inline void keepHardware() {
    for (void* p : {static_cast<void*>(hwManager), static_cast<void*>(latchManager)}) keptObjects().push_back(p);
}
