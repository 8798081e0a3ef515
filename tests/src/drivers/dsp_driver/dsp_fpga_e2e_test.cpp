// The simulated FPGA's acquisition side, end to end through the firmware's
// acquisition control and DSP interface (virtual clock): the gain paths and
// the low-gain correction the firmware programs, the min / max holds and
// the two buffers' status words, and decimation.  Without a V2P table or the
// DSP's corrections a sample's power is the FPGA's output / 8192.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/dap_ccdf.h"
#include "tests/src/drivers/dsp_driver/engine_fixture.h"

namespace {

class DspFpgaTest : public DspEngineTest {
protected:
    dspInterface::dsp_peak_meas_t measure(uint32_t n, uint32_t start, uint32_t stop) {
        dsp_->writeTriggerData(0, int32_t(n), 0, 0, 0.0f, 0);
        dsp_->writeMeasWindowData(0, start, stop);
        EXPECT_TRUE(ctrl_->Run());
        kernelAdvance(3);
        dspInterface::dsp_peak_meas_t m{};
        dsp_->fetch_peak_measurement(0, &m, false);
        return m;
    }
};

// A head whose high-gain path has 31 times the low-gain path's gain, with
// offsets of -100 and -20 codes (a path's zero lies below 0, as the
// firmware's correction arithmetic assumes); v is the input in high-gain
// codes.
DapSample paths(int v, uint8_t range = 0) {
    return DapSample{int16_t(std::min(v - 100, 8191)), int16_t(v / 31 - 20), range};
}
// Those offsets as the firmware gives them, in 2^-31 of full scale (2^17 a code).
constexpr uint32_t HI_OFFSET = uint32_t(-100 * (1 << 17)), LO_OFFSET = uint32_t(-20 * (1 << 17));
// A raw 14-bit code as the holds give it.
uint16_t raw14(int code) { return uint16_t(code & 0x3FFF); }

TEST_F(DspFpgaTest, LowGainPathReadsOnTheHighGainScaleWithTheFirmwaresFactor) {
    struct Case {
        const char* name;
        float ratio;            // given to the firmware's correction
        bool autoRange;
        meter_range_t meter;    // the fixed path while auto-ranging is off
        bool ramp;              // 31 x (250 .. 269) across the switch; else 31 x 260
        double peak, min;       // codes on the high-gain scale
    };
    const Case cases[] = {
        {"constant on the fixed high-gain path", 31.0f, false, METER_RANGE_LOWER, false, 8060, 8060},
        {"the same input on the fixed low-gain path", 31.0f, false, METER_RANGE_UPPER, false, 8060, 8060},
        {"ramp switching paths", 31.0f, true, METER_RANGE_AUTO, true, 31 * 269, 31 * 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ramp = c.ramp;
        dapBoard(0)->setInput([ramp](uint64_t n) { return paths(31 * (ramp ? 250 + int(n % 20) : 260)); });
        ctrl_->acqCtrl->SetGainOffsetCorr(c.ratio, HI_OFFSET, LO_OFFSET);
        ctrl_->acqCtrl->EnableGainOffsetCorr(true);
        ctrl_->acqCtrl->SetMeterAutoRange(c.autoRange);
        dsp_->setMeterRange(c.meter);
        const auto m = measure(2000, 0, 2000);
        EXPECT_NEAR(m.peak * 8192.0, c.peak, 1.0);
        EXPECT_NEAR(m.min * 8192.0, c.min, 1.0);
        if (c.ramp) {
            EXPECT_NEAR(m.ave * 8192.0, 31 * 259.5, 1.0);
        }
    }
}

TEST_F(DspFpgaTest, AWrongFactorShowsAsAStepAtTheSwitch) {
    // 31 codes a sample across the switch: with the right factor the ramp's
    // top is the last step up; a factor for 30 drops the low-gain samples.
    dapBoard(0)->setInput([](uint64_t n) { return paths(31 * (250 + int(n % 20))); });
    ctrl_->acqCtrl->EnableGainOffsetCorr(true);
    for (float ratio : {31.0f, 30.0f}) {
        SCOPED_TRACE(ratio);
        ctrl_->acqCtrl->SetGainOffsetCorr(ratio, HI_OFFSET, LO_OFFSET);
        const auto m = measure(2000, 0, 2000);
        const bool smooth = std::fabs(m.peak * 8192.0 - 31 * 269) <= 1.0 && std::fabs(m.ave * 8192.0 - 31 * 259.5) <= 1.0;
        EXPECT_EQ(smooth, ratio == 31.0f);
    }
}

TEST_F(DspFpgaTest, HoldsAndBufferStatusWordsCarryTheRawExtremesAndTheirFlags) {
    // Upper sensor range; the top saturates the high-gain path.
    int top = 9000;
    dapBoard(0)->setInput([&top](uint64_t n) { return paths(n % 100 < 10 ? top : 0, 1); });
    ctrl_->acqCtrl->SetGainOffsetCorr(31.0f, HI_OFFSET, LO_OFFSET);
    ctrl_->acqCtrl->EnableGainOffsetCorr(true);
    ctrl_->acqCtrl->ResetMinMaxHold();
    measure(1000, 0, 1000);   // buffer 0
    top = 3000;
    measure(1000, 0, 1000);   // buffer 1
    struct Read {
        uint16_t value = 0;
        bool uppSens = false, uppMtr = false;
        bool operator==(const Read&) const = default;
    };
    auto buffer = [this](uint8_t b, bool max) {
        Read r;
        if (max) ctrl_->acqCtrl->GetCapRawMaxValue(&r.value, &r.uppSens, &r.uppMtr, b);
        else ctrl_->acqCtrl->GetCapRawMinValue(&r.value, &r.uppSens, &r.uppMtr, b);
        return r;
    };
    auto hold = [this](bool max) {
        Read r;
        if (max) ctrl_->acqCtrl->GetRawMaxHold(&r.value, &r.uppSens, &r.uppMtr);
        else ctrl_->acqCtrl->GetRawMinHold(&r.value, &r.uppSens, &r.uppMtr);
        return r;
    };
    const Read lowGainTop{raw14(9000 / 31 - 20), true, true}, highGainTop{raw14(2900), true, false},
        base{raw14(-100), true, false};
    EXPECT_EQ(buffer(0, true), lowGainTop);
    EXPECT_EQ(buffer(1, true), highGainTop);
    EXPECT_EQ(buffer(0, false), base);
    // A restart hands on the extremes of the captures since the last one.
    ctrl_->acqCtrl->ResetMinMaxHold();
    EXPECT_EQ(hold(true), lowGainTop);   // the larger on the one scale
    EXPECT_EQ(hold(false), base);
    measure(1000, 0, 1000);   // buffer 0 again
    EXPECT_EQ(hold(true), lowGainTop) << "a capture after the restart waits for the next";
    ctrl_->acqCtrl->ResetMinMaxHold();
    EXPECT_EQ(hold(true), highGainTop);
    EXPECT_EQ(buffer(0, true), highGainTop);
    // With no capture since the restart, the board's fixed word shows.
    dapBoard(0)->settings().minMaxHold = 0x00010002;
    ctrl_->acqCtrl->ResetMinMaxHold();
    EXPECT_EQ(hold(true), (Read{2, false, false}));
}

TEST_F(DspFpgaTest, DecimationKeepsOneSampleOfEachBlock) {
    // A ramp of one code a sample: neighbouring captured samples lie
    // decimation + 1 codes apart (plain) or anywhere up to twice that.
    dapBoard(0)->setInput([](uint64_t n) { return DapSample{int16_t(n % 8000), 0, 0}; });
    ctrl_->acqCtrl->SetMeterAutoRange(false);
    for (bool randomised : {false, true}) {
        SCOPED_TRACE(randomised);
        ASSERT_TRUE(ctrl_->acqCtrl->SetDecimation(9, randomised));
        bool allTen = true;
        for (uint32_t i = 0; i < 40; ++i) {
            const auto m = measure(50, i, i + 2);
            const double step = std::lround((m.stopPower - m.startPower) * 8192.0);
            if (step < 0) continue;   // the ramp wrapped
            EXPECT_GE(step, 1);
            EXPECT_LE(step, 19);
            allTen = allTen && step == 10;
        }
        EXPECT_EQ(allTen, !randomised);
    }
}

TEST_F(DspFpgaTest, CcdfHistogramCountsTheCapturesSamplesUpToItsLength) {
    struct Case {
        const char* name;
        bool lowGain;           // constant on the low-gain path (code 980), else a ramp 0..399 on high gain
        uint32_t range, length;
        bool single;
        std::vector<uint32_t> countAfter;   // samples counted after each capture
        std::vector<bool> availableAfter;
        bool overflow;
    };
    const Case cases[] = {
        {"one capture fills it, single keeps it", false, 0, 4000, true, {4000, 4000}, {true, true}, false},
        {"a capture and a half", false, 0, 6000, true, {4000, 6000}, {false, true}, false},
        {"continuous starts again", false, 0, 4000, false, {4000, 4000}, {true, true}, false},
        {"low gain in the whole-span memory", true, 0, 4000, true, {4000}, {true}, false},
        {"a code no memory of the range covers", true, 3, 4000, true, {4000}, {true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool lowGain = c.lowGain;
        dapBoard(0)->setInput([lowGain](uint64_t n) {
            return lowGain ? paths(31000) : DapSample{int16_t(n % 400), 0, 0};
        });
        ctrl_->acqCtrl->SetMeterAutoRange(false);
        dsp_->setMeterRange(lowGain ? METER_RANGE_UPPER : METER_RANGE_LOWER);
        ctrl_->acqCtrl->SetGainOffsetCorr(31.0f, HI_OFFSET, LO_OFFSET);
        ctrl_->acqCtrl->EnableGainOffsetCorr(lowGain);
        ctrl_->acqCtrl->SetCCDFCaptureSize(c.length);
        ctrl_->acqCtrl->SetCCDFRange(c.range);
        ctrl_->acqCtrl->SetCCDFContinuous(!c.single);
        ctrl_->acqCtrl->SetCCDFEnable(true);
        for (size_t k = 0; k < c.countAfter.size(); ++k) {
            SCOPED_TRACE(k);
            measure(4000, 0, 4000);
            bool overflow = false, available = false;
            ctrl_->acqCtrl->GetCCDFStatus(overflow, available);
            EXPECT_EQ(ctrl_->acqCtrl->GetCCDFSamplesCounted(), c.countAfter[k]);
            EXPECT_EQ(available, c.availableAfter[k]);
            EXPECT_EQ(overflow, c.overflow);
        }
        std::vector<uint32_t> bins(DAP_CCDF_WORDS, 0);
        ctrl_->acqCtrl->GetCCDFHistogramData(bins.data(), DAP_CCDF_WORDS * 4);
        std::vector<uint32_t> expected(DAP_CCDF_WORDS, 0);
        if (lowGain) {
            // The raw low-gain code (31000 / 31 - 20), not the corrected output:
            // range 0's sixth memory spans the codes 16 a bin.
            if (!c.overflow) expected[5 * DAP_CCDF_BINS + 980 / 16] = 4000;
        } else {
            // Range 0's first memory spans every code, 32 a bin; the samples
            // counted follow the ramp from the capture's first sample, whole
            // periods except a half capture.
            const uint32_t whole = c.countAfter.back() / 400;
            for (uint32_t b = 0; b < 12; ++b) expected[b] = whole * 32;
            expected[12] = whole * 16;
        }
        EXPECT_EQ(bins, expected);
        ctrl_->acqCtrl->SetCCDFEnable(false);
    }
}

// 10^8 samples take a second: the histogram is full once that time has passed,
// filled from the input's levels over it, and holds exactly its length.
TEST_F(DspFpgaTest, LongCcdfHistogramFillsFromTheLevelsOverItsTime) {
    // One sample in ten at code 3000, the rest at 100 (a 10 % duty cycle).
    dapBoard(0)->setInput([](uint64_t n) { return DapSample{int16_t(n % 1000 < 100 ? 3000 : 100), 0, 0}; });
    ctrl_->acqCtrl->SetMeterAutoRange(false);
    dsp_->setMeterRange(METER_RANGE_LOWER);
    ctrl_->acqCtrl->SetCCDFCaptureSize(100000000);
    ctrl_->acqCtrl->SetCCDFRange(0);
    ctrl_->acqCtrl->SetCCDFContinuous(false);
    ctrl_->acqCtrl->SetCCDFEnable(true);
    bool overflow = false, available = false;
    kernelAdvance(95);
    ctrl_->acqCtrl->GetCCDFStatus(overflow, available);
    EXPECT_FALSE(available);
    kernelAdvance(10);
    ctrl_->acqCtrl->GetCCDFStatus(overflow, available);
    EXPECT_TRUE(available);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(ctrl_->acqCtrl->GetCCDFSamplesCounted(), 100000000u);
    std::vector<uint32_t> bins(DAP_CCDF_WORDS, 0);
    ctrl_->acqCtrl->GetCCDFHistogramData(bins.data(), DAP_CCDF_WORDS * 4);
    uint64_t total = 0;
    for (uint32_t b : bins) total += b;
    EXPECT_EQ(total, 100000000u);
    EXPECT_NEAR(bins[3000 / 32] / 1e8, 0.10, 0.005);
    EXPECT_NEAR(bins[100 / 32] / 1e8, 0.90, 0.005);
}

TEST_F(DspFpgaTest, TwoRangeHeadsRangeLineFollowsThresholdsAndTimes) {
    // The firmware's trigger control sets the range logic up: switch up at
    // 6000 codes, down at 500; two samples of pre-switch up, one down;
    // three frozen samples and four of hold-off after each change.
    DAPTriggerCtrlBase* trig = ctrl_->triggerCtrl;
    trig->setWexelSensorRangeThresholds(6000, 500);
    trig->setWexelSensorRangePreSwitchTime(2, 1);
    trig->setWexelSensorRangeFreezeTime(3);
    trig->setWexelSensorRangeHoldoffTime(4);
    trig->setWexelRangeBitOuput(true);
    struct Case {
        const char* name;
        sensor_range_t ranging;
        std::vector<int16_t> codes;
        std::vector<int> ranges;
        std::vector<int> frozen;   // sample indices in a freeze
    };
    const Case cases[] = {
        {"up after the pre-switch, frozen, held off, down",
         RANGE_AUTO,
         {100, 7000, 7000, 7000, 7000, 100, 100, 100, 100, 100, 100, 100, 100},
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0},
         {4, 5, 6, 10, 11, 12}},
        {"a dip inside the hold-off does not switch back",
         RANGE_AUTO,
         {7000, 7000, 7000, 7000, 100, 7000, 7000, 7000, 7000, 7000},
         {0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
         {3, 4, 5}},
        {"forced upper", RANGE_UPPER, {100, 7000, 100}, {1, 1, 1}, {}},
        {"forced lower", RANGE_LOWER, {100, 7000, 100}, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trig->setWexelRanging(c.ranging);
        DapWexelRange line(dapBoard(0)->fpgaSettings());
        std::vector<int> ranges, frozen;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            const DapWexelRange::Step s = line.step(c.codes[i]);
            ranges.push_back(s.range);
            if (s.frozen) frozen.push_back(int(i));
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(frozen, c.frozen);
    }
    trig->setWexelRangeBitOuput(false);   // the line not driven: lower
    trig->setWexelRanging(RANGE_UPPER);
    DapWexelRange off(dapBoard(0)->fpgaSettings());
    EXPECT_EQ(off.step(7000).range, 0);
}

}  // namespace
