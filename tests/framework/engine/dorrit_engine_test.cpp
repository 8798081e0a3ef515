// The dorrit spline engine on a small test spline: powers against an
// independent reference (dorrit_reference.py), the abort of a running
// evaluation, and the V2P table built from the powers.
#include "framework/engine/dorrit_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/meas/eeprom_image.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/instrument_state.h"

namespace {

// The spline of dorrit_reference.py.
void fillTestSpline(Spline3D_table& sp) {
    // Each knot row is as long as its coefficient count plus its order: 8 + 4 = 12, 4 + 3 = 7 and
    // 4 + 2 = 6. The end knots are repeated as often as the order, which clamps the spline at both
    // ends of its range.
    const float dbv[] = {-120, -120, -120, -120, -80, -40, 0, 40, 90, 90, 90, 90};
    const float temp[] = {0.5f, 0.5f, 0.5f, 1.0f, 1.5f, 1.5f, 1.5f};
    const float freq[] = {5e7f, 5e7f, 1e9f, 6e9f, 1.8e10f, 1.8e10f};
    sp.num[dorrDBV] = 8, sp.num[dorrTEMP] = 4, sp.num[dorrFREQ] = 4;
    sp.order[dorrDBV] = 4, sp.order[dorrTEMP] = 3, sp.order[dorrFREQ] = 2;
    std::copy(std::begin(dbv), std::end(dbv), sp.dBVKnots);
    std::copy(std::begin(temp), std::end(temp), sp.tempKnots);
    std::copy(std::begin(freq), std::end(freq), sp.freqKnots);
    // Coefficients are indexed by dBV, temperature, frequency, and each axis adds a different
    // step, so mixed-up indices change the result. For example [1][2][3] is 0.3 + 0.05 + 0.04 -
    // 0.03 + 0.002 = 0.362.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 4; ++l) sp.coeffs[i][j][l] = (float)(0.3 + 0.05 * i + 0.02 * j - 0.01 * l + 0.001 * i * j);
}

struct ReferenceCase {
    double frequency;
    float temperature;
    float gain;
    // Entry n belongs to the grid point POINTS[n], not to grid point n.
    double power[11];
};
const int POINTS[11] = {0, 1, 17, 64, 100, 130, 160, 200, 230, 255, 256};
// Output of dorrit_reference.py: in range; frequency and temperature below
// their first knots; both above their last.
const ReferenceCase REFERENCE[] = {
    {2400000000.0, 1.1f, 1.25f, {0, 1.5226418424206971, 24.457932487115087, 89.629299050643723, 284.04887187803871, 726.68295519094454, 1346.6517435237506, 4553.877878040862, 11978.82810417777, 19517.129477243205, 19815.840982037193}},
    {30000000.0, 0.2f, 1.0f, {0, 2.0017234826328085, 32.119308657410954, 117.61910026945476, 372.45303996681753, 952.03049679087974, 1763.0764982139556, 5952.8426540268692, 15636.407089222595, 25456.575131195856, 25845.548993200882}},
    {20000000000.0, 1.7f, 3.0f, {0, 0.60794555769129377, 9.7668389786734906, 35.827913901775389, 113.70091837326062, 291.3706960379738, 540.7497589609136, 1835.406314425129, 4845.4329212389803, 7910.5865377633781, 8032.177298673425}},
};

// Builds a sensor record with the test spline and points the engine into it. The engine refers to
// the table inside rec_, so a test that changes table_ changes what the engine evaluates, and rec_
// must live as long as the engine is used.
class DorritEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec_ = std::make_unique<struct sensor>();
        table_ = &rec_->eepromRamImage.formatDependent.format5.V2P_table;
        fillTestSpline(table_->Spline3D);
        engine_.sensor = rec_.get();
        engine_.V2P_table = table_;
        engine_.spTable = &table_->Spline3D;
        engine_.spCoeffs = table_->Spline3D.coeffs;
    }
    std::unique_ptr<struct sensor> rec_;
    Format5_V2P_table* table_ = nullptr;
    dorritEngine engine_;
};

TEST_F(DorritEngineTest, GridRunsFromZeroToTheFullAdcRange) {
    EXPECT_EQ(dorritEngine::gridAdc(0), 0);
    EXPECT_EQ(dorritEngine::gridAdc(1), 1L << 17);
    // Up to point 64 the code grows by 2^17 a point: 64 x 2^17 = 2^23. From there on it grows
    // fourfold every 48 points.
    EXPECT_EQ(dorritEngine::gridAdc(64), 1L << 23);
    EXPECT_EQ(dorritEngine::gridAdc(112), 1L << 25);
    EXPECT_EQ(dorritEngine::gridAdc(160), 1L << 27);
    EXPECT_EQ(dorritEngine::gridAdc(208), 1L << 29);
    // The pattern would give 2^31 here; the top is one less, the largest signed 32-bit value.
    EXPECT_EQ(dorritEngine::gridAdc(256), (1L << 31) - 1);
}

TEST_F(DorritEngineTest, PowersMatchTheDeBoorReference) {
    for (const ReferenceCase& c : REFERENCE) {
        // No power is negative, so -1 marks an entry that was not written.
        std::vector<double> power(DORRIT_GRID_POINTS, -1.0);
        bool abort = false;
        engine_.V2PSplineEvaluate(c.frequency, c.temperature, c.gain, power.data(), &abort, false);
        for (int n = 0; n < 11; ++n) {
            const double want = c.power[n];
            // The tolerance is relative, so at grid point 0, where the reference is 0, the power
            // must be exactly 0.
            EXPECT_NEAR(power[POINTS[n]], want, std::fabs(want) * 1e-9)
                << "f " << c.frequency << " T " << c.temperature << " grid point " << POINTS[n];
        }
    }
}

TEST_F(DorritEngineTest, SplineOrdersBeyondTheWorkRowsLeaveThePowersUntouched) {
    // Both sides of the permitted range are tried: no order at all, and one too large for the work
    // rows.
    for (int order : {0, 7}) {
        table_->Spline3D.order[dorrDBV] = order;
        std::vector<double> power(DORRIT_GRID_POINTS, -1.0);
        // With no abort flag to watch, a null pointer is passed.
        engine_.V2PSplineEvaluate(2.4e9, 1.1f, 1.0f, power.data(), nullptr, false);
        EXPECT_EQ(power, std::vector<double>(DORRIT_GRID_POINTS, -1.0)) << "order " << order;
    }
    // The valid order is put back so that the refusal below comes from the temperature count
    // alone, 2 against an order of 3.
    table_->Spline3D.order[dorrDBV] = 4;
    table_->Spline3D.num[dorrTEMP] = 2;   // fewer coefficients than the order
    std::vector<double> power(DORRIT_GRID_POINTS, -1.0);
    engine_.V2PSplineEvaluate(2.4e9, 1.1f, 1.0f, power.data(), nullptr, false);
    EXPECT_EQ(power[100], -1.0);
}

// An evaluation with delays, in a task, gives up when the flag is raised
// before it or at any later stage, and leaves the powers as they were.
struct AbortRun {
    dorritEngine* engine;
    double power[DORRIT_GRID_POINTS];
    // Shared with the running task: the test raises it while the evaluation sleeps between
    // checkpoints.
    bool abort;
    // Set once the evaluation returns, whether it completed or gave up; the powers tell which.
    bool done;
};

int evaluateInTask(long a, long, long, long, long, long, long, long, long, long) {
    // A task's arguments are longs, so the run is passed as an address and must outlive the task.
    auto* run = reinterpret_cast<AbortRun*>(a);
    run->engine->V2PSplineEvaluate(2.4e9, 1.1f, 1.25f, run->power, &run->abort, true);
    run->done = true;
    return 0;
}

TEST_F(DorritEngineTest, AbortAtAnyCheckpointLeavesThePowersUntouched) {
    // Six checkpoints, one tick apart: raise the flag before the first
    // and after each of the first five.
    for (int ticks = 0; ticks <= 5; ++ticks) {
        // A new kernel for every pass starts the tick count afresh and leaves no task from the
        // pass before.
        kernelInit(KernelClock::Virtual);
        auto run = std::make_unique<AbortRun>();
        run->engine = &engine_;
        std::fill(std::begin(run->power), std::end(run->power), -1.0);
        run->abort = ticks == 0;
        taskSpawn("tDorrit", 100, 0, 20000, evaluateInTask, reinterpret_cast<long>(run.get()));
        // The task runs through its first checkpoint and stops in the first delay.
        kernelRunUntilIdle();
        if (ticks > 0) {
            // One checkpoint is already behind, so ticks - 1 more ticks bring the count to ticks;
            // for 3, the clock moves by 2.
            kernelAdvance(ticks - 1);
            EXPECT_FALSE(run->done);
        }
        run->abort = true;
        // Ten ticks are enough even for a run that ignores the flag, which would then have
        // overwritten the -1 entries.
        kernelAdvance(10);
        EXPECT_TRUE(run->done);
        EXPECT_EQ(run->power[100], -1.0) << "flag raised after " << ticks << " ticks";
        EXPECT_EQ(run->power[256], -1.0);
        kernelShutdown();
    }
    // Left alone, the same run completes after its six ticks.
    kernelInit(KernelClock::Virtual);
    auto run = std::make_unique<AbortRun>();
    // The new run is zeroed by make_unique, so abort and done start false.
    run->engine = &engine_;
    taskSpawn("tDorrit", 100, 0, 20000, evaluateInTask, reinterpret_cast<long>(run.get()));
    kernelAdvance(6);
    EXPECT_TRUE(run->done);
    // Grid point 100 is POINTS[4], and the task uses the inputs of the first reference case.
    EXPECT_NEAR(run->power[100], REFERENCE[0].power[4], REFERENCE[0].power[4] * 1e-9);
    kernelShutdown();
}

// Tests the table built from the powers without evaluating a spline: the powers are filled in by
// hand. The kernel is started for the sensor's table semaphore, and an instrument state is opened
// because the gain and offset corrections are set through it.
class DorritV2PTableTest : public DorritEngineTest {
protected:
    void SetUp() override {
        DorritEngineTest::SetUp();
        kernelInit(KernelClock::Virtual);
        rec_->lockV2pSem = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        // Every grid point gets a different power, so a wrong index shows. Point 0 gets 1e-12 and
        // not 0, so the zero expected in entry 0 cannot be a copy of it.
        for (int g = 0; g < DORRIT_GRID_POINTS; ++g) table_->ParrayBeforeOffset_W[g] = 1e-9 * g + 1e-12;
    }
    void TearDown() override {
        // The global handle is cleared before the state behind it is closed, and the state is
        // closed before its memory manager.
        istateHandle = nullptr;
        if (is_) is_->close(is_);
        if (mm_) mm_->close(mm_);
        kernelShutdown();
        DorritEngineTest::TearDown();
    }
    void setBool(const Is_IdStruct* d, Qzl_Boolean v) { is_->safeWrite(is_, d, &v, 0, QZL_TYPE_BOOLEAN); }
    void setF64(const Is_IdStruct* d, Qzl_Float64 v) { is_->safeWrite(is_, d, &v, 0, QZL_TYPE_F64); }
    // The grid point behind V2P entry k of segment s: the one whose ADC
    // code is k x 2^(2s + 17), the last of segment 4 the top of the grid.
    static int gridPointOfCode(long code) {
        for (int g = 0; g < DORRIT_GRID_POINTS; ++g)
            if (dorritEngine::gridAdc(g) == code) return g;
        // No grid point has this code; the caller's ASSERT_GE turns that into a failure.
        return -1;
    }
    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
};

TEST_F(DorritV2PTableTest, EachEntryHoldsThePowerAtItsAdcCode) {
    engine_.generateV2PwithOffset(rec_.get());
    for (int s = 0; s < V2P_SEGMENTS; ++s) {
        EXPECT_EQ(table_->V2P[0][s][0], 0.0f);
        for (int k = 1; k < V2P_SEGMENT_POINTS; ++k) {
            long code = (long)k << (2 * s + 17);
            // Entry 64 of segment 4 has the code 64 << 25 = 2^31, one above the top of the grid,
            // so the search would miss it. An ordinary case is segment 1, entry 16: 16 << 19 =
            // 2^23, grid point 64.
            int g = s == 4 && k == 64 ? 256 : gridPointOfCode(code);
            ASSERT_GE(g, 0) << "segment " << s << " entry " << k;
            EXPECT_EQ(table_->V2P[0][s][k], (float)table_->ParrayBeforeOffset_W[g]) << s << "/" << k;
            EXPECT_EQ(table_->V2P[1][s][k], table_->V2P[0][s][k]);
        }
    }
    // Segments overlap: 1 << 23 and 64 << 17 are the same code, so both entries hold the same
    // power.
    EXPECT_EQ(table_->V2P[1][3][1], table_->V2P[1][0][64]);
}

TEST_F(DorritV2PTableTest, GainAndOffsetTableCorrectionsScaleEveryEntry) {
    struct Case { bool gainOn, tableOn; double expectedFactor; };
    // The gain multiplies by 2 and the table correction divides by 4, each just when its state is
    // on: both give 2 / 4 = 0.5, the table alone 1 / 4 = 0.25.
    for (Case c : {Case{true, true, 0.5}, Case{true, false, 2.0}, Case{false, true, 0.25}, Case{false, false, 1.0}}) {
        setBool(IST_sense_corr_gain2_state, c.gainOn);
        setF64(IST_sense_corr_gain2_mag, 2.0);
        setBool(IST_sense_corr_cset2_state, c.tableOn);
        setF64(IST_sense_corr_gain4_mag, 4.0);
        engine_.generateV2PwithOffset(rec_.get());
        // Segment 2, entry 40 has the code 40 << 21. Grid point 112 is 16 << 21 and the step there
        // is 2^21, so the entry is point 112 + 24 = 136, or 40 + 96.
        EXPECT_EQ(table_->V2P[0][2][40], (float)(table_->ParrayBeforeOffset_W[40 + 96] * (float)c.expectedFactor))
            << c.gainOn << c.tableOn;
        EXPECT_EQ(table_->V2P[1][0][0], 0.0f);
    }
}

}  // namespace
