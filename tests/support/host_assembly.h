// The host processor assembly in the hardware manager, also where a test's
// board leaves it unregistered (no FPGA design loaded): what the remote
// interfaces ask of it (GPIB address, USB presence, product name) works on
// the board's NV store and configuration word alone.
#pragma once

#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"

inline HostProcessorAssembly* registerHostAssembly() {
    if (hwManager == nullptr) return nullptr;
    auto index = HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY;
    if (hwManager->GetHardware(index) == nullptr) hwManager->AddHardware({index, new HostProcessorAssembly(latchManager)});
    return static_cast<HostProcessorAssembly*>(hwManager->GetHardware(index));
}
