// The USB host board's assembly: controller revision, identity, clients.
#include <gtest/gtest.h>

#include "tests/src/hardware/usbHostAssembly/usb_link_fixture.h"

namespace {

class UsbAssemblyTest : public HardwareFixture {};

TEST_F(UsbAssemblyTest, TheControllersRevisionIsTheBoardsHardwareRevision) {
    // The low byte of the OHCI revision register is the revision, 0x10 = 16, and bit 8 is the
    // legacy flag, hence the 1 in the second latch.
    UsbOhciFunction ohci(0x00000110);
    // The controller must be on the bus before the assembly is constructed; the test below shows
    // that the constructor otherwise finds no board.
    ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci));
    auto* latches = new LatchManager;
    auto* board = new USBHostAssembly(latches);
    ASSERT_EQ(board->GetHardwareStatus(), USBHostAssembly::HW_STATUS_OKAY);
    uint8_t revision = 0;
    board->GetHWRevision(revision);
    EXPECT_EQ(revision, 16);
    uint64_t value = 0;
    ASSERT_TRUE(latches->SetActive("USB2 Revision"));
    ASSERT_TRUE(latches->GetValue(value));
    EXPECT_EQ(value, 16u);
    ASSERT_TRUE(latches->SetActive("USB2 Legacy"));
    ASSERT_TRUE(latches->GetValue(value));
    EXPECT_EQ(value, 1u);
    Hardware::HardwareInfo info;
    ASSERT_TRUE(board->GetInfo(info));
    EXPECT_EQ(info, (Hardware::HardwareInfo{{"Name", "USB Host Assembly"},
                                            {"Part Number", "NEC 720101"},
                                            {"Serial Number", ""},
                                            {"Hardware Revision", "R16"}}));
    std::string version;
    EXPECT_TRUE(board->GetVersionString(version));
    EXPECT_EQ(version, "R16");
    EXPECT_FALSE(board->GetVersionString(version, 0));

    EXPECT_EQ(board->GetUSBTmc488CtrlHandle(0), nullptr);   // before it is made
    EXPECT_TRUE(board->CreateUSBTmc488Ctrl(0));
    EXPECT_NE(board->GetUSBTmc488CtrlHandle(0), nullptr);
    // Clients are numbered 0 to 3, so 4 is refused when creating, and an index below zero yields a
    // null handle.
    EXPECT_FALSE(board->CreateUSBTmc488Ctrl(4));
    EXPECT_EQ(board->GetUSBTmc488CtrlHandle(-1), nullptr);

    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_FALSE(board->WriteInfo(""));
    EXPECT_NE(out.log().find("USBHostAssembly::WriteInfo(): Incorrect number of values (expected 0, got 1).\n"),
              std::string::npos);
    // Board and latches are handed over instead of deleted. The kernel stops before the controller
    // is removed, and the removal must happen here because ohci is a local that ends with this
    // test.
    keptObjects().push_back(board);
    keptObjects().push_back(latches);
    kernelShutdown();
    pciDeviceRemove(&ohci);
    kernelInit(KernelClock::Virtual);
}

TEST_F(UsbAssemblyTest, WithoutTheControllerTheBoardIsNotPresent) {
    // Has to exist before the board, whose constructor writes the message. The null latch manager
    // is accepted on this path.
    OutputCapture out;
    USBHostAssembly board(nullptr);
    EXPECT_EQ(board.GetHardwareStatus(), USBHostAssembly::HW_STATUS_NOT_PRESENT);
    EXPECT_NE(out.log().find("USBHostAssembly::USBHostAssembly: USB Host Assembly not present.\n"), std::string::npos);
}

}  // namespace
