// The PCI configuration space and the PCI interrupt lines of the host board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"

namespace {

// Gives each test a freshly reset board with one function at bus 0, device 3. The board keeps the
// address of device_, so SetStatus on the member shows up in later configuration reads.
class PciTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_pci_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
        // The flags after the size set the low BAR bits: the third argument marks I/O space (bit
        // 0) and the fourth a prefetchable window (bit 3).
        device_.SetBar(0, 0x1000, false);
        device_.SetBar(1, 0x100, true);
        device_.SetBar(2, 0x100000, false, true);
        device_.SetInterruptPin(1);
        ASSERT_TRUE(pciDeviceAdd(0, 3, 0, &device_));
    }
    void TearDown() override {
        kernelShutdown();
        // The board refers to the member itself, so it must be taken off the bus before the
        // fixture is destroyed.
        pciDeviceRemove(&device_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    PciFunction device_{0x1E7D, 0xDEAD, 0x118000, 0x21};
};

TEST_F(PciTest, HostBridgeAndDevicesAreFoundByIdAndIndex) {
    int bus = -1, dev = -1, func = -1;
    ASSERT_EQ(pciFindDevice(PCI_HOST_BRIDGE_VENDOR, PCI_HOST_BRIDGE_DEVICE, 0, &bus, &dev, &func), OK);
    EXPECT_EQ(dev, 0);
    // The shift drops the revision byte and leaves the 24-bit class code.
    EXPECT_EQ(pciConfigRead32(0, 0, 0, 0x08) >> 8, 0x060000u);   // a host bridge
    EXPECT_EQ(pciConfigRead32(0, 0, 0, 0x14), 0x20000008u);      // the inbound window

    // It has the same ids as device_, so only the index tells them apart: index 0 is device 3 and
    // index 1 is device 5.
    PciFunction second{0x1E7D, 0xDEAD, 0x118000, 0};
    ASSERT_TRUE(pciDeviceAdd(0, 5, 0, &second));
    EXPECT_FALSE(pciDeviceAdd(0, 5, 0, &device_));   // the place is taken
    // Device numbers have five bits, so 31 is the last one.
    EXPECT_FALSE(pciDeviceAdd(0, 32, 0, &device_));
    const struct {
        int index;
        STATUS status;
        int dev;
    } cases[] = {{0, OK, 3}, {1, OK, 5}, {2, ERROR, -1}, {-1, ERROR, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Set again for each case, so that a failed search shows it left the output alone and not
        // a 5 from the case before.
        dev = -1;
        EXPECT_EQ(pciFindDevice(0x1E7D, 0xDEAD, c.index, &bus, &dev, &func), c.status);
        EXPECT_EQ(dev, c.dev);
    }
    // A local object has to leave the bus before it goes out of scope.
    pciDeviceRemove(&second);
    EXPECT_EQ(pciFindDevice(0x1E7D, 0xDEAD, 1, &bus, &dev, &func), ERROR);
}

TEST_F(PciTest, ConfigurationReadsOfEachWidth) {
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t l = 0;
    EXPECT_EQ(pciConfigInWord(0, 3, 0, 0, &w), OK);
    EXPECT_EQ(w, 0x1E7D);
    EXPECT_EQ(pciConfigInWord(0, 3, 0, 2, &w), OK);
    EXPECT_EQ(w, 0xDEAD);
    EXPECT_EQ(pciConfigInLong(0, 3, 0, 0, &l), OK);
    EXPECT_EQ(l, 0xDEAD1E7Du);
    EXPECT_EQ(pciConfigInByte(0, 3, 0, 8, &b), OK);
    EXPECT_EQ(b, 0x21);
    EXPECT_EQ(pciConfigInByte(0, 3, 0, 0x3D, &b), OK);
    EXPECT_EQ(b, 1);
    // An empty place still reads with OK, so a caller must look for all ones in the value and not
    // at the status.
    EXPECT_EQ(pciConfigInLong(0, 9, 0, 0, &l), OK);   // nothing there
    EXPECT_EQ(l, 0xFFFFFFFFu);
    EXPECT_EQ(pciConfigInWord(0, 3, 0, 1, &w), ERROR);   // unaligned
    // 254 is not a multiple of 4, and four bytes from there would run past the 256-byte space.
    EXPECT_EQ(pciConfigInLong(0, 3, 0, 254, &l), ERROR);
}

TEST_F(PciTest, BarsAnswerTheAllOnesProbeWithTheirSize) {
    const struct {
        // A BAR keeps only the address bits above its size. For BAR 1, size 0x100, 0x40001235
        // loses its low byte to give 0x40001200, and the I/O bit makes it 0x40001201. BAR 3 was
        // never set up and stays 0.
        int bar;
        uint32_t probe;      // read back after writing all ones
        uint32_t assigned;   // read back after writing 0x40001235
    } cases[] = {
        {0, 0xFFFFF000, 0x40001000}, {1, 0xFFFFFF01, 0x40001201},
        {2, 0xFFF00008, 0x40000008}, {3, 0x00000000, 0x00000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        int reg = 0x10 + 4 * c.bar;
        uint32_t v = 0;
        EXPECT_EQ(pciConfigOutLong(0, 3, 0, reg, 0xFFFFFFFF), OK);
        pciConfigInLong(0, 3, 0, reg, &v);
        EXPECT_EQ(v, c.probe);
        pciConfigOutLong(0, 3, 0, reg, 0x40001235);
        pciConfigInLong(0, 3, 0, reg, &v);
        EXPECT_EQ(v, c.assigned);
    }
}

TEST_F(PciTest, IdsStayStatusClearsOnOnesOthersAreWritten) {
    device_.SetStatus(0x8200);
    pciConfigOutLong(0, 3, 0, 0, 0);             // ids are read-only
    // The mask covers the status half with zeros as its value. Writing back the status as read
    // would clear its latched bits.
    pciConfigModifyLong(0, 3, 0, 4, 0xFFFF0007, 7);
    EXPECT_EQ(pciConfigRead32(0, 3, 0, 0), 0xDEAD1E7Du);
    EXPECT_EQ(pciConfigRead32(0, 3, 0, 4), 0x82000007u);   // zeros leave the status
    // Only the bit written as one is cleared: 0x8200 becomes 0x0200, and the command half keeps
    // its 7.
    pciConfigOutWord(0, 3, 0, 6, 0x8000);
    EXPECT_EQ(pciConfigRead32(0, 3, 0, 4), 0x02000007u);
    pciConfigOutByte(0, 3, 0, 0x0C, 8);
    pciConfigOutByte(0, 3, 0, 0x0D, 0x40);
    pciConfigOutByte(0, 3, 0, 0x3C, 27);
    pciConfigOutByte(0, 3, 0, 0x3D, 4);          // the pin is wired
    EXPECT_EQ(pciConfigRead32(0, 3, 0, 0x0C) & 0xFFFF, 0x4008u);
    // 27 is 0x1B in the low byte; the pin above it stays 1 although 4 was written.
    EXPECT_EQ(pciConfigRead32(0, 3, 0, 0x3C) & 0xFFFF, 0x011Bu);
}

// Handlers of a level run in order while the level is enabled; the status bit
// latches either way and clears on writing it back.
std::vector<long> calls;
void record(long p) { calls.push_back(p); }

TEST_F(PciTest, RaisedLinesLatchAndReachEnabledHandlers) {
    // The list is global because the handlers are plain functions, so entries from an earlier run
    // must go first.
    calls.clear();
    ASSERT_EQ(pciIntConnect(27, record, 1), OK);
    ASSERT_EQ(pciIntConnect(27, record, 2), OK);
    EXPECT_EQ(pciIntConnect(32, record, 3), ERROR);
    pciRaiseInterrupt(27);
    kernelRunUntilIdle();
    EXPECT_TRUE(calls.empty());   // not enabled
    // Level 0 is the most significant bit, so level 27 is bit 31 - 27 = 4, or 0x10. The mask 0x3C
    // covers levels 26 to 29.
    EXPECT_EQ(dcrRead(DCR_UIC0_SR) & 0x3C, 0x10u);
    ASSERT_EQ(intEnable(27), OK);
    pciRaiseInterrupt(27);
    kernelRunUntilIdle();
    // Two raises came before this, but the one made while disabled adds no second run.
    EXPECT_EQ(calls, (std::vector<long>{1, 2}));
    dcrWrite(DCR_UIC0_SR, 0x10);
    EXPECT_EQ(dcrRead(DCR_UIC0_SR) & 0x3C, 0u);
    ASSERT_EQ(intDisable(27), OK);
    pciRaiseInterrupt(27);
    kernelRunUntilIdle();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(intEnable(40), ERROR);
}

}  // namespace
