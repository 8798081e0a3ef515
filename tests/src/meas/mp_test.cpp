// The measurement path against the motherboard model: register sequences
// (from the model's outputs and the bus log), the chopper table, the sensor
// I2C bracket and the debounced sensor detection.
#include <atomic>
#include <functional>
#include <vector>

#include "meas_fixture.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/motherboard.h"

namespace {

using mbreg::RANGE_CAL_DATA;

// Fixture for the measurement path tests. The two helpers cover what several tests share: putting
// sensor detection back to a known start, and running path calls in a kernel task so that their
// delays can be counted in ticks.
class MeasPathTest : public MeasFixture {
protected:
    // The detection re-armed (both thresholds at the top), as after the
    // sensor-change handling.
    static void rearm() {
        auto* mb = dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        mb->GetChannelASensorCtrlHandle()->resetSensorDetect();
    }
    // Runs `op` in a task of the test's own (it stands for the channel
    // task) until it ends; the ticks it took.
    uint64_t inTask(std::function<void()> op) {
        // The task entry is a lambda without captures, so the operation and the end flag reach it
        // through statics. Only one inTask call may therefore be active at a time. Pointing at the
        // parameter is fine because this function does not return before the operation has ended.
        static std::function<void()>* current;
        static bool done;
        current = &op;
        // The flag keeps its value between calls, so without this reset a second call would return
        // before its operation had finished.
        done = false;
        uint64_t start = tickGet64();
        taskSpawn("tTestCh", 125, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
            (*current)();
            done = true;
            return 0;
        });
        // Runs the operation as far as it gets without time passing, so one that never delays
        // counts as 0 ticks. After that, time moves one tick at a time, which keeps the returned
        // count exact.
        kernelRunUntilIdle();
        while (!done) kernelAdvance(1);
        return tickGet64() - start;
    }
};

TEST_F(MeasPathTest, SetCALDacWritesTheFourDataWordsThenWaitsFortyMilliseconds) {
    busLogStart();
    uint64_t before = hostTimeBaseGet();
    path[CHANNEL_A]->SetCALDac(0x12345);
    uint64_t after = hostTimeBaseGet();
    busLogStop();
    std::vector<uint32_t> words;
    // Keeps just the writes to the eight bytes starting at RANGE_CAL_DATA, in bus order, so other
    // traffic in the log cannot disturb the comparison but a changed word order does.
    for (const BusAccess& a : busLogTake())
        if (a.write && a.addr >= MB_WINDOW + RANGE_CAL_DATA && a.addr < MB_WINDOW + RANGE_CAL_DATA + 8)
            words.push_back(a.value);
    // The value goes out low word first, followed by its two's complement: 0x12345 gives 0x2345,
    // 0x0001, and -0x12345 = 0xFFFEDCBB gives 0xDCBB, 0xFFFE.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x2345, 0x0001, 0xDCBB, 0xFFFE}));
    MbChannelOutputs o = motherboardOutputs(MB_CHANNEL_A);
    EXPECT_EQ(o.rangeCalPositive, 0x00012345u);
    EXPECT_EQ(o.rangeCalNegative, 0xFFFEDCBBu);
    // 40 ms are 40000 microseconds at 25 counts each, so at least 1,000,000 counts. There is no
    // upper bound.
    EXPECT_GE(after - before, 40000u * 25) << "40 ms of the 25 MHz time base";
}

TEST_F(MeasPathTest, ChopRatesSetLevelsRateBitAndChopper) {
    struct Case {
        chop_rate_t rate;
        uint16_t level1, level2;
        bool tSeriesRate, running;
    } cases[] = {
        {QV622X_CHOP, 505, 1023, false, true},
        {T_SERIES_CHOP, 119, 667, true, false},
        {START_CHOP, 119, 667, true, true},     // levels and rate bit as they were
        {SOLBAN_CHOP, 51, 973, true, false},
        {DORRIT_CHOP, 119, 667, true, false},
        {START_CHOP, 119, 667, true, true},
        {STOP_CHOP, 119, 667, true, false},
    };
    // The rows build on each other and must stay in this order: START_CHOP sets neither levels nor
    // rate bit, so its rows expect what the row before left, here 119/667 from T_SERIES_CHOP and
    // later from DORRIT_CHOP.
    for (const Case& c : cases) {
        path[CHANNEL_B]->CWSetChopRate(c.rate);
        MbChannelOutputs o = motherboardOutputs(MB_CHANNEL_B);
        EXPECT_EQ(o.chopLevel1, c.level1) << "rate " << c.rate;
        EXPECT_EQ(o.chopLevel2, c.level2) << "rate " << c.rate;
        // Bit 2 of the control register is the T-Series rate and bit 0 the run bit; the path's own
        // chopIsEnabled() has to agree with bit 0.
        EXPECT_EQ((o.chopperCtrl & 4) != 0, c.tSeriesRate) << "rate " << c.rate;
        EXPECT_EQ((o.chopperCtrl & 1) != 0, c.running) << "rate " << c.rate;
        EXPECT_EQ(path[CHANNEL_B]->chopIsEnabled(), c.running) << "rate " << c.rate;
    }
    // The chop interrupt follows the chopper: chops arrive only while it runs.
    path[CHANNEL_B]->CWSetChopRate(START_CHOP);
    kernelAdvance(10);
    // Read before the stop, so the later equality fails for a chop counted during the stop call as
    // well as for one in the ten ticks after it.
    uint64_t received = cw(CHANNEL_B)->chopsReceived();
    EXPECT_GT(received, 0u);
    path[CHANNEL_B]->CWSetChopRate(STOP_CHOP);
    kernelAdvance(10);
    EXPECT_EQ(cw(CHANNEL_B)->chopsReceived(), received);
}

TEST_F(MeasPathTest, AfterTheSensorI2CBracketTheChopperRunsOnlyIfItRanBefore) {
    // One rate that leaves the chopper running and one that leaves it stopped, so restarting it
    // unconditionally after the bracket would fail the second pass.
    for (chop_rate_t rate : {QV622X_CHOP, T_SERIES_CHOP}) {
        path[CHANNEL_A]->CWSetChopRate(rate);
        bool ran = path[CHANNEL_A]->chopIsEnabled();
        path[CHANNEL_A]->EnableSensorI2C();
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).chopperCtrl & 1, 0) << "stopped for the I2C traffic";
        EXPECT_EQ(FEnableSensorI2C, 0);
        path[CHANNEL_A]->DisableSensorI2C();
        EXPECT_EQ((motherboardOutputs(MB_CHANNEL_A).chopperCtrl & 1) != 0, ran) << "rate " << rate;
        EXPECT_EQ(path[CHANNEL_A]->chopIsEnabled(), ran);
    }
}

TEST_F(MeasPathTest, DisconnectStopsTheChopperAndSwitchesTheSensorPowerOff) {
    // Starts from a running chopper at levels 505 and 1023, so the stopped state and the 512/512
    // expected below can only come from the disconnect.
    path[CHANNEL_A]->CWSetChopRate(QV622X_CHOP);
    path[CHANNEL_A]->SetMeterMode(CW_MODE);
    path[CHANNEL_A]->SensorDisconnect();
    MbChannelOutputs o = motherboardOutputs(MB_CHANNEL_A);
    EXPECT_EQ(o.chopperCtrl & 1, 0);
    EXPECT_EQ(o.chopLevel1, 512);
    EXPECT_EQ(o.chopLevel2, 512);
    EXPECT_FALSE(path[CHANNEL_A]->chopIsEnabled());
    EXPECT_FALSE(cwStuff->cwOn(CHANNEL_A));
    EXPECT_NE(o.meterLatch & 0x40, 0) << "sensor power off (active-low bit set)";
}

TEST_F(MeasPathTest, DefaultsOfTheNewPath) {
    EXPECT_FLOAT_EQ(path[CHANNEL_A]->gainRatio(), 31.13f);
    EXPECT_EQ(path[CHANNEL_A]->rangeSwitchPoint(), 650);
    MbChannelOutputs o = motherboardOutputs(MB_CHANNEL_A);
    EXPECT_EQ(o.inputOffsetDac, 32500);
    EXPECT_EQ(o.lowGainDac, 900);
    EXPECT_EQ(o.highGainDac, 2100);
    EXPECT_EQ(o.chopLevel1, 512);
    EXPECT_EQ(o.chopLevel2, 512);
    // 107 is 64 + 32 + 8 + 2 + 1, so bit 0x40 is set: the new path starts with the sensor power
    // off, the same state SensorDisconnect leaves.
    EXPECT_EQ(o.meterLatch, 107) << "the 622X path set-up";
}

// A sensor whose identification level is fixed per connector; flip()
// moves the front one between a D-type and a B-type level (a bouncing
// connector).
class DetectSensor : public MbSensorFrontEnd {
public:
    DetectSensor(int front, int rear) : level_{front, rear} {}
    int idLevel(int connector) const override {
        return connector == MB_FRONT_CONNECTOR ? front_.load() : level_[1];
    }
    // Any level other than 500 becomes 500, so a sensor built with another front level joins the
    // 500/350 alternation at its first flip.
    void flip() { front_ = front_ == 500 ? 350 : 500; }

private:
    // Must stay declared before front_, whose initialiser reads level_[0]; members are initialised
    // in declaration order.
    int level_[2];
    // Atomic because the bouncing task changes it while the detecting task reads it.
    std::atomic<int> front_{level_[0]};
};

TEST_F(MeasPathTest, SensorDetectDebouncesAndHonoursTheDiagnosticSettings) {
    constexpr int OPEN = MB_OPEN_CONNECTOR_LEVEL;
    struct Case {
        const char* what;
        int front, rear;
        panel_connector_t connector;
        bool attached, detectOn;
        sensor_series_t series;
        sensor_type_t type;
        uint64_t ticks;
    } cases[] = {
        {"D type, eleven equal readings", 500, OPEN, FP_CONNECTOR, false, true, QV622X, D_TYPE, 22},
        {"T-Series on the rear", OPEN, 800, RP_CONNECTOR, false, true, T_SERIES, NOT_KNOWN, 22},
        {"no detect window: A type", 20, OPEN, FP_CONNECTOR, false, true, QV622X, A_TYPE, 22},
        {"open: the first reading ends it", OPEN, OPEN, FP_CONNECTOR, false, true, NO_SENSOR, NOT_KNOWN, 2},
        {"self test: attached in front", OPEN, OPEN, FP_CONNECTOR, true, true, QV622X, A_TYPE, 0},
        {"self test: the rear is read", OPEN, OPEN, RP_CONNECTOR, true, true, NO_SENSOR, NOT_KNOWN, 2},
        {"detection off", 500, OPEN, FP_CONNECTOR, false, false, NO_SENSOR, NOT_KNOWN, 22},
    };
    // A reading costs two ticks, which explains the expected times: eleven equal readings take 22,
    // an open connector ends after one reading at 2, and the attached self-test case answers at 0
    // without reading. With detection off the full 22 ticks still pass, but the result is
    // NO_SENSOR.
    for (const Case& c : cases) {
        DetectSensor sensor(c.front, c.rear);
        motherboardPlug(MB_CHANNEL_A, &sensor);
        // Each row needs the thresholds back at the top, or it would start from what the previous
        // row's detection left.
        rearm();
        setBool(IST_sensorAttached, CHANNEL_A, c.attached);
        setBool(IST_diag_sensor_detect, 0, c.detectOn);
        sensor_t got{};
        uint64_t ticks = inTask([&] { got = path[CHANNEL_A]->SensorDetect(c.connector); });
        EXPECT_EQ(got.series, c.series) << c.what;
        EXPECT_EQ(got.type, c.type) << c.what;
        EXPECT_EQ(ticks, c.ticks) << c.what;
        // The sensor lives for one pass of the loop, so it is unplugged before the motherboard
        // model is left with a dangling pointer.
        motherboardPlug(MB_CHANNEL_A, nullptr);
    }
}

TEST_F(MeasPathTest, ABouncingConnectorEndsAsNoSensorAndIsLookedAtAgain) {
    // Static so that the task lambda, which cannot capture, can reach it.
    static DetectSensor sensor(500, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    // Every second tick, ahead of the detecting task: each reading differs
    // from the one before.
    TASK_ID bouncer = taskSpawn("tBounce", 100, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            // Two ticks match the interval between readings, and priority 100 outranks the
            // detecting task's 125, so the level changes before each reading: 500, 350, 500 and so
            // on, never eleven equal ones.
            taskDelay(2);
            sensor.flip();
        }
        return 0;
    });
    sensor_t got{};
    bool pendingAgain = false;
    // The pending check runs inside the same task as the detection, because that task stands for
    // the channel task that receives the event and it ends with this operation.
    uint64_t ticks = inTask([&] {
        got = path[CHANNEL_A]->SensorDetect(FP_CONNECTOR);
        pendingAgain = path[CHANNEL_A]->PendingSensorChange();
    });
    EXPECT_EQ(got.series, NO_SENSOR);
    EXPECT_TRUE(pendingAgain) << "SENSOR_CHANGE_EVENT posted to the channel task";
    // The bouncer loops forever and has to be deleted here, or it would go on flipping the sensor.
    taskDelete(bouncer);
    motherboardPlug(MB_CHANNEL_A, nullptr);
    EXPECT_GE(ticks, uint64_t(SENSOR_DETECT_LIMIT_TICKS));
    // The limit may be overrun by at most one two-tick reading interval.
    EXPECT_LE(ticks, uint64_t(SENSOR_DETECT_LIMIT_TICKS) + 2);
}

TEST_F(MeasPathTest, AChangedConnectorIsReportedInsteadOfArmingTheInterrupt) {
    DetectSensor sensor(500, MB_OPEN_CONNECTOR_LEVEL);
    motherboardPlug(MB_CHANNEL_A, &sensor);
    struct Case {
        sensor_t recordedFront;
        bool changed;
    } cases[] = {
        {{QV622X, D_TYPE, STD, 0}, false},
        {{QV622X, B_TYPE, STD, 0}, true},    // same series, other 622X type
        {{NO_SENSOR, A_TYPE, STD, 0}, true},
    };
    for (const Case& c : cases) {
        // Starts as true, so the row expecting no change passes only if the task really stored
        // false.
        bool pending = true;
        inTask([&] {
            path[CHANNEL_A]->fp_sensor_type = c.recordedFront;
            // The rear record matches the open rear connector, which leaves the front record to
            // decide. The front reads level 500, a D type, so only the first row agrees with it.
            path[CHANNEL_A]->rp_sensor_type = sensor_t{NO_SENSOR, A_TYPE, STD, 0};
            path[CHANNEL_A]->EnableSensorChangeInterrupt();
            pending = path[CHANNEL_A]->PendingSensorChange();
        });
        EXPECT_EQ(pending, c.changed) << c.recordedFront.type;
    }
}

class TrigModeTest : public MeasPathTest {
protected:
    // Set in the constructor because gtest calls SetUp after construction, so the flag already
    // holds when the base fixtures set up.
    TrigModeTest() { dapBoards_ = true; }
};

// The start-up's channels trigger free-running (the other channel is no
// slave, this channel's acquisition is free-running).
TEST_F(TrigModeTest, TriggerModesSetQualificationTypeAndMasters) {
    using T = DAPTriggerCtrlBase;
    // Lies outside the 0 and 1 used for the master flags, so a row can ask for the preset value to
    // survive.
    constexpr int SAME = -1;
    struct Case {
        trig_mode_t mode;
        bool ownBefore, otherBefore;
        uint32_t qual;
        T::TriggerType type;
        int own, other;   // SAME: unchanged
    } cases[] = {
        {FPGA_TRIG_EXTERNAL, true, true, 1, T::TRIG_TYPE_EXT, 0, SAME},
        {FPGA_TRIG_INTERNAL, true, false, 2, T::TRIG_TYPE_INT, SAME, SAME},
        {FPGA_TRIG_INTERNAL, false, true, 2, T::TRIG_TYPE_INT, SAME, SAME},
        {FPGA_TRIG_SLAVE, true, false, 1, T::TRIG_TYPE_SLAVE, 0, 1},
        {FPGA_TRIG_FREE_RUN, true, true, 2, T::TRIG_TYPE_IMM, SAME, 0},
        {FPGA_TRIG_FREE_RUN, false, true, 2, T::TRIG_TYPE_IMM, SAME, 0},
        {FPGA_TRIG_SW_TRIG, true, true, 2, T::TRIG_TYPE_IMM, 0, 0},
        {FPGA_TRIG_GLITCH, true, false, 7, T::TRIG_TYPE_EXT_LVL, SAME, SAME},
    };
    DAPAssemblyBase* own = path[CHANNEL_A]->dapAssemblyCtrl;
    DAPAssemblyBase* other = path[CHANNEL_B]->dapAssemblyCtrl;
    for (const Case& c : cases) {
        // Each row starts from count 7 and the level type, so a row expecting 1 or 2 passes only
        // if SetTrigMode wrote the count.
        own->acqCtrl->SetQualCount(7);
        own->triggerCtrl->SetType(T::TRIG_TYPE_EXT_LVL);
        own->triggerCtrl->SetTriggerMaster(c.ownBefore);
        other->triggerCtrl->SetTriggerMaster(c.otherBefore);
        path[CHANNEL_A]->SetTrigMode(c.mode);
        EXPECT_EQ(own->acqCtrl->GetQualCount(), c.qual) << "mode " << c.mode;
        EXPECT_EQ(own->triggerCtrl->GetType(), c.type) << "mode " << c.mode;
        // For SAME the flag must equal its preset, otherwise it must equal the 0 or 1 of the row.
        // In the slave row, own goes from true to false and other from false to true; the two
        // internal rows swap the presets to show that both flags are left alone.
        EXPECT_EQ(own->triggerCtrl->GetTriggerMaster(), c.own == SAME ? c.ownBefore : c.own == 1) << "mode " << c.mode;
        EXPECT_EQ(other->triggerCtrl->GetTriggerMaster(), c.other == SAME ? c.otherBefore : c.other == 1)
            << "mode " << c.mode;
    }
}

}  // namespace
