// The measurement path's sensor mode and range of channel A with a T-Series
// head and acquisition boards on both channels: chopper, trigger
// synchronisation, the head's latch (from the sensor bus record), the range
// lines of the motherboard and the acquisition board, and the peak zero.
#include <fcntl.h>
#include <unistd.h>

#include "platform/bus.h"
#include "platform/dap_board.h"
#include "platform/iolib.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "sensor_head_fixture.h"

namespace {

using mbreg::CW_TRIG_CTRL;
using mbreg::METER_LATCH_A;

class SensorModeTest : public SensorHeadFixture {
protected:
    SensorModeTest() { dapBoards_ = true; }

    // What the motherboard and channel A's acquisition board drive now.
    struct Lines {
        bool chopping;
        uint16_t level1, level2;
        bool mbAuto, mbLower;          // motherboard range line: automatic, forced lower
        bool dapAuto, dapOutput;
        int dapRange;                  // 1: upper
        int syncChannel;               // trigger-synchronisation channel
    };
    static Lines lines() {
        MbChannelOutputs o = motherboardOutputs(MB_CHANNEL_A);
        DapFpgaSettings d = dapBoard(0)->fpgaSettings();
        return Lines{(o.chopperCtrl & 1) != 0, o.chopLevel1, o.chopLevel2, (o.chopperCtrl & 0x20) != 0,
                     (o.chopperCtrl & 0x40) != 0, d.wexelAuto, d.wexelOutput, d.wexelRange,
                     (busRead16(MB_WINDOW + CW_TRIG_CTRL) >> 2) & 1};
    }
    // Peak-zero pulses: meter latch writes of channel A with the zero bit.
    static int zeroPulses(const std::vector<BusAccess>& log) {
        int n = 0;
        for (const BusAccess& a : log)
            if (a.write && a.addr == MB_WINDOW + METER_LATCH_A && (a.value & 0x80)) ++n;
        return n;
    }
    void setFrequencyKHz(Qzl_Int32 kHz) { is_->safeWrite(is_, IST_meas_freq, &kHz, 0, QZL_TYPE_I32); }
    // The mode set on channel A; the bus accesses it made.
    std::vector<BusAccess> setMode(m_mode_t mode) {
        busLogStart();
        inTask([&] { chPath[0]->SetSensorMode(mode); });
        busLogStop();
        return busLogTake();
    }
    MeasPath* chPath[2] = {};   // the channel objects' paths (not the fixture's channel-less ones)
    void SetUp() override {
        SensorHeadFixture::SetUp();
        for (int c = 0; c < 2; ++c) chPath[c] = ab[c]->path;
    }
};

TEST_F(SensorModeTest, CWModeStartsTheFamilysChopAndLatchAndTakesTheTriggerSync) {
    struct Case {
        sensor_type_t family;
        uint16_t level1, level2;
        int latch;
    } cases[] = {
        {KESTO, 119, 667, 0xFA},
        {SOLBAN, 51, 973, 0xFA},
        {WEXEL, 119, 667, 0xFB},
        {VIRNA, 119, 667, 0xFA},
    };
    for (const Case& c : cases) {
        family(c.family);
        ab[1]->sensor->setType(ab[1]->sensor, T_SERIES, KESTO, STD);
        inTask([&] { chPath[1]->SetSensorMode(CW_MODE); });   // B takes the sync
        latchBytes();
        setMode(CW_MODE);
        Lines l = lines();
        EXPECT_EQ(record()->mode, CW_MODE);
        EXPECT_TRUE(l.chopping) << "family " << c.family;
        EXPECT_TRUE(chPath[0]->chopIsEnabled());
        EXPECT_EQ(l.level1, c.level1) << "family " << c.family;
        EXPECT_EQ(l.level2, c.level2) << "family " << c.family;
        EXPECT_EQ(latchBytes(), std::vector<int>{c.latch}) << "family " << c.family;
        EXPECT_EQ(l.syncChannel, 0) << "family " << c.family;
    }
    // With a 622X head on B the sync stays with B.
    ab[1]->sensor->setType(ab[1]->sensor, QV622X, A_TYPE, STD);
    inTask([&] { chPath[1]->SetSensorMode(CW_MODE); });
    EXPECT_EQ(lines().syncChannel, 1);
    setMode(CW_MODE);
    EXPECT_EQ(lines().syncChannel, 1);
}

TEST_F(SensorModeTest, PeakModeOnATwoRangeHeadForcesTheUpperRangeAndZeroes) {
    for (sensor_type_t type : {WEXEL, KESTO}) {
        family(type);
        inTask([&] { chPath[0]->SetSensorMode(CW_MODE); });
        latchBytes();
        record()->range = RANGE_UPPER;
        std::vector<BusAccess> log = setMode(PEAK_MODE);
        Lines l = lines();
        EXPECT_EQ(record()->mode, PEAK_MODE);
        EXPECT_EQ(record()->range, RANGE_LOWER);
        EXPECT_FALSE(l.chopping);
        EXPECT_EQ(l.syncChannel, 1) << "the other channel synchronises";
        EXPECT_EQ(latchBytes(), std::vector<int>{0xFC});
        EXPECT_TRUE(l.mbAuto);
        EXPECT_FALSE(l.mbLower);
        EXPECT_FALSE(l.dapAuto);
        EXPECT_EQ(l.dapRange, 1);
        EXPECT_TRUE(l.dapOutput);
        EXPECT_EQ(l.level1, 745);
        EXPECT_EQ(l.level2, 230);
        // The wexel head is zeroed by the range change as well.
        EXPECT_EQ(zeroPulses(log), type == WEXEL ? 2 : 1) << "family " << type;
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).meterLatch & 0x8E, 0x0A) << "calibration route off";
    }
}

TEST_F(SensorModeTest, PeakModeOnADorritHeadSelectsTheBandByFrequency) {
    struct Case {
        Qzl_Int32 kHz;
        std::vector<int> latch;
        bool upwards;
    } cases[] = {
        {499999, {0x89}, false},
        {500000, {0x89, 0xA9}, true},
        {50000, {0xA9, 0x89}, false},   // back below: set up with the bit, then cleared
    };
    family(DORRIT);
    for (const Case& c : cases) {
        setFrequencyKHz(c.kHz);
        setMode(PEAK_MODE);
        Lines l = lines();
        EXPECT_EQ(latchBytes(), c.latch) << c.kHz << " kHz";
        EXPECT_EQ(control()->getUpwardsOf500MHzBit(), c.upwards) << c.kHz << " kHz";
        EXPECT_FALSE(l.mbAuto);
        EXPECT_TRUE(l.mbLower);
        EXPECT_FALSE(l.dapAuto);
        EXPECT_EQ(l.dapRange, 0);
        EXPECT_FALSE(l.dapOutput);
    }
}

TEST_F(SensorModeTest, ADorritHeadRunsInItsLowerRangeWhateverIsAsked) {
    for (m_mode_t mode : {CW_MODE, PEAK_MODE, static_cast<m_mode_t>(5)})
        for (sensor_range_t range : {RANGE_UPPER, RANGE_AUTO, RANGE_LOWER}) {
            family(KESTO);   // lines at automatic and upper first
            inTask([&] {
                chPath[0]->SetSensorRange(RANGE_UPPER, PEAK_MODE);
                chPath[0]->dapAssemblyCtrl->triggerCtrl->setWexelRangeBitOuput(true);
            });
            family(DORRIT);
            latchBytes();
            inTask([&] { chPath[0]->SetSensorRange(range, mode); });
            Lines l = lines();
            EXPECT_TRUE(l.mbLower && !l.mbAuto) << "mode " << mode << " range " << range;
            EXPECT_EQ(l.dapRange, 0) << "mode " << mode << " range " << range;
            EXPECT_FALSE(l.dapAuto || l.dapOutput) << "mode " << mode << " range " << range;
            EXPECT_TRUE(latchBytes().empty()) << "the head's own range bit is left alone";
        }
}

TEST_F(SensorModeTest, RangesOfATwoRangeHead) {
    struct Case {
        sensor_range_t range;
        m_mode_t mode;
        std::vector<int> latch;
        int dapRange;
        uint16_t level1, level2;
    } cases[] = {
        {RANGE_UPPER, CW_MODE, {0xF8}, -1, 0, 0},
        {RANGE_LOWER, CW_MODE, {0xFC}, -1, 0, 0},
        {RANGE_AUTO, CW_MODE, {0xFC}, -1, 0, 0},
        {RANGE_UPPER, PEAK_MODE, {}, 1, 745, 230},
        {RANGE_LOWER, PEAK_MODE, {}, 0, 520, 745},
        {RANGE_AUTO, PEAK_MODE, {}, 0, 520, 745},
    };
    family(KESTO);
    for (const Case& c : cases) {
        control()->sensorLatch = 0xF8;
        inTask([&] { chPath[0]->SetSensorRange(c.range, c.mode); });
        Lines l = lines();
        EXPECT_EQ(latchBytes(), c.latch) << "mode " << c.mode << " range " << c.range;
        if (c.dapRange < 0) continue;
        EXPECT_TRUE(l.mbAuto && !l.mbLower);
        EXPECT_FALSE(l.dapAuto);
        EXPECT_EQ(l.dapRange, c.dapRange) << "range " << c.range;
        EXPECT_EQ(l.level1, c.level1) << "range " << c.range;
        EXPECT_EQ(l.level2, c.level2) << "range " << c.range;
    }
}

// An unhandled mode goes to the assertion handler, which reports it with
// the path's source name and stops the calling task before anything moves.
TEST_F(SensorModeTest, AnUnhandledModeIsAFailedAssertion) {
    int fd[2];
    ASSERT_EQ(::pipe2(fd, O_NONBLOCK | O_CLOEXEC), 0);
    int saved = ioGlobalStdGet(2);
    ioGlobalStdSet(2, fd[1]);
    family(KESTO);
    static MeasPath* p;
    static bool returned;
    p = chPath[0];
    returned = false;
    latchBytes();
    TASK_ID t = taskSpawn("tBadMode", 125, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
        p->SetSensorMode(static_cast<m_mode_t>(2));
        returned = true;
        return 0;
    });
    kernelRunUntilIdle();
    std::string err;
    char buf[512];
    for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
    ioGlobalStdSet(2, saved);
    ::close(fd[0]);
    ::close(fd[1]);
    EXPECT_NE(err.find("File: mp\n"), std::string::npos) << err;
    EXPECT_FALSE(returned);
    EXPECT_TRUE(taskIsSuspended(t));
    EXPECT_EQ(record()->mode, CW_MODE) << "the record keeps its mode";
    EXPECT_TRUE(latchBytes().empty());
}

}  // namespace
