// The chopped CW measurement path of one motherboard channel: chopper levels,
// chopper and rate, sensor-family modes, path control bits, overload, the
// range-calibrator DAC, the channel's chopper and over-range interrupt
// enables, and the two chopped results.
#pragma once

#include <cstdint>

#include "platform/mbregs_table.h"
#include "src/hardware/framework/address_handle.h"
#include "include/channel.h"

class MotherboardCWCtrl {
public:
    // The channel's registers, and its chopper and over-range interrupt enables.
    MotherboardCWCtrl(const mbreg::Channel& regs, AddressHandle* intCtrl, AddressHandle* overRangeIntCtrl);
    void setChopLevelOne(uint16_t val);
    void setChopLevelTwo(uint16_t val);
    void chopperEnable(bool enable);
    void chopperInterruptEnable(bool enable);
    void overRangeInterruptEnable(bool enable) { set(overRangeIntCtrlAH, enable); }
    void setTSeriesChopRate(bool enable) { set(tSeriesChopRateEnableAH, enable); }
    void enableAutoZero(bool enable) { set(autoZeroAH, !enable); }
    void enableEqualiser(bool enable) { set(equaliserAH, enable); }
    void rangeCalInput(bool enable) { set(rangeCalInputAH, !enable); }
    void openCircuitInput(bool enable) { set(inputOpenCircuitAH, enable); }
    bool cwADCOverload();
    void setRangeCal(uint16_t val);
    void enableChannelATestPath(uint8_t val);
    void enableChannelBTestPath(uint8_t val);
    void loadDAC() { dacControl(1); }
    void resetDAC2Zero() { dacControl(2); }
    void setDAC2MidScale() { dacControl(4); }
    // Interrupt level: one 32-bit read of each result word, low gain first.
    void readCWMeas(uint32_t* lowGain, uint32_t* highGain);
    void wexelModeEnable(bool enable) { set(wexelEnableAH, enable); }
    void setMbWexelRanging(sensor_range_t range);
    bool getWexelAutoRangeEnabled() const { return wexelAutoRangeEnabled; }
    void enableDorritZeroFromMAD(bool enable) { set(dorritZeroFromMADAH, enable); }

private:
    static void set(AddressHandle* h, bool on) { h->Write(uint16_t(on ? 1 : 0)); }
    void dacControl(uint16_t code);
    static bool emulationActive();

    Address *chopLevel1Addr, *chopLevel2Addr, *chopperCtrlAddr;
    AddressHandle* intCtrlAH;
    AddressHandle* overRangeIntCtrlAH;
    Address *ctrlAddr, *cwOverloadAddr, *rangeCalDACInputAddr, *rangeCalDACCtrlAddr;
    AddressHandle *chopLevel1AH, *chopLevel2AH, *chopperEnableAH, *tSeriesChopRateEnableAH, *wexelEnableAH,
        *wexelRangeCtrlAutoAH, *wexelRangeLowerAH, *dorritZeroFromMADAH, *autoZeroAH, *equaliserAH,
        *rangeCalInputAH, *inputOpenCircuitAH, *cwOvldAH, *rangeCalDACDataAH, *enableChannelATestPathAH,
        *enableChannelBTestPathAH;
    uint32_t measLowGainAddr, measHighGainAddr;
    AddressHandle* DACCtrlAH;
    bool wexelAutoRangeEnabled = false;
};
