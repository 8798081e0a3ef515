// The 652/653 measurement set-ups, calibration, triggering, limits, display
// offset, preset and registers as the grammar hands them over.
#include <gtest/gtest.h>

#include <cmath>

#include "src/meas/calculate.h"
#include "src/yacc_tabs/status_653.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"

namespace {

using namespace emulation_test;

class Setup653 : public Emulation653 {};

TEST_F(Setup653, ASetUpAlreadyShownOnlyTurnsRelativeOff) {
    setState<Qzl_Boolean>(IST_calc_rel_state, 0, 1, QZL_TYPE_BOOLEAN);
    Parsed p = parse("ap");
    EXPECT_EQ(p.sent, Texts{"CALC1:REL:STAT OFF\n"});
    EXPECT_TRUE(p.errors.empty());
    record_.tracking_reg[0] = cond_a::NO_SENSOR;
    EXPECT_EQ(parse("ap").errors, Texts{"1"});
}

TEST_F(Setup653, TheActiveWindowTakesTheSetUp) {
    const struct {
        Qzl_GenericEnum window;
        const char* message;
        Texts sent;
    } cases[] = {
        {0, "br", {"DISP:WIND2:SEL1\n", "CALC2:MATH \"(SENS2/SENS1)\"\n"}},
        {1, "ad", {"DISP:WIND1:SEL1\n", "CALC1:MATH \"(SENS1-SENS2)\"\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        setState<Qzl_GenericEnum>(IST_active_window, 0, c.window, QZL_TYPE_ENUM);
        Parsed p = parse(c.message);
        ASSERT_GE(p.sent.size(), 2u);
        EXPECT_EQ(Texts(p.sent.begin(), p.sent.begin() + 2), c.sent);
        EXPECT_EQ(p.sent.back(), "UNIT4:POW DBM\n");  // the partner window's units
        EXPECT_EQ(record_.status_message.operating_mode, record_.measMode);
    }
    EXPECT_EQ(record_.measMode, diff_A_minus_B);
    EXPECT_EQ(record_.entry_channel, 0);
}

TEST_F(Setup653, CalibrationFactorsAreChecked) {
    const struct {
        const char* message;
        Texts sent;
        Texts errors;
        int operatingMode;
    } cases[] = {
        {"cl-100en", {"CAL1:RCF 100.00;:CAL1:AUTO ONCE\n"}, {}, 10},  // no reference check
        {"becl-1en", {"CAL2:RCF 1.00;:CAL2:AUTO ONCE\n"}, {}, 11},
        {"cl0.5en", {}, {"5"}, 0},
        {"cl151en", {}, {"5"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        record_.entry_channel = 0;
        record_.tracking_reg[0] = 0;
        record_.status_message.operating_mode = 0;
        Parsed p = parse(c.message);
        EXPECT_EQ(p.sent, c.sent);
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(record_.status_message.operating_mode, c.operatingMode);
        EXPECT_EQ(conditionSet_653(0, cond_a::ZERO_CAL_RUNNING), !c.sent.empty());
    }
}

// A Kesto head is calibrated without the reference check and without a
// reference cal factor of its own; the 622X head beside it is checked.
TEST_F(Setup653, AKestoHeadIsCalibratedWithoutTheReferenceCheck) {
    plugHeads(KESTO_HEAD, HEAD_622X_A);
    Parsed p = parse("clen");
    EXPECT_EQ(p.sent, Texts{"CAL1:AUTO ONCE\n"}) << "no reference switched, no averaging changed";
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(record_.status_message.operating_mode, 8);
    record_.tracking_reg[0] = 0;
    for (const char* message : {"cl95en", "cl-100en"}) {
        p = parse(message);
        EXPECT_TRUE(p.sent.empty()) << message;
        EXPECT_EQ(p.errors, Texts{"23"}) << message;
    }
    p = parse("ze");
    EXPECT_EQ(p.sent, Texts{"CAL:ZERO:AUTO ONCE\n"}) << "a head to zero";
    EXPECT_TRUE(p.errors.empty());
}

TEST_F(Setup653, AZeroWithoutSensorCannotBeDone) {
    Parsed p = parse("ze");
    EXPECT_TRUE(p.sent.empty());
    EXPECT_EQ(p.errors, Texts{"16"});
    EXPECT_EQ(record_.status_message.operating_mode, 6);
    EXPECT_EQ(record_.status_message.measurement_error_code, 1);
    EXPECT_EQ(record_.status_reg & 0x08, 0x08);
}

TEST_F(Setup653, TriggerModes) {
    parse("tr1");  // from free run: hold first, then the bus trigger
    EXPECT_EQ(record_.trig_mode, std_by);
    EXPECT_EQ(record_.status_message.trigger_mode, 1);
    EXPECT_EQ(record_.triggered, 1);
    EXPECT_EQ(record_.trig_delay, delay_off);
    parse("tr2");
    EXPECT_EQ(record_.trig_delay, delay_on);
    parse("tr3");
    EXPECT_EQ(record_.trig_mode, free_run);
    EXPECT_EQ(record_.status_message.trigger_mode, 0);
    EXPECT_EQ(parse("gt3").errors, Texts{"12"});
    parse("gt2");
    EXPECT_EQ(record_.status_message.group_trigger_mode, 2);
    EXPECT_EQ(record_.get_mode, delay);
}

TEST_F(Setup653, LimitsFollowTheMeasuredChannels) {
    record_.measMode = measure_B;
    EXPECT_EQ(parse("lm1").sent, (Texts{"SENSE:XLIMIT:STAT OFF\n", "SENSE2:XLIMIT:STAT ON\n"}));
    EXPECT_EQ(record_.limits_checking, 1);
    EXPECT_EQ(parse("lm0").sent, (Texts{"SENSE:XLIMIT:STAT OFF\n", "SENSE2:XLIMIT:STAT OFF\n"}));
    EXPECT_EQ(record_.limits_checking, 0);
    EXPECT_EQ(parse("bell-200en").sent, Texts{"SENSE2:XLIMIT:LOWER -150.000DBM\n"});
    EXPECT_EQ(parse("lh300en").sent, Texts{"SENSE2:XLIMIT:UPPER 230.000DBM\n"});
}

TEST_F(Setup653, TheDisplayOffsetZeroesTheReading) {
    const struct {
        double watts;
        Texts sent;
        Texts errors;
    } cases[] = {
        {2e-3, {"SENSE1:CORR:GAIN2 -3.01\n"}, {}},
        {1e-15, {}, {"19"}},  // -120 dBm: an offset beyond 99.99 dB
    };
    for (const auto& c : cases) {
        setState<Qzl_Float64>(IST_final_measurement, 0, c.watts, QZL_TYPE_F64);
        Parsed p = parse("os do en");
        EXPECT_EQ(p.sent, c.sent);
        EXPECT_EQ(p.errors, c.errors);
    }
}

TEST_F(Setup653, Registers) {
    const struct {
        const char* message;
        Texts errors;
    } cases[] = {{"st0en", {"21"}}, {"st20en", {"21"}}, {"rc20en", {"22"}}};
    for (const auto& c : cases) {
        Parsed p = parse(c.message);
        EXPECT_EQ(p.errors, c.errors) << c.message;
        EXPECT_TRUE(p.sent.empty()) << c.message;
    }
    EXPECT_EQ(parse("st19en").sent, Texts{"*SAV 19\n"});
}

TEST_F(Setup653, PresetStartsAFreshMeter) {
    record_.measMode = ratio_A_over_B;
    record_.entry_channel = 1;
    record_.limits_checking = 1;
    record_.trig_mode = std_by;
    record_.status_reg = 0x14;
    Parsed p = parse("pr");
    ASSERT_FALSE(p.sent.empty());
    EXPECT_EQ(p.sent.front(), "SYST:PRES\n");
    EXPECT_EQ(p.sent.back(), "SENSE2:XLIMIT:UPPER 0.0DBM\n");
    EXPECT_EQ(record_.measMode, measure_A);
    EXPECT_EQ(record_.entry_channel, 0);
    EXPECT_EQ(record_.limits_checking, 0);
    EXPECT_EQ(record_.trig_mode, free_run);
    EXPECT_EQ(record_.status_message.group_trigger_mode, 2);
    EXPECT_EQ(record_.status_reg, 0);
}

}  // namespace
