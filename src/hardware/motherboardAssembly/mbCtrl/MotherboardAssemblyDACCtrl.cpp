#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyDACCtrl.h"

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"

MotherboardDACCtrl::MotherboardDACCtrl(uint32_t first, uint32_t second)
    : dacAddr(mbRegister(first, Address::WO)), trigDacDataCtrlAddr(mbRegister(second, Address::WO)),
      dacMsbPosDataAddr(mbRegister(second + 0x8, Address::WO)),
      dacLsbPosDataAddr(mbRegister(second + 0xA, Address::WO)),
      dacMsbNegDataAddr(mbRegister(second + 0xC, Address::WO)),
      dacLsbNegDataAddr(mbRegister(second + 0xE, Address::WO)),
      dacCtrlDataAddr(mbRegister(second + 0x10, Address::WO)),
      dacStartStopAddr(mbRegister(second + 0x12, Address::WO)),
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
