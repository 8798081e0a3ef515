// The power-up values of the instrument state, written once when the power
// manager is built.  Works on the framework stand-in's state store until the
// state vector arrives.
#include "src/display/display_standin.h"
#include "src/hardware/hardware_standin.h"
#include "src/init/lanmanager_standin.h"
#include "src/main/main.h"
#include "src/qzl/qzl_standin.h"
#include "src/utils/memcheck.h"

using namespace standin;

namespace {

constexpr Qzl_Int32 TRIG_RUN = 1;
constexpr Qzl_Int32 ACQ_SINGLE_TRIG = 0, ACQ_CONT_TRIG = 1, ACQ_FREE_RUN = 2;
constexpr Qzl_Int32 INTernal1 = 0, INTernal2 = 1, EXTernal = 2, IMMEDIATE = 5, INTernal = 6;
constexpr Qzl_Int32 NORMAL_SPEED = 0;
constexpr int CHANNELS = 4;
constexpr int RESTART_TRIES = 4;
constexpr int RESTART_WAIT_TICKS = 500;

// A new or erased instrument gets the factory LAN settings; the restart is
// refused while the LAN still waits for its link, so it is tried again.
void firstPowerUpNetwork() {
    lanManager->DefaultLanInfo();
    hwManager->UpdateAssemblyInfo();
    for (int tries = 1; !lanManager->RestartNetwork() && tries < RESTART_TRIES; ++tries)
        taskDelay(RESTART_WAIT_TICKS);
}

// A single-trigger acquisition found at power-up becomes a continuous one.
void continuousAcquisition(IstateStore* is, int channel) {
    Qzl_Int32 mode = 0;
    if (is->safeRead(IST_acquisitionMode, channel, &mode) != hap_OK || mode != ACQ_SINGLE_TRIG) return;
    Qzl_Int32 source = 0;
    is->safeRead(IST_trig_source, channel, &source);
    Qzl_Int32 newMode = ACQ_CONT_TRIG;
    if (source != INTernal && source != INTernal1 && source != INTernal2 && source != EXTernal) {
        is->safeWrite(IST_trig_source, channel, IMMEDIATE);
        newMode = ACQ_FREE_RUN;
    }
    is->safeWrite(IST_init_continuous, channel, 1);
    is->safeWrite(IST_acquisitionMode, channel, newMode);
}

}  // namespace

void set_IStates_to_power_up_values() {
    auto* motherboard = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    MotherboardNvRAMCtrl* nvram = motherboard->GetNvRAMCtrlHandle();
    nvram->BootInit();
    firstTimePowerUp = nvram->IsFirstTimePowerUp();
    powerUpAfterDownload = nvram->IsPowerUpAfterDownload();
    if (firstTimePowerUp == 1 && lanManager != nullptr) firstPowerUpNetwork();

    IstateStore* is = istateStandin;
    is->safeWrite(IST_trig_runStop, 0, TRIG_RUN);
    for (int channel = 0; channel < CHANNELS; ++channel) continuousAcquisition(is, channel);
    for (int i = 0; i < 2; ++i) {
        is->safeWrite(IST_sense_speed, i, NORMAL_SPEED);
        is->safeWrite(IST_trig_count, i, 1);
    }
    is->safeWrite(IST_diag_zero_drift_check, 0, 1);
    Qzl_Int32 address = 0;
    if (qzlManager->GetGpibAddress(&address)) is->safeWrite(IST_qvibAddress, 0, address);

    auto* host = static_cast<HostProcessorAssembly*>(hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
    host->GetHostHwOptionsCtrlHandle()->UpdateVgaOutputState();
    Qzl_Int32 fanOn = 0;
    is->safeRead(IST_fanDriveCtrl, 0, &fanOn);
    if (fanOn) motherboard->GetFanDrvHandle()->EnableFan();
    else motherboard->GetFanDrvHandle()->DisableFan();

    if (!display_isWarmStartEnabled() || memory_erase_pwrup) {
        display_initWindowCalcSettings2USBPowerUpStates();
        memory_erase_pwrup = false;
    }
}
