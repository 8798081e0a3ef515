// The CCDF control of channel A over a scripted histogram engine: sample
// sizes, the range choice, the statistics of a capture over known power
// tables (the top bin among them), dropped captures, the floor of the
// average, the curve and the queries' refusals and time-outs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "scripted_ccdf_acq.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/meas/ccdf_ctrl.h"

namespace {

// Key k of the code order as a 14-bit code.
uint16_t codeOfKey(int key) { return static_cast<uint16_t>((key - 0x2000) & 0x3FFF); }

class CcdfCtrlTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        ccdf = ab[0]->ccdf;
        ccdf->acqCtrl = &acq;
    }
    void TearDown() override {
        ccdf->acqCtrl = nullptr;
        ChannelFixture::TearDown();
    }
    // Buffer 0 in use: bin i is (i + 1) µW; buffer 1 holds a poison value
    // that any read past the top bin would pick up.
    void knownTables(float scale = 1e-6f) {
        for (int i = 0; i < CCDF_ALL_BINS; ++i) {
            (&ccdf->powerLookup[0][0][0])[i] = (&ccdf->powerMid[0][0][0])[i] = scale * float(i + 1);
            (&ccdf->powerLookup[1][0][0])[i] = (&ccdf->powerMid[1][0][0])[i] = 1.0f;
        }
        ccdf->currPowerLookup = 0;
        ccdf->lookUpValid = POWER_TABLE_VALID;
    }
    // One capture of 80 % of the samples in bin 1000 and 20 % in the top bin.
    void twoBinCapture() {
        acq.bins[1000] = 80000000;
        acq.bins[CCDF_ALL_BINS - 1] = 20000000;
    }

    ScriptedCcdfAcq acq;
    CCDFCtrl* ccdf = nullptr;
};

TEST_F(CcdfCtrlTest, SampleSizesGiveCapturesPerResult) {
    EXPECT_FALSE(ccdf->setSampleSize(1000000000ull)) << "uninitialised: refused";
    EXPECT_EQ(ccdf->TotalCaptures, 1u);
    ccdf->enableCCDF(false);
    struct Case {
        uint64_t size;
        bool accepted;
        uint32_t captures;
    };
    for (const Case& c : {Case{1000000000ull, true, 10}, Case{10000000000ull, true, 100},
                          Case{10100000000ull, false, 1}, Case{50000000ull, true, 0}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(ccdf->setSampleSize(c.size), c.accepted);
        EXPECT_EQ(ccdf->TotalCaptures, c.captures);
        EXPECT_EQ(ccdf->resultsTable.TotalSamples, c.size);
        EXPECT_EQ(ccdf->getProcState(), CCDF_CONT_STARTED);
    }
}

TEST_F(CcdfCtrlTest, RangeFollowsTheMaximumDownAtOnceUpAfterItHeld) {
    ccdf->currRange = RANGE4;
    acq.calls.clear();
    ccdf->setMaxAdc(codeOfKey(2000), true);   // low-gain key 2000: range 2 at once
    EXPECT_EQ(ccdf->currRange, RANGE2);
    EXPECT_EQ(acq.calls, (std::vector<std::string>{"enable 0", "size 100000000", "range 2", "enable 1"}));
    EXPECT_EQ(ccdf->lookUpValid, POWER_TABLE_INVALID) << "the tables are rebuilt";
    ccdf->setMaxAdc(codeOfKey(8000), false);   // a high-gain maximum after a low one is ignored
    EXPECT_EQ(ccdf->rawMaxRADC, codeOfKey(2000));

    // A high-gain-only maximum wants range 4: only once wanted for over 1.5 s.
    ccdf->rawMaxRADC = 0x2000;
    ccdf->currMaxAdcRange = HI_GAIN_LOWER;
    ccdf->setMaxAdc(codeOfKey(100), false);
    EXPECT_EQ(ccdf->currRange, RANGE2);
    EXPECT_NE(ccdf->rangeDownTime, 0u);
    kernelAdvance(static_cast<uint32_t>(sysClkRateGet() * 3 / 2));   // exactly 1.5 s: not yet
    ccdf->setMaxAdc(codeOfKey(100), false);
    EXPECT_EQ(ccdf->currRange, RANGE2);
    kernelAdvance(1);
    acq.calls.clear();
    ccdf->setMaxAdc(codeOfKey(100), false);
    EXPECT_EQ(ccdf->currRange, RANGE4);
    EXPECT_EQ(acq.calls, (std::vector<std::string>{"enable 0", "size 100000000", "range 4", "enable 1"}));

    // One call wanting the present range cancels a pending change.
    ccdf->currRange = RANGE2;
    ccdf->setMaxAdc(codeOfKey(100), false);
    ccdf->currMaxAdcRange = LOW_GAIN_UPPER;
    ccdf->rawMaxRADC = codeOfKey(2000);
    ccdf->setMaxAdc(codeOfKey(2000), true);
    EXPECT_EQ(ccdf->rangeDownTime, 0u);
}

TEST_F(CcdfCtrlTest, CaptureStatisticsOverKnownTablesReadTheTopBinAlone) {
    knownTables();
    twoBinCapture();
    ccdf->enableCCDF(false);
    ccdf->retrieveAndProcessCDDFData(false);
    EXPECT_EQ(ccdf->getProcState(), CCDF_SINGLE_COMPLETED);
    resultsTable_t r{};
    ASSERT_TRUE(ccdf->getCDDFTableData(false, &r));
    const double average = 1e-6 * (1001 * 0.8 + 3072 * 0.2);
    EXPECT_NEAR(ccdf->averageCCDFPower, average, 1e-9);
    EXPECT_NEAR(r.avePowerDbm, 10 * std::log10(average / 1e-3), 1e-4);
    EXPECT_NEAR(r.peakPower, 10 * std::log10(3.072), 1e-4);
    EXPECT_NEAR(r.peakPowerDb, 10 * std::log10(3072e-6 / average), 1e-4);
    EXPECT_NEAR(r.prob_ave_per, 20.0, 1e-4);
    EXPECT_EQ(r.sampleCount, 100000000u);
    // Every level up to 10 % lies in the top bin: its own power, nothing read above it.
    for (float level : {r.prob_10_per, r.prob_1_per, r.prob_pt1_per, r.prob_pt01_per, r.prob_pt001_per,
                        r.prob_pt0001_per})
        EXPECT_NEAR(level, r.peakPowerDb, 1e-4);
    float power = 0;
    ASSERT_TRUE(ccdf->getPowerMeasurement(false, 15.0f, &power));
    EXPECT_NEAR(power, r.peakPowerDb, 1e-4);
    float probability = 0;
    ASSERT_TRUE(ccdf->getProbabiltyMeasurement(false, 0.0f, &probability));
    EXPECT_NEAR(probability, 20.0, 1e-4);

    // The curve: 20 % up to the peak, 0 % at and above it.
    std::vector<float> trace(CCDF_TRACEMAX_NUM_POINTS, -1.0f);
    ASSERT_TRUE(ccdf->genCCDFTraceData(false, trace.data(), 201, 5.0f));
    for (int t = 0; t < 201; ++t) {
        const bool abovePeak = t * 5.0 / 200 >= r.peakPowerDb;
        EXPECT_NEAR(trace[t], abovePeak ? 0.0f : 20.0f, 1e-3) << t;
    }
    EXPECT_EQ(trace[201], -1.0f) << "nothing written past the points asked for";
}

// A probability asked above the peak, where the bin over the highest one
// counted holds less power than asked, is 0 %, not a part of that bin.
TEST_F(CcdfCtrlTest, AProbabilityAboveThePeakIsZero) {
    knownTables();
    acq.bins[1000] = CCDF_CAPTURE_SIZE;
    ccdf->enableCCDF(false);
    ccdf->retrieveAndProcessCDDFData(false);
    float probability = -1;
    for (float db : {0.5f, 3.0f, 20.0f}) {
        ASSERT_TRUE(ccdf->getProbabiltyMeasurement(false, db, &probability));
        EXPECT_EQ(probability, 0.0f) << db << " dB";
    }
    ASSERT_TRUE(ccdf->getProbabiltyMeasurement(false, -3.0f, &probability));
    EXPECT_NEAR(probability, 100.0f, 1e-3);
}

TEST_F(CcdfCtrlTest, WrongSampleCountIsDroppedAndTheStateMovesOn) {
    knownTables();
    twoBinCapture();
    ccdf->enableCCDF(true);
    ccdf->retrieveAndProcessCDDFData(false);
    ASSERT_EQ(ccdf->getProcState(), CCDF_CONT_RUNNING);
    const resultsTable_t before = ccdf->resultsTable;
    ccdf->enableCCDF(true);
    acq.samples = CCDF_CAPTURE_SIZE - 1;
    acq.bins[1000] = 0;
    ccdf->retrieveAndProcessCDDFData(false);
    EXPECT_EQ(ccdf->getProcState(), CCDF_CONT_RUNNING);
    EXPECT_EQ(ccdf->resultsTable.avePowerDbm, before.avePowerDbm) << "the previous results stay";
    EXPECT_EQ(ccdf->captureCounts, 1u);
}

TEST_F(CcdfCtrlTest, AverageIsFlooredAndRunsOfSeveralCapturesStop) {
    knownTables(1e-12f);
    acq.bins[600] = CCDF_CAPTURE_SIZE;
    ccdf->enableCCDF(true);
    ccdf->setContinuous(false);   // one result of TotalCaptures, then stop
    ASSERT_TRUE(ccdf->setSampleSize(200000000ull));
    ccdf->retrieveAndProcessCDDFData(false);
    EXPECT_EQ(ccdf->averageCCDFPower, 3.0E-8f);
    EXPECT_EQ(ccdf->getProcState(), CCDF_CONT_RUNNING);
    ccdf->retrieveAndProcessCDDFData(false);
    EXPECT_EQ(ccdf->captureCounts, 2u);
    EXPECT_EQ(ccdf->TotalSamplesCounted, 200000000u);
    EXPECT_EQ(ccdf->getProcState(), CCDF_STOPPED);
}

TEST_F(CcdfCtrlTest, CapturesOfTwoRangesAreSummedInTheCoarserLayout) {
    knownTables();
    ccdf->enableCCDF(true);
    ASSERT_TRUE(ccdf->setSampleSize(200000000ull));
    ccdf->currRange = RANGE4;
    acq.bins[5 * CCDF_BINS + 10] = CCDF_CAPTURE_SIZE;   // range 4, RAM 5: low gain, codes 8212..8213
    ccdf->retrieveAndProcessCDDFData(false);
    acq.bins.assign(CCDF_ALL_BINS, 0);
    acq.bins[2 * CCDF_BINS + 10] = CCDF_CAPTURE_SIZE;   // range 1, RAM 2: low gain, codes 8212..8213
    ccdf->currRange = RANGE1;
    ccdf->retrieveAndProcessCDDFData(false);
    EXPECT_EQ(ccdf->lastHighestRange, RANGE1);
    EXPECT_EQ(ccdf->cumCcdfCntBuf[2][10], 2u * CCDF_CAPTURE_SIZE);
    EXPECT_EQ(ccdf->TotalSamplesCounted, 200000000u);
}

TEST_F(CcdfCtrlTest, QueriesRefuseWithoutDataAndWaitsTimeOut) {
    float out = -7.0f;
    resultsTable_t r{};
    std::vector<float> trace(CCDF_TRACEMAX_NUM_POINTS, -7.0f);
    inTask([&] {
        EXPECT_FALSE(ccdf->getProbabiltyMeasurement(true, 1.0f, &out));
        EXPECT_FALSE(ccdf->getPowerMeasurement(false, 1.0f, &out));
        EXPECT_FALSE(ccdf->getCDDFTableData(true, &r));
        EXPECT_FALSE(ccdf->genCCDFTraceData(true, trace.data(), 201, 5.0f));
    });
    EXPECT_EQ(out, -7.0f);
    EXPECT_EQ(trace[0], -7.0f);

    // A capture that never completes: 20 polls 10 ticks apart, then given up.
    knownTables();
    acq.available = false;
    ccdf->enableCCDF(false);
    ccdf->rawMaxRADC = codeOfKey(3000);
    const uint32_t start = tickGet();
    inTask([&] { ccdf->retrieveAndProcessCDDFData(true); });
    EXPECT_EQ(acq.statusPolls, 20);
    EXPECT_GE(tickGet() - start, 200u);
    EXPECT_EQ(ccdf->getProcState(), CCDF_SINGLE_STARTED);
    EXPECT_EQ(ccdf->rawMaxRADC, 0x2000) << "the maximum tracking starts again";
}

}  // namespace
