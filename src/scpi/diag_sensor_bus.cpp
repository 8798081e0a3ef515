// DIAGnostic:HW:MB:SENS: the sensor-head latch and the sensor EEPROM on a
// channel's sensor bus.  The channel is the DIAGnostic root's suffix: 1
// channel A, 2 channel B; any other suffix gives -114 before anything is
// touched, a motherboard or driver that is not there -241, a refused access
// -310.
#include "include/channel.h"
#include "src/drivers/Microchip24LC64I2CDrv.h"
#include "src/drivers/PhilipsPCF8574I2CDrv.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int LOG_DIAG = 2;

Qzl_Happening channelOf(const Qzl_IntAlignStruct* subop, int* channel) {
    const int suffix = subop != nullptr ? subop->levelValues[0] : 1;
    if (suffix != 1 && suffix != 2) return hap_subopOutOfRange;
    *channel = suffix - 1;
    return hap_OK;
}

MotherboardAssembly* motherboard(HardwareManager* hw) {
    if (hw == nullptr) return nullptr;
    return dynamic_cast<MotherboardAssembly*>(hw->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
}

Qzl_Happening sensorEeprom(const Qzl_IntAlignStruct* subop, HardwareManager* hw, EEPROMDrv** drv) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    MotherboardAssembly* mb = motherboard(hw);
    if (mb == nullptr) return HAP_HARDWARE_MISSING;
    *drv = channel == 0 ? mb->GetChASensEEPROMCtrl() : mb->GetChBSensEEPROMCtrl();
    return *drv != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

// Channel A's latch is the head's, reached through its sensor control, and
// only a T-Series head has one; channel B's is the motherboard's expander.
struct Latch {
    SensorControl* head = nullptr;
    LatchDrv* expander = nullptr;
};

Qzl_Happening latchOf(const Qzl_IntAlignStruct* subop, HardwareManager* hw, Latch* latch) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    if (channel == 0) {
        struct sensor* s = channels[0] != nullptr ? channels[0]->sensor : nullptr;
        if (s == nullptr || s->type.series != T_SERIES || s->sensorControl == nullptr) return hap_systemError;
        latch->head = s->sensorControl;
        return hap_OK;
    }
    MotherboardAssembly* mb = motherboard(hw);
    latch->expander = mb != nullptr ? mb->GetChBSensLatchCtrl() : nullptr;
    return latch->expander != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

}  // namespace

Qzl_Happening DiagSensXpandReadQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                     Qzl_UInt8* resp1data) {
    Latch latch;
    Qzl_Happening hap = latchOf(subop, handle_hwManager, &latch);
    if (hap != hap_OK) return hap;
    uint8_t value = 0;
    const bool read = latch.head != nullptr ? latch.head->getSensorLatch(&value) : latch.expander->Read(&value);
    if (!read) return hap_systemError;
    *resp1data = value;
    return hap_OK;
}

Qzl_Happening DiagSensXpandWriteCmd(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                    Qzl_UInt8 par1data) {
    Latch latch;
    Qzl_Happening hap = latchOf(subop, handle_hwManager, &latch);
    if (hap != hap_OK) return hap;
    const bool written = latch.head != nullptr ? latch.head->setSensorLatch(par1data) : latch.expander->Write(par1data);
    return written ? hap_OK : hap_systemError;
}

Qzl_Happening DiagSensEepromReadQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                      Qzl_UInt16 par1data, Qzl_UInt8* resp1data) {
    EEPROMDrv* drv = nullptr;
    Qzl_Happening hap = sensorEeprom(subop, handle_hwManager, &drv);
    if (hap != hap_OK) return hap;
    uint8_t byte = 0;
    if (!drv->Read(&byte, par1data, 1)) return hap_systemError;
    if (GetV1PrintfLogThresholdLevel() >= LOG_DIAG) vantor1_printf(LOG_DIAG, "Read: %x\n", unsigned(byte));
    *resp1data = byte;
    return hap_OK;
}

Qzl_Happening DiagSensEepromWriteCmd(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                     Qzl_UInt8 par1data, Qzl_UInt16 par2data) {
    EEPROMDrv* drv = nullptr;
    Qzl_Happening hap = sensorEeprom(subop, handle_hwManager, &drv);
    if (hap != hap_OK) return hap;
    return drv->Write(par1data, par2data) ? hap_OK : hap_systemError;
}
