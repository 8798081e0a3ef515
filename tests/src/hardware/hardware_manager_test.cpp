// The hardware manager's registry: lookups, names in index order, the whole
// system's self test and the reboot of every board.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/sys_lib.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/output_capture.h"

namespace {

std::vector<std::pair<std::string, int>> reboots;   // board name, start type

// A board whose self test passes or fails with one entry, and that notes its reboots.
class TestAssembly : public Hardware {
public:
    TestAssembly(const char* name, bool passes) : m_passes(passes) { infoValName = name; }
    bool ReadInfo() override { return true; }
    bool SelfTest() override {
        ++tested;
        selfTestInfo.clear();
        SelfTestEntry e;
        e.Set("Loopback", m_passes, "no echo");
        selfTestInfo.push_back(e);
        return m_passes;
    }
    void Reboot(int32_t startType) override { reboots.push_back({infoValName, startType}); }
    int tested = 0;

private:
    bool m_passes;
};

class HardwareManagerTest : public HardwareFixture {};

TEST_F(HardwareManagerTest, RegistryAnswersByIndexAndListsNamesInIndexOrder) {
    ASSERT_TRUE(HardwareInit());
    HardwareManager& m = *hwManager;
    EXPECT_TRUE(m.GetValidHardware());
    for (auto index : {HardwareManager::HW_DAP_ASSEMBLY_A, HardwareManager::HW_DAP_ASSEMBLY_D,
                       HardwareManager::HW_USB_HOST_ASSEMBLY}) {
        EXPECT_EQ(m.GetHardware(index), nullptr) << index;
        EXPECT_FALSE(m.GetHardwarePresent(index)) << index;
    }
    TestAssembly usb("USB test", true), dapB("DAP2 test", true), other("other", true);
    m.AddHardware({HardwareManager::HW_USB_HOST_ASSEMBLY, &usb});
    m.AddHardware({HardwareManager::HW_DAP_ASSEMBLY_B, &dapB});
    m.AddHardware({HardwareManager::HW_DAP_ASSEMBLY_B, &other});   // keeps the first
    EXPECT_EQ(m.GetHardware(HardwareManager::HW_DAP_ASSEMBLY_B), &dapB);
    HardwareManager::HardwareNames names{"stale"};
    EXPECT_TRUE(m.GetHardwareNames(&names));
    EXPECT_EQ(names, (HardwareManager::HardwareNames{"Host Processor Assembly", "Motherboard Assembly",
                                                      "Front Panel Assembly", "DAP2 test", "USB test"}));

    for (int32_t chanNo : {-1, 4, 1000}) {
        EXPECT_EQ(m.GetDAPAssemblyCtrlHandle(chanNo), nullptr) << chanNo;
        EXPECT_EQ(m.GetUSBHostAssemblyCtrlHandle(chanNo), nullptr) << chanNo;
    }
}

TEST_F(HardwareManagerTest, SelfTestTestsEveryBoardAndShowsTheFailures) {
    ASSERT_TRUE(HardwareInit());
    OutputCapture out;
    TestAssembly good("DAP test", true), bad("DAP2 test", false), last("USB test", true);
    hwManager->AddHardware({HardwareManager::HW_DAP_ASSEMBLY_A, &good});
    hwManager->AddHardware({HardwareManager::HW_DAP_ASSEMBLY_B, &bad});
    hwManager->AddHardware({HardwareManager::HW_USB_HOST_ASSEMBLY, &last});
    out.log();
    out.console();
    EXPECT_FALSE(hwManager->SelfTest());
    EXPECT_EQ(good.tested, 1);
    EXPECT_EQ(bad.tested, 1);
    EXPECT_EQ(last.tested, 1);   // tested after the failure too
    EXPECT_EQ(out.log(), "DAP2 test self test info:\n - Loopback: FAILED, no echo\n");
    EXPECT_EQ(out.console(), "reporter->ReportHappening( HAP_selfTestFailed );\n");

    EXPECT_TRUE(hwManager->ShowSelfTestInfo());
    EXPECT_EQ(out.log(),
              "Host Processor Assembly self test info:\n - B9461: OK, \n"
              "Motherboard Assembly self test info:\n - LVDS: OK, \n - Video Memory: OK, \n"
              "Front Panel Assembly self test info:\n - 12V Supply: OK, \n - A2D Ref Voltage: OK, \n"
              " - Keypad Matrix: OK, \n - Keypad Interrupt Logic: OK, \n - Thermistor Voltage: OK, \n"
              "DAP test self test info:\n - Loopback: OK, \n"
              "DAP2 test self test info:\n - Loopback: FAILED, no echo\n"
              "USB test self test info:\n - Loopback: OK, \n");
}

TEST_F(HardwareManagerTest, ARebootReachesEveryBoardOnceInIndexOrder) {
    ASSERT_TRUE(HardwareInit());
    ASSERT_TRUE(HardwareInit());   // a second model: the hook is still added once
    TestAssembly usb("USB test", true), dapA("DAP test", true), dapC("DAP3 test", true);
    hwManager->AddHardware({HardwareManager::HW_USB_HOST_ASSEMBLY, &usb});
    hwManager->AddHardware({HardwareManager::HW_DAP_ASSEMBLY_C, &dapC});
    hwManager->AddHardware({HardwareManager::HW_DAP_ASSEMBLY_A, &dapA});
    reboots.clear();
    int before = sysRebootCount();
    EXPECT_EQ(reboot(2), OK);
    EXPECT_EQ(sysRebootCount(), before + 1);
    EXPECT_EQ(sysRebootLastStartType(), 2);
    EXPECT_EQ(reboots, (std::vector<std::pair<std::string, int>>{{"DAP test", 2}, {"DAP3 test", 2}, {"USB test", 2}}));
}

}  // namespace
