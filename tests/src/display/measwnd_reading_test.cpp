// The reading formatter of the measurement windows and the trace windows'
// formatters: the texts of results by units, relative state, function,
// mode, hold and resolution, the no-result and over-range marks, the prefix
// thresholds and magnitude classes, and texts kept inside their buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <atomic>

#include "include/ist_safe_write.h"
#include "src/display/measwnd.h"
#include "src/display/trace_readings.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/calc_fixture.h"

namespace {

// Each reading test writes a window's settings to the state table with apply(), then formats a
// value given in watts or as a ratio and compares text and unit. The settings stay in the table
// until the next apply(), so the order of calls decides what a formatter sees. fetchPowerReading
// takes its value as an argument, while wnd_getMeasurementReading takes it from
// IST_final_measurement, which must therefore be stored first. The trace formatters at the end get
// their units as an argument and need no fixture. NONE and OVER are the marks that print as dashes
// and as 999.99.
constexpr double NONE = -9.91e37, OVER = 9.91e37;

class Reading : public CalcFixture {
protected:
    // The cases fill this by position, so the order of the fields matters: {WATTS, 4} is watts at
    // resolution 4 with the rest left at these defaults. A field put in the middle would shift the
    // meaning of the longer lists.
    struct Settings {
        units_t units = DBM;
        int resolution = 3;
        bool rel = false;
        function_t function = FUNCTION_A;
        measMode_t mode = AVERAGE;
        measHold_t hold = HOLD_OFF;
    };
    // Writes all six settings, changed or not, so that a case inherits nothing from the one before
    // it. The mode is stored at index 2 * w, the other five at w.
    void apply(const Settings& s, window_t w = UPPER_WINDOW) {
        IstSafeWriteEnum(IST_meas_units, s.units, w);
        IstSafeWriteUint16(IST_disp_wind_res_uint16, Qzl_UInt16(s.resolution), w);
        IstSafeWriteBool(IST_calc_rel_state, s.rel, w);
        IstSafeWriteEnum(IST_function, s.function, w);
        IstSafeWriteEnum(IST_calc_measMode, s.mode, 2 * w);
        IstSafeWriteEnum(IST_meas_hold, s.hold, w);
    }
    // Both buffers start as "?", so a formatter that leaves one untouched fails the comparison
    // instead of passing on stale text.
    static std::pair<std::string, std::string> texts(double value, window_t w = UPPER_WINDOW) {
        char reading[MEAS_TEXT_SIZE] = "?", units[MEAS_TEXT_SIZE] = "?";
        fetchPowerReading(value, w, reading, sizeof reading, units, sizeof units);
        return {reading, units};
    }
};

// Values go in as watts even for dBm cases: -12.3456 dBm is passed as 10^((-12.3456 - 30) / 10) W
// and must come back as "-12.35". A ratio has no 30 dB offset: 2.0 gives 10 * log10(2) = 3.01 dB.
TEST_F(Reading, ResultsPrintByUnitsAndResolution) {
    struct Case {
        const char* what;
        Settings s;
        double value;
        const char *reading, *units;
    };
    // The prefix and the number of decimals come from the value before rounding. 1 W is not above
    // the threshold for W, so it prints as 1000.0 mW; 9.98 W counts as below ten, keeps one
    // decimal at resolution 2 and prints 10.0. Relative values and ratios in watts become percent,
    // so 12.0 is 1200 % and prints as 1.20 k%. Zero and infinite inputs have fixed substitutes
    // that depend on mode, hold, relative state and function.
    const Case cases[] = {
        {"no result, dBm", {}, NONE, "------", "dBm"},
        {"no result, relative dB", {DBM, 3, true}, NONE, "------", "dB"},
        {"no result, ratio dB", {DBM, 3, false, FUNCTION_A_OVER_B}, NONE, "------", "dB"},
        {"no result, watts", {WATTS}, NONE, "------", "XW"},
        {"no result, relative watts", {WATTS, 3, true}, NONE, "------", "X%"},
        {"no result, ratio watts", {WATTS, 3, false, FUNCTION_C_OVER_A}, NONE, "------", "X%"},
        {"over range, dBm", {}, OVER, "999.99", "dBm"},
        {"over range, watts", {WATTS}, OVER, "999.99", "XW"},
        {"over range, ratio dB", {DBM, 3, false, FUNCTION_D_OVER_D}, OVER, "999.99", "dB"},
        {"dBm at 3", {}, std::pow(10.0, (-12.3456 - 30) / 10), "-12.35", "dBm"},
        {"dBm at 4 above 100", {DBM, 4}, std::pow(10.0, (123.4567 - 30) / 10), " 123.46", "dBm"},
        {"dBm at 1", {DBM, 1}, std::pow(10.0, (5.4 - 30) / 10), "  5", "dBm"},
        {"0.5 W at 3", {WATTS}, 0.5, " 500", "mW"},
        {"12.3456 mW at 4", {WATTS, 4}, 0.0123456, " 12.35", "mW"},
        {"2.5 W at 2", {WATTS, 2}, 2.5, " 2.5", "W"},
        {"470 W at 1", {WATTS, 1}, 470, " 500", "W"},
        {"1 W at 4 (threshold above 1)", {WATTS, 4}, 1.0, "1000.0", "mW"},
        {"1 mW at 4", {WATTS, 4}, 1e-3, "1000.0", "uW"},
        {"9.98 W at 2 (class before rounding)", {WATTS, 2}, 9.98, "10.0", "W"},
        {"relative 150 %", {WATTS, 3, true}, 1.5, " 150", "%"},
        {"relative 1200 %", {WATTS, 3, true}, 12.0, " 1.20", "k%"},
        {"0 W in minimum mode", {DBM, 3, false, FUNCTION_A, MIN_MEAS}, 0.0, "-90.00", "dBm"},
        {"0 W held", {DBM, 3, false, FUNCTION_A, AVERAGE, HOLD_MAX}, 0.0, "-90.00", "dBm"},
        {"0 W otherwise", {}, 0.0, "-270.00", "dBm"},
        {"infinite absolute", {}, INFINITY, "-90.00", "dBm"},
        {"infinite relative", {DBM, 3, true}, INFINITY, "-270.00", "dB"},
        {"infinite ratio", {DBM, 3, false, FUNCTION_A_OVER_B}, INFINITY, "  0.00", "dB"},
        {"peak to average is a ratio", {DBM, 3, false, FUNCTION_A, PEAK_TO_AVERAGE}, 2.0, "  3.01", "dB"},
        {"peak to average in watts", {WATTS, 3, false, FUNCTION_A, PEAK_TO_AVERAGE}, 2.0, " 200", "%"},
        {"ratio in watts", {WATTS, 3, false, FUNCTION_A_OVER_B}, 0.5, " 50.0", "%"},
        {"another dB unit is dB units", {DBW, 3}, 1e-3, "  0.00", "dBm"},
    };
    for (const Case& c : cases) {
        apply(c.s);
        // Number and unit are compared as a pair, since " 500" is right with mW and wrong with W.
        EXPECT_EQ(texts(c.value), std::make_pair(std::string(c.reading), std::string(c.units))) << c.what;
    }
}

// The returned number is in the shown unit but without a prefix: 1e-3 W returns 0 (dBm), and a
// relative 1.5 returns 150 (percent).
TEST_F(Reading, ResultsReturnTheValueShown) {
    char r[MEAS_TEXT_SIZE], u[MEAS_TEXT_SIZE];
    apply({});
    EXPECT_DOUBLE_EQ(fetchPowerReading(NONE, UPPER_WINDOW, r, sizeof r, u, sizeof u), -999.99);
    EXPECT_NEAR(fetchPowerReading(1e-3, UPPER_WINDOW, r, sizeof r, u, sizeof u), 0.0, 1e-12);
    apply({WATTS, 3, true});
    // The return value for the over-range mark differs from its text: 9.9999e20 here, while the
    // window shows 999.99.
    EXPECT_DOUBLE_EQ(fetchPowerReading(OVER, UPPER_WINDOW, r, sizeof r, u, sizeof u), 9.9999e20);
    EXPECT_DOUBLE_EQ(fetchPowerReading(1.5, UPPER_WINDOW, r, sizeof r, u, sizeof u), 150.0);
    // Each window reads its own state.
    apply({WATTS}, LOWER_BOTTOM_WINDOW);
    // The upper window is written last and with other units, so a formatter that used the latest
    // settings instead of its own window's would print dBm for the lower one.
    apply({}, UPPER_WINDOW);
    EXPECT_EQ(texts(0.5, LOWER_BOTTOM_WINDOW), std::make_pair(std::string(" 500"), std::string("mW")));
    EXPECT_EQ(std::string(UnitsStr(LOWER_BOTTOM_WINDOW)), "W");
    EXPECT_EQ(std::string(UnitsStr(UPPER_WINDOW)), "dBm");
}

// A ratio over a zero reference is 1.8e308: its reading has hundreds of
// digits, of which every buffer keeps only what fits.
TEST_F(Reading, HugeValuesStayInTheirBuffers) {
    for (units_t u : {WATTS, DBM}) {
        apply({u, 4, false, FUNCTION_A_OVER_B});
        for (double v : {1e300, -1e300, 1.7976931348623157e308, double(NAN)}) {
            // The buffers are smaller than the texts need, and tail would show a write that runs
            // over into it. A strlen below the buffer's size also proves that the terminator was
            // kept.
            char reading[8], units[3], tail[4] = "ok";
            fetchPowerReading(v, UPPER_WINDOW, reading, sizeof reading, units, sizeof units);
            EXPECT_LT(std::strlen(reading), sizeof reading) << v;
            EXPECT_LT(std::strlen(units), sizeof units) << v;
            EXPECT_STREQ(tail, "ok");
        }
    }
    apply({WATTS, 4, false, FUNCTION_A_OVER_B});
    IstSafeWriteFloat64(IST_final_measurement, 1e300, 0);
    char joined[12];
    // The query returns the stored ratio itself, 1e300, whereas the text is made from the value
    // scaled to percent.
    EXPECT_EQ(wnd_getMeasurementReading(UPPER_WINDOW, joined, sizeof joined), 1e300);
    // Twelve bytes hold eleven characters and the terminator. The digits alone fill them, so the
    // unit that would follow is cut off entirely.
    EXPECT_EQ(std::strlen(joined), sizeof joined - 1);
    EXPECT_EQ(std::string(joined).find_first_not_of("0123456789"), std::string::npos);   // digits, cut
    apply({});
    IstSafeWriteFloat64(IST_final_measurement, 1e-3, 0);
    char small[MEAS_TEXT_SIZE];
    wnd_getMeasurementReading(UPPER_WINDOW, small, sizeof small);
    EXPECT_STREQ(small, "  0.00dBm");
}

// The web page's reading query from another task while the display task
// formats its own: both read the same state and tables at once.
struct Meanwhile {
    static constexpr int ROUNDS = 200;
    std::atomic<int> done{0};
    // Wrong texts are counted here and checked by the test body once both tasks have finished.
    std::atomic<int> wrong{0};
};

// Formats a constant 0.025 W, so any text other than " 25.00" and "mW" must come from interference
// by the other task. The first task argument carries the address of the shared Meanwhile.
int formatAndStore(long shared, long, long, long, long, long, long, long, long, long) {
    auto* m = reinterpret_cast<Meanwhile*>(shared);
    for (int i = 0; i < Meanwhile::ROUNDS; ++i) {
        char r[MEAS_TEXT_SIZE], u[MEAS_TEXT_SIZE];
        fetchPowerReading(0.025, UPPER_WINDOW, r, sizeof r, u, sizeof u);
        if (std::strcmp(r, " 25.00") != 0 || std::strcmp(u, "mW") != 0) {
            std::fprintf(stderr, "formatted %s %s\n", r, u);
            m->wrong.fetch_add(1);
        }
        // Alternates between the two values whose texts webReads accepts.
        IstSafeWriteFloat64(IST_final_measurement, i % 2 ? 0.5 : 0.025, 0);
        // Sleeping a tick each round lets the rounds of the two tasks interleave.
        taskDelay(1);
    }
    m->done.fetch_add(1);
    return 0;
}

// Accepts either stored value, since the order of the tasks is open, but a mixture such as the
// digits of one with the end of the other counts as wrong.
int webReads(long shared, long, long, long, long, long, long, long, long, long) {
    auto* m = reinterpret_cast<Meanwhile*>(shared);
    for (int i = 0; i < Meanwhile::ROUNDS; ++i) {
        char text[MEAS_TEXT_SIZE];
        wnd_getMeasurementReading(UPPER_WINDOW, text, sizeof text);
        if (std::strcmp(text, " 500.0mW") != 0 && std::strcmp(text, " 25.00mW") != 0) {
            std::fprintf(stderr, "web read %s\n", text);
            m->wrong.fetch_add(1);
        }
        taskDelay(1);
    }
    m->done.fetch_add(1);
    return 0;
}

TEST_F(Reading, AnotherTaskReadsTheReadingMeanwhile) {
    apply({WATTS, 4});
    // Stored before the tasks start, so that even a first read ahead of the first store finds one
    // of the two accepted values.
    IstSafeWriteFloat64(IST_final_measurement, 0.5, 0);
    Meanwhile m;
    ASSERT_NE(taskSpawn("tFormat", 100, 0, 16000, formatAndStore, reinterpret_cast<long>(&m)), ERROR);
    ASSERT_NE(taskSpawn("tWebRead", 100, 0, 16000, webReads, reinterpret_cast<long>(&m)), ERROR);
    // The limit of 800 ticks is four times the 200 sleeps of a task; a task that hangs fails the
    // check below instead of blocking the run.
    for (int tick = 0; tick < 4 * Meanwhile::ROUNDS && m.done.load() < 2; ++tick) kernelAdvance(1);
    ASSERT_EQ(m.done.load(), 2);
    EXPECT_EQ(m.wrong.load(), 0);
}

std::string power(double w, TraceReadingUnit units) {
    char t[TRACE_TEXT_SIZE] = "?";
    formatPowerReading(w, units, t, sizeof t);
    return t;
}

TEST(TraceReadings, PowersTimesFrequenciesAndPercentages) {
    constexpr auto WATTS_R = TraceReadingUnit::watts, DBM_R = TraceReadingUnit::dBm, DB_R = TraceReadingUnit::dB,
                   PERCENT_R = TraceReadingUnit::percent;
    struct Case {
        std::string got, want;
    };
    auto value = [](double p) {
        char t[TRACE_TEXT_SIZE];
        formatPowerValue(p, t, sizeof t);
        return std::string(t);
    };
    auto time = [](float s) {
        char t[TRACE_TEXT_SIZE];
        formatTimeReading(s, t, sizeof t);
        return std::string(t);
    };
    auto freq = [](float f) {
        char t[TRACE_TEXT_SIZE];
        formatFreqReading(f, t, sizeof t);
        return std::string(t);
    };
    // Preset to the dashes that the cases for 100.5 and -1 expect, so they pass when the formatter
    // leaves the buffer alone.
    auto percent = [](float x) {
        char t[TRACE_TEXT_SIZE] = "------";
        formatPercentReading(x, t, sizeof t);
        return std::string(t);
    };
    // Preset to "?", so the empty text expected for dBm proves that the formatter cleared the
    // buffer.
    auto scale = [](double w, TraceReadingUnit units) {
        char t[TRACE_TEXT_SIZE] = "?";
        formatScaleReading(w, units, t, sizeof t);
        return std::string(t);
    };
    // The same 0.01 gives -20.00dB from the power formatter but 10.00dB from the scale formatter,
    // which adds the 30 dB of milliwatts. As with the readings, the prefix is chosen before
    // rounding: 999.6 us stays in us and prints as 1000us.
    const Case cases[] = {
        {value(99.994), " 99.99"}, {value(-100), "-100.00"}, {value(100), " 100.00"},
        {power(NONE, DBM_R), "------dBm"}, {power(OVER, WATTS_R), "999.99XW"}, {power(NONE, DB_R), "------dB"},
        {power(OVER, PERCENT_R), "999.99X%"}, {power(-1e-3, DBM_R), "-69.00dBm"}, {power(1e-3, DBM_R), "  0.00dBm"},
        {power(0.5, WATTS_R), " 500mW"}, {power(0.01, DB_R), "-20.00dB"}, {power(0.5, PERCENT_R), " 50.0%"},
        {power(INFINITY, WATTS_R), " 0.00W"}, {power(INFINITY, PERCENT_R), " 100%"},
        {time(12.34e-6f), " 12.3us"}, {time(1.5e-3f), " 1.50ms"}, {time(0), " 0.00s"},
        {time(999.6e-6f), "1000us"}, {freq(123.4f), " 123Hz"}, {freq(50e6f), " 50.0MHz"},
        {percent(100), " 100%"}, {percent(100.5f), "------"}, {percent(-1), "------"},
        {percent(50), " 50.0%"}, {percent(5), " 5.00%"},
        {scale(0.01, DB_R), " 10.00dB"}, {scale(NONE, DB_R), "------dBm"}, {scale(OVER, DB_R), "999.99dBm"},
        {scale(0.01, DBM_R), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    char tiny[5];
    formatTimeReading(1e30f, tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 4u);
}

}  // namespace
