// A two-range head that follows the simulated FPGA's range line, end to end
// through the firmware's trigger control and DSP interface (virtual clock):
// each captured sample carries the range the line gave it, in the words the
// FPGA sends the DSP and in the V2P table the DSP applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tests/src/drivers/dsp_driver/engine_fixture.h"

namespace {

constexpr uint32_t kCapture = 40;

// The head: on the lower range the low-gain code ramps 1000 a sample
// (crossing the up threshold of 6000 at sample 6) and falls to 0 at sample
// 10; on the upper range the high-gain code is 8000 until `drop`, then 100
// (below the down threshold of 500).  Samples count from the capture's
// first, the first the board asks for (immediate trigger, no pre-trigger).
DapRangedInput head(int drop) {
    auto origin = std::make_shared<std::optional<uint64_t>>();
    return [origin, drop](uint64_t n, int range) {
        if (!*origin) *origin = n;
        const int k = int(n - **origin);
        if (range == 0) return DapSample{1000, int16_t(k < 10 ? std::min(1000 * k, 8000) : 0), 0};
        return DapSample{int16_t(k < drop ? 8000 : 100), 0, 1};
    };
}

class RangeLineTest : public DspEngineTest {
protected:
    void SetUp() override {
        DspEngineTest::SetUp();
        ctrl_->triggerCtrl->SetType(DAPTriggerCtrlBase::TRIG_TYPE_IMM);
        ctrl_->acqCtrl->SetMeterAutoRange(false);
        dsp_->setMeterRange(METER_RANGE_LOWER);
        // Each range's table gives its own power whatever the sample: 1 W
        // on the lower range, 2 W on the upper.
        static float table[2][5][65];
        for (int r = 0; r < 2; ++r)
            for (auto& segment : table[r])
                for (float& v : segment) v = float(r + 1);
        dsp_->write_V2P_table(table);
        dsp_->write_dspV2PcorrectionOn(true);
        dsp_->writeTriggerData(0, int32_t(kCapture), 0, 0, 0.0f, 0);
        ctrl_->triggerCtrl->setWexelSensorRangeThresholds(6000, 500);
    }
};

TEST_F(RangeLineTest, CapturedSamplesTakeTheRangeTheLineGives) {
    struct Case {
        const char* name;
        sensor_range_t ranging;
        bool driven;
        uint16_t preUp, preDown, holdoff, freeze;
        int drop;
        uint32_t up, back;   // the first upper sample, the first lower one after it (kCapture: none)
    };
    // Up: the crossing at 6 plus the pre-switch, then the next sample.  Back:
    // the first sample at or below 500 past the hold-off from the change,
    // plus the pre-switch, then the next.
    const Case cases[] = {
        {"pre-switch up 2, down at the drop", RANGE_AUTO, true, 2, 1, 4, 3, 20, 9, 22},
        {"a drop inside the hold-off waits for its end", RANGE_AUTO, true, 2, 1, 4, 3, 10, 9, 15},
        {"no pre-switch or hold-off", RANGE_AUTO, true, 0, 0, 0, 0, 20, 7, 21},
        {"forced upper", RANGE_UPPER, true, 0, 0, 0, 0, 20, 0, kCapture},
        {"the line not driven: lower", RANGE_AUTO, false, 0, 0, 0, 0, 20, kCapture, kCapture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DAPTriggerCtrlBase* trig = ctrl_->triggerCtrl;
        trig->setWexelSensorRangePreSwitchTime(c.preUp, c.preDown);
        trig->setWexelSensorRangeHoldoffTime(c.holdoff);
        trig->setWexelSensorRangeFreezeTime(c.freeze);
        trig->setWexelRanging(c.ranging);
        trig->setWexelRangeBitOuput(c.driven);
        dapBoard(0)->setRangeFollowingInput(head(c.drop));
        const bool bothChanges = c.up > 0 && c.back < kCapture;
        for (uint32_t g = 0; bothChanges && g < 4; ++g) {   // the samples either side of each change
            const uint32_t start = (g < 2 ? c.up : c.back) - (g % 2 == 0 ? 1 : 0);
            dsp_->writeMeasWindowData(int32_t(g), start, start + 1);
        }
        ASSERT_TRUE(ctrl_->Run());
        kernelAdvance(3);

        std::vector<int> ranges, expected;
        for (uint32_t k = 0; k < kCapture; ++k) {
            ranges.push_back(int(ctrl_->acqCtrl->ReadAcqnFifo() >> 31));
            expected.push_back(k >= c.up && k < c.back ? 1 : 0);
        }
        EXPECT_EQ(ranges, expected);
        if (!bothChanges) continue;
        const float power[4] = {1.0f, 2.0f, 2.0f, 1.0f};   // the V2P table of each sample's range
        for (int g = 0; g < 4; ++g) {
            dspInterface::dsp_peak_meas_t m{};
            dsp_->fetch_peak_measurement(int16_t(g), &m, false);
            EXPECT_EQ(m.peak, power[g]) << g;
        }
    }
}

}  // namespace
