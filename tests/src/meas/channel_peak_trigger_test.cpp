// The trigger hardware of the peak channels as the boards and the
// motherboard hold it after a capture set-up: mode and routing by source,
// slope and external edge, hold-off, level codes with their re-arm level,
// and the wexel range-switch codes.
#include "peak_setup_fixture.h"
#include "platform/motherboard.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/sensor.h"

namespace {

constexpr uint16_t EDGE_SELECT_BIT = 1u << 11;

// Detector codes that tell the power asked for: a thousandth of a milliwatt
// a code, on every range, in the detector's 16-bit word (the codes of a watt
// and more wrap; those of the switch points are chosen by the test).
int16_t codeOf(double watts) {
    return static_cast<int16_t>(static_cast<int32_t>(watts * 1e6 + (watts >= 0 ? 0.5 : -0.5)));
}
int16_t upSwitchCode = 0, downSwitchCode = 0;
constexpr double UP_POWER = 1.0, DOWN_POWER = 2.0;   // the switch points the test sets
void fakeLevels(struct sensor*, double watts, float, int32_t* dspLower, int32_t* dspUpper, int16_t* ll, int16_t* lu,
                int16_t* ul, int16_t* uu) {
    *dspLower = *dspUpper = codeOf(watts);
    *ll = *lu = *ul = *uu = codeOf(watts);
    if (watts == UP_POWER) *lu = upSwitchCode;
    if (watts == DOWN_POWER) *ul = downSwitchCode;
}

class PeakTriggerTest : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            peakSensor(c, NOT_KNOWN);
            ab[c]->sensor->getVForPowerByRange = fakeLevels;
            onlyGate0(c, 0, 1e-6);
        }
        setF64(IST_trig_holdoff, 0, 1e-3);
    }
    MotherboardTriggerControl* mb() { return cwStuff->trigControl(); }
    // The upper and lower comparator codes of sensor range 0, high gain.
    std::pair<int16_t, int16_t> levels(int c) { return {fpga(c).level[0][0][0], fpga(c).level[0][0][1]}; }
};

TEST_F(PeakTriggerTest, TheSourceChoosesTheBoardsModeAndHoldOff) {
    struct Case {
        int channel;
        trigger_source_t source;
        trig_mode_t mode;
        DapTrigMode board;
        uint32_t holdoff;   // 20 ns steps
    } cases[] = {
        {0, INTernal1, FPGA_TRIG_INTERNAL, DapTrigMode::Internal, 50000},
        {1, INTernal1, FPGA_TRIG_SLAVE, DapTrigMode::Slave, 0},
        {1, INTernal2, FPGA_TRIG_INTERNAL, DapTrigMode::Internal, 50000},
        {0, EXTernal, FPGA_TRIG_EXTERNAL, DapTrigMode::External, 50000},
    };
    for (const Case& k : cases) {
        setEnum(IST_trig_source, k.channel, k.source);
        setUpCapture(k.channel);
        EXPECT_EQ(ab[k.channel]->trigData.trig_mode, k.mode) << k.channel << " " << k.source;
        EXPECT_EQ(fpga(k.channel).mode, k.board) << k.channel << " " << k.source;
        EXPECT_EQ(fpga(k.channel).holdoff, k.holdoff) << k.channel << " " << k.source;
    }
    setEnum(IST_trig_source, 1, INTernal2);
    setUpCapture(1);
    EXPECT_EQ(mb()->getTrigSelect(), MotherboardTriggerControl::INT2_DIGITAL);
    setEnum(IST_trig_source, 0, INTernal1);
    setUpCapture(0);
    EXPECT_EQ(mb()->getTrigSelect(), MotherboardTriggerControl::INT1_DIGITAL);
}

TEST_F(PeakTriggerTest, TheExternalEdgeIsChosenOnTheMotherboard) {
    setEnum(IST_trig_source, 0, EXTernal);
    for (const Qzl_GenericEnum slope : {SYS_TRIG_SLOPE_NEG, SYS_TRIG_SLOPE_POS}) {
        setEnum(IST_trig_slope, 0, slope);
        setUpCapture(0);
        EXPECT_FALSE(fpga(0).negative) << slope;   // the board always sees a rising edge
        EXPECT_EQ((motherboardTriggerControl() & EDGE_SELECT_BIT) != 0, slope == SYS_TRIG_SLOPE_NEG);
    }
}

TEST_F(PeakTriggerTest, AFreeRunOfTheMasterHandsTheExternalTriggerToItsSlave) {
    setEnum(IST_trig_source, 0, EXTernal);
    setEnum(IST_trig_source, 1, INTernal1);
    setUpCapture(0);
    setUpCapture(1);
    ASSERT_EQ(ab[1]->trigData.trig_mode, FPGA_TRIG_SLAVE);
    setUpCapture(0, ACQ_FREE_RUN);
    EXPECT_EQ(ab[0]->trigData.trig_mode, FPGA_TRIG_FREE_RUN);
    EXPECT_EQ(ab[1]->trigData.trig_mode, FPGA_TRIG_EXTERNAL);
    EXPECT_EQ(fpga(1).mode, DapTrigMode::External);
}

TEST_F(PeakTriggerTest, TheReArmLevelFollowsTheSlopeAndTheHysteresis) {
    setEnum(IST_trig_source, 0, INTernal1);
    setF64(IST_trig_level, 0, 1e-3);
    setF64(IST_trig_hysteresis, 0, 1.5);
    struct Case {
        Qzl_GenericEnum levelAuto, slope;
        double autoLevel;
        int16_t upper, lower;
    } cases[] = {
        // None known: measured from the board's holds first (an idle board
        // holds nothing: 0 W), then used as a known one.
        {1, SYS_TRIG_SLOPE_POS, 9.91e37, 1, 0},
        {1, SYS_TRIG_SLOPE_POS, 2e-3, 2001, 2000},   // a known automatic level: no hysteresis (the board parts equal codes)
        {0, SYS_TRIG_SLOPE_POS, 0, 1000, 667},     // re-arm below the level
        {0, SYS_TRIG_SLOPE_NEG, 0, 1500, 1000},    // re-arm above it, on the upper codes
    };
    for (const Case& k : cases) {
        setEnum(IST_trig_level_auto, 0, k.levelAuto);
        setEnum(IST_trig_slope, 0, k.slope);
        ab[0]->autoData.trig_auto_level = k.autoLevel;
        setUpCapture(0);
        EXPECT_EQ(levels(0), std::make_pair(k.upper, k.lower)) << k.levelAuto << " " << k.slope << " " << k.autoLevel;
        EXPECT_EQ(fpga(0).negative, k.slope == SYS_TRIG_SLOPE_NEG);
    }
    EXPECT_EQ(ab[0]->autoData.trig_auto_level, 1e-3);   // the manual level became the automatic one
}

TEST_F(PeakTriggerTest, FastModeSpacesFewTriggersByTheHoldOff) {
    setEnum(IST_trig_source, 0, INTernal1);
    setF64(IST_trig_holdoff, 0, 1e-6);
    ab[0]->speed = S_FAST_SPEED;
    for (const auto& [count, holdoff] : {std::pair<uint16_t, double>{4, 1.0 / 1200}, {10, 1e-6}}) {
        setU16(IST_trig_count, 0, count);
        setUpCapture(0);
        EXPECT_NEAR(trig(0)->GetHoldoffDuration(), holdoff, 1e-12) << count;
    }
}

TEST_F(PeakTriggerTest, RangeSwitchCodesStayInsideTheConverter) {
    ab[0]->wexelOffsetData.switch_point_lower_range = UP_POWER;
    ab[0]->wexelOffsetData.switch_point_upper_range = DOWN_POWER;
    struct Case {
        int16_t up, down, programmedUp, programmedDown;
    } cases[] = {{8191, -8191, 8190, -8190}, {8190, -8192, 8190, -8190}, {1200, -300, 1200, -300}};
    for (const Case& k : cases) {
        upSwitchCode = k.up;
        downSwitchCode = k.down;
        inTask([&] { ab[0]->channel_setAutoRangingLevels(); });
        EXPECT_EQ(fpga(0).wexelUp, k.programmedUp) << k.up;
        EXPECT_EQ(fpga(0).wexelDown, k.programmedDown) << k.down;
        EXPECT_EQ(ab[0]->trigData.trig_changeUpLevel, k.programmedUp);
    }
}

}  // namespace
