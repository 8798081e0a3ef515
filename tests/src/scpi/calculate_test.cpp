// CALCulate, UNIT and FORMat through a connection's parser, evaluator and
// the instrument state, with channels A and B present.
#include <string>
#include <vector>

#include "tests/src/scpi/channels_fixture.h"

namespace {

using Calculate = ChannelsAB;

// The cases share one window and run in order, so a refusal is checked against the expression the
// case before it left. "(SENS1/SENS2)" is therefore the answer to its own case and to the three
// refused ones after it.
TEST_F(Calculate, ExpressionsAreTheTablesTextsWithBlanksIgnored) {
    struct Case {
        const char* sent;
        std::vector<int> errors;
        const char* answer;
    };
    const Case cases[] = {
        {"\"(SENS1 / SENS2)\"", {}, "\"(SENS1/SENS2)\""},
        {"\" (SENS1/SENS3) \"", {}, "\"(SENS1/SENS3)\""},
        {"\"(SENS1/SENS2)\"", {}, "\"(SENS1/SENS2)\""},
        {"\"(sens1)\"", {-224}, "\"(SENS1/SENS2)\""},        // case matters; the old one stays
        {"\"(SENS1)         \"", {-224}, "\"(SENS1/SENS2)\""},  // 16 characters, blanks or not
        {"\"DUMMY\"", {-224}, "\"(SENS1/SENS2)\""},
        {"\"(SENS4-SENS3)\"", {}, "\"(SENS4-SENS3)\""},
        {"\"(SENS2)\"", {}, "\"(SENS2)\""},
    };
    for (const Case& c : cases) {
        ask(std::string("CALC1:MATH ") + c.sent);
        EXPECT_EQ(errors(), c.errors) << c.sent;
        EXPECT_EQ(ask("CALC1:MATH?"), c.answer) << c.sent;
    }
    // The last accepted text was "(SENS2)", so function, feed channel and stored expression must
    // all have followed it to channel B. Reading the state directly shows that the command changed
    // more than the text its own query returns.
    EXPECT_EQ(readEnum(IST_function, 0), FUNCTION_B);
    EXPECT_EQ(readEnum(IST_calc_feedChannel, 0), CHANNEL_B);
    char text[32] = {};
    is->safeRead(is, IST_calc_math_expr, text, 0, QZL_TYPE_STRING);
    EXPECT_STREQ(text, "(SENS2)");
}

TEST_F(Calculate, CatalogListsTheThirtySixExpressions) {
    std::string cat = ask("CALC:MATH:CAT?");
    // rfind with start position 0 can match only at index 0, which makes this a prefix test.
    EXPECT_EQ(cat.rfind("\"(SENS1)\",\"(SENS2)\",\"(SENS3)\",\"(SENS4)\",\"(SENS1/SENS1)\"", 0), 0u) << cat;
    // The tail is 16 characters long: a comma, two quotes and the 13 characters of (SENS4-SENS3).
    EXPECT_EQ(cat.substr(cat.size() - 16), ",\"(SENS4-SENS3)\"");
    int quotes = 0;
    for (char ch : cat) quotes += ch == '"';
    // Two quotes enclose an expression, so 36 entries give 72.
    EXPECT_EQ(quotes, 72);
    EXPECT_EQ(cat.find("DUMMY"), std::string::npos);
}

TEST_F(Calculate, CombinationOfAChannelAtTheFastRateIsRefused) {
    // Channel B alone is fast, yet the ratio of A to B is refused: one fast operand is enough.
    fast(CHANNEL_B);
    ask("CALC1:MATH \"(SENS1/SENS2)\"");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    // The refused ratio changes neither the answer nor the stored text; both still show the single
    // channel A the window had before.
    EXPECT_EQ(ask("CALC1:MATH?"), "\"(SENS1)\"");
    char text[32] = {};
    is->safeRead(is, IST_calc_math_expr, text, 0, QZL_TYPE_STRING);
    EXPECT_STREQ(text, "(SENS1)");
    ask("CALC1:MATH \"(SENS2)\"");  // one channel alone is allowed
    EXPECT_EQ(errors(), std::vector<int>{});
    // Both operands are channel A, which is not at the fast rate, so this combination passes
    // although B still is.
    ask("CALC1:MATH \"(SENS1-SENS1)\"");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// The state refused at the fast rate goes back off: state and measurement agree.
TEST_F(Calculate, GainAndRelativeAtTheFastRateAreRefusedAndStayOff) {
    // Sending a gain value also switches the gain on, as the state query below shows. It is
    // switched off again before the fast rate is set, so the "0" expected at the end proves that
    // the refused commands did not turn it on.
    ask("CALC1:GAIN -3 DB");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("CALC1:GAIN?"), "-3.00000000E+000");
    EXPECT_EQ(ask("CALC1:GAIN:STAT?"), "1");
    ask("CALC1:GAIN:STAT OFF");

    fast(CHANNEL_A);
    // "CALC1:GAIN 2 DB" belongs in this list because setting a value implies switching the state
    // on, and is refused for the same reason.
    for (const char* on : {"CALC1:GAIN:STAT ON", "CALC1:GAIN 2 DB", "CALC1:REL:STAT ON", "CALC1:LIM:STAT ON"}) {
        ask(on);
        EXPECT_EQ(errors(), std::vector<int>{-221}) << on;
    }
    EXPECT_EQ(ask("CALC1:GAIN:STAT?"), "0");
    EXPECT_EQ(ask("CALC1:REL:STAT?"), "0");
    EXPECT_EQ(readBool(IST_calc_lim_state, 0), 0);
    EXPECT_EQ(ask("CALC1:LIM:STAT?"), "0");
    ask("CALC2:GAIN:STAT ON");  // window 2 shows channel B
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Calculate, RelativeAutoTakesOnlyOnceAndAnswersZero) {
    ask("CALC1:REL:AUTO ON");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    EXPECT_EQ(ask("CALC1:REL:AUTO?"), "0");
    // ONCE takes its reference from the latest measurement in the state, so a known value is
    // planted first: 2e-3 in, 2e-3 expected as the window's reference in watts.
    Qzl_Float64 latest = 2e-3;
    is->safeWrite(is, IST_preRel_measurement, &latest, 0, QZL_TYPE_F64);
    ask("CALC1:REL:AUTO ONCE");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readF64(IST_calc_rel_mag_watts, 0), 2e-3);
    EXPECT_EQ(ask("CALC1:REL:STAT?"), "1");
    EXPECT_EQ(ask("CALC1:REL:AUTO?"), "0");
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DB);  // a relative dBm window shows dB

    // Without a sensor on channel B, window 2 has nothing to take a reference from: the command
    // fails with -241 and must leave relative mode off.
    channels[CHANNEL_B]->sensor->type.series = NO_SENSOR;
    ask("CALC2:REL:AUTO ONCE");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(ask("CALC2:REL:STAT?"), "0");
}

TEST_F(Calculate, FeedTextsChooseModeAndGate) {
    ask("CALC1:FEED1 \"\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(fpWindows.selectedMeas[0], UPPER_BOTTOM_WINDOW);   // the window went out of view

    ask("CALC1:FEED1 \"POW:PEAK\"");  // channel A in CW mode
    EXPECT_EQ(errors(), std::vector<int>{-221});
    // A gated feed needs both the peak mode set here and the internal trigger on the next line;
    // with the bus trigger further down, the same kind of request gives -221.
    peak(CHANNEL_A);
    writeEnum(IST_trig_source, INTernal1, CHANNEL_A);
    // Feed texts are accepted in lower case, unlike the math expressions, and a sweep without a
    // number means sweep 1, so the query answers SWEEP1.
    ask("CALC1:FEED1 \"pow:ptav on sweep\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readEnum(IST_calc_measMode, 0), PEAK_TO_AVERAGE);
    EXPECT_EQ(ask("CALC1:FEED1?"), "POW:PTAV ON SWEEP1");
    ask("CALC1:FEED1 \"POW:PEAK ON SWEEP3\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("CALC1:FEED1?"), "POW:PEAK ON SWEEP3");
    writeEnum(IST_trig_source, T_SOURCE_BUS, CHANNEL_A);
    EXPECT_EQ(ask("CALC1:FEED1?"), "POW:PEAK");  // no gate without a signal trigger
    ask("CALC1:FEED1 \"POW:PEAK ON SWEEP2\"");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("CALC1:FEED1 \"POW:SOMETHING\"");
    EXPECT_EQ(errors(), std::vector<int>{-224});

    channels[CHANNEL_B]->sensor->type.series = NO_SENSOR;
    ask("CALC2:FEED1 \"POW:AVER\"");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

TEST_F(Calculate, LimitsAreHeldApart) {
    // With the window in watts, the bare numbers below are stored as watts.
    writeEnum(IST_fpUnits, FP_WATTS, 0);
    ask("CALC1:LIM:UPP 1E-3");
    ask("CALC1:LIM:LOW 1E-3");
    EXPECT_EQ(errors(), std::vector<int>{});
    // Both limits were sent as 1E-3. The one sent last keeps its value and the other gives way, so
    // the upper limit moves up by the factor 1.0023028502.
    EXPECT_DOUBLE_EQ(readF64(IST_calc_lim_upp, 0), 1.0023028502e-3);
    EXPECT_DOUBLE_EQ(readF64(IST_calc_lim_low, 0), 1e-3);
    ask("CALC1:LIM:UPP 5E-4");
    // The same rule in the other direction: an upper limit of 5E-4 falls below the lower one at
    // 1E-3, which is pushed down to 5e-4 / 1.0023028502, about 4.9885e-4.
    EXPECT_DOUBLE_EQ(readF64(IST_calc_lim_low, 0), 5e-4 / 1.0023028502);
    EXPECT_DOUBLE_EQ(readF64(IST_calc_lim_upp, 0), 5e-4);
    EXPECT_EQ(ask("CALC1:LIM:LOW? MIN"), "+1.00000000E-018");
}

TEST_F(Calculate, LimitResultsAndTheirClearing) {
    Qzl_Boolean on = 1;
    Qzl_UInt16 count = 7;
    // State records count windows from 0, so index 2 is the window addressed as CALC3.
    is->safeWrite(is, IST_calc_lim_fail, &on, 2, QZL_TYPE_BOOLEAN);
    is->safeWrite(is, IST_calc_lim_fco, &count, 2, QZL_TYPE_U16);
    EXPECT_EQ(ask("CALC3:LIM:FAIL?"), "1");
    EXPECT_EQ(ask("CALC3:LIM:FCO?"), "+7");
    ask("CALC3:LIM:CLE");
    EXPECT_EQ(ask("CALC3:LIM:FAIL?"), "0");
    EXPECT_EQ(ask("CALC3:LIM:FCO?"), "+0");
    ask("CALC1:LIM:CLE:AUTO ONCE");
    // The query answers 1 for ONCE, so the stored enum is read as well to see that ONCE itself was
    // kept.
    EXPECT_EQ(ask("CALC1:LIM:CLE:AUTO?"), "1");
    EXPECT_EQ(readEnum(IST_calc_lim_clear_auto, 0), LIM_CLEAR_AUTO_ONCE);
    ask("CALC1:LIM:CLE:AUTO OFF");
    EXPECT_EQ(ask("CALC1:LIM:CLE:AUTO?"), "0");
    EXPECT_EQ(errors(), std::vector<int>{});
    for (const char* refused : {"CALC5:LIM:FAIL?", "CALC5:LIM:FCO?", "CALC0:LIM:CLE", "SENS3:LIM:FAIL?"}) {
        EXPECT_EQ(askRaw(refused), "") << refused;
        EXPECT_FALSE(errors().empty()) << refused;
    }
}

TEST_F(Calculate, WindowLimitsSwitchChannelLimitsOffWithoutPopUp) {
    Qzl_Boolean on = 1;
    // Window 1 shows channel A, but the channel limit is set on B: switching a window limit on
    // must clear the channel limits of both.
    is->safeWrite(is, IST_sense_lim_state, &on, CHANNEL_B, QZL_TYPE_BOOLEAN);
    ask("CALC1:LIM:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(readBool(IST_sense_lim_state, CHANNEL_A), 0);
    EXPECT_EQ(readBool(IST_sense_lim_state, CHANNEL_B), 0);
    EXPECT_EQ(ask("CALC1:LIM:STAT?"), "1");
    EXPECT_FALSE(traced("limitsOff Channel Limits OFF"));
}

TEST_F(Calculate, PowerUnitChoosesThePanelsUnits) {
    struct Case {
        const char* command;
        // Zero-based index into the state, one less than the suffix in the command.
        int window;
        fpUnits_t panel;
    };
    // Window 2 has to show a ratio before the cases run, because the same unit then maps
    // differently: W gives percent instead of watts, and DBM gives dB instead of dBm.
    writeEnum(IST_function, FUNCTION_A_OVER_B, 1);
    const Case cases[] = {
        {"UNIT2:POW W", 1, FP_PERCENT}, {"UNIT2:POW DBM", 1, FP_DB},  {"UNIT1:POW W", 0, FP_WATTS},
        {"UNIT1:POW DBUW", 0, FP_DBM},  {"UNIT3:POW:RAT PCT", 2, FP_WATTS}, {"UNIT4:POW:RAT DB", 3, FP_DBM},
    };
    for (const Case& c : cases) {
        ask(c.command);
        EXPECT_EQ(errors(), std::vector<int>{}) << c.command;
        EXPECT_EQ(readEnum(IST_fpUnits, c.window), c.panel) << c.command;
    }
    // DBUW and DBM both leave the panel on FP_DBM, so the answer DBUW cannot be derived from the
    // panel unit alone.
    EXPECT_EQ(ask("UNIT1:POW?"), "DBUW");
    EXPECT_EQ(ask("UNIT4:POW?"), "DBM");
    ask("FORM REAL");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("FORM?"), "REAL");
}

TEST_F(Calculate, HoldIsAppliedAndAnswered) {
    ask("CALC2:HOLD:STAT MAX");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("CALC2:HOLD:STAT?"), "MAX");
    // Hold belongs to one window: setting it on window 2 leaves window 1 at OFF.
    EXPECT_EQ(ask("CALC1:HOLD:STAT?"), "OFF");
}

TEST_F(Calculate, PeakHoldClearNeedsAPeakSensorTriggeredFromOutside) {
    ask("CALC1:PHOL:CLE");
    EXPECT_EQ(errors(), std::vector<int>{-241});  // a kesto head
    // With a head that passes the sensor check, the same command gets as far as the mode check,
    // and the error changes from -241 to -221.
    channels[CHANNEL_A]->sensor->type.type = WEXEL;
    ask("CALC1:PHOL:CLE");
    EXPECT_EQ(errors(), std::vector<int>{-221});  // CW mode
}

}  // namespace
