// The front-panel interface board: creates and starts the driver of the
// panel's processor, switches the LCD on, reads the panel's identity, runs
// its self test, programs the processor through the update interface and
// hands the driver to everybody else who talks to the panel.
#pragma once

#include <cstdint>
#include <string>

#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/framework/hardware.h"
#include "src/hardware/framework/update_manager.h"

class FrontPanelIfaceAssembly : public Hardware, public UpdateManager {
public:
    enum HardwareStatus { HW_STATUS_NOT_PRESENT = 0, HW_STATUS_FP_ERROR = 1, HW_STATUS_SELF_TEST_FAIL = 2, HW_STATUS_OKAY = 3 };
    static constexpr int kDriverPriority = 55;
    static constexpr uint8_t kDutyCycle = 80;

    // What the board needs of the front panel above it, handed by start-up
    // before the hardware is built: the maker of the driver of the panel's
    // processor (none: the board finds no panel) and the splash screen, put
    // up with a status line as the hardware's start begins (none: nothing
    // shows).
    static FPanelDrvInst_t* (*makeDriver)();
    static void (*showSplash)(const char* status);

    FrontPanelIfaceAssembly();
    // The driver object lives as long as the firmware: it is not destroyed here.
    ~FrontPanelIfaceAssembly() override = default;

    bool SelfTest() override;
    bool ReadInfo() override;
    bool WriteInfo(std::string infoStr) override;
    bool GetVersionString(std::string& version, int32_t id) override;

    Qzl_Happening UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) override;
    Qzl_Happening UpdateBlock(int32_t* percentDone) override;
    bool UpdateDone(bool success) override;
    int32_t GetSectorSize() override { return -1; }

    FPanelDrvInst_t* GetFPDrvHandle() { return fpanelDrv; }
    HardwareStatus GetHardwareStatus() const { return hardwareStatus; }
    bool CreateFPDrv();

private:
    HardwareStatus hardwareStatus = HW_STATUS_NOT_PRESENT;
    FPanelDrvInst_t* fpanelDrv = nullptr;
    FP_DRV_ID_INFO info{};
    bool infoValid = false;
    int32_t blockSize = 0;
    int32_t appImageSize = 0;
    FP_DRV_UPD_TYPE imageType = UPDATE_NORMAL;
};
