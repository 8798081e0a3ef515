// The 652/653 scanner and grammar: which action routines a message (as the
// bus layer delivers it, lower-cased) calls, with which values, and what a
// malformed one reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/common/language_state.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/lexicon_65x.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"

namespace {

using namespace emulation_test;

class Grammar65x : public Emulation653 {};

// What a message did: the errors it reported and the last SCPI text it sent
// ("" for none at all).
struct Case {
    const char* message;
    Texts errors;
    const char* lastSent;
};

const Case cases[] = {
    {"tr3", {}, ""},  // no channel has a sensor: no trigger text
    {"tr 3", {"9"}, ""},
    {"tr7", {"9"}, ""},
    {"cl;-95en", {}, "CAL1:RCF 95.00;:CAL1:AUTO ONCE\n"},
    {"cl -95 en", {}, "CAL1:RCF 95.00;:CAL1:AUTO ONCE\n"},
    {"cl-95en", {}, "CAL1:RCF 95.00;:CAL1:AUTO ONCE\n"},
    {"cl95%", {"13"}, ""},
    {"fr50mhz", {"13", "13", "13", "13"}, ""},
    {"fr50mz", {"23"}, ""},  // a frequency, refused for a head that is not a Kesto
    {"ll-200en", {}, "SENSE1:XLIMIT:LOWER -150.000DBM\n"},
    {"lh+300en", {}, "SENSE1:XLIMIT:UPPER 230.000DBM\n"},
    {"st3en", {}, "*SAV 3\n"},
    {"rc 20 en", {"22"}, ""},
    {"gt3", {"12"}, ""},
    {"*sre 256", {"8"}, ""},
    {"apbp", {}, "UNIT4:POW DBM\n"},  // the partner window's units: dBm
    {"5", {"14"}, ""},
    {"x", {"13"}, ""},
    {"95en", {"13"}, ""},
    {" ;\t\r\n", {}, ""},
};

TEST_F(Grammar65x, EachMessageRunsItsActionsInOrder) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Parsed p = parse(c.message);
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(p.sent.empty() ? std::string() : p.sent.back(), c.lastSent);
    }
}

TEST_F(Grammar65x, ValuesReachTheirRoutines) {
    parse("gt1");
    EXPECT_EQ(record_.get_mode, immediate);
    parse("tr0");
    EXPECT_EQ(record_.trig_mode, std_by);
    EXPECT_EQ(record_.status_message.trigger_mode, 1);
    parse("*sre 4");
    EXPECT_EQ(record_.status_mask, 4);
    parse("@1X");  // 'X' with bit 6 cleared
    EXPECT_EQ(record_.status_mask, 0x18);
    parse("?id");
    EXPECT_STREQ(record_.dvr_buffOut, "QV653A,VER5.00\n");
    parse("tk?");
    EXPECT_STREQ(record_.dvr_buffOut, "+9.0000E+40\n");  // in hold, nothing triggered
}

TEST_F(Grammar65x, ForbiddenFormsRunNoAction) {
    const struct {
        const char* message;
    } forms[] = {
        {"@1a"},  // a letter is not a mask byte
        {"TR3"},  // upper case is not lowered here
    };
    record_.status_mask = 0x20;
    record_.trig_mode = std_by;
    for (const auto& f : forms) {
        Parsed p = parse(f.message);
        EXPECT_FALSE(p.errors.empty()) << f.message << " reports its error";
        EXPECT_EQ(record_.status_mask, 0x20) << f.message;
        EXPECT_EQ(record_.trig_mode, std_by) << f.message;
    }
}

TEST_F(Grammar65x, FrequencyValuesAreInHertz) {
    const struct {
        const char* token;
        double hertz;
    } values[] = {{"50mz", 5e7}, {" 1.5 kz", 1500.0}, {";;2gz", 2e9}, {"7hz", 7.0}, {";-0.5e1 mz", -5e6}};
    for (const auto& v : values) EXPECT_DOUBLE_EQ(frequencyValue(v.token, int(std::strlen(v.token))), v.hertz) << v.token;
}

TEST_F(Grammar65x, SyntaxErrorAsksForRecoveryAndIsReported) {
    // "fr" wants a frequency: the command before it has run, the error
    // flag is set by the first hook, and error 13 is reported.
    grammar65x().ErrorRecoveryReq = 0;
    std::snprintf(grammar65x().lex_buff, sizeof grammar65x().lex_buff, "lnfr");
    grammar65x().lex_input = grammar65x().lex_buff;
    testing::internal::CaptureStderr();
    yyparse_yacc();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errorsIn(err), Texts{"13"});
    EXPECT_EQ(grammar65x().ErrorRecoveryReq, 1);
    EXPECT_EQ(sent.back(), "UNIT4:POW W\n");
    size_t error = err.find("ERROR\n");
    ASSERT_NE(error, std::string::npos) << err;
    EXPECT_NE(err.find("Resuming parsing\n\n", error), std::string::npos) << err;
}

TEST_F(Grammar65x, EachMessageIsScannedFromItsStart) {
    // The previous parse ended inside a value: nothing of it is left over.
    parse("kb9");
    Parsed p = parse("st4en");
    EXPECT_EQ(p.sent, Texts{"*SAV 4\n"});
    EXPECT_TRUE(p.errors.empty());
}

TEST_F(Grammar65x, StackOverflowEndsTheParseWithTwo) {
    std::string separators(20000, ';');
    grammar65x().ErrorRecoveryReq = 1;  // an error already seen: the message is printed
    grammar65x().lex_input = separators.data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(yyparse_yacc(), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error : parser stack overflow\n"), std::string::npos) << err;
}

TEST_F(Grammar65x, StrayBytesAreLoggedPrintable) {
    testing::internal::CaptureStderr();
    grammar65x().ErrorRecoveryReq = 1;
    std::snprintf(grammar65x().lex_buff, sizeof grammar65x().lex_buff, "\x01j\xC3");
    grammar65x().lex_input = grammar65x().lex_buff;
    yyparse_yacc();
    std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"\n\\x01\n", "\nj\n", "\n\\xC3\n"}) EXPECT_NE(("\n" + err).find(line), std::string::npos) << line;
}

}  // namespace
