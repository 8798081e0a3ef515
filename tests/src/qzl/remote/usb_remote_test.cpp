// The USB interface and the connection life cycle on a loopback driver of the
// test's own, with no framework behind the connections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bsp/board_support.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "src/hardware/hardware_init.h"
#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "src/qzl/qzl_remote.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "tests/src/qzl/remote/loop_driver.h"
#include "tests/support/host_assembly.h"
#include "tests/support/os_layers.h"
#include "tests/support/temp_dir.h"

namespace {

class UsbRemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir = makeTempDir("duo-usb");
        hostSetStateDir(stateDir);
        kernelInit(KernelClock::Virtual);
        sysHwInitReset();
        // A board of revision 2 with its USB device port: the host assembly
        // reports USB present.
        HostBoardSettings board;
        board.configWord = configWord();
        boardHostReset(board);
        sysHwInit();
        sysHwInit2();
        HardwareInit();
        ASSERT_NE(registerHostAssembly(), nullptr);
        QzlRemoteModules m{};
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        m.memMgrHandle = mem;
        control = new QzlRemoteControl(m);  // no evaluator table: every module set fails to open
        qzlRemoteControl = control;
        remote_driverOpens.usb = LoopDriver::usbOpen;
    }
    void TearDown() override {
        delete control;
        kernelRunUntilIdle();
        kernelShutdown();
        resetOsLayers();
        LoopDriver::release();
        remote_driverOpens.usb = usb_Open;
        mem->close(mem);
        std::filesystem::remove_all(stateDir);
    }
    virtual uint16_t configWord() const { return 0x4522; }
    QzlRemoteControl* control = nullptr;
    MemoryHandle mem = nullptr;
    std::string stateDir;
};

// A board of revision 1 has no USB device port: no driver is opened.
class UsbRemoteOnRevisionOneTest : public UsbRemoteTest {
protected:
    uint16_t configWord() const override { return 0x4521; }
};

TEST_F(UsbRemoteOnRevisionOneTest, MissingHardwareStartsNothing) {
    EXPECT_FALSE(control->UsbRemoteStart());
    EXPECT_EQ(LoopDriver::last, nullptr);
    EXPECT_EQ(control->GetUsbRemoteHandle(), nullptr);
}

TEST_F(UsbRemoteTest, IllegalUsbStrings) {
    struct Case {
        const char* text;
        bool legal;
    } cases[] = {{"1234567890", true}, {"", true}, {"12:34", false}, {"a/b", false}, {"x\"y", false},
                 {"*", false},        {"q?", false}, {"<", false},   {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(QzlUsbRemote::CheckForIllegalCharacters(c.text), c.legal) << (c.text ? c.text : "null");
}

TEST_F(UsbRemoteTest, UsbAddressNamesVendorProductAndSerial) {
    char buffer[64] = "unchanged";
    EXPECT_FALSE(getUsbAddress(buffer, sizeof buffer));  // no USB interface yet
    EXPECT_STREQ(buffer, "unchanged");
    ASSERT_TRUE(control->UsbRemoteStart());
    ASSERT_TRUE(getUsbAddress(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer).rfind("11390::27426::", 0), 0u) << buffer;
    char small[8] = "";
    ASSERT_TRUE(getUsbAddress(small, sizeof small));
    EXPECT_STREQ(small, "11390::");  // bounded by the buffer
}

TEST_F(UsbRemoteTest, ConnectionWithoutModuleSetLetsItsDriverGo) {
    ASSERT_TRUE(control->UsbRemoteStart());
    ASSERT_NE(control->GetUsbRemoteHandle()->Connection(), nullptr);
    kernelRunUntilIdle();  // the connection task runs and cannot open its modules
    ASSERT_NE(LoopDriver::last, nullptr);
    EXPECT_TRUE(LoopDriver::last->closed);
    EXPECT_EQ(control->GetUsbRemoteHandle()->Connection(), nullptr);
    char buffer[16] = "unchanged";
    EXPECT_FALSE(getUsbAddress(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "unchanged");
}

TEST_F(UsbRemoteTest, RemoteStateFollowsRlcAndGoesLocal) {
    ASSERT_TRUE(control->UsbRemoteStart());
    QzlUsbRemoteConnection* c = control->GetUsbRemoteHandle()->Connection();
    EXPECT_FALSE(control->isRemote());
    QzlRemoteConnection::RLC_Notify(0x80, c);
    EXPECT_TRUE(control->isRemote());
    QzlRemoteConnection::RLC_Notify(0x00, c);
    EXPECT_FALSE(control->isRemote());
    QzlRemoteConnection::PMT_Notify(nullptr, 0, c);  // a complete program message
    EXPECT_TRUE(control->isRemote());
    control->returnToLocal();
    EXPECT_FALSE(control->isRemote());
}

}  // namespace
