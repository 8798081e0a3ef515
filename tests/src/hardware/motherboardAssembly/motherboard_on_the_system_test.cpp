// The motherboard assembly as the hardware start-up registers it, beside the
// front-panel board and its simulated panel processor: the display link test
// and the housekeeping scaling of the board revisions.
#include <string>

#include "platform/bus.h"
#include "platform/motherboard.h"
#include "platform/panel_sim.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "tests/src/hardware/hardware_fixture.h"

namespace {

// Runs the display link test and the housekeeping conversion on the assembly that HardwareInit
// registers, fetched from the hardware manager instead of being built by hand. Link faults are set
// in the simulated panel, and raw converter results come from a device mapped over the board's
// result registers. Both tests walk a table on one assembly, so each row sets the state it depends
// on.
class MotherboardOnTheSystemTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        ASSERT_TRUE(HardwareInit());
        mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        ASSERT_NE(mb, nullptr);
    }
    // Folds the result into one string, so a single comparison covers the verdict and the reason;
    // it reports what the last SelfTest left.
    std::string lvdsEntry() {
        Hardware::SelfTestInfo info;
        mb->GetSelfTestInfo(info);
        for (const auto& e : info)
            if (e.testName == "LVDS") return e.pass ? "pass" : "fail " + e.failureReason;
        return "missing";
    }
    MotherboardAssembly* mb = nullptr;
};

TEST_F(MotherboardOnTheSystemTest, TheDisplayLinkTestReadsTheLineBackThroughThePanel) {
    struct Case {
        const char* name;
        int stuckAt;
        bool silent;
        std::string entry;
    } cases[] = {
        {"a good link", -1, false, "pass"},
        {"the line stuck low", 0, false, "fail Read 0, expected 1"},
        {"the line stuck high", 1, false, "fail Read 1, expected 0"},
        {"a panel that stopped answering", -1, true, "fail FP Comms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh setting per row drops the stuck level of the row before; -1 means not stuck.
        PanelSimSelfTest st;
        st.lvdsStuckAt = c.stuckAt;
        panelSimSetSelfTest(st);
        panelSimSetSilent(c.silent);
        EXPECT_EQ(mb->SelfTest(), c.entry == "pass");
        EXPECT_EQ(lvdsEntry(), c.entry);
    }
}

// The negative rails are scaled for the board's revision (revision 1 has
// other dividers); the others are the same on every board.
TEST_F(MotherboardOnTheSystemTest, HousekeepingScalingFollowsTheBoardRevision) {
    // Raw 0 gives the offset alone, and 0x8000 stands for 1.25 V at the converter: on revision 2
    // the minus 5 V rail reads 1.25 * 6.94 - 14.85 = -6.175. Revision 5 uses the same minus 12 V
    // offset as revision 2.
    struct Case {
        int revision;
        MotherboardADCCtrl::ADCChannel channel;
        uint16_t raw;
        double volts;
    } cases[] = {
        {1, MotherboardADCCtrl::Minus5_VOLT, 0, -11.22},
        {1, MotherboardADCCtrl::Minus12_VOLT, 0x8000, 1.25 * 7.8 - 22.44},
        {2, MotherboardADCCtrl::Minus5_VOLT, 0, -14.85},
        {2, MotherboardADCCtrl::Minus5_VOLT, 0x8000, 1.25 * 6.94 - 14.85},
        {2, MotherboardADCCtrl::Minus12_VOLT, 0, -30.3},
        {5, MotherboardADCCtrl::Minus12_VOLT, 0x8000, 1.25 * 13.12 - 30.3},
        {5, MotherboardADCCtrl::Plus5_VOLT, 0x8000, 5.5},
    };
    // Fourteen 16-bit results fill the 0x1C bytes mapped below, so the byte offset halved is the
    // channel number.
    struct Results : BusDevice {
        uint16_t raw[14] = {};
        uint32_t read(uint32_t off, int) override { return raw[off / 2]; }
        void write(uint32_t, int, uint32_t) override {}
    } adc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << c.revision << ", channel " << c.channel);
        ASSERT_TRUE(mb->WriteInfo(std::to_string(c.revision)));
        ASSERT_EQ(mb->GetCurrentMotherboardHWRev(), c.revision);
        ASSERT_TRUE(busMap(MB_WINDOW + mbreg::ADC_FIRST, 0x1C, &adc));
        adc.raw[c.channel] = c.raw;
        float v = mb->GetADCCtrlHandle()->getTestADC(c.channel);
        busUnmap(&adc);
        EXPECT_NEAR(v, c.volts, 1e-5);
    }
}

}  // namespace
