// The simulated FPGA's dorrit auto-zero and acquisition FIFO, end to end
// through the firmware's acquisition control and DSP interface on the
// simulated board (virtual clock); the zero readings equal an independent
// stdlib-Python reference of their written definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/hardware/dap_assembly.h"
#include "tests/src/drivers/dsp_driver/engine_fixture.h"
#include "tests/support/source_dir.h"

namespace {

// The board's input as a function of the sample's place in the first
// capture: an immediate trigger without pre-trigger samples makes the
// capture's first sample the first one the board asks for.
DapInput fromCaptureStart(std::function<DapSample(uint64_t k)> f) {
    auto origin = std::make_shared<std::optional<uint64_t>>();
    return [origin, f](uint64_t n) {
        if (!*origin) *origin = n;
        return f(n - **origin);
    };
}

class FpgaZeroAndFifoTest : public DspEngineTest {
protected:
    void SetUp() override {
        DspEngineTest::SetUp();
        board_ = static_cast<DAPAssembly*>(hwManager->GetHardware(HardwareManager::HW_DAP_ASSEMBLY_A));
        ASSERT_NE(board_, nullptr);
        ctrl_->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
        ctrl_->acqCtrl->SetMeterAutoRange(false);
    }
    // One immediate capture of n samples, measured.
    void capture(uint32_t n) {
        dsp_->writeTriggerData(0, int32_t(n), 0, 0, 0.0f, 0);
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(3);
    }
    uint32_t read(AddressHandle* h) {
        uint32_t v = 0;
        h->Read(v);
        return v;
    }
    DAPAssembly* board_ = nullptr;
};

// The reference's high- and low-gain readings for a capture in at sample
// `captured`.
std::pair<int32_t, int32_t> referenceZero(uint64_t captured, uint32_t holdoff, uint32_t length) {
    const std::string cmd = "echo " + std::to_string(captured) + " " + std::to_string(holdoff) + " " +
                            std::to_string(length) + " | /usr/bin/python3 " + sourceDir() +
                            "/tests/platform/dap/firmware/dorrit_zero_reference.py";
    FILE* p = ::popen(cmd.c_str(), "r");
    long hi = 0, lo = 0;
    const bool ok = p != nullptr && std::fscanf(p, "%ld %ld", &hi, &lo) == 2;
    if (p != nullptr) ::pclose(p);
    EXPECT_TRUE(ok) << cmd;
    return {int32_t(hi), int32_t(lo)};
}

TEST_F(FpgaZeroAndFifoTest, DorritAutoZeroAveragesAWindowAfterEachCapture) {
    // The reference's input: sawtooth codes, so that a window one sample
    // off reads differently.
    dapBoard(0)->setInput([](uint64_t n) {
        return DapSample{int16_t(int64_t(n * 13 % 2000) - 700), int16_t(50 - int64_t(n % 91)), 0};
    });
    capture(100);
    EXPECT_EQ(read(board_->dorritZValid), 0u);   // auto-zero off: no reading
    EXPECT_EQ(read(board_->dorritZeroHi), 0u);

    struct Case {
        uint32_t length, holdoff;
    };
    for (const Case c : {Case{10, 400}, Case{4, 0}, Case{0, 1023}}) {   // the firmware's, the smallest, the extremes
        SCOPED_TRACE(c.length);
        ctrl_->acqCtrl->enableDorritAutoZero(c.length, c.holdoff);
        capture(100);
        ASSERT_FALSE(dapBoard(0)->triggerInstants().empty());
        const uint64_t captured = dapBoard(0)->triggerInstants().back() + 100;   // no pre- or post-trigger count
        const auto [hi, lo] = referenceZero(captured, c.holdoff, c.length);
        EXPECT_EQ(read(board_->dorritZValid), 1u);
        EXPECT_EQ(int32_t(read(board_->dorritZeroHi)), hi);
        EXPECT_EQ(int32_t(read(board_->dorritZeroLow)), lo);
    }
    ctrl_->acqCtrl->disableDorritAutoZero();
    EXPECT_EQ(read(board_->dorritZValid), 0u);
}

TEST_F(FpgaZeroAndFifoTest, NextTriggerWaitsForTheZeroWindow) {
    // Continuous immediate captures of 100 samples: the DSP is ready for the
    // next 250 samples after a trigger; with the zero on (400 samples of
    // hold-off, 1024 averaged) the trigger logic waits for the window.
    for (const bool zero : {false, true}) {
        SCOPED_TRACE(zero);
        if (zero) ctrl_->acqCtrl->enableDorritAutoZero(10, 400);
        else ctrl_->acqCtrl->disableDorritAutoZero();
        dsp_->write_dspCaptureContinuousOn(true);
        dsp_->writeTriggerData(0, 100, 0, 0, 0.0f, 0);
        const std::vector<uint64_t> earlier = dapBoard(0)->triggerInstants();
        const uint64_t after = earlier.empty() ? 0 : earlier.back() + 1;
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(2);
        ASSERT_TRUE(ctrl_->Abort());
        std::vector<uint64_t> t;
        for (uint64_t v : dapBoard(0)->triggerInstants())
            if (v >= after) t.push_back(v);
        ASSERT_GE(t.size(), 10u);
        for (size_t i = 1; i < t.size(); ++i) {
            const uint64_t gap = t[i] - t[i - 1];
            if (zero) EXPECT_GE(gap, 100u + 400 + 1024) << i;
            else EXPECT_LT(gap, 100u + 400 + 1024) << i;
        }
    }
}

TEST_F(FpgaZeroAndFifoTest, AcquisitionFifoGivesTheCapturesWordsToTheDsp) {
    // Each word: the FPGA's output in bits 0-26 (two's complement), bit 30
    // the low-gain path, bit 31 the upper sensor range; then 0 once read out.
    struct Case {
        const char* name;
        meter_range_t meter;   // the fixed gain path
        bool correction;       // the firmware's gain ratio 31, offsets -100 and -20 codes
        uint8_t range;
        std::function<uint32_t(int k)> word;
    };
    const Case cases[] = {
        {"high gain, lower range", METER_RANGE_LOWER, false, 0,
         [](int k) { return uint32_t(k - 25) & 0x7FFFFFF; }},
        {"low gain, upper range", METER_RANGE_UPPER, false, 1,
         [](int k) { return (uint32_t(2 * k - 40) & 0x7FFFFFF) | 3u << 30; }},
        {"low gain corrected to the high-gain scale", METER_RANGE_UPPER, true, 1,
         [](int k) { return (uint32_t(31 * (2 * k - 40 + 20)) & 0x7FFFFFF) | 3u << 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t range = c.range;
        dapBoard(0)->setInput(fromCaptureStart([range](uint64_t k) {
            return DapSample{int16_t(int(k) - 25), int16_t(2 * int(k) - 40), range};
        }));
        ctrl_->acqCtrl->SetGainOffsetCorr(31.0f, uint32_t(-100 * (1 << 17)), uint32_t(-20 * (1 << 17)));
        ctrl_->acqCtrl->EnableGainOffsetCorr(c.correction);
        dsp_->setMeterRange(c.meter);
        capture(50);
        std::vector<uint32_t> words, expected;
        for (int k = 0; k < 52; ++k) {
            words.push_back(ctrl_->acqCtrl->ReadAcqnFifo());
            expected.push_back(k < 50 ? c.word(k) : 0u);
        }
        EXPECT_EQ(words, expected);
    }
}

}  // namespace
