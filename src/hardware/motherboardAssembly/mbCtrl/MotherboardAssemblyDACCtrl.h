// The range calibrator's routing, data words, control and start, and the
// external trigger input level.
#pragma once

#include <cstdint>

#include "src/hardware/framework/address_handle.h"
#include "include/channel.h"

class MotherboardDACCtrl {
public:
    MotherboardDACCtrl();
    void rangeCalEnable(bool enable) { mbSet(rangeCalEnableAH, enable); }
    void rangeCalChopSource(channel_t chan) { mbSet(chopSourceAH, chan == CHANNEL_B); }
    void rangeCalZero(bool) {}
    void rangeCalOutputDC(bool enable) { mbSet(rangeCalDCOutpAH, enable); }
    void rangeCalOutputGainEnable(bool enable) { mbSet(rangeCalOutpGainAH, enable); }
    void rangeCalInputAttenCHAEnable(bool enable) { mbSet(rangeCalInputAttenChAAH, enable); }
    void rangeCalInputAttenCHBEnable(bool enable) { mbSet(rangeCalInputAttenChBAH, enable); }
    void rangeCalStartStopDAC(bool enable) { mbSet(rangeCalStartStopAH, enable); }
    void rangeCalOutpSensCHAEnable(bool enable) { mbSet(rangeCalOutpSensChAAH, !enable); }
    void rangeCalOutpSensCHBEnable(bool enable) { mbSet(rangeCalOutpSensChBAH, !enable); }
    void rangeCalSetDACCtrlData(uint16_t ctrlData) { rangeCalCtrlDataAH->Write(ctrlData); }
    void rangeCalSetDACMsbPosData(uint16_t data) { rangeCalMsbPosDataAH->Write(data); }
    void rangeCalSetDACLsbPosData(uint16_t data) { rangeCalLsbPosDataAH->Write(data); }
    void rangeCalSetDACMsbNegData(uint16_t data) { rangeCalMsbNegDataAH->Write(data); }
    void rangeCalSetDACLsbNegData(uint16_t data) { rangeCalLsbNegDataAH->Write(data); }
    void setTrigInLevel(uint8_t level) { trigInLevelAH->Write(uint16_t(level)); }

private:
    static void mbSet(AddressHandle* h, bool on) { h->Write(uint16_t(on ? 1 : 0)); }

    Address *dacAddr, *trigDacDataCtrlAddr, *dacMsbPosDataAddr, *dacLsbPosDataAddr, *dacMsbNegDataAddr,
        *dacLsbNegDataAddr, *dacCtrlDataAddr, *dacStartStopAddr;
    AddressHandle *rangeCalEnableAH, *chopSourceAH, *rangeCalDCOutpAH, *rangeCalOutpGainAH, *rangeCalInputAttenAH,
        *rangeCalInputAttenChAAH, *rangeCalInputAttenChBAH, *rangeCalOutpSensChAAH, *rangeCalOutpSensChBAH,
        *rangeCalMsbPosDataAH, *rangeCalLsbPosDataAH, *rangeCalMsbNegDataAH, *rangeCalLsbNegDataAH,
        *rangeCalCtrlDataAH, *rangeCalStartStopAH, *trigInLevelAH, *dacOperationModeAH;
};
