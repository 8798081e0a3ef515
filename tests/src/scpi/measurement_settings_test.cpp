// Measurement settings answered by their handlers: trigger delay, measurement
// frequency (and the fresh reading it asks of the channel), relative state.
#include <string>

#include "tests/src/scpi/channels_fixture.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

using MeasurementSettings = Connection;

TEST_F(MeasurementSettings, TriggerDelayAnswersItsValueOrLimits) {
    ask("TRIG:DEL 0.01");
    errors();  // the delay's set hook is not built yet
    EXPECT_EQ(ask("TRIG:DEL?"), "+1.00000000E-002");
    EXPECT_EQ(ask("TRIGger:SEQuence1:DELay?"), "+1.00000000E-002");
    EXPECT_EQ(ask("TRIG:DEL? MIN"), "-1.00000000E+000");
    EXPECT_EQ(ask("TRIG:DEL? MAX"), "+1.00000000E+000");
    EXPECT_EQ(errors(), std::vector<int>{});
    // The command tree offers the second sequence; the shared settings refuse it.
    EXPECT_EQ(askRaw("TRIG:SEQ2:DEL?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-114});
}

TEST_F(MeasurementSettings, FrequencyIsMeasuredInWholeKilohertz) {
    ask("SENS:FREQ 1.2345MHZ");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readF64(IST_conf_frequency_tmp, 0), 1.2345e6);
    EXPECT_EQ(readF64(IST_conf_frequency, 0), 1.234e6);
    EXPECT_EQ(readI32(IST_meas_freq, 0), 1234);
    EXPECT_EQ(readF64(IST_freq_field_A), 1.234e6);
    EXPECT_EQ(ask("SENS:FREQ?"), "+1.23400000E+006");

    ask("SENS2:FREQ:CW 2GHZ");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readF64(IST_conf_frequency, 1), 2e9);
    EXPECT_EQ(readF64(IST_freq_field_B), 2e9);
    EXPECT_EQ(readF64(IST_conf_frequency, 0), 1.234e6);  // channel A keeps its own
    EXPECT_EQ(ask("SENS2:FREQ:FIX?"), "+2.00000000E+009");
}

// The reading taken at the old frequency is no longer valid: the channel
// takes its next one anew, the other channel keeps its own.
using FrequencyChange = ChannelsAB;

TEST_F(FrequencyChange, MarksTheChannelsReadingInvalid) {
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        SCOPED_TRACE(c);
        for (Channel* ch : {channels[CHANNEL_A], channels[CHANNEL_B]}) ch->dataValid = 1;
        ask("SENS" + std::to_string(c + 1) + ":FREQ 2GHZ");
        EXPECT_EQ(errors(), std::vector<int>{});
        EXPECT_EQ(channels[c]->dataValid, 0);
        EXPECT_EQ(channels[1 - c]->dataValid, 1);
    }
}

TEST_F(MeasurementSettings, FrequencyQueryAnswersLimitsAndDefault) {
    EXPECT_EQ(ask("SENS:FREQ? MIN"), "+1.00000000E+003");
    EXPECT_EQ(ask("SENS:FREQ? MAX"), "+1.00000000E+012");
    EXPECT_EQ(errors(), std::vector<int>{});
    ask("SENS:FREQ 500");  // below 1 kHz
    EXPECT_EQ(errors(), std::vector<int>{-222});
    EXPECT_EQ(readF64(IST_conf_frequency, 0), 50e6);
}

TEST_F(MeasurementSettings, RelativeStateIsAnsweredPerWindow) {
    Qzl_Boolean on = 1;
    is->safeWrite(is, IST_calc_rel_state, &on, 2, QZL_TYPE_BOOLEAN);
    EXPECT_EQ(ask("CALC3:REL:STAT?"), "1");
    EXPECT_EQ(ask("CALC:REL:STAT?"), "0");
    ask("UNIT:POW DBM");
    errors();
    EXPECT_EQ(ask("CALC:REL:STAT?"), "0");  // the power unit is a setting of its own
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
