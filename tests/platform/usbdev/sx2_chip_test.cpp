// The USB device chip model on the host board's bus, its interrupt inputs,
// DMA channels 0 and 1 paced by its FIFOs, and the PC's end of the cable.
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/pci.h"
#include "platform/usbdev/usb_port.h"
#include "tests/platform/usbdev/sx2_chip_fixture.h"

namespace {

int lineRuns = 0;
void countRun(long) {
    ++lineRuns;
    (void)busRead16(SX2_PORT_CMD);   // takes the causes
}

class Sx2ChipTest : public Sx2ChipFixture {
protected:
    void SetUp() override {
        Sx2ChipFixture::SetUp();
        lineRuns = 0;
    }
};

TEST_F(Sx2ChipTest, CommandPortWritesNibblesAndAnswersReadsOnThePort) {
    writeReg(0x2E, 0xBE);
    EXPECT_EQ(sx2ChipRegister(0x2E), 0xBE);
    EXPECT_EQ(readReg(0x05), 0x02);   // the revision
    // READY drops after a byte and comes back a moment later.
    command(0x81);
    EXPECT_EQ(busRead32(0xEF60071C) & SX2_READY_GPIO, 0u);
    (void)busRead32(0xEF60071C);
    EXPECT_EQ(busRead32(0xEF60071C) & SX2_READY_GPIO, SX2_READY_GPIO);
}

TEST_F(Sx2ChipTest, LevelInputRunsWhileLatchedAndEnabledAndRelatchesWhileActive) {
    // READY is pending from power-on: the line is low (active) on input 25.
    ASSERT_EQ(intConnect(SX2_INT_LEVEL, countRun, 0), OK);
    EXPECT_EQ(lineRuns, 0);
    intEnable(SX2_INT_LEVEL);   // enabled while active: runs at once, once
    EXPECT_EQ(lineRuns, 1);
    EXPECT_EQ(dcrRead(DCR_UIC0_SR) & uicBit(SX2_INT_LEVEL), 0u);
    // A line that stays active latches again after each clear.
    intDisable(SX2_INT_LEVEL);
    sx2ChipHoldLine(true);
    for (int i = 0; i < 3; ++i) {
        sysDcrUicsrClear(uicBit(SX2_INT_LEVEL));
        EXPECT_NE(dcrRead(DCR_UIC0_SR) & uicBit(SX2_INT_LEVEL), 0u) << i;
    }
    // Edge-triggered, it latches only when it becomes active.
    dcrWrite(DCR_UIC0_TR, uicBit(SX2_INT_LEVEL));
    sysDcrUicsrClear(uicBit(SX2_INT_LEVEL));
    EXPECT_EQ(dcrRead(DCR_UIC0_SR) & uicBit(SX2_INT_LEVEL), 0u);
    sx2ChipHoldLine(false);
}

TEST_F(Sx2ChipTest, ChipAnswersStandardRequestsFromItsRamBySpeed) {
    // Device 18, qualifier 10, two configurations of 9 (HS 0x200, FS 0x40), a string.
    std::vector<uint8_t> t = {18, 1, 0, 2, 0, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 1, 0, 1, 2, 3, 1,
                              10, 6, 0, 2, 0, 0, 0, 64, 1, 0,
                              9, 2, 9, 0, 1, 1, 0, 0xC0, 50,
                              9, 2, 9, 0, 1, 1, 0, 0x80, 51,
                              4, 3, 9, 4, 6, 3, 'a', 0, 'b', 0};
    loadDescriptors(t);
    ASSERT_EQ(sx2ChipDescriptorRam(), t);
    writeReg(0x01, 0x00);   // joins the bus
    struct Case {
        UsbSpeed speed;
        uint16_t value;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {UsbSpeed::High, 0x0200, {9, 2, 9, 0, 1, 1, 0, 0xC0, 50}},
        {UsbSpeed::Full, 0x0200, {9, 2, 9, 0, 1, 1, 0, 0x80, 51}},
        {UsbSpeed::High, 0x0700, {9, 7, 9, 0, 1, 1, 0, 0x80, 51}},
        {UsbSpeed::Full, 0x0700, {9, 7, 9, 0, 1, 1, 0, 0xC0, 50}},
        {UsbSpeed::High, 0x0600, {10, 6, 0, 2, 0, 0, 0, 64, 1, 0}},
        {UsbSpeed::High, 0x0301, {6, 3, 'a', 0, 'b', 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(usbPortAttach(c.speed));
        uint8_t buf[64] = {};
        UsbResult r = usbPortControl({0x80, 0x06, c.value, 0, 64}, buf, 1000);
        ASSERT_EQ(r.error, 0) << std::hex << c.value;
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + r.bytes), c.want) << std::hex << c.value;
    }
    // Type 9 is not the chip's: it goes to the firmware, which stalls it here.
    std::thread firmware([] {
        while (!((busRead16(SX2_PORT_CMD) >> 8) & 0x80)) {   // the cause byte: SETUP
        }
        writeReg(0x32, 0xFF);
    });
    UsbResult r = usbPortControl({0x80, 0x06, 0x0900, 0, 8}, nullptr, 5000);
    firmware.join();
    EXPECT_EQ(r.error, EPIPE);
}

TEST_F(Sx2ChipTest, PacedChannelZeroTakesFifoTwoAsItFillsAndEndsWithTerminalCount) {
    writeReg(0x01, 0x00);
    ASSERT_TRUE(usbPortAttach(UsbSpeed::Full));
    std::vector<uint8_t> memory(400, 0xEE);
    uint32_t bus = sysDmaBusAddress(memory.data(), memory.size());
    dcrWrite(DCR_DMA0_SA0, SX2_PORT_FIFO2);
    dcrWrite(DCR_DMA0_DA0, bus);
    dcrWrite(DCR_DMA0_CT0, 100);   // 200 bytes
    dcrWrite(DCR_DMA0_CR0, 0x26F413A0 | 0x80000000);
    EXPECT_NE(dcrRead(DCR_DMA0_SR) & 0x00000800, 0u);   // busy, waiting for data
    std::vector<uint8_t> sent(300);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i * 7);
    UsbResult r = usbPortBulkOut(2, sent.data(), sent.size(), 1000);
    // Three 64-byte packets fill FIFO2 only until the channel has taken 200 bytes.
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, 300u);
    EXPECT_NE(dcrRead(DCR_DMA0_SR) & 0x80000000, 0u);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 200),
              std::vector<uint8_t>(sent.begin(), sent.begin() + 200));
    EXPECT_EQ(memory[200], 0xEE);
    EXPECT_NE(dcrRead(DCR_DMA0_SR) & 0x00008000, 0u);   // the rest waits in FIFO2
}

TEST_F(Sx2ChipTest, FullFifoRefusesUntilTheTimeLimitAndStallIsEpipe) {
    writeReg(0x01, 0x00);
    ASSERT_TRUE(usbPortAttach(UsbSpeed::Full));
    std::vector<uint8_t> data(4 * 64, 1);
    UsbResult r = usbPortBulkOut(2, data.data(), data.size(), 50);
    EXPECT_EQ(r.error, ETIMEDOUT);
    EXPECT_EQ(r.bytes, 3u * 64);
    writeReg(0x06, 0xA3 | 0x04);
    r = usbPortBulkOut(2, data.data(), 64, 50);
    EXPECT_EQ(r.error, EPIPE);
    usbPortDetach();
    r = usbPortBulkIn(6, data.data(), 64, 50);
    EXPECT_EQ(r.error, ENODEV);
}

TEST_F(Sx2ChipTest, EmptyBulkOutIsOneZeroLengthPacket) {
    writeReg(0x01, 0x00);
    struct Case {
        const char* what;
        bool attached;
        size_t before;   // bytes sent ahead of it
        int error;
    };
    const Case cases[] = {
        {"taken", true, 0, 0},
        {"refused while FIFO2 is full", true, 3 * 64, ETIMEDOUT},
        {"no device", false, 0, ENODEV},
    };
    std::vector<uint8_t> data(3 * 64, 1);
    for (const Case& c : cases) {
        if (c.attached) {
            ASSERT_TRUE(usbPortAttach(UsbSpeed::Full)) << c.what;
        } else {
            usbPortDetach();
        }
        if (c.before > 0) {
            ASSERT_EQ(usbPortBulkOut(2, data.data(), c.before, 1000).error, 0) << c.what;
        }
        UsbResult r = usbPortBulkOut(2, nullptr, 0, 50);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.bytes, 0u) << c.what;
    }
}

// Device 18, one configuration (value 1) of 9 at each speed.
const std::vector<uint8_t> kOneConfiguration = {18, 1, 0, 2, 0, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 1, 0, 1, 2, 3, 1,
                                                9,  2, 9, 0, 1, 1, 0, 0xC0, 50,
                                                9,  2, 9, 0, 1, 1, 0, 0x80, 50};

TEST_F(Sx2ChipTest, BusResetAndSetConfigurationClearHaltsAndToggles) {
    loadDescriptors(kOneConfiguration);
    writeReg(0x01, 0x00);
    struct Case {
        const char* what;
        void (*reset)();
    };
    const Case cases[] = {
        {"a bus reset", [] { usbPortReset(); }},
        {"SET_CONFIGURATION", [] { ASSERT_EQ(usbPortControl({0x00, 0x09, 1, 0, 0}, nullptr, 50).error, 0); }},
    };
    std::vector<uint8_t> packet(64, 9), in(64);
    for (const Case& c : cases) {
        ASSERT_TRUE(usbPortAttach(UsbSpeed::Full)) << c.what;
        // One packet taken moves both toggles to DATA1.
        ASSERT_EQ(usbPortBulkOut(2, packet.data(), packet.size(), 50).error, 0) << c.what;
        for (int i = 0; i < 32; ++i) (void)busRead16(SX2_PORT_FIFO2);
        writeReg(0x06, uint8_t(sx2ChipRegister(0x06) | 0x04));
        writeReg(0x08, uint8_t(sx2ChipRegister(0x08) | 0x04));
        ASSERT_EQ(usbPortBulkOut(2, packet.data(), packet.size(), 50).error, EPIPE) << c.what;
        ASSERT_EQ(usbPortBulkIn(6, in.data(), in.size(), 50).error, EPIPE) << c.what;
        c.reset();
        EXPECT_EQ(sx2ChipRegister(0x06) & 0x04, 0) << c.what;
        EXPECT_EQ(sx2ChipRegister(0x08) & 0x04, 0) << c.what;
        uint8_t status[2] = {0xFF, 0xFF};
        EXPECT_EQ(usbPortControl({0x82, 0x00, 0, 0x02, 2}, status, 50).error, 0) << c.what;
        EXPECT_EQ(status[0], 0) << c.what;
        // Both ends start again at DATA0: the next packet lands in FIFO2.
        EXPECT_EQ(usbPortBulkOut(2, packet.data(), packet.size(), 50).error, 0) << c.what;
        EXPECT_EQ(readReg(0x1E) & 0x02, 0) << c.what << ": the packet was dropped as a repeat";
        EXPECT_EQ(usbPortBulkIn(6, in.data(), in.size(), 20).error, ETIMEDOUT) << c.what;
        usbPortDetach();
    }
}

// What the device does not have is a request error: a configuration other
// than 0 and its own is stalled by the chip and changes nothing; the status
// of an interface or endpoint it lacks goes to the firmware (SETUP), while
// the chip answers for those it has.
TEST_F(Sx2ChipTest, WhatTheDeviceDoesNotHaveIsNotTheChipsToAnswer) {
    loadDescriptors(kOneConfiguration);
    writeReg(0x01, 0x00);
    ASSERT_TRUE(usbPortAttach(UsbSpeed::High));
    ASSERT_EQ(usbPortControl({0x00, 0x09, 1, 0, 0}, nullptr, 50).error, 0);
    for (uint16_t value : {2, 255, 256, 65535}) {
        EXPECT_EQ(usbPortControl({0x00, 0x09, value, 0, 0}, nullptr, 50).error, EPIPE) << value;
        uint8_t now = 0;
        ASSERT_EQ(usbPortControl({0x80, 0x08, 0, 0, 1}, &now, 50).error, 0) << value;
        EXPECT_EQ(now, 1) << value;
    }
    EXPECT_EQ(usbPortControl({0x00, 0x09, 0, 0, 0}, nullptr, 50).error, 0);   // back to the address state
    struct Case {
        uint8_t type;
        uint16_t index;
        bool chips;
    };
    const Case cases[] = {{0x80, 0, true},     {0x81, 0, true},     {0x81, 1, false},     {0x82, 0x00, true},
                          {0x82, 0x80, true},  {0x82, 0x02, true},  {0x82, 0x86, true},   {0x82, 0x88, true},
                          {0x82, 0x06, false}, {0x82, 0x82, false}, {0x82, 0x03, false}};
    for (const Case& c : cases) {
        uint8_t status[2] = {0xFF, 0xFF};
        UsbResult r = usbPortControl({c.type, 0x00, 0, c.index, 2}, status, 50);
        EXPECT_EQ(r.error, c.chips ? 0 : ETIMEDOUT) << std::hex << int(c.type) << " " << c.index;
        // The packet the firmware would read (each read once: nothing new reads 0).
        std::vector<uint8_t> packet;
        for (int i = 0; i < 8; ++i) packet.push_back(readReg(0x32));
        std::vector<uint8_t> left = {c.type, 0, 0, 0, uint8_t(c.index), 0, 2, 0};
        EXPECT_EQ(packet, c.chips ? std::vector<uint8_t>(8, 0) : left) << std::hex << int(c.type) << " " << c.index;
    }
    usbPortDetach();
}

}  // namespace
