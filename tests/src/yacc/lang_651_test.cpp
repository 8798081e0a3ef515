// The 651 language: program codes in, SCPI text out, and the talk response
// built from the meter's readings.  The meter's side of the bridge records
// each SCPI message and answers a reading.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"
#include "src/yacc/state_access.h"
#include "tests/support/instrument_state.h"
#include "tests/src/yacc/meter_side.h"

namespace {

using meter_side::reading;
using meter_side::sent;

class Lang651 : public ::testing::Test {
protected:
    void SetUp() override {
        meter_side::attach();
        qv651_lang_create();
        l_ = qv651Object();
        init_qv651_dvr();
        languageState().Flcl_to_rmt = 1;   // the controller has made the meter remote
        languageState().parser_exit = 0;
        languageState().state_zeroing = 0;
        languageState().statDiag = languageState().statDiagMode = languageState().statDiagMode1 = 0;
    }
    void TearDown() override {
        delete l_;
        languageState().qv651 = nullptr;
        meter_side::detach();
    }
    void parse(const std::string& text) {
        for (char c : text) qv651_parse(l_, c);
    }
    // The talk response; empty when nothing is loaded.
    std::string talk(const std::string& value) {
        reading = value;
        l_->bo_flag = 4;
        qv651_status_output(l_);
        return l_->bo_flag == 5 ? std::string(l_->buff) : std::string();
    }
    static bool wasSent(const std::string& text) { return meter_side::wasSent(text); }
    size_t position(const std::string& text) const {
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i] == text) return i;
        return sent.size();
    }
    lang_qv651* l_ = nullptr;
};

TEST_F(Lang651, TheSystemExtensionAnswersAndSwitchesTheLanguage) {
    struct Case {
        const char* text;
        const char* response;   // loaded for the next talk, or null
        const char* command;    // the language command, or null
    };
    const Case cases[] = {
        {"SYST:LANG?\n", "QV651A\n", nullptr},
        {"syst:language?\n", "QV651A\n", nullptr},
        {"SYSTEM:LANGUAGE SCPI\n", nullptr, "SYST:LANG SCPI\n"},
        {"SYST:LANG QV652B\n", nullptr, "SYST:LANG QV652B\n"},
        {"SYST:LANG QV651A\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        delete l_;   // each case on a fresh object
        SetUp();
        parse(c.text);
        EXPECT_EQ(l_->parser_mode, normal);
        EXPECT_EQ(l_->bo_flag == 5 ? std::string(l_->buff) : "", c.response ? c.response : "");
        EXPECT_EQ(languageState().parser_exit, c.command ? 1 : 0);
        if (c.command) {
            EXPECT_TRUE(wasSent(c.command));
        }
    }
}

// "SYSX": the extension ends at "X" and the "X" is dispatched again as a
// code of its own (the speed extension).
TEST_F(Lang651, ABrokenExtensionDispatchesItsCharacterAgain) {
    parse("SYSX");
    EXPECT_EQ(l_->parser_mode, speed_extension);
    parse("X3");
    EXPECT_EQ(l_->parser_mode, normal);
    EXPECT_FALSE(wasSent("SENS:SPEED 20\n") || wasSent("SENS:SPEED 40\n"));
    EXPECT_EQ(l_->status.range, 'K') << "the 3 was taken as a range code";
    parse("X2");
    EXPECT_TRUE(wasSent("SENS:SPEED 40\n"));
}

TEST_F(Lang651, AModeChangeWhileHoldingWaitsForTheTrigger) {
    l_->mode = dBm_units;
    l_->status.mode = 'D';
    parse("H");
    ASSERT_EQ(l_->trig_state, trigger_hold);
    sent.clear();
    parse("A");
    EXPECT_EQ(l_->mode_change, 1);
    EXPECT_FALSE(wasSent("UNIT:POW W\n"));
    parse("T");
    EXPECT_LT(position("UNIT:POW W\n"), position("INIT:IMM\n"));
    EXPECT_EQ(l_->status.mode, 'A');
    EXPECT_EQ(l_->mode_change, 0);
}

TEST_F(Lang651, AZeroInZeroMode3ChangesTheLettersOnly) {
    l_->zero_mode = 3;
    parse("3Z");
    EXPECT_FALSE(wasSent("CAL:ZERO:AUTO ONCE\n"));
    EXPECT_EQ(languageState().state_zeroing, 0);
    EXPECT_EQ(l_->status.condition, 'U');
    EXPECT_EQ(l_->zeroing_state, 1);
    EXPECT_EQ(talk("+5.0E-03\n"), "UKA 0000E-06\r\n") << "the zero is reported once";
    EXPECT_EQ(talk("+5.0E-03\n"), "UKA 5000E-06\r\n");
}

TEST_F(Lang651, AFrequencyIsSentOnlyForTheHeadThatTakesIt) {
    parse("FR1.5GZ");   // no such head on channel A here
    EXPECT_EQ(l_->parser_mode, normal);
    for (const auto& s : sent) EXPECT_NE(s.rfind("SENS:FREQ", 0), 0u) << s;
}

TEST_F(Lang651, DiagnosticCodesNeedTheEnablingSequence) {
    parse("q");
    EXPECT_FALSE(wasSent("*IDN?\n"));
    parse(std::string(1, DIAG_ENABLE_CODE) + "q");
    EXPECT_FALSE(wasSent("*IDN?\n")) << "enabling without arming";
    reading = "ID,1\n";
    parse(std::string(1, DIAG_ARM_CODE) + DIAG_ENABLE_CODE + "q");
    EXPECT_TRUE(wasSent("*IDN?\n"));
    qv651_status_output(l_);
    EXPECT_STREQ(l_->buff, "ID,1\n\n");
    sent.clear();
    parse("yq");
    EXPECT_FALSE(wasSent("*IDN?\n"));
}

TEST_F(Lang651, TheDiagnosticCodesAreDistinctFromEveryOtherCode) {
    const std::string codes = "912345ZABCD+-HTIRVSsFfXx678abclmnopqrtdy";
    EXPECT_NE(DIAG_ARM_CODE, DIAG_ENABLE_CODE);
    EXPECT_EQ(codes.find(DIAG_ARM_CODE), std::string::npos);
    EXPECT_EQ(codes.find(DIAG_ENABLE_CODE), std::string::npos);
}

TEST_F(Lang651, TheTalkResponseFormatsTheReading) {
    struct Case {
        int mode;
        const char* reading;
        const char* message;
    };
    const Case cases[] = {
        {watts_units, "+1.2E-03\n", "PIA 1200E-06\r\n"},
        {watts_units, "+999.99\n", "PIA 9999E-01\r\n"},
        {watts_units, "+1000\n", "PIA+9999E+40\r\n"},
        {watts_units, "+1.0E-20\n", "PIA-0000E-00\r\n"},
        {dB_rel_units, "-150.5\n", "PIB-1505E-01\r\n"},
        {dB_rel_units, "+150.5\n", "PIB+9999E+40\r\n"},
        {dBm_units, "+3.5\n", "PID 0350E-02\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        l_->mode = c.mode;
        l_->status.mode = c.mode == watts_units ? 'A' : c.mode == dB_rel_units ? 'B' : 'D';
        l_->triggered = 1;
        EXPECT_EQ(talk(c.reading), c.message);
    }
    EXPECT_TRUE(wasSent("FETC:POW:AC:REL?\n"));
    EXPECT_TRUE(wasSent("FETC?\n"));
}

TEST_F(Lang651, ATalkInHoldBeforeATriggerSendsNothing) {
    reading = "+2.5E+02\n";
    parse("H");   // free running: the reading at the hold is kept
    EXPECT_EQ(talk("+2.5E+02\n"), "PIA 2500E-01\r\n");
    EXPECT_EQ(talk("+2.5E+02\n"), "");
    EXPECT_EQ(legacyBus().stat_timeout, 1);
    parse("T");
    EXPECT_EQ(talk("+2.5E+02\n"), "PIA 2500E-01\r\n");
    EXPECT_EQ(talk("+2.5E+02\n"), "") << "one reading per trigger";
}

TEST_F(Lang651, ZeroReadingsAreRetriedAtMostTwice) {
    sent.clear();
    EXPECT_EQ(talk("0\n"), "PIA-0000E-00\r\n");
    size_t fetches = 0;
    for (const auto& s : sent) fetches += s == "FETC?\n";
    EXPECT_EQ(fetches, 3u);
}

// A range code sets the recorder's full scale by the head's series while
// the recorder output is on: the entry of the range, then a zero; with the
// output off nothing is sent.  No head here: its entries start at 1e-3.
TEST_F(Lang651, ARangeCodeScalesTheRecorderWhileItsOutputIsOn) {
    MemoryHandle mm = nullptr;
    Is_Handle is = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm, is));
    struct Case {
        bool recorderOn;
        const char* code;
        const char* fullScale;   // nullptr: nothing sent
    };
    const Case cases[] = {
        {false, "3", nullptr}, {true, "3", "1e-1"}, {true, "5", "10.0"}, {true, "2", "1e-2"}, {true, "1", "1e-3"},
    };
    for (const Case& c : cases) {
        writeState<Qzl_Boolean>(IST_recorderOutput, 0, c.recorderOn, QZL_TYPE_BOOLEAN);
        sent.clear();
        parse(c.code);
        std::vector<std::string> recorder;
        for (const auto& s : sent)
            if (s.rfind("DIAG:REC1:VAL", 0) == 0) recorder.push_back(s);
        const std::vector<std::string> expected =
            c.fullScale == nullptr ? std::vector<std::string>{}
                                   : std::vector<std::string>{std::string("DIAG:REC1:VALue ") + c.fullScale + "\n",
                                                              "DIAG:REC1:VALue 0\n"};
        EXPECT_EQ(recorder, expected) << c.code << (c.recorderOn ? " on" : " off");
    }
    istateHandle = nullptr;
    is->close(is);
    mm->close(mm);
}

}  // namespace
