// The predefined setups, applied by SYSTem:PRESet and the front panel's
// preset to the channels with a T-Series sensor or none.
#include <cmath>
#include <string>
#include <vector>

#include "src/meas/predefined_setups.h"
#include "src/meas/predefined_setups_table.h"
#include "src/meas/reset.h"
#include "tests/support/call_trace.h"
#include "src/meas/sensor.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/popup_requests.h"

namespace {

class PredefinedSetups : public Connection {
protected:
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        Connection::TearDown();
    }
    // Channel A or B with a sensor of the series, type and wexel model.
    void fit(channel_t c, sensor_series_t series, sensor_type_t type, wexelModel_t model = WEXEL_UNKNOWN) {
        auto* ch = new ChannelAB(c);
        keptObjects().push_back(ch);
        channels[c] = ch;
        ch->sensor->setType(ch->sensor, series, type, STD);
        ch->sensor->wexelModel = model;
    }
    Qzl_GenericEnum readEnum(const Is_IdStruct* item, int index = 0) {
        Qzl_GenericEnum v = -1;
        is->safeRead(is, item, &v, index, QZL_TYPE_ENUM);
        return v;
    }
    Qzl_Boolean readBool(const Is_IdStruct* item, int index = 0) {
        Qzl_Boolean v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_BOOLEAN);
        return v;
    }
};

TEST_F(PredefinedSetups, DefaultPresetWritesNothing) {
    writeEnum(IST_trig_source, HOLD, 0);
    predefinedSetups_preset(DEF_PRESET, 0);
    EXPECT_EQ(readEnum(IST_trig_source, 0), HOLD);
    EXPECT_EQ(readF64(IST_conf_frequency, 0), 50e6);
    EXPECT_TRUE(errors().empty());
}

// Without sensors channel B is primary: every channel triggers on INTernal2
// and the trace shows channel B; the values derived from each record.
TEST_F(PredefinedSetups, WithoutSensorsEveryChannelTakesTheSetup) {
    struct Case {
        commsPresets_t setup;
        Qzl_Int32 measFreq;
        double hysteresis;
        double yScaleDiv;
    } cases[] = {{EDGE, 900000, 1.99526, 0.00354813},
                 {MCPA, 1900000, 1.25893, 0.00501187},
                 {RADAR, 10000000, 1.0, 0.00501187}};
    for (const Case& c : cases) {
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        predefinedSetups_preset(c.setup, 0);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(readEnum(IST_trig_source, ch), INTernal2) << c.setup << " " << ch;
            EXPECT_EQ(readI32(IST_meas_freq, ch), c.measFreq) << c.setup << " " << ch;
            EXPECT_EQ(readEnum(IST_sense_sensorMode, ch), SENS_PEAK) << c.setup << " " << ch;
        }
        EXPECT_NEAR(readF64(IST_trig_hysteresis, 0), c.hysteresis, 1e-5) << c.setup;
        EXPECT_NEAR(readF64(IST_sense_traceYScaleDiv, 0), c.yScaleDiv, 1e-8) << c.setup;
        EXPECT_EQ(readEnum(IST_disp_traceFeed, 0), TRACE_FEED_CHB) << c.setup;
        EXPECT_TRUE(errors().empty()) << c.setup;
    }
}

// Only the first feed of each measurement line is set.
TEST_F(PredefinedSetups, SecondFeedOfEachLineIsKept) {
    std::vector<Qzl_GenericEnum> second;
    for (int w = 0; w < 4; ++w) second.push_back(readEnum(IST_calc_feedChannel, 2 * w + 1));
    predefinedSetups_preset(RADAR, 0);
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(readEnum(IST_calc_feedChannel, 2 * w + 1), second[w]) << w;
        EXPECT_EQ(readEnum(IST_calc_feedChannel, 2 * w), CHANNEL_B) << w;
    }
    EXPECT_EQ(readEnum(IST_disp_wind_form, 0), TRACE);
    EXPECT_EQ(readEnum(IST_disp_wind_form, 1), DUAL_NUMERIC);
}

// A wexel whose group has too little video bandwidth for the setup is
// reported once, naming the channels.
TEST_F(PredefinedSetups, TooLowBandwidthIsReportedOnce) {
    struct Case {
        commsPresets_t setup;
        wexelModel_t onB;   // WEXEL_NONE: another family on B
        const char* text;
    } cases[] = {{GSM900, WEXEL_NONE, nullptr},
                 {BLUETOOTH, WEXEL_NONE, "on channel A. Measurements on channel A may"},
                 {WL802DOT11A, WEXEL_T4121A, "on channel A and B. Measurements on channel A and B may"}};
    for (const Case& c : cases) {
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        fit(CHANNEL_A, T_SERIES, WEXEL, c.setup == GSM900 ? WEXEL_T4122A : WEXEL_T4121A);
        if (c.onB == WEXEL_NONE) fit(CHANNEL_B, T_SERIES, KESTO);
        else fit(CHANNEL_B, T_SERIES, WEXEL, c.onB);
        predefinedSetups_preset(c.setup, 0);
        std::vector<QueueEntry> q = queue();
        if (c.text == nullptr) {
            EXPECT_TRUE(q.empty()) << c.setup;
            EXPECT_EQ(readEnum(IST_sense_videoBW, 0), VIDEO_BW_MEDIUM);
            EXPECT_EQ(readEnum(IST_trig_source, 0), INTernal1);
            EXPECT_EQ(readF64(IST_conf_frequency, 1), 50e6);   // another family keeps its values
            continue;
        }
        ASSERT_EQ(q.size(), 1u) << c.setup;
        EXPECT_EQ(q[0].number, -241) << c.setup;
        EXPECT_NE(q[0].text.find(c.text), std::string::npos) << q[0].text;
    }
}

// From the front panel the warning also shows as a pop-up for 2.5 s: the
// singular text for one channel, the plural for both.
TEST_F(PredefinedSetups, FrontPanelShowsTheBandwidthPopUp) {
    ensurePopUpManager();
    struct Case {
        commsPresets_t setup;
        bool both;
        const char* text;
    } cases[] = {{BLUETOOTH, false, "Higher B/W sensor\nrequired"}, {WL802DOT11A, true, "Higher B/W sensors\nrequired"}};
    for (const Case& c : cases) {
        fit(CHANNEL_A, T_SERIES, WEXEL, WEXEL_T4121A);
        if (c.both) fit(CHANNEL_B, T_SERIES, WEXEL, WEXEL_T4121A);
        else fit(CHANNEL_B, T_SERIES, KESTO);
        uint64_t start = tickGet64();
        predefinedSetups_preset(c.setup, 1);
        EXPECT_EQ(tickGet64() - start, uint64_t(sysClkRateGet()) * 5 / 2) << c.setup;
        const std::vector<std::string> requests = takePopUpRequests();   // shown, then cleared
        ASSERT_EQ(requests.size(), 2u) << c.setup;
        EXPECT_EQ(requests[0].find("popup " + std::to_string(ATTENTION_TITLE) + " " + c.text), 0u) << requests[0];
        EXPECT_EQ(requests[1], "clear");
        queue();
    }
}

// Through the command: the setup after the reset, the trigger output as
// the setup gives it.
TEST_F(PredefinedSetups, SystemPresetAppliesTheSetupAfterTheReset) {
    fit(CHANNEL_A, T_SERIES, DORRIT);
    fit(CHANNEL_B, T_SERIES, DORRIT);
    ask("SYST:PRES DME");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(readF64(IST_conf_frequency, 0), 1100e6);
    EXPECT_EQ(readF64(IST_meas_config_ref2_val, 1), 0.81);
    EXPECT_EQ(readBool(IST_trig_output), 1);
    EXPECT_EQ(readEnum(IST_range_setting, 0), RANGE_AUTO);   // a dorrit keeps its range
    ask("SYST:PRES");
    EXPECT_EQ(readF64(IST_conf_frequency, 0), 50e6);
    EXPECT_EQ(readBool(IST_trig_output), 0);
}

}  // namespace
