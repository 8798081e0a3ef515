// The detector function, video bandwidth and video averaging handlers
// through a connection, on a wexel head in channel A.
#include <string>
#include <vector>

#include "qzl/fpanel/fp2.h"
#include "src/fpanel/fpanel_refresh.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

// The front panel's keypad entry as the handler asks the engine about it.
Fp2_AFPtr keypadEntry = nullptr;
Fp2_AFPtr keypadEntryOf(Fp2_AFHandle, Qzl_Int8 role) { return role == 1 ? keypadEntry : nullptr; }

class DetectorVideo : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        a()->sensor->setType(a()->sensor, T_SERIES, WEXEL, STD);
        peak(CHANNEL_A);
        writeEnum(IST_sense_sensorMode, SENS_PEAK, CHANNEL_A);
        writeEnum(IST_acquisitionMode, ACQ_CONT_TRIG, CHANNEL_A);
    }
    void TearDown() override {
        afHandle = nullptr;
        fpanelCells = FpanelCells{};
        ChannelsAB::TearDown();
    }
    Channel* a() { return channels[CHANNEL_A]; }
    Qzl_UInt16 count() {
        Qzl_UInt16 v = 0;
        is->safeRead(is, IST_sense_videoAvgCount, &v, 0, QZL_TYPE_U16);
        return v;
    }
    void setBool(const Is_IdStruct* item, bool on, int index = 0) {
        Qzl_Boolean v = on;
        is->safeWrite(is, item, &v, index, QZL_TYPE_BOOLEAN);
    }
};

TEST_F(DetectorVideo, AveragingCountIsAPowerOfTwo) {
    setBool(IST_sense_videoAvgState, true);
    const struct {
        int given, stored;
    } cases[] = {{3, 4}, {100, 128}, {64, 64}, {1, 1}, {256, 256}, {129, 256}};
    for (const auto& c : cases) {
        ask("SENS:AVER2:COUN " + std::to_string(c.given));
        EXPECT_EQ(errors(), std::vector<int>{}) << c.given;
        EXPECT_EQ(count(), c.stored) << c.given;
    }
}

// Stepping down from the panel lands on the next lower power of two.
TEST_F(DetectorVideo, PanelStepDownLandsOnTheLowerPower) {
    setBool(IST_sense_videoAvgState, true);
    a()->peakData.video_AvgCount = 16;
    Fp2_AFHandleRec panel{};
    panel.getAFPtr = keypadEntryOf;
    afHandle = &panel;
    fpanelCells.videoAvgCount = &AFUN_videoAvgCount;   // as src/main hands it down
    keypadEntry = AFUN_videoAvgCount;
    ask("SENS:AVER2:COUN 15");
    EXPECT_EQ(count(), 8);
    keypadEntry = AFUN_trigLevel;
    ask("SENS:AVER2:COUN 15");
    EXPECT_EQ(count(), 16);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DetectorVideo, CountSwitchesAveragingOnExceptInFreeRun) {
    ask("SENS:AVER2:COUN 8");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readBool(IST_sense_videoAvgState), 1);
    setBool(IST_sense_videoAvgState, false);
    writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    ask("SENS:AVER2:COUN 32");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(count(), 32);
    EXPECT_EQ(readBool(IST_sense_videoAvgState), 0);
}

// Without a peak sensor, or in CW mode, the count goes back to the applied one.
TEST_F(DetectorVideo, RefusedCountReturnsToTheAppliedOne) {
    a()->peakData.video_AvgCount = 16;
    a()->mode = CW_MODE;
    ask("SENS:AVER2:COUN 64");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(count(), 16);
    a()->sensor->setType(a()->sensor, T_SERIES, KESTO, STD);
    ask("SENS:AVER2:COUN 64");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(count(), 16);
}

TEST_F(DetectorVideo, BandwidthOnAfterOffRestoresTheLastOne) {
    EXPECT_EQ(ask("SENS:BAND:VID:STAT?"), "0");
    ask("SENS:BAND:VID:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("SENS:BAND:VID?"), "LOW");  // after power-up
    ask("SENS:BWID:VID HIGH");
    ask("SENS:BAND:VID:STAT OFF");
    EXPECT_EQ(ask("SENS:BAND:VID?"), "OFF");
    EXPECT_EQ(ask("SENS:BAND:VID:STAT?"), "0");
    ask("SENS:BAND:VID:STAT ON");
    EXPECT_EQ(ask("SENS:BAND:VID?"), "HIGH");
    EXPECT_EQ(ask("SENS:BAND:VID:STAT?"), "1");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// A triggered capture of 0.2 s or more takes no video filter.
TEST_F(DetectorVideo, LongTriggeredCaptureRefusesTheBandwidth) {
    writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
    a()->trigData.trig_fpgaCaptureSize_secs = 0.2f;
    ask("SENS:BAND:VID MED");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(ask("SENS:BAND:VID?"), "OFF");
    EXPECT_EQ(readEnum(IST_sense_lastVideoBW), VIDEO_BW_LOW);
    a()->trigData.trig_fpgaCaptureSize_secs = 0.19f;
    ask("SENS:BAND:VID MED");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readEnum(IST_sense_lastVideoBW), VIDEO_BW_MEDIUM);
}

TEST_F(DetectorVideo, DetectorChecksTheSensor) {
    const struct {
        sensor_type_t type;
        const char* command;
        int error;
    } cases[] = {
        {DORRIT, "SENS:DET:FUNC AVER", -241},  // a dorrit head measures on the peak path only
        {KESTO, "SENS:DET:FUNC NORM", -221},   // no peak path
    };
    for (const auto& c : cases) {
        writeEnum(IST_sense_sensorMode, SENS_PEAK - (c.error == -221), CHANNEL_A);
        const Qzl_GenericEnum before = readEnum(IST_sense_sensorMode);
        a()->sensor->setType(a()->sensor, T_SERIES, c.type, STD);
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{c.error}) << c.command;
        EXPECT_EQ(readEnum(IST_sense_sensorMode), before) << c.command;
    }
    a()->sensor->setType(a()->sensor, T_SERIES, WEXEL, STD);
    a()->speed = S_FAST_SPEED;
    ask("SENS:DET:FUNC AVER");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(readEnum(IST_sense_sensorMode), SENS_CW);
}

// The detector already chosen runs no coupling; a change runs them and
// redraws the detector's and the windows' items.
TEST_F(DetectorVideo, SameDetectorDoesNothing) {
    setBool(IST_sense_corr_dcycle_state, true);
    ask("SENS:DET:FUNC NORM");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readBool(IST_sense_corr_dcycle_state), 1);
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{});

    writeEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_A);
    writeEnum(IST_sense_lastWexelMode, SENS_CW, CHANNEL_A);
    ask("SENS:DET:FUNC NORM");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readBool(IST_sense_corr_dcycle_state), 0);
    EXPECT_EQ(readEnum(IST_sense_sensorMode), SENS_PEAK);
    EXPECT_EQ(readEnum(IST_sense_lastWexelMode), SENS_PEAK);
    EXPECT_EQ(ask("SENS:DET:FUNC?"), "NORM");
}

// Average only on an internally triggered channel: free run, no video
// averaging, no trace.
TEST_F(DetectorVideo, AverageOnlyRunsFreeWithoutVideoAveragingOrTrace) {
    writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
    writeEnum(IST_acquisitionMode, ACQ_CONT_TRIG, CHANNEL_A);
    setBool(IST_sense_videoAvgState, true);
    setBool(IST_trac_stat, true);
    ask("SENS:DET:FUNC AVER");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readEnum(IST_sense_sensorMode), SENS_CW);
    EXPECT_EQ(readEnum(IST_trig_source), IMMEDIATE);
    EXPECT_EQ(readBool(IST_sense_videoAvgState), 0);
    EXPECT_EQ(readBool(IST_trac_stat), 0);
}

}  // namespace
