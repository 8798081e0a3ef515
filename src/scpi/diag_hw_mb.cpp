// DIAGnostic:HW:MB handlers: thin shells over one control of the motherboard
// or of a channel's measurement path.  The channel is the DIAGnostic root's
// suffix: 1 channel A, 2 channel B; any other suffix gives -114 before any
// object is touched, a board or path not fitted -241.
#include "src/scpi/diag_hw_mb.h"

#include <cmath>
#include <limits>

#include "include/channel.h"
#include "src/drivers/Microchip24LC64I2CDrv.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_trigger_ctrl.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/meas/mp.h"
#include "src/scpi/diag_host.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_haps.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int LOG_DIAG = 2;                 // threshold of the diagnostic log lines
constexpr Qzl_UInt8 TRIG_IN_LEVEL_MAX = 167;

MotherboardAssembly* motherboard(HardwareManager* hw) {
    if (hw == nullptr) return nullptr;
    return dynamic_cast<MotherboardAssembly*>(hw->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
}

bool diagLogging() { return GetV1PrintfLogThresholdLevel() >= LOG_DIAG; }

// The channel (0 A, 1 B) the root suffix selects.
Qzl_Happening channelOf(const Qzl_IntAlignStruct* subop, int* channel) {
    const int suffix = subop != nullptr ? subop->levelValues[0] : 1;
    if (suffix != 1 && suffix != 2) return hap_subopOutOfRange;
    *channel = suffix - 1;
    return hap_OK;
}

MeasPath* pathOf(int channel) {
    Channel* c = channels[channel];
    return c != nullptr ? c->path : nullptr;
}

// The controls of the suffix's channel; null members are not fitted.
struct Controls {
    int channel = 0;
    MotherboardAssembly* mb = nullptr;
    MotherboardPeakCtrl* peak = nullptr;
    MotherboardCWCtrl* cw = nullptr;
};

Qzl_Happening controlsOf(const Qzl_IntAlignStruct* subop, HardwareManager* hw, Controls* c) {
    Qzl_Happening hap = channelOf(subop, &c->channel);
    if (hap != hap_OK) return hap;
    c->mb = motherboard(hw);
    if (c->mb == nullptr) return HAP_HARDWARE_MISSING;
    c->peak = c->channel == 0 ? c->mb->GetChannelAPeakCtrlHandle() : c->mb->GetChannelBPeakCtrlHandle();
    c->cw = c->channel == 0 ? c->mb->GetChannelACWCtrlHandle() : c->mb->GetChannelBCWCtrlHandle();
    if (c->peak == nullptr || c->cw == nullptr) return HAP_HARDWARE_MISSING;
    return hap_OK;
}

template <typename F>
Qzl_Happening withPeak(Qzl_IntAlignStruct* subop, HardwareManager* hw, F f) {
    Controls c;
    Qzl_Happening hap = controlsOf(subop, hw, &c);
    if (hap != hap_OK) return hap;
    f(c.peak);
    return hap_OK;
}

template <typename F>
Qzl_Happening withCW(Qzl_IntAlignStruct* subop, HardwareManager* hw, F f) {
    Controls c;
    Qzl_Happening hap = controlsOf(subop, hw, &c);
    if (hap != hap_OK) return hap;
    f(c.cw);
    return hap_OK;
}

// A command accepted with no effect, with the motherboard fitted.
Qzl_Happening noEffect(HardwareManager* hw) { return motherboard(hw) != nullptr ? hap_OK : HAP_HARDWARE_MISSING; }

Qzl_Happening boardEeprom(Qzl_IntAlignStruct* subop, EEPROMDrv** drv) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    MeasPath* path = pathOf(channel);
    *drv = path != nullptr ? path->boardEepromDriver() : nullptr;
    return *drv != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

bool rtcInRange(Qzl_UInt32 hour, Qzl_UInt32 min, Qzl_UInt32 sec, Qzl_UInt32 day, Qzl_UInt32 date, Qzl_UInt32 month,
                Qzl_UInt32 year) {
    return sec <= 59 && min <= 59 && hour <= 23 && day >= 1 && day <= 7 && date >= 1 && date <= 31 && month >= 1 &&
           month <= 12 && year <= 99;
}

}  // namespace

int32_t diag_floatToQ31(float reading) {
    if (std::isnan(reading)) return 0;
    const double scaled = std::trunc(double(reading) * 2147483648.0);
    if (scaled >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (scaled <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(scaled);
}

// ---- measurement-board EEPROM ------------------------------------------------------------
Qzl_Happening DiagMBEepromReadQuery(Qzl_IntAlignStruct* subop, HardwareManager*, Qzl_Int16 par1data,
                                   Qzl_Int8* resp1data) {
    EEPROMDrv* drv = nullptr;
    Qzl_Happening hap = boardEeprom(subop, &drv);
    if (hap != hap_OK) return hap;
    uint8_t byte = 0;
    if (par1data < 0 || !drv->Read(&byte, uint16_t(par1data), 1)) return hap_systemError;
    if (diagLogging()) vantor1_printf(LOG_DIAG, "Read: %x\n", unsigned(byte));
    *resp1data = static_cast<Qzl_Int8>(byte);
    return hap_OK;
}

Qzl_Happening DiagMBEepromWriteCmd(Qzl_IntAlignStruct* subop, HardwareManager*, Qzl_UInt8 par1data,
                                  Qzl_Int16 par2data) {
    EEPROMDrv* drv = nullptr;
    Qzl_Happening hap = boardEeprom(subop, &drv);
    if (hap != hap_OK) return hap;
    if (par2data < 0 || !drv->Write(par1data, uint16_t(par2data))) return hap_systemError;
    return hap_OK;
}

// ---- housekeeping ADC, RTC, DACs, flash ---------------------------------------------------
Qzl_Happening DiagHwMotherboardADCQuery(HardwareManager* handle_hwManager, Qzl_GenericEnum par1data,
                                       Qzl_Float32* resp1data) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    if (mb == nullptr || mb->GetADCCtrlHandle() == nullptr) return HAP_HARDWARE_MISSING;
    if (par1data < 0 || par1data >= MotherboardADCCtrl::NUM_OF_ADC_CHANNELS) return hap_illegalParmValue;
    *resp1data = mb->GetADCCtrlHandle()->getTestADC(static_cast<MotherboardADCCtrl::ADCChannel>(par1data));
    return hap_OK;
}

// The FPGA configuration flash from an image file of the flash file system;
// interrupts stay off afterwards, as for a restart that follows.
Qzl_Happening DiagHwMBUpdate(HardwareManager* handle_hwManager, char* par1data) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    if (mb == nullptr || mb->GetFlashCtrlHandle() == nullptr) return HAP_HARDWARE_MISSING;
    if (!diag_onFlashVolume(handle_hwManager, par1data)) return hap_illegalParmValue;
    return mb->GetFlashCtrlHandle()->Update(par1data, false) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwMotherboardDACCmd(HardwareManager* handle_hwManager, Qzl_GenericEnum, Qzl_UInt16) {
    return noEffect(handle_hwManager);
}

Qzl_Happening DiagHwMotherboardRTCCmd(HardwareManager* handle_hwManager, Qzl_UInt32 hour, Qzl_UInt32 min,
                                     Qzl_UInt32 sec, Qzl_UInt32 day, Qzl_UInt32 date, Qzl_UInt32 month,
                                     Qzl_UInt32 year) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    if (mb == nullptr || mb->GetRTCCtrlHandle() == nullptr) return HAP_HARDWARE_MISSING;
    if (!rtcInRange(hour, min, sec, day, date, month, year)) return hap_systemError;
    return mb->GetRTCCtrlHandle()->SetRTC(day, date, month, year, sec, min, hour) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwMotherboardRTCQuery(HardwareManager* handle_hwManager, Qzl_UInt32* hour, Qzl_UInt32* min,
                                       Qzl_UInt32* sec, Qzl_UInt32* day, Qzl_UInt32* date, Qzl_UInt32* month,
                                       Qzl_UInt32* year) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    if (mb == nullptr || mb->GetRTCCtrlHandle() == nullptr) return HAP_HARDWARE_MISSING;
    return mb->GetRTCCtrlHandle()->GetRTC(day, date, month, year, sec, min, hour) ? hap_OK : hap_systemError;
}

// ---- peak path --------------------------------------------------------------------------------
Qzl_Happening motherboardLatchCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                   Qzl_UInt16 par1data) {
    return withPeak(subop, handle_hwManager, [&](MotherboardPeakCtrl* p) {
        if (diagLogging()) vantor1_printf(LOG_DIAG, "Latch Bit: %i\n", int(par1data));
        p->setMeterLatch(par1data);
    });
}

Qzl_Happening motherboardLatchBitCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                      Qzl_GenericEnum, Qzl_Int16) {
    return withPeak(subop, handle_hwManager, [](MotherboardPeakCtrl*) {});
}

Qzl_Happening tempADCCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int32* resp1data) {
    return withPeak(subop, handle_hwManager,
                    [&](MotherboardPeakCtrl* p) { *resp1data = diag_floatToQ31(p->readTempADC(0)); });
}

Qzl_Happening calADCCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int32* resp1data) {
    return withPeak(subop, handle_hwManager,
                    [&](MotherboardPeakCtrl* p) { *resp1data = diag_floatToQ31(p->readCalADC(0)); });
}

Qzl_Happening calDACCeng(Qzl_IntAlignStruct* subop, HardwareManager*, Qzl_UInt32 par1data) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    MeasPath* path = pathOf(channel);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    path->SetCALDac(par1data);
    return hap_OK;
}

Qzl_Happening inputOffsetDACCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                 Qzl_UInt16 par1data) {
    return withPeak(subop, handle_hwManager, [&](MotherboardPeakCtrl* p) { p->setInputOffsetDAC(par1data); });
}

Qzl_Happening lowGainDACCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    return withPeak(subop, handle_hwManager, [&](MotherboardPeakCtrl* p) { p->setLowGainDAC(par1data); });
}

Qzl_Happening highGainDACCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    return withPeak(subop, handle_hwManager, [&](MotherboardPeakCtrl* p) { p->setHighGainDAC(par1data); });
}

Qzl_Happening DiagHwMotherboardCalRouteCmd(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                          Qzl_GenericEnum par1data) {
    if (par1data < MB_DISABLE_CAL || par1data > MB_CAL_SENSOR_Z) return hap_illegalParmValue;
    return withPeak(subop, handle_hwManager, [&](MotherboardPeakCtrl* p) {
        p->setCalDACRoute(static_cast<MotherboardCALRoute>(par1data));
        if (diagLogging()) vantor1_printf(LOG_DIAG, "Cal Route Cmd\n");
    });
}

// ---- chopped CW path ----------------------------------------------------------------------
Qzl_Happening chopLevel1Ceng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16 par1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { c->setChopLevelOne(uint16_t(par1data)); });
}

Qzl_Happening chopLevel2Ceng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16 par1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { c->setChopLevelTwo(uint16_t(par1data)); });
}

Qzl_Happening chopperEnableCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16 par1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { c->chopperEnable(par1data != 0); });
}

Qzl_Happening chopRateCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16 par1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { c->setTSeriesChopRate(par1data != 0); });
}

Qzl_Happening autoZeroCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16 par1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { c->enableAutoZero(par1data == 1); });
}

Qzl_Happening equaliserCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16 par1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { c->enableEqualiser(par1data == 1); });
}

Qzl_Happening tSeriesOverloadCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                  Qzl_Int16* resp1data) {
    return withCW(subop, handle_hwManager, [&](MotherboardCWCtrl* c) { *resp1data = c->cwADCOverload() ? 1 : 0; });
}

Qzl_Happening frontPanelLevelDetectCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    if (diagLogging())
        vantor1_printf(LOG_DIAG, "frontPanelLevelDetectCeng removed until somebody needs it!!!!!!!!!!!\n\n\n\n");
    return noEffect(handle_hwManager);
}

Qzl_Happening rearPanelLevelDetectCeng(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_Int16) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    if (diagLogging())
        vantor1_printf(LOG_DIAG, "rearPanelLevelDetectCeng removed until somebody needs it!!!!!!!!!!!\n\n\n\n");
    return noEffect(handle_hwManager);
}

Qzl_Happening rangeCalDataCeng(HardwareManager* handle_hwManager, Qzl_Int16) { return noEffect(handle_hwManager); }
Qzl_Happening enableChATestPathCeng(HardwareManager* handle_hwManager, Qzl_Int16) { return noEffect(handle_hwManager); }
Qzl_Happening enableChBTestPathCeng(HardwareManager* handle_hwManager, Qzl_Int16) { return noEffect(handle_hwManager); }
Qzl_Happening loadCWDACCeng(HardwareManager* handle_hwManager, Qzl_Int16) { return noEffect(handle_hwManager); }
Qzl_Happening resetCWDACCeng(HardwareManager* handle_hwManager, Qzl_Int16) { return noEffect(handle_hwManager); }
Qzl_Happening midScaleCWDACCeng(HardwareManager* handle_hwManager, Qzl_Int16) { return noEffect(handle_hwManager); }

// ---- range calibrator, trigger input, sensor range ----------------------------------------
Qzl_Happening setCALDACSensCeng(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    int channel = 0;
    Qzl_Happening hap = channelOf(subop, &channel);
    if (hap != hap_OK) return hap;
    MotherboardAssembly* mb = motherboard(hwManager);
    MotherboardDACCtrl* dac = mb != nullptr ? mb->GetDACCtrlHandle() : nullptr;
    if (dac == nullptr) return HAP_HARDWARE_MISSING;
    if (channel == 0)
        dac->rangeCalOutpSensCHAEnable(par1data != 0);
    else
        dac->rangeCalOutpSensCHBEnable(par1data != 0);
    return hap_OK;
}

Qzl_Happening setCALDACOutpDCCeng(Qzl_IntAlignStruct*, Qzl_Boolean par1data) {
    MotherboardAssembly* mb = motherboard(hwManager);
    MotherboardDACCtrl* dac = mb != nullptr ? mb->GetDACCtrlHandle() : nullptr;
    MeasPath* pathA = pathOf(0);
    if (dac == nullptr || pathA == nullptr) return HAP_HARDWARE_MISSING;
    pathA->SetCALDac(0);
    dac->rangeCalOutputDC(par1data != 0);
    return hap_OK;
}

Qzl_Happening setCWExtTrigInLevelCeng(Qzl_IntAlignStruct*, Qzl_UInt8 par1data) {
    if (par1data > TRIG_IN_LEVEL_MAX) return HAP_SETTINGS_CONFLICT;
    MotherboardAssembly* mb = motherboard(hwManager);
    MotherboardDACCtrl* dac = mb != nullptr ? mb->GetDACCtrlHandle() : nullptr;
    if (dac == nullptr) return HAP_HARDWARE_MISSING;
    dac->setTrigInLevel(par1data);
    return hap_OK;
}

Qzl_Happening DiagHwMotherboardWexelSensorRangeCmd(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                                  Qzl_GenericEnum par1data) {
    if (par1data < RANGE_AUTO || par1data > RANGE_UPPER) return hap_illegalParmValue;
    Controls c;
    Qzl_Happening hap = controlsOf(subop, handle_hwManager, &c);
    if (hap != hap_OK) return hap;
    MeasPath* path = pathOf(c.channel);
    if (path == nullptr || path->dapAssemblyCtrl == nullptr || path->dapAssemblyCtrl->triggerCtrl == nullptr)
        return HAP_HARDWARE_MISSING;
    const auto range = static_cast<sensor_range_t>(par1data);
    c.cw->setMbWexelRanging(range);
    path->dapAssemblyCtrl->triggerCtrl->setWexelRanging(range);
    return hap_OK;
}
