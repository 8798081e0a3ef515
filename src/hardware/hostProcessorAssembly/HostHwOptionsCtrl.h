// The VGA output state of the host board: the last state set or read, kept
// persistently in the instrument state and applied to the motherboard's VGA
// output.
#pragma once

#include "qzl/core/qzl_types.h"

class HostHwOptionsCtrl {
public:
    // Stores the state and switches the motherboard's VGA output; true.
    bool SetVgaOutputState(bool state);
    // The stored state.
    bool IsVgaOutputStateEnabled();
    // Makes the output follow the stored state (once at power-up).
    void UpdateVgaOutputState();

private:
    Qzl_Boolean vga_output_state = 0;
};
