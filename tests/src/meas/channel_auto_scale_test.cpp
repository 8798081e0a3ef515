// The automatic scale of peak channel A on the simulated board: a pulse of
// 10 us (1000 counts) every 50 us at 1 mW is searched for, then the time
// base, gate 1, the power axes, the trigger and the capture follow from it;
// a failed search changes nothing; both end the pending operation.
#include "auto_level_fixture.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/meas/maths.h"
#include "src/meas/trigger.h"
#include "src/scpi/bus_events.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr Qzl_GenericEnum SCALE_TRIG_NORM = 0, SCALE_TRIG_AUTO = 1;

TEST(FindNearestDivStep, RoundsUpToTheNextStepOfOneTwoFive) {
    const struct {
        double x, step;
    } cases[] = {{0.0011, 0.002}, {0.003, 0.005}, {0.007, 0.01}, {0.001, 0.001}, {1.0, 2.0},
                 {10.0, 20.0},    {2.22e-6, 5e-6}, {1.11e-4, 2e-4}, {0.0, 0.0},   {-1.0, 0.0}};
    for (const auto& c : cases) EXPECT_NEAR(findNearestDivStep(c.x), c.step, c.step * 1e-12) << c.x;
}

class AutoScaleTest : public AutoLevelFixture {
protected:
    // A triggers on its own signal; B on A's (a slave) or on its own.
    void SetUp() override {
        AutoLevelFixture::SetUp();
        for (int c = 0; c < 2; ++c) {
            setEnum(IST_trig_source, c, INTernal1);
            setEnum(IST_acquisitionMode, c, ACQ_CONT_TRIG);
            ab[c]->autoData.trig_auto_level = 1e-3;
            ab[c]->autoData.auto_delay_done = 1;
            onlyGate0(c, 0, 10e-6);
            units(c, TraceUnit::watts);
            setUpCapture(c);
            dapBoard(c)->setInput([](uint64_t n) {
                const bool high = n % 5000 < 1000;
                return DapSample{high ? int16_t(8191) : int16_t(0), high ? int16_t(1000) : int16_t(0), 0};
            });
        }
        hold(0, 0, 1000);   // 0 .. 1 mW
        hold(1, 0, 500);
        setF64(IST_trig_level, 0, 3e-3);
        setF64(IST_trig_delay, 0, 1e-6);
        setF64(IST_trig_holdoff, 0, 2e-6);
        setEnum(IST_trig_level_auto, 0, SCALE_TRIG_AUTO);
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) dapBoard(c)->setInput(nullptr);
        AutoLevelFixture::TearDown();
    }
    void units(int c, TraceUnit u) {
        ab[c]->traceData.units = u;
        setEnum(IST_trac_unit, c, int(u));
    }
    // The automatic scale as the channel task runs it for a pending command
    // with *OPC armed; returns the call trace.
    std::vector<std::string> autoScale() {
        scpi_operationPending(ab[0], 1);
        busEvents().setOPC = 1;
        callTrace_take();
        const uint32_t before = tickGet();
        inTask([&] { ab[0]->channel_setUpAutoScaleParams(); });
        ticks = tickGet() - before;
        return callTrace_take();
    }
    double f64(const Is_IdStruct* id, int index) { return istReadF64(id, index); }
    void expectCompleted() {
        EXPECT_FALSE(ab[0]->pendingOperation);
        EXPECT_TRUE(busEvents().noOperationsPending);
        EXPECT_EQ(busEvents().setOPC, 0);   // reported
    }
    uint32_t ticks = 0;
};

TEST_F(AutoScaleTest, APulseSetsTimeBaseGateAxisAndTriggerAndTheCaptureFollows) {
    // The tags window, hidden: its scale line is asked for.
    ASSERT_NE(display, nullptr);
    ScopedGlobal tagsWindow(display->tagsWnd, tagsWnd_create());
    const std::vector<std::string> t = autoScale();
    EXPECT_NEAR(f64(IST_sense_traceXScaleDiv, 0), 5e-6, 1e-15);   // 22.2 us span: 2.22 us rounded up
    EXPECT_NEAR(f64(IST_sense_traceStart, 0), -25e-6, 1e-15);
    EXPECT_NEAR(f64(IST_sense_traceLength, 0), 50e-6, 1e-15);
    EXPECT_NEAR(f64(IST_sense_timeGatingStart, 0), -25e-6, 1e-15);   // gate 1 over the trace
    EXPECT_NEAR(f64(IST_sense_timeGatingLength, 0), 50e-6, 1e-15);
    EXPECT_NEAR(f64(IST_sense_traceYScaleDiv, 0), 2e-4, 1e-15);       // 1 mW / 9 rounded up
    EXPECT_NEAR(f64(IST_sens_trac_lim_low, 0), 1e-8, 1e-20);
    EXPECT_NEAR(f64(IST_sens_trac_lim_upp, 0), 2e-3 + 1e-8, 1e-15);
    EXPECT_NEAR(f64(IST_trig_level, 0), 250e-6, 1e-10);
    EXPECT_EQ(istReadEnum(IST_trig_level_auto, 0), SCALE_TRIG_NORM);
    EXPECT_EQ(f64(IST_trig_delay, 0), 0.0);
    EXPECT_NEAR(f64(IST_trig_holdoff, 0), 11e-6, 1e-12);
    EXPECT_EQ(trigger_getAcquisitionMode(CHANNEL_A), ACQ_CONT_TRIG);
    // The capture was set up again on the new settings.
    EXPECT_NEAR(ab[0]->trigData.trig_holdoff, 11e-6, 1e-12);
    EXPECT_EQ(ab[0]->trigData.trig_level_auto, SCALE_TRIG_NORM);
    EXPECT_EQ(fpga(0).holdoff, 550u);   // 11 us in 20 ns steps
    EXPECT_FALSE(fpga(0).pulse);
    EXPECT_TRUE(ab[0]->autoData.auto_delay_done);
    EXPECT_LT(at(t, "clearCondition 36 0"), at(t, "setCondition 35 0"));
    EXPECT_LT(at(t, "setCondition 35 0"), at(t, "clearCondition 35 0"));
    EXPECT_FALSE(has(t, "setCondition 36 0"));
    // Both channels' scale lines asked for, B's last.
    const CursoredTraceWndInst_t* tags = screenWnd_cursoredTrace(display->tagsWnd);
    EXPECT_TRUE(tags->scalePosted);
    EXPECT_EQ(tags->scaleChannel, CHANNEL_B);
    screenWnd_delete(display->tagsWnd);
    expectCompleted();
}

TEST_F(AutoScaleTest, ASlavedChannelTakesTheTimeBaseAndItsOwnDbmAxis) {
    units(0, TraceUnit::dBm);
    units(1, TraceUnit::dBm);
    ab[1]->gate1changed = 1;   // the user's gate 1 of B stays
    gateAt(1, 0, 3e-6, 4e-6);
    ASSERT_EQ(ab[1]->trigData.trig_mode, FPGA_TRIG_SLAVE);
    hold(0, 0, 1010);   // at least 1 mW after the table's rounding
    autoScale();
    // A: 1 mW is 0 dBm: 6 dB per division up to +10 dBm.
    EXPECT_NEAR(f64(IST_sense_traceYScaleDiv, 0), cvtDbmToWatts(6), 1e-15);
    EXPECT_NEAR(f64(IST_sens_trac_lim_upp, 0), cvtDbmToWatts(10), 1e-12);
    // B: 0.5 mW is -3 dBm: 5 dB per division up to 0 dBm.
    EXPECT_NEAR(f64(IST_sense_traceYScaleDiv, 1), cvtDbmToWatts(5), 1e-15);
    EXPECT_NEAR(f64(IST_sens_trac_lim_upp, 1), 1e-3, 1e-12);
    EXPECT_NEAR(f64(IST_sens_trac_lim_low, 1), 1e-8, 1e-20);
    EXPECT_NEAR(f64(IST_sense_traceStart, 1), -25e-6, 1e-15);
    EXPECT_NEAR(f64(IST_sense_traceLength, 1), 50e-6, 1e-15);
    EXPECT_NEAR(f64(IST_sense_traceXScaleDiv, 1), 5e-6, 1e-15);
    EXPECT_EQ(f64(IST_sense_timeGatingStart, 1 * GATES), 3e-6);
    EXPECT_EQ(f64(IST_sense_timeGatingLength, 1 * GATES), 4e-6);
    EXPECT_EQ(ab[1]->trigData.trig_mode, FPGA_TRIG_SLAVE);
}

TEST_F(AutoScaleTest, ThePerDivisionValueStaysWithinItsLimits) {
    const struct {
        double min, max, perDivision;
    } cases[] = {{2e-9, 2e-6, 2e-6}, {1e-5, 0.1, 1e-5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perDivision);
        setF64(IST_sens_traceXScaleDivMin, 0, c.min);
        setF64(IST_sens_traceXScaleDivMax, 0, c.max);
        autoScale();
        EXPECT_NEAR(f64(IST_sense_traceXScaleDiv, 0), c.perDivision, 1e-15);
        EXPECT_NEAR(f64(IST_sense_traceStart, 0), -5 * c.perDivision, 1e-15);
    }
}

TEST_F(AutoScaleTest, AFailedSearchPausesChangesNoSettingAndCompletesTheOperation) {
    hold(0, 0, 30);   // a quarter of 30 uW is too small to search on
    setF64(IST_sense_traceStart, 0, -1e-6);
    const std::vector<std::string> t = autoScale();
    EXPECT_EQ(ticks, uint32_t(sysClkRateGet()) + 70u);   // the hold's second, then 0.7 s
    EXPECT_TRUE(has(t, "setCondition 36 0"));
    EXPECT_FALSE(has(t, "clearCondition 36 0") && at(t, "clearCondition 36 0") > at(t, "setCondition 36 0"));
    EXPECT_EQ(f64(IST_trig_level, 0), 3e-3);
    EXPECT_EQ(f64(IST_trig_delay, 0), 1e-6);
    EXPECT_EQ(f64(IST_trig_holdoff, 0), 2e-6);
    EXPECT_EQ(istReadEnum(IST_trig_level_auto, 0), SCALE_TRIG_AUTO);
    EXPECT_EQ(f64(IST_sense_traceStart, 0), -1e-6);
    EXPECT_EQ(f64(IST_sense_traceLength, 0), 10e-6);
    // The channel is set up again on its old trigger.
    EXPECT_NEAR(ab[0]->trigData.trig_holdoff, 2e-6, 1e-15);
    EXPECT_EQ(fpga(0).holdoff, 100u);
    expectCompleted();
}

}  // namespace
