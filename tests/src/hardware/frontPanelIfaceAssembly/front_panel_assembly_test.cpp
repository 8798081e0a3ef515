// The front-panel interface board against the model of the panel's processor.
#include <cstdio>

#include "platform/display_hal.h"
#include "platform/lcd.h"
#include "platform/panel_sim.h"
#include "src/fpanel/splash/Splash.h"
#include "src/main/main.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/mem_stream.h"

namespace {

// Runs the front-panel board's start-up, self-test, serial number programming and firmware update
// against a simulated panel. A test sets the simulation's answers first, then builds the board,
// whose constructor already talks to the panel, and finally compares the board's reports with what
// the simulation saw. The update tests follow one path: UpdateInit sets the sizes,
// BuildDefBlockImage fills the buffer from a stream, UpdateBlock sends it to the panel and
// UpdateDone ends the update.
class FrontPanelAssemblyTest : public HardwareFixture {
protected:
    // The driver is deleted first because the base class shuts down the kernel.
    void TearDown() override {
        fpanelDrv_delete();
        HardwareFixture::TearDown();
    }
    // Flattens the self-test results into one string, so that a single comparison covers the
    // names, their order, the verdicts and the reasons. A failure without a reason comes out as
    // "fail ;".
    static std::string entries(const FrontPanelIfaceAssembly& fp) {
        Hardware::SelfTestInfo info;
        fp.GetSelfTestInfo(info);
        std::string s;
        for (const auto& e : info) s += e.testName + ":" + (e.pass ? "pass" : "fail " + e.failureReason) + ";";
        return s;
    }
};

}  // namespace

TEST_F(FrontPanelAssemblyTest, StartUpSwitchesTheLcdOnAndReadsTheIdentity) {
    FrontPanelIfaceAssembly fp;
    EXPECT_EQ(fp.GetHardwareStatus(), FrontPanelIfaceAssembly::HW_STATUS_OKAY);
    PanelSimView v = panelSimView();
    EXPECT_TRUE(v.lcdVcc);
    EXPECT_TRUE(v.lvds);
    EXPECT_TRUE(v.backlight);
    EXPECT_EQ(v.dutyCycle, 80);
    Hardware::HardwareInfo info;
    fp.GetInfo(info);
    // The comparison includes the order of the entries; the serial number test below relies on it
    // when it takes entry 2.
    EXPECT_EQ(info, (Hardware::HardwareInfo{{"Name", "Front Panel Assembly"},
                                            {"Part Number", "K4410-61001"},
                                            {"Serial Number", v.serialNumber},
                                            {"Firmware Revision", "A.01"}}));
    std::string version;
    EXPECT_TRUE(fp.GetVersionString(version, 7));
    EXPECT_EQ(version, "A.01");
    EXPECT_EQ(fp.GetSectorSize(), -1);
}

// The hardware initialisation starts with the front-panel board: the splash
// picture goes up with its first status line.
TEST_F(FrontPanelAssemblyTest, ConstructionPutsUpTheSplashScreen) {
    dispHalReset();
    splash = new Splash;
    FrontPanelIfaceAssembly fp;
    // The picture is copied before drawn() runs, since drawn() resets the display and paints over
    // it.
    std::vector<uint8_t> shown = lcdVisibleImage();
    delete splash;
    splash = nullptr;

    auto drawn = [](const char* text) {
        dispHalReset();
        Splash s;
        s.Show();
        if (text != nullptr) s.UpdateStatusLine(text);
        return lcdVisibleImage();
    };
    EXPECT_EQ(shown, drawn("Initialising Hardware"));
    // Without this check the comparison above would also pass if the status line drew nothing at
    // all.
    EXPECT_NE(shown, drawn(nullptr));
    dispHalReset();
}

TEST_F(FrontPanelAssemblyTest, ASilentPanelLeavesTheBoardUnusableAndItsVersionUnknown) {
    panelSimSetSilent(true);
    FrontPanelIfaceAssembly fp;
    EXPECT_EQ(fp.GetHardwareStatus(), FrontPanelIfaceAssembly::HW_STATUS_FP_ERROR);
    std::string version;
    // The call still succeeds when the panel never answered; only the text tells that the version
    // is unknown.
    EXPECT_TRUE(fp.GetVersionString(version, 0));
    EXPECT_EQ(version, "????");
    EXPECT_EQ(panelSimTakeReceived().size(), 2u);   // two init attempts, nothing after
}

TEST_F(FrontPanelAssemblyTest, SelfTestLimits) {
    FrontPanelIfaceAssembly fp;
    // The rows sit on or just past the limits: 12.3 V and 11.6 V pass for the supply while 12.31 V
    // fails, 2.3 V passes for the reference while 2.71 V fails, and 0.3809 V passes for the
    // thermistor while 1.667 V fails. A matrix answer other than "0" becomes the failure reason.
    const struct {
        float supply, ref, therm;
        std::string matrix;
        int intLogic;
        bool pass;
        std::string entries;
    } cases[] = {
        {12.3f, 2.5f, 1.0f, "0", 1, true,
         "12V Supply:pass;A2D Ref Voltage:pass;Keypad Matrix:pass;Keypad Interrupt Logic:pass;Thermistor Voltage:pass;"},
        {12.31f, 2.3f, 0.3809f, "0", 1, false,
         "12V Supply:fail 12.310 V;A2D Ref Voltage:pass;Keypad Matrix:pass;Keypad Interrupt Logic:pass;"
         "Thermistor Voltage:pass;"},
        {11.6f, 2.71f, 1.667f, "R2C3", 0, false,
         "12V Supply:pass;A2D Ref Voltage:fail 2.710 V;Keypad Matrix:fail R2C3;Keypad Interrupt Logic:fail ;"
         "Thermistor Voltage:fail 1.667 V;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PanelSimSelfTest st;
        st.supplyVoltage = c.supply;
        st.adRefVoltage = c.ref;
        st.matrix = c.matrix;
        st.keypadIntLogic = c.intLogic;
        panelSimSetSelfTest(st);
        panelSimSetThermistor(c.therm);
        EXPECT_EQ(fp.SelfTest(), c.pass);
        // One board runs all the rows, so an exact match also shows that each run replaces the
        // earlier results instead of adding to them.
        EXPECT_EQ(entries(fp), c.entries);
    }
    EXPECT_EQ(fp.GetHardwareStatus(), FrontPanelIfaceAssembly::HW_STATUS_SELF_TEST_FAIL);

    panelSimSetSilent(true);
    EXPECT_FALSE(fp.SelfTest());
    // A panel that does not answer still yields five entries. The interrupt entry is named "Keypad
    // Int Logic" here, not "Keypad Interrupt Logic" as in the rows above.
    EXPECT_EQ(entries(fp),
              "12V Supply:fail Comms;A2D Ref Voltage:fail Comms;Keypad Matrix:fail Comms;Keypad Int Logic:fail Comms;"
              "Thermistor Voltage:fail FP Comms;");
}

TEST_F(FrontPanelAssemblyTest, WriteInfoProgramsTheSerialNumber) {
    FrontPanelIfaceAssembly fp;
    // A comma in the serial number is refused, while a number that is too long is accepted and
    // cut: 14 characters go in and 11 are kept.
    EXPECT_FALSE(fp.WriteInfo("AB,CD"));
    EXPECT_TRUE(fp.WriteInfo("ABCDEFGHIJKLMN"));
    EXPECT_EQ(panelSimView().serialNumber, "ABCDEFGHIJK");
    Hardware::HardwareInfo info;
    fp.GetInfo(info);
    EXPECT_EQ(info[2].second, "ABCDEFGHIJK");
}

TEST_F(FrontPanelAssemblyTest, UpdateInitChecksImageAndSizes) {
    FrontPanelIfaceAssembly fp;
    EXPECT_EQ(fp.UpdateInit(DiagUpdateImage(12), 100, 100), hap_fail);
    EXPECT_EQ(fp.UpdateInit(FPA_APP, 1000, 2000), hap_illegalParmValue);
    EXPECT_EQ(fp.UpdateInit(FPA_APP, 0, 0), hap_illegalParmValue);
    EXPECT_EQ(fp.UpdateInit(FPA_APP, 100, 100), hap_OK);
    EXPECT_EQ(fp.UpdateInit(FPA_APP, 100, 100), HAP_settingsConflict);   // one update at a time
    EXPECT_EQ(fp.GetBlockData(), nullptr);                                 // and that one is ended
    EXPECT_EQ(fp.UpdateInit(FPA_APP, 100, 100), hap_OK);
    EXPECT_TRUE(fp.UpdateDone(true));
}

TEST_F(FrontPanelAssemblyTest, AnImageFromTheUpdateStreamReachesThePanel) {
    FrontPanelIfaceAssembly fp;
    // Two Intel HEX records, 34 bytes with their line ends. The first carries four data bytes, and
    // its checksum E8 brings the sum of all its bytes to 0x200 (0x118 + 0xE8); the second is the
    // end record.
    const std::string image = ":0400000012345678E8\r\n:00000001FF\r\n";
    const int32_t size = int32_t(image.size());
    ASSERT_EQ(fp.UpdateInit(FPA_APP, size, size), hap_OK);
    MemStream s;
    s.feedBytes(image);
    s.feed("\n");
    Scpi_BlockInput block{size, false};
    ASSERT_EQ(fp.BuildDefBlockImage(&block, &s.head), hap_OK);
    panelSimTakeReceived();
    int32_t percent = -1;
    EXPECT_EQ(fp.UpdateBlock(&percent), hap_OK);
    EXPECT_EQ(percent, 100);
    // Each record reaches the panel as its own line, with CR LF reduced to LF.
    EXPECT_EQ(panelSimView().program,
              (std::vector<std::string>{":0400000012345678E8\n", ":00000001FF\n"}));
    EXPECT_TRUE(fp.UpdateDone(true));
}

TEST_F(FrontPanelAssemblyTest, APartOfTheImageIsNeverSent) {
    FrontPanelIfaceAssembly fp;
    const std::string image = ":0400000012345678E8\r\n:00000001FF\r\n";
    const int32_t size = int32_t(image.size());
    ASSERT_EQ(fp.UpdateInit(FPA_APP, size, size), hap_OK);
    MemStream s;
    // The newline ends the message after 10 of the 34 announced bytes.
    s.feedBytes(image.substr(0, 10));
    s.feed("\n");
    Scpi_BlockInput block{size, false};
    EXPECT_NE(fp.BuildDefBlockImage(&block, &s.head), hap_OK);
    // Drops what start-up sent, so the check for an empty list below covers UpdateBlock alone.
    panelSimTakeReceived();
    int32_t percent = -1;
    EXPECT_EQ(fp.UpdateBlock(&percent), hap_fail);
    // Percent started at -1, so the 0 shows that UpdateBlock writes it on a refusal too.
    EXPECT_EQ(percent, 0);
    EXPECT_TRUE(panelSimTakeReceived().empty());
    EXPECT_TRUE(panelSimView().program.empty());
    // The refusal says what was wrong, and the next update starts without it.
    EXPECT_EQ(std::string(fp.GetRefusal()), "image size: 10 of " + std::to_string(size) + " bytes received, flash not changed");
    fp.UpdateDone(false);
    ASSERT_EQ(fp.UpdateInit(FPA_APP, size, size), hap_OK);
    EXPECT_EQ(std::string(fp.GetRefusal()), "");
    fp.UpdateDone(false);
}
