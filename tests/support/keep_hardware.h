// What the firmware never frees stays reachable: its destructors would need
// the kernel of the test that built it.
#pragma once

#include <vector>

#include "src/hardware/hardware_manager.h"

inline std::vector<void*>& keptObjects() {
    static std::vector<void*>& kept = *new std::vector<void*>;  // never destroyed
    return kept;
}

// Keeps the hardware stand-in's objects of this start-up reachable.
inline void keepHardware() {
    for (void* p : {static_cast<void*>(hwManager), static_cast<void*>(battery), static_cast<void*>(batteryEvents),
                    static_cast<void*>(temperature), static_cast<void*>(temperatureEvents)})
        keptObjects().push_back(p);
}
