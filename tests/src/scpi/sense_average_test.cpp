// The averaging handlers through a connection on channel A: the count
// resizes the channel's filters and chooses the board's CW filter, the state
// and automatic flag give the filter mode, step detection the range-blank
// delay.
#include <string>
#include <vector>

#include "src/meas/filter.h"
#include "src/meas/mp.h"
#include "src/meas/trigger.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

// Commands go in as SCPI text, and the results are read both from the state variables and from
// channel A's own objects, so a handler that only stored its value would fail.
class SenseAverage : public ChannelsAB {
protected:
    ChannelAB* a() { return static_cast<ChannelAB*>(channels[CHANNEL_A]); }
    // Read from the path's parameters, which shows the filter chosen for the board and not merely
    // the requested count.
    CW_filter_mode_t cwFilter() { return a()->path->cwParams().filter_mode; }
};

// A count below the break point gives the fast filter, and one at or above it the slow filter:
// with 32, a count of 16 is fast and 32 is slow.
TEST_F(SenseAverage, CountChoosesTheCwFilterByTheRatesBreakPoint) {
    const struct {
        uint16_t breakPoint;  // 16 at NORMal, 32 at DOUBle
        int count;
        CW_filter_mode_t filter;
    } cases[] = {{16, 64, CW_FILTER_SLOW}, {16, 8, CW_FILTER_FAST}, {32, 16, CW_FILTER_FAST}, {32, 32, CW_FILTER_SLOW}};
    for (const auto& c : cases) {
        a()->filter_length_bp_for_DSP = c.breakPoint;
        ask("SENS1:AVER:COUN " + std::to_string(c.count));
        EXPECT_EQ(errors(), std::vector<int>{}) << c.count;
        EXPECT_EQ(cwFilter(), c.filter) << c.count << " at " << c.breakPoint;
        for (const measFilters_t& pair : a()->measFilters) EXPECT_EQ(pair.mainFilter->ma_length, c.count);
        // Setting a count by number also ends the automatic count and switches averaging on, hence
        // the manual filter mode.
        EXPECT_EQ(readBool(IST_sense_average_count_auto), 0);
        EXPECT_EQ(readBool(IST_sense_average_state), 1);
        EXPECT_EQ(readEnum(IST_filterMode), FILTER_MAN);
        EXPECT_EQ(number("SENS1:AVER:COUN?"), c.count);
    }
    // A keyword count leaves the filters as they are.
    ask("SENS1:AVER:COUN MAX");
    EXPECT_EQ(errors(), std::vector<int>{});
    // 32 is the count of the last row above.
    EXPECT_EQ(a()->measFilters[0].mainFilter->ma_length, 32);
    EXPECT_EQ(number("SENS1:AVER:COUN? MAX"), 1024);
}

// State off gives FILTER_OFF whatever the automatic flag says; with the state on, the flag chooses
// between FILTER_AUTO and FILTER_MAN.
TEST_F(SenseAverage, StateAndAutomaticCountGiveTheFilterMode) {
    ask("SENS1:AVER:COUN 8");
    ask("SENS1:AVER:COUN:AUTO ON");
    EXPECT_EQ(readEnum(IST_filterMode), FILTER_AUTO);
    ask("SENS1:AVER:STAT OFF");
    EXPECT_EQ(readEnum(IST_filterMode), FILTER_OFF);
    EXPECT_EQ(cwFilter(), CW_FILTER_FAST);
    // The flag changes while averaging is off, so its effect appears only when the state comes
    // back on, as FILTER_MAN.
    ask("SENS1:AVER:COUN:AUTO OFF");
    EXPECT_EQ(readEnum(IST_filterMode), FILTER_OFF);
    ask("SENS1:AVER:STAT ON");
    EXPECT_EQ(readEnum(IST_filterMode), FILTER_MAN);
    EXPECT_EQ(errors(), std::vector<int>{});

    // At the fast rate, averaging off selects CW_FILTER_OFF instead of the fast filter, and
    // switching it on is a settings conflict that leaves the state at 0.
    fast(CHANNEL_A);
    ask("SENS1:AVER:STAT OFF");
    EXPECT_EQ(cwFilter(), CW_FILTER_OFF);
    ask("SENS1:AVER:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(readBool(IST_sense_average_state), 0);
    EXPECT_EQ(ask("SENS1:AVER?"), "0");
}

// The delay equals the count only while the count is manual and step detection is off; either
// change brings it to 0.
TEST_F(SenseAverage, ManualCountWithoutStepDetectionBlanksRangeChanges) {
    ask("SENS1:AVER:SDET OFF");
    ask("SENS1:AVER:COUN 16");
    EXPECT_EQ(a()->rangeBlankDelay, 16);
    ask("SENS1:AVER:SDET ON");
    EXPECT_EQ(a()->rangeBlankDelay, 0);
    ask("SENS1:AVER:SDET OFF");
    // The delay returns from the kept count, without a new COUN command.
    EXPECT_EQ(a()->rangeBlankDelay, 16);
    ask("SENS1:AVER:COUN:AUTO ON");
    EXPECT_EQ(a()->rangeBlankDelay, 0);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SenseAverage, ChannelsWithoutUsbSensorRefuse) {
    for (const char* command : {"SENS3:AVER:COUN 8", "SENS4:AVER:STAT OFF", "SENS3:AVER:SDET OFF",
                                "SENS4:AVER:COUN:AUTO OFF", "SENS3:AVER:COUN?"}) {
        ask(command);
        EXPECT_EQ(errors(), std::vector<int>{-241}) << command;
    }
    // An accepted COUN 8 on channel C would have left FILTER_MAN here.
    EXPECT_EQ(readEnum(IST_filterMode, CHANNEL_C), FILTER_AUTO);
}

}  // namespace
