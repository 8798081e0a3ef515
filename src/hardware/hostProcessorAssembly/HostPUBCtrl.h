// The host board's FPGA: its configuration at start-up, the two external-bus
// banks the board's peripherals use (the FPGA's registers; the GPIB
// controller and the FPGA's configuration port) and the FPGA's nine 16-bit
// registers, named in the latch manager for the diagnostic latch commands.
#pragma once

#include <cstdint>

#include "src/hardware/framework/address.h"
#include "src/hardware/framework/address_handle.h"
#include "src/hardware/framework/latch_manager.h"

class HostPUBCtrl {
public:
    static constexpr uint32_t PUB_INPUT_REG_OFFSET = 0x800000;
    static constexpr uint32_t PUB_OUTPUT_REG_OFFSET = 0x800000;
    static constexpr uint32_t PUB_PIN_DIR_REG_OFFSET = 0x800002;
    static constexpr uint32_t PUB_DMA_MODE_REG_OFFSET = 0x800004;
    static constexpr uint32_t PUB_INT_ENABLE_REG_OFFSET = 0x800006;
    static constexpr uint32_t PUB_INT_STATUS_REG_OFFSET = 0x800008;
    static constexpr uint32_t PUB_POLARITY_REG_OFFSET = 0x80000A;
    static constexpr uint32_t PUB_ID_REG_OFFSET = 0x80000C;
    static constexpr uint32_t PUB_SELF_TEST_REG_OFFSET = 0x80000E;

    static constexpr uint32_t PUB_CR_SETTING = 0x0009A000;    // bank 6: 16 MiB, read/write, 16-bit
    static constexpr uint32_t PUB_AP_SETTING = 0x028003C0;
    static constexpr uint32_t GPIB_CR_SETTING = 0x00098000;   // bank 4: 16 MiB, read/write, 8-bit
    static constexpr uint32_t GPIB_AP_SETTING = 0x01000380;
    static constexpr uint32_t GPIB_BANK_BASE = 0x60000000;
    static constexpr uint32_t EBC_CFG_SETTING = 0xC0400000;

    HostPUBCtrl(LatchManager* latchManager, uint32_t baseAddress);
    HostPUBCtrl(const HostPUBCtrl&) = delete;
    HostPUBCtrl& operator=(const HostPUBCtrl&) = delete;

    // Sets up the bus banks and configures the FPGA; false (and the
    // registers left alone) when the configuration fails.
    bool LoadFPGA();
    // The FPGA design's revision, from the ID register.
    uint8_t ReadID();

private:
    using Handle = MaskedAddressHandle<uint16_t>;
    Handle* makeRegister(uint32_t offset, Address::Access access, uint16_t width);

    uint32_t m_baseAddress;
    Handle* pubInputReg;
    Handle* pubOutputReg;
    Handle* pubPinDirectionReg;
    Handle* pubDmaModeReg;
    Handle* pubIntEnableReg;
    Handle* pubIntStatusReg;
    Handle* pubIntPolarityReg;
    Handle* pubIDReg;
    Handle* pubSelfTestReg;
};
