#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyADCCtrl.h"

#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"

MotherboardADCCtrl::MotherboardADCCtrl(AddressHandle* const (&testHandles)[NUM_OF_ADC_CHANNELS],
                                       AddressHandle* start, AddressHandle* chA, AddressHandle* chB,
                                       Address* cwAdcConfig)
    : m_cwAdcCtrlStartAH(start), m_cwAdcCtrlChAAH(chA), m_cwAdcCtrlChBAH(chB),
      cwAdcContEnable(mbField(cwAdcConfig, 0)), cwAdcCascadeEnable(mbField(cwAdcConfig, 1)),
      cwAdcResetChA(mbField(cwAdcConfig, 2)), cwAdcResetChB(mbField(cwAdcConfig, 3)),
      cwAdcCWEnable(mbField(cwAdcConfig, 4)) {
    for (int i = 0; i < NUM_OF_ADC_CHANNELS; ++i) testADCHandles[i] = testHandles[i];
    mbWrite(cwAdcContEnable, 0);
    mbWrite(cwAdcCascadeEnable, 1);
    mbWrite(cwAdcResetChA, 1);
    mbWrite(cwAdcResetChB, 1);
    mbWrite(cwAdcCWEnable, 0);
}

void MotherboardADCCtrl::cwEnable(bool enable) {
    mbWrite(cwAdcCWEnable, enable ? 1 : 0);
    if (enable) cwAdcInitialise();
}

void MotherboardADCCtrl::cwAdcInitialise() {
    mbWrite(cwAdcResetChA, 0);
    mbWrite(cwAdcResetChB, 0);
    mbWrite(cwAdcResetChA, 1);
    mbWrite(cwAdcResetChB, 1);
    for (uint16_t word : {uint16_t(0x0100), uint16_t(0x1044), uint16_t(0x2030)}) {
        mbWrite(m_cwAdcCtrlChAAH, word);
        mbWrite(m_cwAdcCtrlChBAH, word);
        mbWrite(m_cwAdcCtrlStartAH, 1);
        micro_delay(20);
    }
}

float MotherboardADCCtrl::getTestADCInRawVolts(AddressHandle* testChan) {
    mbWrite(testChan, 0);
    micro_delay(500);
    mbWrite(testChan, 0);
    micro_delay(500);
    uint16_t raw = mbRead(testChan);
    auto volts = static_cast<float>(raw * 2.5 / 65536);
    vantor1_printf(logLevelInfo, "SelfTest ADC read 0x%X, %f", unsigned(raw), double(volts));
    return volts;
}

float MotherboardADCCtrl::getTestADC(ADCChannel channel) {
    if (channel < Plus1Pt2_VOLT || channel >= NUM_OF_ADC_CHANNELS) return 0.0f;
    int rev = 1;
    if (hwManager != nullptr) {
        auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        if (mb != nullptr) rev = mb->GetCurrentMotherboardHWRev();
    }
    double v = getTestADCInRawVolts(testADCHandles[channel]);
    double r = v;
    switch (channel) {
    case Plus2Pt5_VOLT:
    case Plus3Pt3_VOLT: r = v + v; break;
    case Plus5_VOLT: r = v * 4.4; break;
    case Plus12_VOLT: r = v * 7.8; break;
    case Minus5_VOLT: r = rev == 1 ? v * 4.4 - 11.22 : v * 6.94 - 14.85; break;
    case Minus12_VOLT: r = rev == 1 ? v * 7.8 - 22.44 : v * 13.12 - 30.3; break;
    case REF_TP1:
    case REF_TP2: r = (v - 1.263) * 9.5; break;
    case BAT_MONITOR: r = v * 3.0; break;
    default: break;
    }
    auto result = static_cast<float>(r);
    vantor1_printf(logLevelInfo, " ,%f\n", double(result));
    return result;
}
