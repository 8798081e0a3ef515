// The power-up values of the instrument state, written once when the power
// manager is built: a single-trigger acquisition becomes a continuous one,
// speeds and trigger counts return to normal, the GPIB address and the fan
// follow their settings.  Every access goes through the state vector's safe
// reads and writes.
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/display/display.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/lan/lan_manager.h"
#include "src/main/main.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/memcheck.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_GenericEnum TRIG_RUN = 1;
constexpr int CHANNELS = 4;
constexpr int RESTART_TRIES = 4;
constexpr int RESTART_WAIT_TICKS = 500;

bool restartLan(void*) { return lanManager->RestartNetwork(); }

// A new or erased instrument gets the factory LAN settings.  The network
// has started with the settings stored before them: it starts again only
// where they differ, since a restart closes every connection made so far
// and, while the first start still runs, waits for it.
void firstPowerUpNetwork() {
    const LanManager::StartSettings started = lanManager->GetNvStartSettings();
    lanManager->DefaultLanInfo();
    hwManager->UpdateAssemblyInfo();
    if (lanManager->GetNvStartSettings() != started) powerUp_restartNetwork(restartLan, nullptr);
}

Qzl_GenericEnum readEnum(Is_Handle is, const Is_IdStruct* d, int index) {
    Qzl_GenericEnum value = -1;
    is->safeRead(is, d, &value, index, QZL_TYPE_ENUM);
    return value;
}

void writeEnum(Is_Handle is, const Is_IdStruct* d, int index, Qzl_GenericEnum value) {
    is->safeWrite(is, d, &value, index, QZL_TYPE_ENUM);
}

void writeBoolean(Is_Handle is, const Is_IdStruct* d, int index, bool value) {
    Qzl_Boolean b = value ? 1 : 0;
    is->safeWrite(is, d, &b, index, QZL_TYPE_BOOLEAN);
}

// A single-trigger acquisition found at power-up becomes a continuous one.
void continuousAcquisition(Is_Handle is, int channel) {
    if (readEnum(is, IST_acquisitionMode, channel) != ACQ_SINGLE_TRIG) return;
    Qzl_GenericEnum source = readEnum(is, IST_trig_source, channel);
    Qzl_GenericEnum newMode = ACQ_CONT_TRIG;
    if (source != INTernal && source != INTernal1 && source != INTernal2 && source != EXTernal) {
        writeEnum(is, IST_trig_source, channel, IMMEDIATE);
        newMode = ACQ_FREE_RUN;
    }
    writeBoolean(is, IST_init_continuous, channel, true);
    writeEnum(is, IST_acquisitionMode, channel, newMode);
}

}  // namespace

// The restart is refused while the LAN still waits for its link or is
// initialising, so it is tried again.
int powerUp_restartNetwork(bool (*restart)(void* context), void* context) {
    int tries = 1;
    while (!restart(context) && tries < RESTART_TRIES) {
        taskDelay(RESTART_WAIT_TICKS);
        ++tries;
    }
    return tries;
}

void set_IStates_to_power_up_values() {
    auto* motherboard = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    MotherboardNvRAMCtrl* nvram = motherboard->GetNvRAMCtrlHandle();
    nvram->BootInit();
    powerUpSeeds().firstTimePowerUp = nvram->IsFirstTimePowerUp();
    powerUpSeeds().powerUpAfterDownload = nvram->IsPowerUpAfterDownload();
    if (powerUpSeeds().firstTimePowerUp == 1 && lanManager != nullptr) firstPowerUpNetwork();

    Is_Handle is = istateHandle;
    if (is != nullptr) {
        writeEnum(is, IST_trig_runStop, 0, TRIG_RUN);
        for (int channel = 0; channel < CHANNELS; ++channel) continuousAcquisition(is, channel);
        for (int i = 0; i < 2; ++i) {
            writeEnum(is, IST_sense_speed, i, NORMAL_SPEED);
            Qzl_UInt16 count = 1;
            is->safeWrite(is, IST_trig_count, &count, i, QZL_TYPE_U16);
        }
        writeBoolean(is, IST_diag_zero_drift_check, 0, true);
        Qzl_Int32 address = 0;
        if (qzlManager != nullptr && qzlManager->GetGpibAddress(&address))
            is->safeWrite(is, IST_qvibAddress, &address, 0, QZL_TYPE_I32);
    }

    auto* host = static_cast<HostProcessorAssembly*>(hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
    if (host != nullptr) host->GetHostHwOptionsCtrlHandle()->UpdateVgaOutputState();
    Qzl_Boolean fanOn = 1;
    if (is != nullptr) is->safeRead(is, IST_fanDriveCtrl, &fanOn, 0, QZL_TYPE_BOOLEAN);
    if (fanOn) motherboard->GetFanDrvHandle()->EnableFan();
    else motherboard->GetFanDrvHandle()->DisableFan();

    if (!display_isWarmStartEnabled() || memory_erase_pwrup) {
        display_initWindowCalcSettings2USBPowerUpStates();
        memory_erase_pwrup = false;
    }
}
