// The 652/653 reading at a talk request: the FETCH query by measurement
// mode, the old meters' number format, and the readings that are not fetched.
#include <gtest/gtest.h>

#include <string>

#include "src/yacc_tabs/output_653.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"

namespace {

using namespace emulation_test;

constexpr Qzl_GenericEnum WATTS = 0, DBM = 1;

class Output653 : public Emulation653 {
protected:
    void units(Qzl_GenericEnum u) { setState<Qzl_GenericEnum>(IST_meas_units, 0, u, QZL_TYPE_ENUM); }
    // The reading a talk request answers when the meter replies `value`.
    std::string talk(const std::string& value) {
        replyTo = [value](const std::string&) { return value; };
        parse("tads");
        return record_.dvr_buffOut;
    }
};

TEST_F(Output653, ReadingsAreWrittenInTheOldFormat) {
    const struct {
        Qzl_GenericEnum units;
        const char* reply;
        const char* reading;
    } cases[] = {
        {WATTS, "+0.0E+00\n", "+0.0000E-18\n"},     {WATTS, "1.0E-3\n", "+1.0000E-03\n"},
        {WATTS, "12.3456E-6\n", "+12.346E-06\n"},   {WATTS, "250\n", "+250.00E+00\n"},
        {WATTS, "0.99999\n", "+999.99E-03\n"},      {WATTS, "0.9999942\n", "+1.0000E+00\n"},
        {WATTS, "-2.5E-9\n", "-2.5000E-09\n"},      {DBM, "-3\n", "-3.0000E+00\n"},
        {DBM, "15.5\n", "+15.500E+00\n"},           {DBM, "-120.25\n", "-120.25E+00\n"},
        {DBM, "150.126\n", "+150.13E+00\n"},
        // Not to be formatted: sent as the meter answered.
        {WATTS, "+9.0031E+40\n", "+9.0031E+40\n"},  {DBM, "1000\n", "1000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        units(c.units);
        EXPECT_EQ(talk(c.reply), c.reading);
        EXPECT_EQ(record_.fetch, 5);
    }
}

TEST_F(Output653, TheFetchFollowsTheModeAndRelativeState) {
    const struct {
        meas_modes_t mode;
        Qzl_Boolean relative;
        const char* query;
    } cases[] = {
        {measure_A, 0, "FETCH?\n"},           {measure_B, 1, "FETCH:REL?\n"},
        {ratio_A_over_B, 0, "FETCH:RAT?\n"}, {ratio_B_over_A, 1, "FETCH:RAT:REL?\n"},
        {diff_A_minus_B, 0, "FETCH:DIFF?\n"}, {diff_B_minus_A, 1, "FETCH:DIFF:REL?\n"},
    };
    units(WATTS);
    for (const auto& c : cases) {
        record_.measMode = c.mode;
        setState<Qzl_Boolean>(IST_calc_rel_state, 0, c.relative, QZL_TYPE_BOOLEAN);
        Parsed p = parse("tads");
        EXPECT_EQ(p.sent, Texts{c.query});
    }
    setState<Qzl_GenericEnum>(IST_active_window, 0, 1, QZL_TYPE_ENUM);  // the lower window
    setState<Qzl_Boolean>(IST_calc_rel_state, 1, 1, QZL_TYPE_BOOLEAN);
    setState<Qzl_GenericEnum>(IST_meas_units, 1, WATTS, QZL_TYPE_ENUM);
    EXPECT_EQ(parse("tads").sent, Texts{"FETCH2:DIFF:REL?\n"});
}

TEST_F(Output653, ZeroDbmIsFetchedFiveTimesMore) {
    units(DBM);
    int fetches = 0;
    replyTo = [&fetches](const std::string&) {
        ++fetches;
        return std::string("0.0\n");
    };
    parse("tads");
    EXPECT_EQ(fetches, 6);
    EXPECT_STREQ(record_.dvr_buffOut, "+0.0000E+00\n");
    // A refused zero does not count against the next talk.
    fetches = 0;
    replyTo = [&fetches](const std::string&) { return ++fetches < 3 ? std::string("0\n") : std::string("-1\n"); };
    parse("tads");
    EXPECT_EQ(fetches, 3);
    EXPECT_STREQ(record_.dvr_buffOut, "-1.0000E+00\n");
}

TEST_F(Output653, HoldWithoutATriggerAnswersWithoutFetching) {
    record_.trig_mode = std_by;
    record_.triggered = 0;
    Parsed p = parse("tads");
    EXPECT_TRUE(p.sent.empty());
    EXPECT_STREQ(record_.dvr_buffOut, "+9.0000E+40\n");
    record_.triggered = 1;
    units(WATTS);
    EXPECT_EQ(talk("1E-3\n"), "+1.0000E-03\n");
    EXPECT_EQ(record_.triggered, 0);
}

TEST_F(Output653, ADiagnosticAnswerGoesFirst) {
    parse("d1q4");
    std::string idn = record_.dvr_buffOut;
    record_.query = 3;
    Parsed p = parse("tads");
    EXPECT_TRUE(p.sent.empty());
    EXPECT_EQ(languageState().statDiag, 0);
    EXPECT_EQ(record_.fetch, 5);
    EXPECT_EQ(std::string(record_.dvr_buffOut), idn.substr(0, idn.size() - 1));
}

}  // namespace
