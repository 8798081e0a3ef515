// Wexel and dorrit heads connected to channel A through the simulated head
// and acquisition board, with the peak front end's analogue model behind
// the motherboard: the initial gain-ratio calibration, the wexel CW and
// peak set-ups and the dorrit peak set-up as the DSP messages and the
// board's registers show them, the merged video filters of a T-Series head
// of unknown type, and the loads of regenerated V2P data.
#include <cstring>
#include <optional>

#include "include/cwProcessing.h"
#include "peak_setup_fixture.h"
#include "platform/peak_front_end.h"
#include "platform/sensor_head.h"
#include "src/meas/filter.h"
#include "src/meas/mp.h"
#include "src/meas/sensor_control.h"

namespace {

// A simulated head whose peak path is the analogue model: identity, EEPROM,
// latch and CW words are the head's, the calibration ADC and the peak path
// the model's.
struct HeadWithPeakPath : MbSensorFrontEnd {
    int idLevel(int connector) const override { return head->idLevel(connector); }
    uint8_t* eeprom() override { return head->eeprom(); }
    void eepromWrite(int address, uint8_t value) override { head->eepromWrite(address, value); }
    bool latchWrite(bool typeA, uint8_t value) override { return head->latchWrite(typeA, value); }
    void cwWords(uint64_t chop, uint32_t& lowGain, uint32_t& highGain) override {
        head->cwWords(chop, lowGain, highGain);
    }
    bool cwOverload() const override { return head->cwOverload(); }
    bool overRange() const override { return head->overRange(); }
    uint32_t calAdcWord() override { return peak->calAdcWord(); }
    uint32_t tempAdcWord() override { return head->tempAdcWord(); }
    void outputsChanged(const MbChannelOutputs& o) override {
        head->outputsChanged(o);
        peak->outputsChanged(o);
    }
    SimSensorHead* head = nullptr;
    PeakFrontEnd* peak = nullptr;
};

class AcquisitionSetupTest : public PeakSetupFixture {
protected:
    void SetUp() override {
        PeakSetupFixture::SetUp();
        motherboardPlug(MB_CHANNEL_A, &fe);
        dapBoard(0)->setInput(fe.input());
        ASSERT_EQ(a()->path->ReadEeprom(), MB_EEPROM_READ_OK);
        startTask(0);
        model(31.0);
    }
    void TearDown() override {
        dapBoard(0)->setInput(nullptr);
        motherboardPlug(MB_CHANNEL_A, nullptr);
        PeakSetupFixture::TearDown();
    }
    // The peak path's gain ratio; its offsets (high-gain codes, both paths)
    // at the offset DACs' start values, by default the path's own.
    void model(double ratio, std::optional<double> offsets = std::nullopt) {
        PeakFrontEndSettings s;
        s.ratio = ratio;
        if (offsets) s.hiOffset = s.loOffset = *offsets;
        fe.set(s);
    }
    ChannelAB* a() { return ab[0]; }
    struct sensor* s() { return a()->sensor; }
    Format4_V2P_table& wexelTable(m_mode_t m) { return s()->eepromRamImage.formatDependent.format4.V2P_table[m]; }
    // The head connected to channel A, then left to measure `mode`.
    std::vector<std::string> connect(const char* head, sensorMode_t lastWexelMode = SENS_PEAK) {
        setEnum(IST_sense_lastWexelMode, 0, lastWexelMode);
        plug(0, head);
        withPeakPath.head = sensorInputsHead(0);
        withPeakPath.peak = &fe;
        if (withPeakPath.head != nullptr) motherboardPlug(MB_CHANNEL_A, &withPeakPath);
        dapBoard(0)->setInput(fe.input());   // the model's peak path, not the head's
        return change(0, CALIBRATION_TICKS);
    }
    void changeMode(sensorMode_t m, acquisitionMode_t acq) {
        clearLogs();
        inTask([&] { a()->channel_changeMode(m, acq, WAIT_MODE, 0, NOT_DOING_PEAK_ZERO); });
    }
    static std::vector<uint32_t> bitsOf(const float (*v2p)[5][65]) {
        std::vector<uint32_t> w;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 5; ++k)
                for (int p = 0; p < 65; ++p) w.push_back(floatBits(v2p[r][k][p]));
        return w;
    }
    bool semFree(SEM_ID sem) {
        if (semTake(sem, NO_WAIT) != OK) return false;
        semGive(sem);
        return true;
    }
    // The filter order messages (sensor bandwidth, sample rate) and the
    // coefficients sent, of the six merged filters.
    void expectMergedFiltersLoaded(uint32_t bandwidth, uint32_t rate) {
        int orders = 0;
        for (auto info : {DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM, DAPMsg::HOST_MSG_FILTER_INFO_MED_PARAM,
                          DAPMsg::HOST_MSG_FILTER_INFO_HIGH_PARAM})
            for (const DspMessage& m : transport[0]->log)
                if (m.type == uint32_t(info) && m.words.size() == 7) {
                    ++orders;
                    EXPECT_EQ(m.words[4], bandwidth);
                    EXPECT_EQ(m.words[5], rate);
                }
        EXPECT_EQ(orders, 6);
        for (int bw = 0; bw < 3; ++bw)
            for (int r = 0; r < 2; ++r) {
                const bandwidth_settings_t& set = a()->mergedBandwidthFilters[r].setting[bw];
                const std::vector<uint32_t> sent =
                    last(0, DAPMsg::MsgType(DAPMsg::HOST_MSG_FILTER_COEF_LOW_L_PARAM + bw * 2 + r));
                ASSERT_EQ(sent.size(), set.no_of_coeffs) << bw << " " << r;
                for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(int32_t(sent[i]), set.coeff[i]);
            }
    }

    static constexpr uint32_t CALIBRATION_TICKS = 3000;   // chosen: ample for the offset adjustment's passes
    PeakFrontEnd fe;
    HeadWithPeakPath withPeakPath;
};

// The wexel head's connection measures the peak path's gain ratio; a
// measured ratio out of bounds keeps a plausible one in use or sets the
// default.  The locks and the temperature task are given back.
TEST_F(AcquisitionSetupTest, ConnectingAWexelHeadMeasuresTheGainRatio) {
    const struct {
        const char* name;
        double modelRatio;
        float inUse, expected, tolerance;
    } cases[] = {
        {"the model's ratio within 0.1 %", 31.0, 31.13f, 31.0f, 0.031f},
        {"29.9 measured, 31.0 in use: kept", 29.9, 31.0f, 31.0f, 0.0f},
        {"29.9 measured, 40.0 in use: default", 29.9, 40.0f, 31.13f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plug(0, "none");
        change(0);
        model(c.modelRatio);
        a()->path->setGainRatio(c.inUse, 1.0f / c.inUse);
        const channel_initiation_mode_t init = a()->channel_init_mode;
        connect("wexel");
        ASSERT_EQ(s()->type.type, WEXEL);
        EXPECT_NEAR(a()->path->gainRatio(), c.expected, c.tolerance);
        EXPECT_NEAR(a()->getPeakPathGainRatioValue(), c.modelRatio, 0.001 * c.modelRatio);
        EXPECT_EQ(a()->mode, PEAK_MODE);
        EXPECT_EQ(a()->channel_init_mode, init);
        EXPECT_TRUE(a()->enableTCUpdateProcess);
        EXPECT_TRUE(semFree(a()->TCUpdateSemaphore));
        EXPECT_TRUE(semFree(a()->noInitialZeroCalOverlap));
    }
}

// The peak set-up of a wexel head: merged filters for 5 MHz at 20 MS/s,
// both ranges' offsets corrected by the DSP (not the FPGA), the peak-path
// V2P table, V2P correction on, the sample rate; and the range as hold
// state and acquisition mode ask.
TEST_F(AcquisitionSetupTest, WexelPeakSetUpLoadsTheBoardAndChoosesTheRange) {
    connect("wexel");
    ASSERT_EQ(s()->type.type, WEXEL);
    a()->path->setGainRatio(31.0f, 1.0f / 31.0f);
    const struct {
        const char* name;
        sensor_range_t hold;
        acquisitionMode_t acq;
        sensor_range_t range;
        bool automatic;
    } cases[] = {
        // The triggered capture then holds a wexel head in its upper range.
        {"automatic, triggered: upper range", RANGE_AUTO, ACQ_CONT_TRIG, RANGE_UPPER, false},
        {"automatic, free run: the record's range", RANGE_AUTO, ACQ_FREE_RUN, RANGE_LOWER, false},
        {"held lower", RANGE_LOWER, ACQ_CONT_TRIG, RANGE_LOWER, false},
        {"held upper", RANGE_UPPER, ACQ_FREE_RUN, RANGE_UPPER, false},
    };
    const int32_t zero[2][2] = {{-1200, -40}, {-900, -30}};
    for (int r = 0; r < 2; ++r)
        for (int m = 0; m < 2; ++m) {
            const Is_Index i = is_->calcFlatIndex(is_, IST_sensor_zero_peak_ChA, 2, r, m);
            is_->safeWrite(is_, IST_sensor_zero_peak_ChA, &zero[r][m], i, QZL_TYPE_I32);
        }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        a()->rangeHoldState = c.hold;
        a()->trigData.acquisitionMode = c.acq;
        s()->range = RANGE_LOWER;
        a()->peakData.videoBW_selected = VIDEO_BW_HIGH;
        a()->autoData.trig_auto_level = 1e-3;
        changeMode(SENS_PEAK, c.acq);
        ASSERT_EQ(a()->mode, PEAK_MODE);
        EXPECT_EQ(s()->range, c.range);
        EXPECT_EQ(fpga(0).wexelAuto, c.automatic);
        if (!c.automatic) {
            EXPECT_EQ(fpga(0).wexelRange, c.range == RANGE_UPPER ? 1 : 0);
        }

        expectMergedFiltersLoaded(5000000, 20000000);
        const int32_t* z = wexelTable(PEAK_MODE).ZTC_table.correction;
        const std::vector<uint32_t> gains = last(0, DAPMsg::HOST_MSG_GAIN_CORRECTION_PARAMS);
        const std::vector<uint32_t> expected = {1u,
                                                floatBits(1.0f / 31.0f),
                                                uint32_t(int32_t(float(zero[0][0]) + float(z[0]) * 31.0f)),
                                                uint32_t(zero[0][1] + z[0]),
                                                uint32_t(int32_t(float(zero[1][0]) + float(z[1]) * 31.0f)),
                                                uint32_t(zero[1][1] + z[1])};
        EXPECT_EQ(gains, expected);
        EXPECT_EQ(s()->peak_zero[1][0], zero[1][0]);
        EXPECT_FALSE(fpga(0).correction);
        EXPECT_EQ(last(0, DAPMsg::HOST_MSG_V2P_TABLES_PARAM), bitsOf(wexelTable(PEAK_MODE).V2P));
        EXPECT_GT(count(0, DAPMsg::HOST_MSG_V2P_CORRECTIONS_ON), 0);
        EXPECT_FLOAT_EQ(trig(0)->GetSamplingRate(), 20000000.0f);
        EXPECT_EQ(a()->peakData.videoBW_selected, VIDEO_BW_OFF);
        EXPECT_EQ(a()->autoData.trig_auto_level, INVALID_VALUE_MARKER);
        int16_t overload = 0;
        s()->getOverload_radc(s(), &overload);
        EXPECT_EQ(a()->peakOverload_radc_u, overload);
        for (measFilters_t& f : a()->measFilters) EXPECT_EQ(f.mainFilter->filter_type, FILTER_FLOAT64);
    }
}

// The CW set-up of a wexel head: the chopper and CW processing run with the
// CW-path table, corrected by the sensor's chain, and V2P correction on.
TEST_F(AcquisitionSetupTest, WexelCwSetUpRunsTheChopperWithTheCwTable) {
    connect("wexel", SENS_CW);
    ASSERT_EQ(s()->type.type, WEXEL);
    EXPECT_EQ(a()->mode, CW_MODE);
    changeMode(SENS_CW, ACQ_FREE_RUN);
    EXPECT_EQ(a()->mode, CW_MODE);
    EXPECT_TRUE(a()->path->chopIsEnabled());
    const CW_params_t& p = a()->path->cwParams();
    EXPECT_EQ(p.chopPeriod, 78125u / s()->chop_freq);
    EXPECT_FLOAT_EQ(p.quillonScaleFactor, 1.0f);
    EXPECT_EQ(p.spikeGateBlank, (18u * s()->eepromRamImage.misc.spikeGateWidthUpper + 9u) / 10u);
    EXPECT_GT(count(0, DAPMsg::HOST_MSG_V2P_CORRECTIONS_ON), 0);
    EXPECT_EQ(count(0, DAPMsg::HOST_MSG_V2P_CORRECTIONS_OFF), 0);
    for (measFilters_t& f : a()->measFilters) EXPECT_EQ(f.miniFilter->filter_type, FILTER_FLOAT64);

    // The CW processing converts through the sensor's own CW table: a
    // change to that table changes the next result.
    kernelAdvance(20);
    cwProcessingChannel* cw = a()->path->cwChanProcessing;
    cw->outputTimedResults();
    const int32_t before = cw->getLastCWMeas(false);
    float(&t)[2][5][65] = wexelTable(CW_MODE).V2P;
    for (auto& range : t)
        for (auto& seg : range)
            for (float& v : seg) v *= 2.0f;
    cw->outputTimedResults();
    EXPECT_NE(cw->getLastCWMeas(false), before);
}

// A dorrit head: its one range's offsets go to the DSP unapplied and to the
// FPGA, which corrects; the merged filters are for 31.25 MHz at 100 MS/s.
TEST_F(AcquisitionSetupTest, DorritPeakSetUpCorrectsInTheFpga) {
    model(31.0);
    connect("dorrit");
    ASSERT_EQ(s()->type.type, DORRIT);
    EXPECT_EQ(a()->mode, PEAK_MODE);
    a()->path->setGainRatio(31.0f, 1.0f / 31.0f);
    changeMode(SENS_PEAK, ACQ_FREE_RUN);
    expectMergedFiltersLoaded(31250000, 100000000);
    const std::vector<uint32_t> gains = last(0, DAPMsg::HOST_MSG_GAIN_CORRECTION_PARAMS);
    ASSERT_EQ(gains.size(), 6u);
    EXPECT_EQ(gains[0], 0u);
    EXPECT_EQ(gains[2], gains[4]);
    EXPECT_EQ(gains[3], gains[5]);
    const int32_t c = s()->eepromRamImage.formatDependent.format5.V2P_table.ZTCcorrection;
    EXPECT_EQ(gains[3], uint32_t(s()->peak_zero[0][1] + c));
    EXPECT_TRUE(fpga(0).correction);
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_V2P_TABLES_PARAM),
              bitsOf(s()->eepromRamImage.formatDependent.format5.V2P_table.V2P));
    EXPECT_GT(count(0, DAPMsg::HOST_MSG_V2P_CORRECTIONS_ON), 0);
}

// A dorrit head's connection zeroes its peak path and calibrates it (the
// model has no DC source: the calibration fails and says so); a bad zero
// stops before the calibration.  Either way the zeroing ends as it began.
TEST_F(AcquisitionSetupTest, ConnectingADorritHeadZeroesAndCalibrates) {
    const struct {
        const char* name;
        std::optional<double> offsets;
        bool zeroed;
        int zeroErrors;
    } cases[] = {
        // A dorrit peak zero must lie well below the ADC's mid-scale.
        {"a good zero (the path's own), then a failed calibration", std::nullopt, true, 0},
        {"a bad zero: no calibration", 300.0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plug(0, "none");
        change(0);
        model(31.0, c.offsets);
        setBool(IST_diag_zero_dtd, 0, true);   // the offsets stay as the model has them
        const channel_initiation_mode_t init = a()->channel_init_mode;
        std::vector<std::string> t = connect("dorrit");
        ASSERT_EQ(s()->type.type, DORRIT);
        EXPECT_EQ(bool(a()->haveZeroed), c.zeroed);
        EXPECT_FALSE(a()->haveCalibrated);
        EXPECT_TRUE(a()->calError);
        EXPECT_EQ(std::count(t.begin(), t.end(), "setCondition " + std::to_string(ZERO_ERROR) + " 0"), c.zeroErrors);
        EXPECT_TRUE(has(t, "setCondition " + std::to_string(CAL_ERROR) + " 0"));
        EXPECT_GT(at(t, "clearCondition " + std::to_string(ZEROING) + " 0"),
                  at(t, "setCondition " + std::to_string(ZEROING) + " 0"));
        if (c.zeroed) {
            const Is_Index i = is_->calcFlatIndex(is_, IST_sensor_zero_peak_ChA, 2, 0, 1);
            int32_t stored = 0;
            is_->safeRead(is_, IST_sensor_zero_peak_ChA, &stored, i, QZL_TYPE_I32);
            EXPECT_EQ(stored, s()->peak_zero[0][1]);
            EXPECT_NE(stored, -1000000000);
        }
        EXPECT_EQ(a()->channel_init_mode, init);
        EXPECT_FALSE(a()->zeroing);
        EXPECT_EQ(a()->mode, PEAK_MODE);
    }
}

// A T-Series head of unknown type loads the merged filters only when there
// are any.
TEST_F(AcquisitionSetupTest, UnknownTSeriesHeadLoadsMergedFiltersOnlyWhenThereAreAny) {
    fakeSensor(0, NOT_KNOWN);
    changeMode(SENS_PEAK, ACQ_FREE_RUN);
    EXPECT_EQ(count(0, DAPMsg::HOST_MSG_FILTER_INFO_LOW_PARAM), 0);
    for (int r = 0; r < 2; ++r)
        for (int bw = 0; bw < 3; ++bw) {
            bandwidth_settings_t& set = a()->mergedBandwidthFilters[r].setting[bw];
            set.no_of_coeffs = uint16_t(10 + bw);
            for (int i = 0; i < set.no_of_coeffs; ++i) set.coeff[i] = (r + 1) * 1000 + bw * 100 + i;
        }
    changeMode(SENS_PEAK, ACQ_FREE_RUN);
    expectMergedFiltersLoaded(31250000, 100000000);
}

// A wexel head's path offsets are words: the high-gain one the zero plus the
// scaled correction truncated to a signed word (a negative one reaches the
// DSP as its two's complement, one beyond the word's range as the word's
// nearest end), the low-gain one the zero plus the correction, wrapping as
// the processor's addition does.
TEST_F(AcquisitionSetupTest, PathOffsetsAreSignedWords) {
    connect("wexel");
    ASSERT_EQ(s()->type.type, WEXEL);
    a()->path->setGainRatio(2.0f, 0.5f);
    struct Case {
        int32_t zero, correction;
        uint32_t high, low;
    } cases[] = {
        {-1000000000, 0, 0xC4653600u, 0xC4653600u},  // -1e9
        {-1000, 250, 0xFFFFFE0Cu, 0xFFFFFD12u},      // -500 and -750
        {1000, 250, 1500u, 1250u},
        {INT32_MIN, INT32_MIN, 0x80000000u, 0u},           // below the word: its lowest
        {INT32_MAX, INT32_MAX, 0x7FFFFFFFu, 0xFFFFFFFEu},  // above it: its highest
    };
    for (const Case& c : cases) {
        s()->peak_zero[0][0] = s()->peak_zero[0][1] = c.zero;
        wexelTable(PEAK_MODE).ZTC_table.correction[0] = c.correction;
        clearLogs();
        send(0, DSP_UPDATE_V2P_EVENT);
        const std::vector<uint32_t> gains = last(0, DAPMsg::HOST_MSG_GAIN_CORRECTION_PARAMS);
        ASSERT_EQ(gains.size(), 6u);
        EXPECT_EQ(gains[2], c.high) << c.zero << " + " << c.correction << " x 2";
        EXPECT_EQ(gains[3], c.low) << c.zero << " + " << c.correction;
    }
}

// Regenerated V2P data reaches the board (wexel peak), the CW processing
// (wexel CW) and, for a dorrit head, the DSP's frequency band, which is sent
// only when it changes.
TEST_F(AcquisitionSetupTest, RegeneratedV2PDataIsLoaded) {
    connect("wexel");
    ASSERT_EQ(s()->type.type, WEXEL);
    wexelTable(PEAK_MODE).V2P[1][2][3] = 12345.0f;
    clearLogs();
    send(0, DSP_UPDATE_V2P_EVENT);
    EXPECT_EQ(last(0, DAPMsg::HOST_MSG_V2P_TABLES_PARAM), bitsOf(wexelTable(PEAK_MODE).V2P));
    const std::vector<uint32_t> gains = last(0, DAPMsg::HOST_MSG_GAIN_CORRECTION_PARAMS);
    ASSERT_EQ(gains.size(), 6u);
    EXPECT_EQ(gains[0], 1u);
    EXPECT_EQ(gains[3], uint32_t(s()->peak_zero[0][1] + wexelTable(PEAK_MODE).ZTC_table.correction[0]));

    connect("dorrit");
    ASSERT_EQ(s()->type.type, DORRIT);
    const struct {
        int32_t kHz;
        int upperMessages, lowerMessages;
    } steps[] = {{600000, 1, 0}, {700000, 0, 0}, {499999, 0, 1}, {100000, 0, 0}, {500000, 1, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.kHz);
        setI32(IST_meas_freq, 0, step.kHz);
        clearLogs();
        send(0, DSP_UPDATE_V2P_EVENT);
        EXPECT_EQ(count(0, DAPMsg::HOST_MSG_SENSOR_FREQ_RANGE_UPPER), step.upperMessages);
        EXPECT_EQ(count(0, DAPMsg::HOST_MSG_SENSOR_FREQ_RANGE_LOWER), step.lowerMessages);
        EXPECT_EQ(s()->sensorControl->getUpwardsOf500MHzBit(), step.kHz >= 500000);
        EXPECT_GT(count(0, DAPMsg::HOST_MSG_V2P_TABLES_PARAM), 0);
        EXPECT_EQ(last(0, DAPMsg::HOST_MSG_GAIN_CORRECTION_PARAMS).at(0), 0u);
    }
}

}  // namespace
