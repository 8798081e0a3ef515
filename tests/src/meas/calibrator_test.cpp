// The power reference output: the reference calibrator register of the
// motherboard model (its 1 mW source) and LED 0x41 of the front-panel
// processor simulation.
#include <algorithm>

#include "include/channel.h"
#include "meas_fixture.h"
#include "platform/bus.h"
#include "platform/motherboard.h"
#include "platform/panel_sim.h"
#include "src/meas/calibrator.h"
#include "tests/support/output_capture.h"

namespace {

// Checks the calibrator against the simulated hardware from three sides: the words reaching its
// register, the state of the simulated source, and the LED as the panel simulation sees it.
// refWrites brackets one operation with the bus log, so a test compares just the words logged
// while it ran. ledLit first lets kernel time pass, because the LED changes only once the panel
// has taken its message. Calibrators made here are handed to keptObjects, not deleted by the
// tests.
bool ledLit() {
    kernelAdvance(20);   // the panel processor takes the message
    std::vector<int> on = panelSimView().ledsOn;
    return std::find(on.begin(), on.end(), 0x41) != on.end();
}

// The words written to the reference calibrator register while `op` runs.
template <class Op>
std::vector<uint32_t> refWrites(Op op) {
    busLogStart();
    op();
    busLogStop();
    std::vector<uint32_t> w;
    // Order and repeats are kept, so two off() calls give {0, 0} and not {0}.
    for (const BusAccess& a : busLogTake())
        if (a.write && a.addr == MB_WINDOW + mbreg::REF_CALIBRATOR) w.push_back(a.value);
    return w;
}

class CalibratorTest : public MeasFixture {};

TEST_F(CalibratorTest, StoredOnSwitchesTheReferenceOnAtConstruction) {
    setBool(IST_outp_rosc_state, 0, true);
    CalibratorInst* cal = nullptr;
    // Constructed inside the lambda so that the constructor's own register write is logged.
    EXPECT_EQ(refWrites([&] { cal = new CalibratorInst; }), std::vector<uint32_t>{0xFFFF});
    keptObjects().push_back(cal);
    EXPECT_TRUE(cal->isOn);
    EXPECT_TRUE(motherboardReferenceSource().on);
    EXPECT_TRUE(ledLit());
}

TEST_F(CalibratorTest, EachSwitchWritesTheRegisterAndDrivesTheLed) {
    auto* cal = new CalibratorInst;   // stored off
    keptObjects().push_back(cal);
    EXPECT_FALSE(cal->isOn);
    EXPECT_FALSE(ledLit());
    EXPECT_EQ(refWrites([&] { cal->on(); }), std::vector<uint32_t>{0xFFFF});
    EXPECT_TRUE(motherboardReferenceSource().on);
    EXPECT_TRUE(ledLit());
    EXPECT_EQ(refWrites([&] {
                  cal->off();
                  cal->off();
              }),
              (std::vector<uint32_t>{0, 0}))
        << "off twice writes twice";
    EXPECT_FALSE(cal->isOn);
    EXPECT_FALSE(motherboardReferenceSource().on);
    EXPECT_FALSE(ledLit());
    // The last off() left isOn false, so the true below comes from initialise() taking up the
    // stored setting.
    setBool(IST_outp_rosc_state, 0, true);
    cal->initialise();
    EXPECT_TRUE(cal->isOn);
}

// The channels' power-reference queries and switches act on the meter's one
// reference: each switch reaches the register, and both channels read it.
TEST_F(CalibratorTest, TheChannelsSwitchAndReadTheOneReference) {
    // The shared pointer is put back at the end; the checks between are EXPECTs, which do not
    // return early, so a failing one cannot skip that.
    CalibratorInst* kept = calibrator;
    calibrator = nullptr;
    EXPECT_FALSE(ChannelAB::ChannelACalibratorIsOnCheck()) << "no reference made yet";
    EXPECT_TRUE(refWrites([] { ChannelAB::ChannelABCalibratorSetOn(); }).empty());
    calibrator = new CalibratorInst;   // stored off
    keptObjects().push_back(calibrator);
    struct Case {
        void (*op)();
        uint32_t written;
        bool on;
    };
    const Case cases[] = {{ChannelAB::ChannelABCalibratorSetOn, 0xFFFF, true},
                          {ChannelAB::ChannelABCalibratorSetOff, 0, false},
                          {ChannelAB::ChannelABCalibratorSetOn, 0xFFFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        EXPECT_EQ(refWrites(c.op), std::vector<uint32_t>{c.written});
        EXPECT_EQ(motherboardReferenceSource().on, c.on);
        EXPECT_EQ(bool(ChannelAB::ChannelACalibratorIsOnCheck()), c.on);
        EXPECT_EQ(bool(ChannelAB::ChannelBCalibratorIsOnCheck()), c.on);
    }
    calibrator = kept;
}

class CalibratorWithoutPanelTest : public MeasFixture {
protected:
    // googletest constructs the fixture before calling SetUp, so the flag is already set by then.
    CalibratorWithoutPanelTest() { silentPanel_ = true; }
};

TEST_F(CalibratorWithoutPanelTest, TheOutputStillSwitchesWithoutItsLed) {
    OutputCapture out;
    // Construction itself logs the message sought below, so capture and threshold come first.
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    auto* cal = new CalibratorInst;
    keptObjects().push_back(cal);
    EXPECT_NE(out.log().find("Failed to construct the Calibrator Properly"), std::string::npos);
    // The panel listens again and its earlier messages are discarded, so an empty list below means
    // on() sent nothing, not that the panel was deaf.
    panelSimSetSilent(false);
    panelSimTakeReceived();
    EXPECT_EQ(refWrites([&] { cal->on(); }), std::vector<uint32_t>{0xFFFF});
    EXPECT_TRUE(cal->isOn);
    kernelAdvance(20);
    EXPECT_TRUE(panelSimTakeReceived().empty()) << "nothing sent to the panel";
}

}  // namespace
