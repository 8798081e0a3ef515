// The trigger and acquisition controls of an acquisition board: the words
// they write into the FPGA (golden traces from the bus log), their stored
// settings, and the control set's run sequence.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/bus.h"
#include "platform/dap_board.h"
#include "platform/pci.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/hardware/hardware_fixture.h"

namespace {

struct Write {
    uint32_t offset;   // in the FPGA window
    uint32_t value;
    bool operator==(const Write&) const = default;
};

// The test framework finds this through the namespace of Write, so a failed comparison prints
// offsets and values in hex. The stream is set back to decimal for whatever follows.
std::ostream& operator<<(std::ostream& o, const Write& w) {
    return o << "{0x" << std::hex << w.offset << ", 0x" << w.value << std::dec << "}";
}

// One board with one assembly, on which the trigger and the acquisition control work side by side.
// They share FPGA words, so a write by one carries fields that belong to the other.
class DapControlsTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        dapBoardsInstall(1);
        kernelAdvance(1);
        dap_ = new DAPAssembly(nullptr, 0);
        keptObjects().push_back(dap_);
        ASSERT_EQ(dap_->GetHardwareStatus(), DAPAssembly::HW_STATUS_OKAY);
        trig_ = new DAPTriggerCtrl(dap_);
        acq_ = new DAPAcqCtrl(dap_);
        keptObjects().push_back(trig_);
        keptObjects().push_back(acq_);
    }
    void TearDown() override {
        dapBoardsRemove();
        HardwareFixture::TearDown();
    }
    // The FPGA writes of `step`, in order.
    template <class F>
    std::vector<Write> writes(F step) {
        busLogStart();
        step();
        busLogStop();
        // Reads, accesses flagged dcr and addresses outside the 0x8000 bytes of the FPGA window
        // drop out. The rest is kept relative to the window, independent of where PCI placed the
        // board.
        std::vector<Write> out;
        for (const BusAccess& a : busLogTake())
            if (a.write && !a.dcr && a.addr >= dap_->fpgaRegBaseAddr && a.addr < dap_->fpgaRegBaseAddr + 0x8000)
                out.push_back({a.addr - dap_->fpgaRegBaseAddr, a.value});
        return out;
    }

    DAPAssembly* dap_ = nullptr;
    DAPTriggerCtrl* trig_ = nullptr;
    DAPAcqCtrl* acq_ = nullptr;
};

TEST_F(DapControlsTest, TriggerControlWritesItsFields) {
    const uint32_t thresholds = 8158u << 16;   // the lower gain-switch threshold from the start
    // The cases build on each other, so their order matters: run sets bit 1 of word 0x20,
    // auto-ranging adds bit 9 (0x202) and the master bit 12 (0x1202). Hold-off counts steps of 20
    // ns, so 20 us is 1000; the count is limited to 0 to 50000000, which is why 5 s gives the
    // count of 1 s.
    const struct {
        const char* name;
        std::function<void()> step;
        std::vector<Write> expected;
    } cases[] = {
        {"run", [&] { trig_->Run(); }, {{0x20, 0x0}, {0x20, 0x2}}},
        // The acquisition control's DSP-go bit (3) shares the word.
        {"slope negative", [&] { trig_->SetSlope(SYS_TRIG_SLOPE_NEG); }, {{0x24, 0x9}}},
        {"slope 2 refused", [&] { EXPECT_FALSE(trig_->SetSlope(_SysTriggerSlope(2))); }, {}},
        {"hold-off -1 s", [&] { trig_->SetHoldoffDuration(-1); }, {{0x10, 0}}},
        {"hold-off 5 s", [&] { trig_->SetHoldoffDuration(5); }, {{0x10, 50000000}}},
        {"hold-off 20 us", [&] { trig_->SetHoldoffDuration(20e-6); }, {{0x10, 1000}}},
        {"high-gain threshold 9000", [&] { trig_->SetHiGainSwitchThreshold(9000); }, {{0x40, thresholds | 8191}}},
        // The qualification count (2) shares the word.
        {"type external", [&] { trig_->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT); }, {{0x84, (2u << 24) | 2}}},
        {"levels", [&] { trig_->SetTriggerLevels(1, 2, 100, 8191, -1, 4, 100, 8191); },
         {{0x38, 1}, {0x3C, 2}, {0x44, 101}, {0x48, 8191}, {0x38, 0x3FFF0001}, {0x3C, 0x40002},
          {0x44, (100u << 16) | 101}, {0x48, (8190u << 16) | 8191}}},
        {"wexel auto", [&] { trig_->setWexelRanging(RANGE_AUTO); }, {{0x20, 0x202}, {0x20, 0x202}}},
        {"wexel thresholds", [&] { trig_->setWexelSensorRangeThresholds(-2, 5); }, {{0x4C, 0x3FFE}, {0x4C, 0x53FFE}}},
        {"master", [&] { trig_->SetTriggerMaster(true); }, {{0x20, 0x1202}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writes(c.step), c.expected);
    }
    EXPECT_EQ(trig_->GetSlope(), SYS_TRIG_SLOPE_NEG);
    EXPECT_EQ(trig_->GetHiGainSwitchThreshold(), 8191);
    EXPECT_DOUBLE_EQ(trig_->GetHoldoffDuration(), 20e-6);
    // The getters return raw 14-bit words, so the -1 passed in comes back as 0x3FFF. In the low
    // halves 100 was stored as 101; in the high halves 8191 was limited to 8190.
    int16_t a, b, c, d;
    trig_->GetLowerTriggerLevels(&a, &b, &c, &d);
    EXPECT_EQ(a, 0x3FFF);
    EXPECT_EQ(d, 8190);
    trig_->GetUpperTriggerLevels(&a, &b, &c, &d);
    EXPECT_EQ(c, 101);
    EXPECT_TRUE(trig_->getWexelAutoRangeEnabled());
    EXPECT_TRUE(trig_->GetTriggerMaster());
    EXPECT_TRUE(trig_->GetRunTrig());
    // Limited to the signed 14-bit range, -8192 to 8191, just as 9000 became 8191 above.
    trig_->SetHiGainSwitchThreshold(-9000);
    EXPECT_EQ(trig_->GetHiGainSwitchThreshold(), -8192);
    trig_->SetLowerLevel(77);
    EXPECT_EQ(trig_->GetLowerLevel(), 0);
}

TEST_F(DapControlsTest, AcquisitionControlWritesItsFields) {
    // These cases also run in sequence. With auto-ranging on, counts are halved and rounded up,
    // 101 to 51, and a size gets six more: 1000 / 2 + 6 = 506, written for both buffers. Switching
    // it off writes the stored counts in full: 101, 40 and 1006. Decimation is limited to 1023,
    // and the flag adds bit 10 in a second write, giving 0x7FF.
    const struct {
        const char* name;
        std::function<void()> step;
        std::vector<Write> expected;
    } cases[] = {
        {"qualification 0", [&] { acq_->SetQualCount(0); }, {{0x84, (1u << 24) | 1}}},
        {"qualification 2", [&] { acq_->SetQualCount(2); }, {{0x84, (1u << 24) | 2}}},
        {"pre-trigger 101 auto-ranging", [&] { acq_->SetPreTrigCount(101); }, {{0x8, 51}}},
        {"post-trigger 40", [&] { acq_->SetPostTrigCount(40); }, {{0xC, 20}}},
        {"size 1000", [&] { EXPECT_TRUE(acq_->SetAcqSize(1000, 0)); }, {{0x804, 506}, {0x824, 506}}},
        {"size of buffer 1 refused", [&] { EXPECT_FALSE(acq_->SetAcqSize(1000, 1)); }, {}},
        {"size too large", [&] { EXPECT_FALSE(acq_->SetAcqSize(0x200001, 0)); }, {}},
        {"auto-ranging off", [&] { acq_->SetMeterAutoRange(false); },
         {{0x8, 101}, {0xC, 40}, {0x804, 1006}, {0x824, 1006}, {0x20, 0x80}}},
        {"decimation 2000", [&] { acq_->SetDecimation(2000, true); }, {{0x88, 1023}, {0x88, 0x7FF}}},
        {"CCDF size 1", [&] { acq_->SetCCDFCaptureSize(1); }, {{0xA4, 0}}},
        {"buffer start 2 refused", [&] { EXPECT_FALSE(acq_->SetAcqBuffStart(2)); }, {}},
        {"gain ratio 31", [&] { acq_->SetGainOffsetCorr(31, 0, 0); }, {{0x8C, 65536}, {0x90, 0}, {0x94, 0}}},
        {"gain ratio 31.5", [&] { acq_->SetGainOffsetCorr(31.5f, 0, 0); }, {{0x8C, 32768}, {0x90, 0}, {0x94, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writes(c.step), c.expected);
    }
    // The getters return what was asked for, 101 and 1000, not the halved or padded register
    // values.
    EXPECT_EQ(acq_->GetPreTrigCount(), 101u);
    EXPECT_EQ(acq_->GetAcqSize(0), 1000u);
    EXPECT_EQ(acq_->GetDecimation(), 1023);
    // A decimation of n divides the rate by n + 1, here 1024.
    EXPECT_FLOAT_EQ(acq_->GetSamplingRate(), 1.0e8f / 1024);
    // Limited, not masked: cutting 0x123456 to 20 bits would give 0x23456.
    acq_->SetQualCount(0x123456);
    EXPECT_EQ(acq_->GetQualCount(), 0xFFFFFu);
    EXPECT_EQ(acq_->GetFPGAPostFillSpill(), 0xFFFFFu + 12);
}

TEST_F(DapControlsTest, HoldWordsGiveTheValueAndBothRanges) {
    // The FPGA's word: the minimum in bits 16-31, the maximum in bits 0-15;
    // each with the sensor's upper range in bit 15 and the meter's in bit 14.
    const struct {
        // The low half 0xC005 splits into bit 15, bit 14 and the value 5. In 0x40128005 the high
        // half 0x4012 has bit 14 and the value 0x12, with bit 15 clear.
        uint32_t word;
        uint16_t value[2];   // max, min
        bool uppSens[2], uppMtr[2];
    } cases[] = {
        {0x0000C005, {5, 0}, {true, false}, {true, false}},
        {0x3FFF8000, {0, 0x3FFF}, {true, false}, {false, false}},
        {0x40128005, {5, 0x12}, {true, false}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        dapBoard(0)->settings().minMaxHold = c.word;
        uint16_t v = 0xFFFF;
        bool s = false, m = false;
        acq_->GetRawMaxHold(&v, &s, &m);
        EXPECT_EQ(v, c.value[0]);
        EXPECT_EQ(s, c.uppSens[0]);
        EXPECT_EQ(m, c.uppMtr[0]);
        // v, s and m still hold the maximum's results, so a getter that left one unwritten would
        // show in the cases where the two halves differ.
        acq_->GetRawMinHold(&v, &s, &m);
        EXPECT_EQ(v, c.value[1]);
        EXPECT_EQ(s, c.uppSens[1]);
        EXPECT_EQ(m, c.uppMtr[1]);
    }
}

TEST_F(DapControlsTest, DecimationDividesTheBaseRateOnce) {
    acq_->SetSamplingRate(1.0e8f);
    acq_->SetQualCount(100);
    acq_->SetDecimation(3, false);
    const double once = acq_->GetQualTime();
    acq_->SetDecimation(3, false);
    // 100 counts at 1.0e8 / 4 take 4 us. Dividing the already divided rate again would make it 16
    // us.
    EXPECT_DOUBLE_EQ(acq_->GetQualTime(), once);
    EXPECT_NEAR(once, 100.0 / 2.5e7, 1e-12);
    acq_->SetDecimation(0, false);
    EXPECT_FLOAT_EQ(acq_->GetSamplingRate(), 1.0e8f);
}

TEST_F(DapControlsTest, RunResetsSendsAbortRunsAndSendsInit) {
    // HardwareInit builds an assembly and controls of its own, so it gets a fresh board. The dap_,
    // trig_ and acq_ of SetUp belong to the removed one and are not used from here on.
    dapBoardsRemove();
    dapBoardsInstall(1);
    ASSERT_TRUE(HardwareInit());
    DAPAssemblyBase* set = hwManager->GetDAPAssemblyCtrlHandle(0);
    auto* board = static_cast<DAPAssembly*>(hwManager->GetHardware(HardwareManager::HW_DAP_ASSEMBLY_A));
    busLogStart();
    ASSERT_TRUE(set->Run());
    busLogStop();
    std::vector<std::pair<const char*, uint32_t>> seen;
    for (const BusAccess& a : busLogTake()) {
        if (!a.write) continue;
        // Word 0x20 is shared with other fields, so only bit 0 is looked at. Register writes and
        // message words go into one list, which keeps the order between them.
        if (a.addr == board->fpgaRegBaseAddr + 0x20) seen.push_back({"run_acquire", a.value & 1});
        if (a.addr == board->pDspIopMSGR[0]) seen.push_back({"message", a.value});
    }
    const std::vector<std::pair<const char*, uint32_t>> expected = {
        {"run_acquire", 0}, {"message", 0x1004}, {"run_acquire", 0}, {"run_acquire", 1}, {"message", 0x1001}};
    EXPECT_EQ(seen, expected);
    kernelAdvance(1);
    EXPECT_EQ(dapBoard(0)->lastMessageType(), 0x1001u);
    keepHardware();
}

}  // namespace
