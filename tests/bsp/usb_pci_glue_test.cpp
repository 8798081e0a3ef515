// The USB host stack's bus glue on a board with host controllers on PCI.
#include "bsp/usb_pci_glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bus.h"
#include "platform/pci.h"
#include "tests/bsp/bsp_fixture.h"
#include "tests/support/output_capture.h"

namespace {

// Puts two OHCI controllers and one EHCI controller on PCI bus 0, device 4, as functions 0 to 2,
// and drives the glue against them: lookup by class, configuration reads, port I/O, address
// conversion, interrupts and the EXT2 register. SetUp adds the functions and empties raised, in
// which handler logs its argument so that a test can tell which connection ran. The two constants
// pack class, subclass and programming interface: 0x0C0310 is 12, 3, 16, the three numbers the
// lookups pass separately.
constexpr uint32_t OHCI = 0x0C0310, EHCI = 0x0C0320;

std::vector<long> raised;
void handler(long p) { raised.push_back(p); }

class UsbGlueTest : public BspTest {
protected:
    void SetUp() override {
        BspTest::SetUp();
        ohci0_.SetBar(0, 0x1000, false);
        ohci0_.SetInterruptPin(1);
        ohci0_.SetInterruptLine(26);
        ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci0_));
        ASSERT_TRUE(pciDeviceAdd(0, 4, 1, &ohci1_));
        ASSERT_TRUE(pciDeviceAdd(0, 4, 2, &ehci_));
        raised.clear();
    }
    void TearDown() override {
        // The functions are members of the fixture and were registered by address, so they leave
        // the bus before they are destroyed.
        for (PciFunction* f : {&ohci0_, &ohci1_, &ehci_}) pciDeviceRemove(f);
        BspTest::TearDown();
    }
    PciFunction ohci0_{0x1033, 0x0035, OHCI, 0x43};
    PciFunction ohci1_{0x1033, 0x0035, OHCI, 0x43};
    PciFunction ehci_{0x1033, 0x00E0, EHCI, 0x04};
};

TEST_F(UsbGlueTest, ControllersAreFoundByClassAndIndex) {
    // The index counts among the matching functions: interface 16 with index 1 is the second OHCI,
    // function 1, and index 2 finds nothing because the EHCI answers to 32. A negative index finds
    // nothing either.
    struct Case {
        uint8_t cls, sub, pgmIf;
        int index;
        int found;
        uint8_t func;
    } cases[] = {{12, 3, 16, 0, 1, 0}, {12, 3, 16, 1, 1, 1}, {12, 3, 16, 2, 0, 0},
                 {12, 3, 32, 0, 1, 2}, {12, 3, 0, 0, 0, 0},  {12, 3, 16, -1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.pgmIf) << " #" << c.index);
        // 9 is no place in use here, so an output that the lookup failed to set would show.
        uint8_t bus = 9, dev = 9, func = 9;
        EXPECT_EQ(usbPciClassFind(c.cls, c.sub, c.pgmIf, c.index, &bus, &dev, &func), c.found);
        if (c.found) {
            EXPECT_EQ(bus, 0);
            EXPECT_EQ(dev, 4);
            EXPECT_EQ(func, c.func);
        }
    }
    EXPECT_EQ(usbPciClassFind(12, 3, 16, 1, nullptr, nullptr, nullptr), 1);   // places optional
}

TEST_F(UsbGlueTest, ConfigurationReadsAndTheHeader) {
    EXPECT_EQ(usbPciWordGet(0, 4, 0, 0), 0x1033);
    // Offset 8 holds the class code above the revision byte, here 0x0C031043.
    EXPECT_EQ(usbPciDwordGet(0, 4, 0, 8), (OHCI << 8) | 0x43);
    EXPECT_EQ(usbPciByteGet(0, 4, 0, 0x3C), 26);
    EXPECT_EQ(usbPciDwordGet(0, 4, 0, 0x100), 0u);   // a failed read reads as 0
    EXPECT_EQ(usbPciWordGet(0, 4, 0, -2), 0u);

    UsbPciConfigHeader h;
    // A non-zero fill makes a field that is not written stand out.
    std::memset(&h, 0xAB, sizeof h);
    usbPciConfigHeaderGet(0, 4, 0, &h);
    EXPECT_EQ(h.vendorId, 0x1033);
    EXPECT_EQ(h.deviceId, 0x0035);
    EXPECT_EQ(h.classCode, 12);
    EXPECT_EQ(h.subClass, 3);
    EXPECT_EQ(h.progIf, 16);
    EXPECT_EQ(h.revisionId, 0x43);
    EXPECT_EQ(h.intLine, 26);
    EXPECT_EQ(h.intPin, 1);
    EXPECT_EQ(h.base[1], 0u);
    EXPECT_EQ(h.reserved[0], 0);   // cleared first
    // A null header is accepted; the check is that the call returns.
    usbPciConfigHeaderGet(0, 4, 0, nullptr);
}

TEST_F(UsbGlueTest, IoIsLittleEndianInThePciIoWindow) {
    BusRam ports(0x100);
    // Port 0x400 lands on byte 0 of this RAM, so its bytes show the order in which the values went
    // out.
    ASSERT_TRUE(busMap(USB_PCI_IO_BASE + 0x400, 0x100, &ports));
    usbPciWordOut(0x400, 0x1234);
    usbPciDwordOut(0x404, 0x11223344);
    usbPciByteOut(0x408, 0x5A);
    // The word 0x1234 is stored as 34 12, bytes 2 and 3 stay untouched, and the double word starts
    // at byte 4.
    EXPECT_EQ(std::vector<uint8_t>(ports.bytes().begin(), ports.bytes().begin() + 9),
              (std::vector<uint8_t>{0x34, 0x12, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x5A}));
    EXPECT_EQ(usbPciWordIn(0x400), 0x1234);
    EXPECT_EQ(usbPciDwordIn(0x404), 0x11223344u);
    EXPECT_EQ(usbPciByteIn(0x408), 0x5A);
    // The RAM is local to the test, so it must leave the bus before it goes out of scope.
    busUnmap(&ports);
}

TEST_F(UsbGlueTest, AddressConversion) {
    EXPECT_EQ(usbPciMemioOffset(), 0x40000000u);
    // Bus addresses lie 0x20000000 above memory addresses; the conversion back subtracts the same
    // amount.
    EXPECT_EQ(usbMemToPci(0x00100000), 0x20100000u);
    EXPECT_EQ(usbPciToMem(0x20100000), 0x00100000u);
    // 0 is the answer for an address that cannot be converted.
    EXPECT_EQ(usbMemToPci(0x20000000), 0u);   // outside the window
    EXPECT_EQ(usbPciMemFlush(0x1000, 64), OK);
    EXPECT_EQ(usbPciMemInvalidate(0x1000, 0), OK);
}

TEST_F(UsbGlueTest, InterruptsConnectAndRestore) {
    ASSERT_EQ(usbPciIntConnect(handler, 7, 26), 0);
    // Connecting also sets the line's bit in the interrupt controller's enable register.
    EXPECT_NE(dcrRead(DCR_UIC0_ER) & uicBit(26), 0u);
    pciRaiseInterrupt(26);
    // The handler has run by the time the kernel is idle again, with the argument given at connect
    // time.
    kernelRunUntilIdle();
    EXPECT_EQ(raised, std::vector<long>{7});
    EXPECT_EQ(usbPciIntRestore(handler, 7, 26), 0);
    EXPECT_EQ(dcrRead(DCR_UIC0_ER) & uicBit(26), 0u);
    EXPECT_EQ(usbPciIntRestore(handler, 7, 26), -1);   // no longer connected
    // A line number of 40 is refused.
    EXPECT_EQ(usbPciIntConnect(handler, 7, 40), -1);

    // Below 16 the connections are counted: the last restore disables.
    ASSERT_EQ(usbPciIntConnect(handler, 1, 5), 0);
    ASSERT_EQ(usbPciIntConnect(handler, 2, 5), 0);
    EXPECT_EQ(usbPciIntUsage(5), 2);
    // The count goes from 2 to 1 here, so the line stays enabled for the other connection; the
    // next restore brings it to 0.
    EXPECT_EQ(usbPciIntRestore(handler, 1, 5), 0);
    EXPECT_NE(dcrRead(DCR_UIC0_ER) & uicBit(5), 0u);
    EXPECT_EQ(usbPciIntRestore(handler, 2, 5), 0);
    EXPECT_EQ(usbPciIntUsage(5), 0);
    EXPECT_EQ(dcrRead(DCR_UIC0_ER) & uicBit(5), 0u);
}

TEST_F(UsbGlueTest, Ext2SetUpRegister) {
    OutputCapture out;
    EXPECT_EQ(usbExt2Set(12, 3, 16, 1, 0x12345678), 0);
    EXPECT_EQ(out.console(), "Controller found.\nWrote EXT2 = 0x12345678\n");
    // Index 1 selected the second OHCI, so the value must be found in function 1.
    EXPECT_EQ(usbPciDwordGet(0, 4, 1, USB_EXT2_REG), 0x12345678u);
    EXPECT_EQ(usbExt2Show(12, 3, 16, 1), 0);
    EXPECT_EQ(out.console(), "Controller found.\nRead EXT2 = 0x12345678\n");
    EXPECT_EQ(usbExt2Set(12, 3, 16, 2, 1), -1);
    EXPECT_EQ(out.console(), "No controller found\n");
    // Programming interface 0 matches none of the three functions.
    EXPECT_EQ(usbExt2Show(12, 3, 0, 0), -1);
    EXPECT_EQ(out.console(), "No controller found\n");
}

TEST_F(UsbGlueTest, TheSecondInitialisationSetsUpTheFirstOhciController) {
    sysHwInitReset();
    sysHwInit();
    sysHwInit2();
    // Of the three functions just the first OHCI is written; the other OHCI and the EHCI still
    // read 0.
    EXPECT_EQ(usbPciDwordGet(0, 4, 0, USB_EXT2_REG), 32u);
    EXPECT_EQ(usbPciDwordGet(0, 4, 1, USB_EXT2_REG), 0u);
    EXPECT_EQ(usbPciDwordGet(0, 4, 2, USB_EXT2_REG), 0u);
}

}  // namespace
