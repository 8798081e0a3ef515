// The 652/653 setting commands as the grammar hands them over: the SCPI text
// sent (in order), the command errors reported and the answers loaded.  No
// channel exists here, so the entry channel's sensor is not a Kesto head,
// unless a test plugs one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/common/language_state.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/translation_653.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"

namespace {

using namespace emulation_test;

class Translation653 : public Emulation653 {
protected:
    // The command errors `message` reported; what it sent is in `sent`.
    Texts parse(const char* message) {
        Parsed p = Emulation653::parse(message);
        sent = p.sent;
        return p.errors;
    }
};

TEST_F(Translation653, EachCommandSendsItsTextOrReportsItsError) {
    const struct {
        const char* message;
        Texts sent;
        Texts errors;
    } cases[] = {
        {"kb1.0en", {"SENSE1:CORR:GAIN1 1.00\n"}, {}},
        {"kb150.0en", {"SENSE1:CORR:GAIN1 150.00\n"}, {}},
        {"kb95.456en", {"SENSE1:CORR:GAIN1 95.46\n"}, {}},
        {"kb0.99en", {}, {"6"}},
        {"kb150.01en", {}, {"6"}},
        {"bekb95en", {"SENSE2:CORR:GAIN1 95.00\n"}, {}},
        {"fr100kz", {}, {"23"}},   // not a Kesto head: any frequency
        {"fr99.999kz", {}, {"23"}},
        {"rm3en", {}, {}},         // not a Kesto head: nothing
        {"rm0en", {}, {"15"}},
        {"rm6en", {}, {"15"}},
        {"ra", {}, {}},
        {"os0en", {"SENSE1:CORR:GAIN2 0.00\n", "SENSE1:CORR:GAIN2:STAT OFF\n"}, {}},
        {"beos-99.99en", {"SENSE2:CORR:GAIN2 -99.99\n"}, {}},
        {"os99.995en", {}, {"19"}},
        {"fm9en", {"SENSE1:AVER:COUNT 512\n"}, {}},
        {"fm0en", {"SENSE1:AVER:COUNT 1\n"}, {}},
        {"fm10en", {}, {"10"}},
        {"ln", {"UNIT1:POW W\n", "UNIT2:POW W\n", "UNIT3:POW W\n", "UNIT4:POW W\n"}, {}},
        {"lg", {"UNIT1:POW DBM\n", "UNIT2:POW DBM\n", "UNIT3:POW DBM\n", "UNIT4:POW DBM\n"}, {}},
        {"oc1", {"OUTP:ROSC 1\n"}, {}},
        {"oc2", {}, {"4"}},
        {"rl1", {"CALC1:REL:MAGN:AUTO ONCE\n", "CALC1:REL:STAT ON\n"}, {}},
        {"rl0", {"CALC1:REL:STAT OFF\n"}, {}},
        {"rl2", {}, {"18"}},
        {"spd40", {"SENSE1:SPEED 40\n", "SENSE2:SPEED 40\n"}, {}},
        {"spd30", {}, {"23"}},
        {"dedf", {"DISP:ENABLE ON\n", "DISP:ENABLE OFF\n"}, {}},
        {"fabefh", {"SENSE:AVER:COUNT:AUTO ON\n", "SENSE2:AVER:COUNT:AUTO OFF\n"}, {}},
        {"q4r0", {}, {}},          // outside diagnostic mode: ignored
        {"d1r3d0r3", {"OUTP:REC2:LIMit:AUTO 0\n"}, {}},
        {"en", {}, {}},
        {"kb 1.0 ;en", {"SENSE1:CORR:GAIN1 1.00\n"}, {}},
        {"os-0.5e1en", {"SENSE1:CORR:GAIN2 -5.00\n"}, {}},
        {"system:language scpi", {"SYST:LANG SCPI\n"}, {}},
        {"syst:lang scpi", {"SYST:LANG SCPI\n"}, {}},
        {"syste:langu qv653a", {}, {}},   // the active language named: a separator
        {" ;\t\r\n", {}, {}},             // separators only
        {"apae;", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        record_.entry_channel = 0;
        sent.clear();
        EXPECT_EQ(parse(c.message), c.errors);
        EXPECT_EQ(sent, c.sent);
    }
}

// A Kesto head on A and a 622X head on B: the cal factor is B's alone, the
// frequency and the ranges A's alone.
TEST_F(Translation653, AKestoHeadTakesFrequencyAndRangeButNoCalFactor) {
    plugHeads(KESTO_HEAD, HEAD_622X_A);
    const struct {
        const char* message;
        Texts sent;
        Texts errors;
    } cases[] = {
        {"kb95en", {}, {"23"}},
        {"kb150.01en", {}, {"23"}},   // the head before the value
        {"bekb95en", {"SENSE2:CORR:GAIN1 95.00\n"}, {}},
        {"fr99999hz", {}, {"7"}},
        {"fr100kz", {"SENSE1:FREQ 100000.00\n"}, {}},
        {"fr999gz", {"SENSE1:FREQ 999000000000.00\n"}, {}},
        {"fr1000gz", {}, {"7"}},
        {"befr100kz", {}, {"23"}},
        {"rm1en", {"SENS1:POW:AC:RANG 0\n"}, {}},
        {"rm2en", {"SENS1:POW:AC:RANG 1\n"}, {}},
        {"rm5en", {"SENS1:POW:AC:RANG 1\n"}, {}},   // 5 counts as 2
        {"rm0en", {}, {"15"}},
        {"rm6en", {}, {"15"}},
        {"berm3en", {}, {}},
        {"ra", {"SENS1:POW:AC:RANG:AUTO 1\n"}, {}},
        {"rh", {"SENS1:POW:AC:RANG:AUTO 0\n"}, {}},
        {"bera", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        record_.entry_channel = 0;
        sent.clear();
        EXPECT_EQ(parse(c.message), c.errors);
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(Translation653, TwoBlanksBeforeTheLanguageAreNotTheLanguageCommand) {
    EXPECT_FALSE(parse("syst:lang  scpi").empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(languageState().parser_exit, 0);
}

TEST_F(Translation653, ARunningZeroOrCalibrationIsWaitedFor) {
    record_.tracking_reg[0] = 0x0400;
    parse("fm3en");
    EXPECT_EQ(sent, (Texts{"*OPC?\n", "SENSE1:AVER:COUNT 8\n"}));
    sent.clear();
    parse("de");  // no wait for the display
    EXPECT_EQ(sent, Texts{"DISP:ENABLE ON\n"});
}

TEST_F(Translation653, QueriesLoadTheirAnswer) {
    record_.op_xfer = 1;
    parse("syst:lang?");
    EXPECT_STREQ(record_.dvr_buffOut, "QV653\n");
    EXPECT_EQ(record_.query, 2);
    EXPECT_EQ(record_.op_xfer, 0);
    parse("d1q4");
    EXPECT_EQ(sent, Texts{"*IDN?\n"});
    EXPECT_STREQ(record_.dvr_buffOut, "reply to *IDN?\n\n");
    EXPECT_EQ(languageState().statDiag, 1);
}

TEST_F(Translation653, LanguageScpiWaitsForAPendingFrontPanelChange) {
    languageState().SoftKeyEntered = 1;
    parse("syst:lang scpi");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(languageState().parser_exit, 0);
    EXPECT_EQ(languageState().SoftKeyEntered, 0);
    parse("syst:lang scpi");
    EXPECT_EQ(sent, Texts{"SYST:LANG SCPI\n"});
    EXPECT_EQ(languageState().parser_exit, 1);
}

TEST_F(Translation653, TheEntryChannelFollowsAeAndBe) {
    parse("be");
    EXPECT_EQ(record_.entry_channel, 1);
    parse("ae");
    EXPECT_EQ(record_.entry_channel, 0);
}

}  // namespace
