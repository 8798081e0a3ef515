#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyDACCtrl.h"

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"

MotherboardDACCtrl::MotherboardDACCtrl()
    : dacAddr(mbRegister(mbreg::RANGE_CAL_ROUTING, Address::WO)),
      trigDacDataCtrlAddr(mbRegister(mbreg::TRIG_LEVEL, Address::WO)),
      dacMsbPosDataAddr(mbRegister(mbreg::RANGE_CAL_DATA, Address::WO)),
      dacLsbPosDataAddr(mbRegister(mbreg::RANGE_CAL_DATA + 2, Address::WO)),
      dacMsbNegDataAddr(mbRegister(mbreg::RANGE_CAL_DATA + 4, Address::WO)),
      dacLsbNegDataAddr(mbRegister(mbreg::RANGE_CAL_DATA + 6, Address::WO)),
      dacCtrlDataAddr(mbRegister(mbreg::RANGE_CAL_CTRL, Address::WO)),
      dacStartStopAddr(mbRegister(mbreg::RANGE_CAL_START, Address::WO)),
      rangeCalEnableAH(mbField(dacAddr, 0)), chopSourceAH(mbField(dacAddr, 1)),
      rangeCalDCOutpAH(mbField(dacAddr, 2)), rangeCalOutpGainAH(mbField(dacAddr, 3)),
      rangeCalInputAttenAH(mbField(dacAddr, 4)), rangeCalInputAttenChAAH(mbField(dacAddr, 5)),
      rangeCalInputAttenChBAH(mbField(dacAddr, 6)), rangeCalOutpSensChAAH(mbField(dacAddr, 7)),
      rangeCalOutpSensChBAH(mbField(dacAddr, 8)), rangeCalMsbPosDataAH(mbWhole(dacMsbPosDataAddr)),
      rangeCalLsbPosDataAH(mbWhole(dacLsbPosDataAddr)), rangeCalMsbNegDataAH(mbWhole(dacMsbNegDataAddr)),
      rangeCalLsbNegDataAH(mbWhole(dacLsbNegDataAddr)), rangeCalCtrlDataAH(mbWhole(dacCtrlDataAddr)),
      rangeCalStartStopAH(mbField(dacStartStopAddr, 0)), trigInLevelAH(mbField(trigDacDataCtrlAddr, 4, 8)),
      dacOperationModeAH(mbField(trigDacDataCtrlAddr, 12, 2)) {
    mbWrite(dacOperationModeAH, 0);
}
