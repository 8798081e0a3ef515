// The 652/653 scanner and grammar: which action routines a message (as the
// bus layer delivers it, lower-cased) calls, with which values, and what a
// malformed one reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/common/language_state.h"
#include "src/common/standin_trace.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/lexicon_65x.h"

namespace {

using Calls = std::vector<std::string>;

// Parses one message the way the parser loop does; the calls it made.
Calls parse(const std::string& message, int expectedResult = 0) {
    currentLang = 4;
    standin_traceTake();
    ErrorRecoveryReq = 0;
    std::snprintf(lex_buff, sizeof lex_buff, "%s", message.c_str());
    lex_input = lex_buff;
    EXPECT_EQ(yyparse_yacc(), expectedResult) << message;
    return standin_traceTake();
}

struct Case {
    const char* message;
    Calls calls;
};

const Case cases[] = {
    {"tr3", {"65x triggerMode_65x 3"}},
    {"tr0", {"65x triggerMode_65x 0"}},
    {"tr 3", {"65x triggerMode_65x 4"}},
    {"tr7", {"65x triggerMode_65x 4"}},
    {"cl;95en", {"65x F01_653 95"}},
    {"cl 95 en", {"65x F01_653 95"}},
    {"cl95en", {"65x F01_653 95"}},
    {"cl95%", {"65x cmd_error_65x 13"}},
    {"clen", {"65x F04_653"}},
    {"fr50mhz", {"65x cmd_error_65x 13", "65x cmd_error_65x 13", "65x cmd_error_65x 13", "65x cmd_error_65x 13"}},
    {"os do en", {"65x F42_653"}},
    {"ll-200en", {"65x F47_653 -200"}},
    {"lh+300en", {"65x F48_653 300"}},
    {"st3en", {"65x F54_653 3"}},
    {"rc 20 en", {"65x F55_653 20"}},
    {"gt1", {"65x F30_653 1"}},
    {"*sre 4", {"65x F18_653 4"}},
    {"*stb?", {"65x F22_653"}},
    {"?id", {"65x F08_653"}},
    {"tads", {"65x fetch_result_653"}},
    {"tk?", {"65x fetch_result_653"}},
    {"lp1lp2", {"65x F51_653", "65x F52_653"}},
    {"diag:memor:show?", {"65x diag_memory_show_q_653"}},
    {"apbp", {"65x meas_A", "65x meas_B"}},
    {"bd;sm", {"65x meas_B_minus_A", "65x F14_653"}},
    {"5", {"65x cmd_error_65x 14"}},
    {"x", {"65x cmd_error_65x 13"}},
    {"95en", {"65x cmd_error_65x 13"}},
    {"@1X", {"65x F28_653 88"}},
};

TEST(Grammar65x, EachMessageCallsItsActionsInOrder) {
    for (const Case& c : cases) EXPECT_EQ(parse(c.message), c.calls) << c.message;
}

TEST(Grammar65x, ForbiddenFormsCallNoAction) {
    const struct {
        const char* message;
        const char* notCalled;
    } forms[] = {
        {"@1a", "65x F28_653"},              // a letter is not a mask byte
        {"TR3", "65x triggerMode_65x"},      // upper case is not lowered here
    };
    for (const auto& f : forms) {
        Calls calls = parse(f.message);
        for (const std::string& call : calls) EXPECT_EQ(call.rfind(f.notCalled, 0), std::string::npos) << f.message;
        EXPECT_FALSE(calls.empty()) << f.message << " reports its error";
    }
}

TEST(Grammar65x, FrequencyValuesAreInHertz) {
    const struct {
        const char* token;
        double hertz;
    } values[] = {{"50mz", 5e7}, {" 1.5 kz", 1500.0}, {";;2gz", 2e9}, {"7hz", 7.0}, {";-0.5e1 mz", -5e6}};
    for (const auto& v : values) EXPECT_DOUBLE_EQ(frequencyValue(v.token, int(std::strlen(v.token))), v.hertz) << v.token;
}

TEST(Grammar65x, SyntaxErrorAsksForRecoveryAndIsReported) {
    // "fr" wants a frequency: the commands before it have run, the parser
    // loop is asked to parse the backup again, and error 13 is reported.
    EXPECT_EQ(parse("apfr"), (Calls{"65x meas_A", "65x cmd_error_65x 13"}));
    EXPECT_EQ(ErrorRecoveryReq, 1);
    testing::internal::CaptureStderr();
    parse("apfr");
    std::string err = testing::internal::GetCapturedStderr();
    size_t error = err.find("ERROR\n");
    ASSERT_NE(error, std::string::npos) << err;
    EXPECT_NE(err.find("Resuming parsing\n\n", error), std::string::npos) << err;
}

TEST(Grammar65x, EachMessageIsScannedFromItsStart) {
    // The previous parse ended inside a value: nothing of it is left over.
    parse("kb9");
    EXPECT_EQ(parse("ap"), Calls{"65x meas_A"});
}

TEST(Grammar65x, StackOverflowEndsTheParseWithTwo) {
    std::string separators(20000, ';');
    standin_traceTake();
    ErrorRecoveryReq = 1;  // an error already seen: the message is printed
    lex_input = separators.data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(yyparse_yacc(), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error : parser stack overflow\n"), std::string::npos) << err;
    standin_traceTake();
}

TEST(Grammar65x, StrayBytesAreLoggedPrintable) {
    testing::internal::CaptureStderr();
    parse("\x01j\xC3");
    std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"\n\\x01\n", "\nj\n", "\n\\xC3\n"}) EXPECT_NE(("\n" + err).find(line), std::string::npos) << line;
}

}  // namespace
