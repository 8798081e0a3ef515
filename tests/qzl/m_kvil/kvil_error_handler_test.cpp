// The library's ready-made error handlers: one console line per error, and
// the exiting one ends the program with status 1.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/qzl/m_kvil/kvil_fixture.h"

namespace {

using KvilErrorHandlers = KvilTest;

// Runs the handler directly with stdout captured. The flush pushes stdio's buffered text out
// before the capture is read, so the string holds the output of this one call.
std::string printed(INST id, int code) {
    ::testing::internal::CaptureStdout();
    I_ERROR_NO_EXIT(id, code);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(KvilErrorHandlers, OneLineNamesTheSessionAndTheError) {
    INST id = open("qvib7,13");
    ASSERT_NE(id, 0);
    // Id 0 prints no session part, an open id prints its address, and an id that is not open
    // prints <bad INST>. 256 + 5 is 0x105, whose low byte 5 selects the text.
    struct Case {
        INST id;
        int code;
        const char* line;
    } cases[] = {
        {0, 3, "ERROR: Bad address\n\n"},
        {id, 15, "ERROR: qvib7,13: Timeout occurred\n\n"},
        {id + 1, 4, "ERROR: <bad INST>: Invalid INST\n\n"},
        {0, 256 + 5, "ERROR: Invalid parameter\n\n"},   // the code's low byte
        {0, 29, "ERROR: Unknown error value\n\n"},      // a code without text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(printed(c.id, c.code), c.line);
    }
}

TEST_F(KvilErrorHandlers, ALongLineIsCutAt127Characters) {
    const std::string addr = "qvib7,13[" + std::string(200, 'a') + "]";
    INST id = open(addr.c_str());
    ASSERT_NE(id, 0);
    const std::string line = printed(id, 15);
    // The cut spares the newline: "ERROR: " takes 7 characters, so 120 of the address's 210
    // remain, and the error text with its blank line is lost.
    EXPECT_EQ(line, ("ERROR: " + addr).substr(0, 127) + "\n");
}

TEST_F(KvilErrorHandlers, InstalledItReportsEveryFailingCall) {
    ASSERT_EQ(ionerror(I_ERROR_NO_EXIT), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(iopen("nosuch"), 0);
    // 77 is no open session. The installed handler only reports: the call still returns its own
    // error code.
    EXPECT_EQ(itimeout(77, 5), 4);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR: Bad address\n\nERROR: <bad INST>: Invalid INST\n\n");
    ASSERT_EQ(ionerror(nullptr), 0);
}

TEST_F(KvilErrorHandlers, TheExitingOneEndsTheProgramWithStatus1) {
    // In this style the child process runs the test again from its start, SetUp included, instead
    // of continuing from a fork of the running kernel.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);  // its line where the death test reads
            I_ERROR_EXIT(0, 11);
        },
        ::testing::ExitedWithCode(1), "ERROR: Locked by another user");
}

}  // namespace
