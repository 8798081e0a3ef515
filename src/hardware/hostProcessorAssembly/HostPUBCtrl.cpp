/*
 * Builds handles for the FPGA's memory-mapped registers and loads the FPGA's configuration. The
 * constructor creates the handles and, when it is given a latch manager, enters the same pointers
 * there, so the handles must outlive those entries. LoadFPGA programs the external-bus banks
 * first, then configures the FPGA, and writes a register only once that has succeeded. ReadID
 * depends on the same order: the ID register belongs to the design that LoadFPGA loads.
 */
#include "src/hardware/hostProcessorAssembly/HostPUBCtrl.h"

#include "bsp/board_support.h"
#include "bsp/fpga_config.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/kernel.h"
#include "src/hardware/hostfpga_table.h"
#include "src/utils/logging.h"

namespace {

constexpr unsigned PUB_EBC_BANK = 6;
constexpr uint32_t CPC0_CR0_CLEAR = 0x00200000;

// The bus controller's registers are reached in two steps, the number through CFGADDR and the
// value through CFGDATA. Interrupts stay locked over the pair so that no handler can select
// another register in between.
void ebcWrite(unsigned reg, uint32_t value) {
    int key = intLock();
    dcrWrite(DCR_EBC0_CFGADDR, reg);
    dcrWrite(DCR_EBC0_CFGDATA, value);
    intUnlock(key);
}

}  // namespace

HostPUBCtrl::Handle* HostPUBCtrl::makeRegister(uint32_t offset, Address::Access access, uint16_t width) {
    return new Handle(new MemMapAddress(m_baseAddress + offset, access, 0), 0, width);
}

HostPUBCtrl::HostPUBCtrl(LatchManager* latchManager, uint32_t baseAddress) : m_baseAddress(baseAddress) {
    // Input and output share offset 0x800000, told apart only by the direction of the access,
    // hence one RO and one WO handle on the same address.
    pubInputReg = makeRegister(PUB_INPUT_REG_OFFSET, Address::RO, 7);
    pubOutputReg = makeRegister(PUB_OUTPUT_REG_OFFSET, Address::WO, 7);
    pubPinDirectionReg = makeRegister(PUB_PIN_DIR_REG_OFFSET, Address::RW, 7);
    pubDmaModeReg = makeRegister(PUB_DMA_MODE_REG_OFFSET, Address::RW, 3);
    pubIntEnableReg = makeRegister(PUB_INT_ENABLE_REG_OFFSET, Address::RW, 7);
    pubIntStatusReg = makeRegister(PUB_INT_STATUS_REG_OFFSET, Address::RO, 7);
    pubIntPolarityReg = makeRegister(PUB_POLARITY_REG_OFFSET, Address::RW, 7);
    pubIDReg = makeRegister(PUB_ID_REG_OFFSET, Address::RO, 8);
    pubSelfTestReg = makeRegister(PUB_SELF_TEST_REG_OFFSET, Address::RW, 8);
    if (latchManager == nullptr) return;
    latchManager->Add({"Host PUB Input Reg", pubInputReg});
    latchManager->Add({"Host PUB Output Reg", pubOutputReg});
    latchManager->Add({"Host PUB Pin Dir Reg", pubPinDirectionReg});
    latchManager->Add({"Host PUB DMA Mode Reg", pubDmaModeReg});
    latchManager->Add({"Host PUB Int Enable Reg", pubIntEnableReg});
    latchManager->Add({"Host PUB Int Status Reg", pubIntStatusReg});
    latchManager->Add({"Host PUB Int Polarity Reg", pubIntPolarityReg});
    latchManager->Add({"Host PUB ID Reg", pubIDReg});
    latchManager->Add({"Host PUB Self Test Reg", pubSelfTestReg});
}

bool HostPUBCtrl::LoadFPGA() {
    // Base and settings are joined by OR, so the base must be zero in the setting's bits:
    // 0x40000000 | 0x0009A000 gives 0x4009A000.
    ebcWrite(EBC0_BnCR(PUB_EBC_BANK), m_baseAddress | PUB_CR_SETTING);
    ebcWrite(EBC0_BnAP(PUB_EBC_BANK), PUB_AP_SETTING);
    sysFpgaEbcConfigSet(GPIB_BANK_BASE | GPIB_CR_SETTING);
    sysFpgaEbcAccessSet(GPIB_AP_SETTING);
    ebcWrite(EBC0_CFG, EBC_CFG_SETTING);
    {
        // The lock covers the whole read-modify-write, so a change made to CR0 by an interrupt
        // handler cannot be lost.
        int key = intLock();
        dcrWrite(DCR_CPC0_CR0, dcrRead(DCR_CPC0_CR0) & ~CPC0_CR0_CLEAR);
        intUnlock(key);
    }
    if (fpgaConfig(fpgaConfigData, fpgaConfigDataSize) == -1) {
        vantor1_printf(logLevelFault, "HostPUBCtrl::LoadFPGA(): Failed to load the FPGA.\n");
        return false;
    }
    pubPinDirectionReg->Write(uint16_t(0));
    return true;
}

uint8_t HostPUBCtrl::ReadID() {
    uint8_t id = 0;
    pubIDReg->Read(id);
    return id;
}
