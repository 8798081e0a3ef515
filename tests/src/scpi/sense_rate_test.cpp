// The measurement rate through a connection with channels A and B: what
// FAST refuses, what the first fast channel keeps and changes, the message
// naming the fast channels, and what the last one to leave gives back.
#include <algorithm>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

const std::string FAST_A = "Channel A\nis operating in\nFast Mode";
const std::string FAST_B = "Channel B\nis operating in\nFast Mode";
const std::string FAST_BA = "Channels B and A\nare operating in\nFast Mode";

class SenseRate : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        ensurePopUpManager();
    }
    void TearDown() override {
        setPopUpShown(false);
        ChannelsAB::TearDown();
    }
    Qzl_GenericEnum speed(channel_t c) { return readEnum(IST_sense_speed, c); }
    // Corrections of A on, windows with their own settings.
    void settings() {
        ask("CALC1:MATH \"(SENS1/SENS2)\"");
        ask("CALC2:GAIN:STAT ON");
        ask("CALC3:REL:STAT ON");
        IstSafeWriteBool(IST_sense_corr_gain2_state, 1, CHANNEL_A);
        IstSafeWriteBool(IST_sense_corr_dcycle_state, 1, CHANNEL_A);
        errors();
        callTrace_take();
    }
};

TEST_F(SenseRate, FastNeedsAHeadThatCanRunIt) {
    const struct {
        sensor_series_t series;
        sensor_type_t type;
    } cases[] = {{QV622X, NOT_KNOWN}, {T_SERIES, SOLBAN}, {NO_SENSOR, NOT_KNOWN}};
    for (const auto& c : cases) {
        channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, c.series, c.type, STD);
        ask("SENS1:MRAT FAST");
        EXPECT_EQ(errors(), std::vector<int>{-241}) << c.series << " " << c.type;
        EXPECT_EQ(speed(CHANNEL_A), NORMAL_SPEED);
        EXPECT_EQ(readBool(IST_sense_average_state), 1);
        EXPECT_EQ(callTrace_take(), std::vector<std::string>{});
    }
}

TEST_F(SenseRate, FirstFastChannelKeepsTheWindowsAndLastOneGivesThemBack) {
    settings();
    ask("SENS1:MRAT FAST");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(speed(CHANNEL_A), S_FAST_SPEED);
    EXPECT_EQ(ask("CALC1:MATH?"), "\"(SENS1)\"");
    EXPECT_EQ(ask("CALC4:MATH?"), "\"(SENS4)\"");
    EXPECT_EQ(readBool(IST_calc_gain_state, 1), 0);
    EXPECT_EQ(readBool(IST_calc_rel_state, 2), 0);
    for (const Is_IdStruct* item : {IST_sense_average_state, IST_sense_corr_gain2_state, IST_sense_corr_dcycle_state})
        EXPECT_EQ(readBool(item, CHANNEL_A), 0);
    EXPECT_EQ(takePopUpShows(), std::vector<std::string>{"popup 6 " + FAST_A});

    EXPECT_TRUE(display_measWindowsHidden());
    // B joins while no pop-up shows: the message comes late, B named first.
    ask("SENS2:MRAT FAST");
    EXPECT_EQ(takePopUpShows(), std::vector<std::string>{"popup 6 " + FAST_BA});
    // A leaves: the windows stay fast, the message names B alone.
    setPopUpShown(true);
    ask("SENS1:MRAT NORM");
    EXPECT_EQ(shownPopUpMessage(), FAST_B);
    EXPECT_EQ(ask("CALC1:MATH?"), "\"(SENS1)\"");
    EXPECT_EQ(readBool(IST_sense_corr_gain2_state, CHANNEL_A), 1);
    EXPECT_EQ(readBool(IST_sense_corr_loss2_state, CHANNEL_A), 1);
    EXPECT_EQ(readBool(IST_sense_average_state, CHANNEL_A), 1);

    // B leaves last: all comes back, the late pop-up goes twice.
    takePopUpRequests();
    ask("SENS2:MRAT DOUB");
    EXPECT_EQ(errors(), std::vector<int>{});
    const std::vector<std::string> requests = takePopUpRequests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "clear"), 2);
    EXPECT_FALSE(display_measWindowsHidden());
    EXPECT_EQ(ask("CALC1:MATH?"), "\"(SENS1/SENS2)\"");
    EXPECT_EQ(readBool(IST_calc_gain_state, 1), 1);
    EXPECT_EQ(readBool(IST_calc_rel_state, 2), 1);
}

TEST_F(SenseRate, NumericRatesAndTimers) {
    const struct {
        const char* command;
        std::vector<int> errors;
        Qzl_GenericEnum speed;
        const char* answer;
    } cases[] = {
        {"SENS1:SPE 40", {}, DOUBLE_SPEED, "+40"},
        {"SENS1:SPE 110", {-224}, DOUBLE_SPEED, "+40"},  // the USB sensors' number
        {"SENS1:SPE 200", {}, S_FAST_SPEED, "+200"},
        {"SENS1:SPE 20", {}, NORMAL_SPEED, "+20"},
        {"SENS1:SPE 30", {-224}, NORMAL_SPEED, "+20"},
    };
    for (const auto& c : cases) {
        ask(c.command);
        EXPECT_EQ(errors(), c.errors) << c.command;
        EXPECT_EQ(speed(CHANNEL_A), c.speed) << c.command;
        EXPECT_EQ(ask("SENS1:SPE?"), c.answer) << c.command;
    }
    ask("SENS2:MRAT DOUB");
    EXPECT_EQ(channels[CHANNEL_B]->cw_normal_mode_speed, CW_NORMAL_X2);
    EXPECT_EQ(channels[CHANNEL_B]->filter_length_bp_for_DSP, 32);
    EXPECT_EQ(ask("SENS2:MRAT?"), "DOUB");
    ask("SENS2:MRAT NORM");
    EXPECT_EQ(channels[CHANNEL_B]->cw_normal_mode_speed, CW_NORMAL_X1);
    EXPECT_EQ(channels[CHANNEL_B]->filter_length_bp_for_DSP, 16);
}

// C and D without a USB sensor have no rate of their own: nothing of A or B
// (the fast-mode copies) nor the windows changes.
TEST_F(SenseRate, ChannelsWithoutUsbSensorRefuse) {
    for (const char* command : {"SENS3:MRAT FAST", "SENS4:SPE 200", "SENS3:MRAT?", "SENS4:SPE?"}) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{-241}) << command;
    }
    EXPECT_EQ(speed(CHANNEL_C), NORMAL_SPEED);
    EXPECT_EQ(speed(CHANNEL_D), NORMAL_SPEED);
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{});
}

}  // namespace
