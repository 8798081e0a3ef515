// The simulated board's measurement engine, end to end through the
// firmware's own DSP interface and control set on two simulated boards
// (virtual clock): a square-law V2P table, gain corrections, gates and a
// square pulse train; each gate result equals an independent stdlib-Python
// reference applying the engine's written definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iomanip>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "include/channel.h"
#include "tests/src/drivers/dsp_driver/engine_fixture.h"
#include "tests/src/drivers/dsp_driver/recording_transport.h"
#include "tests/support/source_dir.h"

namespace {

constexpr int kPeriod = 100000;   // 1 ms of 10 ns samples
constexpr int kWidth = 10000;     // 100 us
constexpr int kOffset = 100;      // the high-gain path's offset in the lower range, codes
// The offset as the firmware sends it, in 2^-31 of full scale (2^17 a code).
constexpr uint32_t kOffsetUnits = uint32_t(kOffset) << 17;
constexpr int kHigh = 4096 + kOffset, kLow = kOffset;
constexpr uint32_t kCapture = 200000;

// The peak path's power at each table point: 0.01 W x (fraction of full
// scale)^2; segment s holds x = point / 64 / 4^(4 - s).
void squareLawTable(float (&t)[2][5][65]) {
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 5; ++s)
            for (int i = 0; i < 65; ++i) {
                const double x = double(i) / 64.0 / std::pow(4.0, 4 - s);
                t[r][s][i] = float(0.01 * x * x);
            }
}

// The reference's output lines for a case text.
std::vector<std::string> runReference(const std::string& text) {
    const std::string inPath = ::testing::TempDir() + "engine_case_" + std::to_string(::getpid()) + ".txt";
    FILE* f = std::fopen(inPath.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    const std::string cmd = "/usr/bin/python3 " + sourceDir() + "/tests/src/drivers/dsp_driver/engine_reference.py < " + inPath;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::vector<std::string> out;
    char line[8192];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) out.emplace_back(line);
    if (p != nullptr) ::pclose(p);
    std::remove(inPath.c_str());
    return out;
}

std::string tableText(const float (&t)[2][5][65]) {
    std::string s = "table";
    for (int seg = 0; seg < 5; ++seg)
        for (int i = 0; i < 65; ++i) {
            char w[16];
            std::snprintf(w, sizeof w, " %08X", fbits(t[0][seg][i]));
            s += w;
        }
    return s + "\n";
}

std::vector<std::vector<uint32_t>> pythonReference(const float (&t)[2][5][65], const std::vector<measGateData_t>& gates) {
    std::ostringstream in;
    in << tableText(t) << "offset " << kOffset << "\ncapture " << kCapture << "\npulse " << kPeriod << ' ' << kWidth << ' ' << kHigh
       << ' ' << kLow << "\nfirst 0\ngates";
    for (const auto& g : gates) in << ' ' << g.start << ':' << g.stop;
    in << '\n';
    std::vector<std::vector<uint32_t>> out;
    for (const std::string& line : runReference(in.str())) {
        std::istringstream words(line);
        std::vector<uint32_t> row;
        std::string w;
        while (words >> w) row.push_back(uint32_t(std::stoul(w, nullptr, 16)));
        out.push_back(row);
    }
    return out;
}

TEST_F(DspEngineTest, GateResultsOfAPulseTrainEqualTheIndependentReference) {
    // The pulse train starts with the capture's first sample.
    auto origin = std::make_shared<int64_t>(-1);
    dapBoard(0)->setInput([origin](uint64_t n) {
        if (*origin < 0) *origin = int64_t(n);
        const bool top = (int64_t(n) - *origin) % kPeriod < kWidth;
        return DapSample{int16_t(top ? kHigh : kLow), 0, 0};
    });
    static float table[2][5][65];
    squareLawTable(table);
    const std::vector<measGateData_t> gates = {{1000, 9000}, {0, kCapture}, {5000, 15000}};
    dsp_->write_V2P_table(table);
    dsp_->write_dspV2PcorrectionOn(true);
    dsp_->write_gainCorrections(31.0f, kOffsetUnits, 0, 0, 0, true);
    for (int g = 0; g < 3; ++g) dsp_->writeMeasWindowData(g, gates[size_t(g)].start, gates[size_t(g)].stop);
    dsp_->writeMeasWindowData(3, 0, 0);
    dsp_->writeTriggerData(0, int32_t(kCapture), 0, 0, 0.0f, 0);
    int completes = 0;
    ASSERT_TRUE(ctrl_->hostToDSPCtrl->RegisterMeasCompleteClbk(counted, &completes, nullptr, nullptr));
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);
    EXPECT_EQ(completes, 1);

    const auto expected = pythonReference(table, gates);
    ASSERT_EQ(expected.size(), 3u);
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        dspInterface::dsp_peak_meas_t m{};
        dsp_->fetch_peak_measurement(int16_t(g), &m, false);
        const float got[8] = {m.peak, m.peakHold, m.min, m.minHold, m.ave, m.stopPower, m.peakToAverage, m.startPower};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(fbits(got[k]), expected[size_t(g)][size_t(k)]) << "field " << k;
    }
    // What the reference confirms, in the waveform's own terms.
    dspInterface::dsp_peak_meas_t top{}, whole{}, none{};
    dsp_->fetch_peak_measurement(0, &top, false);
    dsp_->fetch_peak_measurement(1, &whole, false);
    dsp_->fetch_peak_measurement(3, &none, false);
    EXPECT_FLOAT_EQ(top.peak, table[0][1][32]);   // 4096 codes: the detector value 2^24
    EXPECT_EQ(top.ave, top.peak);
    // Between pulses the detector value 0, on the table's line through its
    // first two points.
    const double gap = 2.0 * table[0][0][1] - table[0][0][2];
    const double ave = 0.1 * whole.peak + 0.9 * gap;
    EXPECT_NEAR(whole.ave, ave, whole.peak * 1e-5f);
    EXPECT_NEAR(whole.peakToAverage, whole.peak / ave, whole.peak / ave * 1e-5) << "a ratio, not decibels";
    EXPECT_EQ(none.peak, -9.91e37f);
}

TEST_F(DspEngineTest, FilteredTraceAndTransitionsOfATrapezoidEqualTheIndependentReference) {
    // From the capture's first sample: base, a 700-sample rise, 5000 on top
    // (half of full scale), a 1300-sample fall.
    constexpr int kStart = 1000, kRise = 700, kTop = 5000, kFall = 1300;
    constexpr uint32_t kN = 20000;
    auto origin = std::make_shared<int64_t>(-1);
    dapBoard(0)->setInput([origin](uint64_t n) {
        if (*origin < 0) *origin = int64_t(n);
        const double t = double(int64_t(n) - *origin - kStart);
        double f = 0.0;
        if (t >= 0 && t < kRise) f = t / kRise;
        else if (t >= kRise && t < kRise + kTop) f = 1.0;
        else if (t >= kRise + kTop && t < kRise + kTop + kFall) f = 1.0 - (t - (kRise + kTop)) / kFall;
        return DapSample{int16_t(std::lround(kLow + f * (kHigh - kLow))), 0, 0};
    });
    static float table[2][5][65];
    squareLawTable(table);
    dsp_->write_V2P_table(table);
    dsp_->write_gainCorrections(31.0f, kOffsetUnits, 0, 0, 0, true);
    static bandwidth_settings_t filter{};
    const int32_t coef[5] = {1 << 30, 1 << 29, 1 << 28, 1 << 27, 1 << 27};
    filter.no_of_coeffs = 5;
    filter.decimationRate = 1;
    std::copy(std::begin(coef), std::end(coef), filter.coeff);
    dsp_->write_filter_coefficients(VIDEO_BW_LOW, RANGE_LOWER, 0, 0, &filter, 100000000);
    dsp_->select_filter(VIDEO_BW_LOW, true, 1);
    const float top = table[0][1][32];   // the detector value 2^24: 4096 codes
    dsp_->traceParams = {0, kN, false, top, 0.0f, 200, 320, 0, true};
    dsp_->write_trace_params();
    dsp_->write_trace_ref_values(10.0, 90.0, 50.0);
    dsp_->writeTriggerData(0, int32_t(kN), 0, 0, 0.0f, 0);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);

    std::ostringstream in;
    in << tableText(table) << "offset " << kOffset << "\ncapture " << kN << "\nfirst 0\ntrapezoid " << kStart << ' '
       << kRise << ' ' << kTop << ' ' << kFall << ' ' << kHigh << ' ' << kLow << "\nfilter";
    for (int32_t c : coef) in << ' ' << c;
    in << "\ntrace 0 " << kN << " 320 200 " << std::setprecision(9) << top << " 0\nrefs 10 90 50\n";
    std::vector<uint32_t> wantTrace, wantWords;
    for (const std::string& line : runReference(in.str())) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        while (words >> w)
            (key == "trace" ? wantTrace : wantWords).push_back(uint32_t(std::stoul(w, nullptr, key == "trace" ? 10 : 16)));
    }
    ASSERT_EQ(wantTrace.size(), 320u);
    ASSERT_EQ(wantWords.size(), 103u);

    std::vector<int32_t> points(320, -1);
    uint32_t tag = 0;
    dsp_->fetchDisplayTraceData(320, 200, points.data(), &tag, false);
    for (size_t j = 0; j < 320; ++j) EXPECT_EQ(uint32_t(points[j]), wantTrace[j]) << "pixel " << j;

    dspInterface::trasitionTimes_t t{};
    ASSERT_TRUE(dsp_->fetchTraceTransitionTimes(&t, 1.0f));   // a period of 1: the words as sent
    const float head[10] = {t.upperAve, t.lowerAve, t.variance, t.kurt, t.pulseSize,
                            t.transitionLower, t.transitionMid, t.transitionUpper, t.aveRiseTime, t.aveFallTime};
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(fbits(head[k]), wantWords[k]) << "word " << k;
    ASSERT_EQ(uint32_t(t.rising_found), wantWords[10]);
    ASSERT_EQ(uint32_t(t.falling_found), wantWords[11]);
    ASSERT_EQ(t.rising_found, 1);
    for (int e = 0; e < 2; ++e) {
        const auto& tr = e == 0 ? t.rise[0] : t.fall[0];
        const size_t at = e == 0 ? 12 : 52;
        const float got[4] = {tr.time, tr.tLower, tr.tUpper, tr.edge};
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(fbits(got[k]), wantWords[at + k]) << "edge " << e << " word " << k;
    }
    EXPECT_EQ(fbits(t.captureSize), wantWords[92]);
    EXPECT_EQ(fbits(t.pulseDuration[0]), wantWords[93]);
    // In the waveform's own terms: the filter's few samples of delay aside,
    // rise and fall times within a sample of the trapezoid's 10-90 % times
    // in power (square law: the voltage's 31.6 % and 94.9 %).
    const double riseWant = (std::sqrt(0.9) - std::sqrt(0.1)) * kRise, fallWant = (std::sqrt(0.9) - std::sqrt(0.1)) * kFall;
    EXPECT_NEAR(t.aveRiseTime, riseWant, 2.0);
    EXPECT_NEAR(t.aveFallTime, fallWant, 2.0);
}

// A trace that starts inside the capture: the pulse analysis counts its
// positions from the trace's first sample and its size is the trace's, so
// that position / size x the trace's length + its start is the time the host
// reads; the long trace spreads its points over the trace's samples, as the
// display trace does.
TEST_F(DspEngineTest, TransitionsAndLongTraceCountFromTheTracesFirstSample) {
    constexpr int kP = 10000, kW = 1000;             // a pulse train from the capture's first sample
    constexpr uint32_t kN = 30000, kFirst = 2500, kSpan = 2 * kP, kPoints = 1000;
    auto origin = std::make_shared<int64_t>(-1);
    dapBoard(0)->setInput([origin](uint64_t n) {
        if (*origin < 0) *origin = int64_t(n);
        return DapSample{int16_t((int64_t(n) - *origin) % kP < kW ? kHigh : kLow), 0, 0};
    });
    static float table[2][5][65];
    squareLawTable(table);
    dsp_->write_V2P_table(table);
    dsp_->write_gainCorrections(31.0f, kOffsetUnits, 0, 0, 0, true);
    const float top = table[0][1][32];
    dsp_->traceParams = {int32_t(kFirst), kSpan, false, top, 0.0f, 200, 320, 0, true};
    dsp_->write_trace_params();
    dsp_->write_trace_ref_values(10.0, 90.0, 50.0);
    dsp_->writeTriggerData(0, int32_t(kN), 0, 0, 0.0f, 0);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);

    std::ostringstream in;
    in << tableText(table) << "offset " << kOffset << "\ncapture " << kN << "\npulse " << kP << ' ' << kW << ' ' << kHigh
       << ' ' << kLow << "\nfirst 0\ngates\ntrace " << kFirst << ' ' << kSpan << " 320 200 " << std::setprecision(9) << top
       << " 0\nrefs 10 90 50\n";
    std::vector<uint32_t> want;
    for (const std::string& line : runReference(in.str())) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        while (key == "transitions" && words >> w) want.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    }
    ASSERT_EQ(want.size(), 103u);
    dspInterface::trasitionTimes_t t{};
    ASSERT_TRUE(dsp_->fetchTraceTransitionTimes(&t, 1.0f));
    ASSERT_EQ(t.rising_found, 2);
    ASSERT_EQ(t.falling_found, 2);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(fbits(t.rise[e].edge), want[size_t(12 + 4 * e) + 3]);
        EXPECT_EQ(fbits(t.fall[e].edge), want[size_t(52 + 4 * e) + 3]);
        // In the waveform's terms: the rising edges of the pulses at kP and
        // 2 kP, half a sample before their first top sample.
        EXPECT_FLOAT_EQ(t.rise[e].edge, float((e + 1) * kP - kFirst) - 0.5f);
        // A square edge rises and falls within one sample.
        EXPECT_LT(t.rise[e].time, 1.0f);
        EXPECT_LT(t.fall[e].time, 1.0f);
    }
    EXPECT_EQ(fbits(t.captureSize), want[92]);
    EXPECT_EQ(t.captureSize, float(kSpan));
    EXPECT_FLOAT_EQ(t.pulseDuration[0], float(kW));

    // 1000 points of 20 samples each: the pulse at kP starts in point 375.
    std::vector<float> points;
    for (uint32_t sent = 0; sent < kPoints;) {
        const uint32_t n = std::min<uint32_t>(256, kPoints - sent);
        std::vector<uint32_t> words(n, 0);
        dspInterface::bigTraceParams_t params{sent == 0 ? 1u : 0u, kPoints, n};
        ASSERT_TRUE(dsp_->fetchBigTrace(&params, words.data()));
        for (uint32_t w : words) points.push_back(std::bit_cast<float>(w));
        sent += n;
    }
    const uint32_t edge = (kP - kFirst) * kPoints / kSpan;
    for (uint32_t j : {0u, edge - 1, edge, edge + kW * kPoints / kSpan - 1, edge + kW * kPoints / kSpan})
        EXPECT_EQ(points[j], j >= edge && j < edge + kW * kPoints / kSpan ? top : points[0]) << "point " << j;
    EXPECT_LT(points[0], top / 1000.0f);
}

TEST_F(DspEngineTest, WrongWordCountIsInvalidAndChangesNothing) {
    auto msg = std::make_unique<DAPMsg>(DAPMsg::HOST_MSG_TRIGGER_PARAMS, 3);
    for (uint32_t i = 0; i < 3; ++i) msg->data[i] = 1000;
    ASSERT_TRUE(ctrl_->hostToDSPCtrl->SendMessage(std::move(msg)));
    kernelAdvance(2);
    int completes = 0;
    ASSERT_TRUE(ctrl_->hostToDSPCtrl->RegisterMeasCompleteClbk(counted, &completes, nullptr, nullptr));
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(2);
    EXPECT_EQ(completes, 0);   // no capture size was taken
}

}  // namespace

namespace {

// A deterministic normal deviate for sample n (Box-Muller over two
// splitmix64 draws): seeded noise that a capture may evaluate in any order.
double noiseAt(uint64_t n) {
    auto mix = [](uint64_t z) {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const double u1 = (double(mix(2 * n) >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = double(mix(2 * n + 1) >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

TEST_F(DspEngineTest, RawStatisticsOfAConstantInputAndItsNoise) {
    struct Case {
        const char* name;
        double sigmaCodes;
        uint8_t range;
    };
    const Case cases[] = {{"constant, lower range", 0.0, 0}, {"noise of 20 codes, upper range", 20.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double sigma = c.sigmaCodes;
        const uint8_t range = c.range;
        dapBoard(0)->setInput([sigma, range](uint64_t n) {
            return DapSample{int16_t(std::lround(2000.0 + sigma * noiseAt(n))), 0, range};
        });
        dsp_->write_gainCorrections(1.0f, 0, 0, kOffsetUnits, 0, true);
        dsp_->writeTriggerData(0, 100000, 0, 0, 0.0f, 0);
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(2);
        dspInterface::dsp_raw_meas_t raw{9, 9, 9, 9, 9, 9};
        dsp_->fetch_raw_measurement(&raw);
        const float mean = range ? raw.HRangeAver : raw.LRangeAver;
        const float dev = range ? raw.HRangeStdDev : raw.LRangeStdDev;
        const float otherMean = range ? raw.LRangeAver : raw.HRangeAver;
        const int32_t offset = range ? kOffset : 0;
        // The detector value in units of 2^-31 of full scale: 2^12 a
        // high-gain code.
        const float code = 4096.0f;
        if (sigma == 0.0) {
            EXPECT_EQ(mean, float(2000 - offset) * code);   // exact
            EXPECT_EQ(dev, 0.0f);
        } else {
            EXPECT_NEAR(mean, float(2000 - offset) * code, 1e-4f * 2147483648.0f);
            const double expectVar = (sigma * code) * (sigma * code);
            EXPECT_NEAR(double(dev) * double(dev), expectVar, 0.05 * expectVar);
        }
        EXPECT_EQ(otherMean, 0.0f);   // no samples of the other range
        EXPECT_EQ(raw.LOutOfRange, 0);
    }
}

// The DSP's gain corrections as the firmware sends them: offsets in 2^-31 of
// full scale (2^17 a code), the ratio the low gain over the high gain.  Half
// a code moves the high-gain path's power by half a code; the low-gain path
// loses its offset and is taken to high-gain codes.
TEST_F(DspEngineTest, GainCorrectionsMoveTheSamplesByTheirFractionOfACode) {
    struct Case {
        const char* name;
        meter_range_t meter;
        uint32_t hiOffset, loOffset;
        double codes;   // the corrected sample, high-gain codes
    };
    const Case cases[] = {
        {"high gain less half a code", METER_RANGE_LOWER, 1u << 16, 0, 2000 - 0.5},
        {"high gain less 100 codes", METER_RANGE_LOWER, 100u << 17, 0, 2000 - 100},
        {"low gain less 20 codes, times 31", METER_RANGE_UPPER, 0, 20u << 17, (300 - 20) * 31.0},
    };
    dapBoard(0)->setInput([](uint64_t) { return DapSample{2000, 300, 0}; });
    dsp_->write_dspV2PcorrectionOn(false);
    ctrl_->acqCtrl->SetMeterAutoRange(false);
    dsp_->writeMeasWindowData(0, 0, 1000);
    dsp_->writeTriggerData(0, 1000, 0, 0, 0.0f, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dsp_->setMeterRange(c.meter);
        dsp_->write_gainCorrections(1.0f / 31.0f, c.hiOffset, c.loOffset, 0, 0, true);
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(2);
        dspInterface::dsp_peak_meas_t m{};
        dsp_->fetch_peak_measurement(0, &m, false);
        // Without V2P a sample's power counts 8192 high-gain codes.
        EXPECT_NEAR(double(m.ave) * 8192.0, c.codes, 0.01);
        EXPECT_NEAR(double(m.peak) * 8192.0, c.codes, 0.01);
    }
}

TEST_F(DspEngineTest, FullScaleCodesOfTheSamplesPathAreOutOfRange) {
    struct Case {
        const char* name;
        int16_t hi, lo;
        bool autoRange;
        int32_t over;
    };
    // Auto-ranging takes a full-scale high-gain sample on the low-gain path.
    const Case cases[] = {
        {"high gain at full scale, fixed high-gain path", 8191, 300, false, 1},
        {"high gain at full scale, switched to low gain", 8191, 300, true, 0},
        {"both paths at full scale", 8191, 8191, true, 1},
        {"negative full scale", -8192, -300, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dapBoard(0)->setInput([c](uint64_t n) {
            return n % 1000 == 0 ? DapSample{c.hi, c.lo, 0} : DapSample{0, 0, 0};
        });
        ctrl_->acqCtrl->SetMeterAutoRange(c.autoRange);
        dsp_->writeTriggerData(0, 5000, 0, 0, 0.0f, 0);
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(2);
        dspInterface::dsp_raw_meas_t raw{};
        dsp_->fetch_raw_measurement(&raw);
        EXPECT_EQ(raw.LOutOfRange, c.over);
        EXPECT_EQ(raw.HOutOfRange, 0);
    }
}

}  // namespace

namespace {

TEST_F(DspEngineTest, SingleModeCompletesOncePerInitAndContinuousKeepsCapturing) {
    int completes = 0;
    ASSERT_TRUE(ctrl_->hostToDSPCtrl->RegisterMeasCompleteClbk(counted, &completes, nullptr, nullptr));
    dsp_->writeTriggerData(0, 100000, 0, 0, 0.0f, 0);   // 1 ms a capture
    dsp_->write_dspCaptureContinuousOn(false);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(5);
    EXPECT_EQ(completes, 1);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(5);
    EXPECT_EQ(completes, 2);

    dsp_->write_dspCaptureContinuousOn(true);
    ASSERT_TRUE(ctrl_->Run());
    kernelAdvance(5);
    const int afterFive = completes;
    EXPECT_GE(afterFive, 4);   // one a tick at least
    kernelAdvance(5);
    EXPECT_GE(completes, afterFive + 4);
    ASSERT_TRUE(ctrl_->Abort());
    kernelAdvance(2);
    const int stopped = completes;
    kernelAdvance(5);
    EXPECT_EQ(completes, stopped);
}

}  // namespace
