// The front-panel interface board as a board of the hardware model, as far
// as start-up uses it: its processor's secure-erase request.
#pragma once

#include <cstdint>

#include "src/hardware/framework/hardware.h"

class FrontPanelDrv {
public:
    // Asks the panel processor whether a secure erase was requested at power-on.
    bool GetSecureEraseRequest(uint8_t* flag);
};

class FrontPanelIfaceAssembly : public Hardware {
public:
    enum HardwareStatus { HW_STATUS_NOT_PRESENT = 0, HW_STATUS_FP_ERROR = 1, HW_STATUS_SELF_TEST_FAIL = 2, HW_STATUS_OKAY = 3 };

    FrontPanelIfaceAssembly();
    bool ReadInfo() override;
    HardwareStatus GetHardwareStatus() const { return HW_STATUS_OKAY; }
    FrontPanelDrv* GetFPDrvHandle() { return &m_driver; }

private:
    FrontPanelDrv m_driver;
};

extern bool hardwareSecureEraseRequested;  // what the panel answers at boot
