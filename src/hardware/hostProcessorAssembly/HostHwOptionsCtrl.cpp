/*
 * Keeps the VGA output state in a member, in the instrument state and on the motherboard, each
 * target being skipped while its handle or board is absent.
 */
#include "src/hardware/hostProcessorAssembly/HostHwOptionsCtrl.h"

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/vrex_tabs/istate_table.h"

bool HostHwOptionsCtrl::SetVgaOutputState(bool state) {
    // Set first, because safeWrite takes the value from this member's address.
    vga_output_state = state ? 1 : 0;
    if (Is_Handle is = istateHandle; is != nullptr)
        is->safeWrite(is, IST_vga_state, &vga_output_state, 0, QZL_TYPE_BOOLEAN);
    auto* motherboard = hwManager == nullptr ? nullptr
                        : static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    if (motherboard != nullptr) {
        if (state) motherboard->EnableVgaOutput();
        else motherboard->DisableVgaOutput();
    }
    return true;
}

// Without an instrument state the answer is the member's last value, at first 0, meaning off.
bool HostHwOptionsCtrl::IsVgaOutputStateEnabled() {
    if (Is_Handle is = istateHandle; is != nullptr)
        is->safeRead(is, IST_vga_state, &vga_output_state, 0, QZL_TYPE_BOOLEAN);
    return vga_output_state != 0;
}

void HostHwOptionsCtrl::UpdateVgaOutputState() { SetVgaOutputState(IsVgaOutputStateEnabled()); }
