#include "src/meas/calibrator.h"

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr uint16_t REF_ON = 0xFFFF, REF_OFF = 0;

}  // namespace

CalibratorInst* calibrator = nullptr;

CalibratorInst::CalibratorInst() {
    calLED = 0x41;
    if (hwManager != nullptr) {
        auto* fp = dynamic_cast<FrontPanelIfaceAssembly*>(
            hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
        if (fp != nullptr && fp->GetHardwareStatus() != FrontPanelIfaceAssembly::HW_STATUS_NOT_PRESENT &&
            fp->GetHardwareStatus() != FrontPanelIfaceAssembly::HW_STATUS_FP_ERROR)
            fpanelDrv = fp->GetFPDrvHandle();
        motherboardAssembly =
            dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    }
    if (fpanelDrv == nullptr || motherboardAssembly == nullptr)
        pell_printf("!!!!!!!!!!!!!!!  Failed to construct the Calibrator Properly!!!!!!!!!!!!!!!!\n");
    initialise();
}

void CalibratorInst::drive(bool turnOn) {
    if (motherboardAssembly != nullptr) motherboardAssembly->GetRefCalibratorHandle()->Write(turnOn ? REF_ON : REF_OFF);
    if (fpanelDrv != nullptr) {
        if (turnOn)
            fpanelDrv->ledOn(fpanelDrv, &calLED, 1);
        else
            fpanelDrv->ledOff(fpanelDrv, &calLED, 1);
    }
    isOn = turnOn;
}

void CalibratorInst::on() { drive(true); }
void CalibratorInst::off() { drive(false); }

void CalibratorInst::initialise() {
    Qzl_Boolean stored = 0;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_outp_rosc_state, &stored, 0, QZL_TYPE_BOOLEAN);
    if (stored)
        on();
    else
        off();
}
