// *RST and SYSTem:PRESet: what every reset keeps, what only *RST keeps, and
// the channels' initiation afterwards.
#include <string>

#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/meas/reset.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

class Reset : public ChannelsAB {
protected:
    Qzl_Boolean boolean(const Is_IdStruct* item, int index = 0) { return readBool(item, index); }
    void setBool(const Is_IdStruct* item, Qzl_Boolean v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_BOOLEAN);
    }
    void setI32(const Is_IdStruct* item, Qzl_Int32 v, int index = 0) { is->safeWrite(is, item, &v, index, QZL_TYPE_I32); }
    void setF64(const Is_IdStruct* item, Qzl_Float64 v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_F64);
    }
    void setU16(const Is_IdStruct* item, Qzl_UInt16 v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_U16);
    }
    Qzl_UInt16 readU16(const Is_IdStruct* item, int index = 0) {
        Qzl_UInt16 v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_U16);
        return v;
    }
    // Settings a reset must keep, and others it must put back.
    void changeSettings() {
        setI32(IST_qvibAddress, 21);
        setBool(IST_vga_state, 1);
        setBool(IST_warm_state, 0);
        setI32(IST_sensor_zero_lower_ChA, 1234, 10);
        setI32(IST_sensor_zero_upper_ChB, -55, 3);
        setU16(IST_sense_corr_cset_sel, 4, 1);
        setBool(IST_recorderOutput, 1, 1);
        setF64(IST_recorderMax, 0.5, 0);
        writeEnum(IST_calc_recorderOutput, 1, 3);
        setBool(IST_trig_output, 1);
        setF64(IST_conf_frequency, 2e9, 0);
        setBool(IST_init_continuous, 1, 1);
    }
    void expectKeptEverywhere(const char* how) {
        EXPECT_EQ(readI32(IST_qvibAddress), 21) << how;
        EXPECT_EQ(boolean(IST_vga_state), 1) << how;
        EXPECT_EQ(boolean(IST_warm_state), 0) << how;
        EXPECT_EQ(readI32(IST_sensor_zero_lower_ChA, 10), 1234) << how;
        EXPECT_EQ(readI32(IST_sensor_zero_upper_ChB, 3), -55) << how;
        EXPECT_EQ(readU16(IST_sense_corr_cset_sel, 1), 4) << how;
        EXPECT_EQ(readF64(IST_conf_frequency, 0), 50e6) << how;
        EXPECT_EQ(boolean(IST_trig_output), 0) << how;
        EXPECT_EQ(resetInProgress, 0) << how;
    }
};

TEST_F(Reset, RstKeepsTheRecordersAndLeavesEveryChannelWaiting) {
    changeSettings();
    ask("*RST");
    expectKeptEverywhere("*RST");
    EXPECT_EQ(boolean(IST_recorderOutput, 1), 1);
    EXPECT_EQ(readF64(IST_recorderMax, 0), 0.5);
    EXPECT_EQ(readEnum(IST_calc_recorderOutput, 3), 1);
    Qzl_UInt8 count = 0;
    is->safeRead(is, IST_number_of_channels, &count, 0, QZL_TYPE_U8);
    ASSERT_GE(count, 2);
    for (int c = 0; c < count; ++c) EXPECT_EQ(boolean(IST_init_continuous, c), 0) << c;
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) EXPECT_EQ(channels[c]->channel_init_mode, WAIT_MODE);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Reset, PresetPutsTheRecordersBackAndKeepsContinuousInitiation) {
    changeSettings();
    setBool(IST_init_continuous, 0, 0);
    ask("SYST:PRES");
    expectKeptEverywhere("SYST:PRES");
    EXPECT_EQ(boolean(IST_recorderOutput, 1), 0);
    EXPECT_EQ(readF64(IST_recorderMax, 0), 0.1);
    EXPECT_EQ(readEnum(IST_calc_recorderOutput, 3), 4);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(boolean(IST_init_continuous, c), 1) << c;
    EXPECT_TRUE(errors().empty());
}

// The display's layout is reset with the state (the tables' own reset is
// tested with the tables).
TEST_F(Reset, ResetRunsTheObjectsResetForEveryChannel) {
    SorrelDisplaysRecord screens;
    ScopedGlobal<SorrelDisplays*> screensMade{sorrelDisplays, &screens};
    fpWindows.windowFormat[0] = CCDF_TABLE;   // not what the state holds
    fpWindows.displayFormat = EXPANDED;
    ask("*RST");
    for (int h : {0, 1}) EXPECT_EQ(fpWindows.windowFormat[h], istReadEnum(IST_disp_wind_form, h)) << h;
    EXPECT_EQ(fpWindows.displayFormat, istReadEnum(IST_displayFormat, 0));
    std::vector<std::string> t = callTrace_take();
    for (const char* milestone : {"current setup screen removed"}) {
        bool found = false;
        for (const std::string& s : t) found = found || s == milestone;
        EXPECT_TRUE(found) << milestone;
    }
}

// A measurement in progress is aborted before the channel is stopped.
TEST_F(Reset, MeasurementInProgressIsAborted) {
    channels[CHANNEL_A]->measurement_in_progress = 1;
    channels[CHANNEL_B]->measurement_in_progress = 0;
    reset_stopChannels(4);
    EXPECT_EQ(channels[CHANNEL_A]->abortMeasurement, 1);
    EXPECT_EQ(channels[CHANNEL_B]->abortMeasurement, 0);
}

}  // namespace
