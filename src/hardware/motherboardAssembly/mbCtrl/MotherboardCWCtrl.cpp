/*
 * Drives one channel's chopped measurement path by writing single register fields and reading two
 * result words and the overload bit. The constructor binds an address object to each control
 * register and a handle to each field, and the methods then write through those handles. Writes to
 * the DAC, the chop levels and the test paths wait a fixed settling time before they return, while
 * the plain mode bits do not.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardCWCtrl.h"

#include "platform/bus.h"
#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "include/channel.h"
#include "src/scpi/scpi_utils.h"
#include "src/utils/logging.h"

namespace {
constexpr uint32_t SETTLE_US = 30;
}

// Members are initialised in the order the header declares them, so each address must stay
// declared ahead of the handles built on it. The range-calibrator registers come from fixed
// addresses rather than from regs, so all instances write the same ones.
MotherboardCWCtrl::MotherboardCWCtrl(const mbreg::Channel& regs, AddressHandle* intCtrl,
                                     AddressHandle* overRangeIntCtrl)
    : chopLevel1Addr(mbRegister(regs.CHOP_LEVEL, Address::WO)),
      chopLevel2Addr(mbRegister(regs.CHOP_LEVEL + 2, Address::WO)),
      chopperCtrlAddr(mbRegister(regs.CHOPPER_CTRL, Address::WO)), intCtrlAH(intCtrl),
      overRangeIntCtrlAH(overRangeIntCtrl), ctrlAddr(mbRegister(regs.PATH_CTRL, Address::WO)),
      cwOverloadAddr(mbRegister(regs.OVERLOAD, Address::RO)),
      rangeCalDACInputAddr(mbRegister(mbreg::RANGE_CAL_DAC_INPUT, Address::WO)),
      rangeCalDACCtrlAddr(mbRegister(mbreg::RANGE_CAL_DAC_CTRL, Address::WO)), chopLevel1AH(mbWhole(chopLevel1Addr)),
      chopLevel2AH(mbWhole(chopLevel2Addr)), chopperEnableAH(mbField(chopperCtrlAddr, 0)),
      tSeriesChopRateEnableAH(mbField(chopperCtrlAddr, 2)), wexelEnableAH(mbField(chopperCtrlAddr, 4)),
      wexelRangeCtrlAutoAH(mbField(chopperCtrlAddr, 5)), wexelRangeLowerAH(mbField(chopperCtrlAddr, 6)),
      dorritZeroFromMADAH(mbField(chopperCtrlAddr, 7)), autoZeroAH(mbField(ctrlAddr, 0)),
      equaliserAH(mbField(ctrlAddr, 1)), rangeCalInputAH(mbField(ctrlAddr, 2)),
      inputOpenCircuitAH(mbField(ctrlAddr, 3)), cwOvldAH(mbField(cwOverloadAddr, 0)),
      rangeCalDACDataAH(mbWhole(rangeCalDACInputAddr)), enableChannelATestPathAH(mbField(rangeCalDACCtrlAddr, 0)),
      enableChannelBTestPathAH(mbField(rangeCalDACCtrlAddr, 1)), measLowGainAddr(MB_WINDOW + regs.CW_RESULT),
      measHighGainAddr(MB_WINDOW + regs.CW_RESULT + 4), DACCtrlAH(mbField(rangeCalDACCtrlAddr, 2, 3)) {
    chopperInterruptEnable(false);
    overRangeInterruptEnable(false);
    openCircuitInput(false);
}

bool MotherboardCWCtrl::emulationActive() { return languageState().emulationRuns(); }

void MotherboardCWCtrl::setChopLevelOne(uint16_t val) {
    chopLevel1AH->Write(val);
    micro_delay(SETTLE_US);
}

void MotherboardCWCtrl::setChopLevelTwo(uint16_t val) {
    chopLevel2AH->Write(val);
    micro_delay(SETTLE_US);
}

// Under an old model's language the chopper keeps running, except while the
// sensor's I2C link is being switched on.
void MotherboardCWCtrl::chopperEnable(bool enable) {
    // With enable false, 0 is written without emulation, 1 under emulation, and 0 under emulation
    // while FEnableSensorI2C is 1.
    if (enable) set(chopperEnableAH, true);
    else if (!emulationActive()) set(chopperEnableAH, false);
    else set(chopperEnableAH, FEnableSensorI2C != 1);
}

// Follows the same rule as chopperEnable(), so a false request under emulation can still write 1;
// this holds for the constructor's call too.
void MotherboardCWCtrl::chopperInterruptEnable(bool enable) {
    if (enable) set(intCtrlAH, true);
    else if (!emulationActive()) set(intCtrlAH, false);
    else set(intCtrlAH, FEnableSensorI2C != 1);
}

bool MotherboardCWCtrl::cwADCOverload() { return mbRead(cwOvldAH) != 0; }

void MotherboardCWCtrl::setRangeCal(uint16_t val) {
    rangeCalDACDataAH->Write(val);
    micro_delay(SETTLE_US);
}

void MotherboardCWCtrl::enableChannelATestPath(uint8_t val) {
    enableChannelATestPathAH->Write(val);
    micro_delay(SETTLE_US);
}

void MotherboardCWCtrl::enableChannelBTestPath(uint8_t val) {
    enableChannelBTestPathAH->Write(val);
    micro_delay(SETTLE_US);
}

void MotherboardCWCtrl::dacControl(uint16_t code) {
    // The callers pass 1, 2 or 4, one bit for each action.
    DACCtrlAH->Write(code);
    micro_delay(SETTLE_US);
}

// Both pointers are written without a check, so neither may be null.
void MotherboardCWCtrl::readCWMeas(uint32_t* lowGain, uint32_t* highGain) {
    *lowGain = busRead32(measLowGainAddr);
    *highGain = busRead32(measHighGainAddr);
}

void MotherboardCWCtrl::setMbWexelRanging(sensor_range_t range) {
    // Auto writes the auto and lower bits as 1 and 0, lower as 0 and 1, and any other value falls
    // to upper with 0 and 0. The flag keeps the auto choice for the getter, because the register
    // is opened write-only.
    if (range == RANGE_AUTO) {
        set(wexelRangeCtrlAutoAH, true);
        set(wexelRangeLowerAH, false);
        wexelAutoRangeEnabled = true;
    } else if (range == RANGE_LOWER) {
        set(wexelRangeCtrlAutoAH, false);
        set(wexelRangeLowerAH, true);
        wexelAutoRangeEnabled = false;
        pell_printf("setMbWexelRanging RANGE_LOWER, 1\n");
    } else {
        set(wexelRangeCtrlAutoAH, false);
        set(wexelRangeLowerAH, false);
        wexelAutoRangeEnabled = false;
        pell_printf("setMbWexelRanging RANGE_UPPER, 0\n");
    }
}
