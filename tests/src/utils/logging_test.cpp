#include "src/utils/logging.h"

#include "src/utils/assert_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "tests/support/scoped_global.h"

namespace {

// Runs the kernel with the log task printing into a pipe.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
        logFd_.emplace(logFdGet, logFdSet, pipeFds[1]);
        threshold_.emplace(v1printfLogThresholdLevel, logLevelFault);
        ColourLogging(0);
        drain();   // whatever an earlier test left in the line ring
    }
    void TearDown() override {
        ColourLogging(0);
        threshold_.reset();
        kernelShutdown();
        logFd_.reset();
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }

    // Everything the log task printed since the last call: a marker message
    // goes last through the log task, and the pipe is read up to it.
    std::string drain() {
        static const char marker[] = "<end of drain>\n";
        logMsg("%s", reinterpret_cast<long>(marker));
        std::string out;
        auto markerSeen = [&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, n);
            return out.find(marker) != std::string::npos;
        };
        EXPECT_TRUE(kernelRunUntil(markerSeen));   // the log task may write in host I/O
        size_t at = out.find(marker);
        if (at == std::string::npos) return out;
        return out.substr(0, out.rfind("0x", at));
    }

    static std::string prefix(const char* task) {
        char text[64];
        std::snprintf(text, sizeof text, "0x%lx (%s): ", static_cast<unsigned long>(taskNameToId(task)), task);
        return text;
    }
    static std::string pad(const char* task) { return std::string(std::max<int>(0, 10 - std::strlen(task)), ' '); }

    // Starts a fresh line of tRoot so that expectations need no task change.
    void settle() {
        vantor1_printf(logLevelFatal, "\n");
        drain();
    }

    int pipeFds[2] = {-1, -1};
    std::optional<ScopedGlobal<int>> logFd_;
    std::optional<ScopedGlobal<int32_t>> threshold_;
};

TEST_F(LoggingTest, LinesAreBuiltAcrossCalls) {
    settle();
    const std::string root = prefix("tRoot") + pad("tRoot");
    struct Step {
        const char* text;
        std::string expected;   // printed after this call
    } steps[] = {
        {"held ", ""},
        {"back\n", root + "held back\r\n"},
        {"first\nsecond ", root + "first\r\n"},
        {"part\n", prefix("tRoot") + "second part\r\n"},   // a carried line has no padding
        {"ends in cr lf\r\n", root + "ends in cr lf\r\n"},
        {"\n", root + "\r\n"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(vantor1_printf(logLevelFault, "%s", s.text), hap_OK);
        EXPECT_EQ(drain(), s.expected) << s.text;
    }
}

TEST_F(LoggingTest, ThresholdDecidesWhatPrints) {
    settle();
    struct Case {
        int32_t threshold;
        int level;
        bool vantorPrints;
        bool pellPrints;
    } cases[] = {
        {logLevelFault, logLevelFatal, true, false},
        {logLevelFault, logLevelFault, true, false},
        {logLevelFault, logLevelWarning, false, false},
        {logLevelWarning, logLevelWarning, true, true},
        {logLevelDebug, logLevelDebug, true, true},
        {logLevelOFF, logLevelFault, false, false},
        {-1, logLevelFatal, false, false},
    };
    for (const Case& c : cases) {
        SetV1PrintfLogThresholdLevel(c.threshold);
        EXPECT_EQ(GetV1PrintfLogThresholdLevel(), c.threshold);
        EXPECT_EQ(vantor1_printf(c.level, "v\n"), hap_OK);
        EXPECT_EQ(drain().find("v\r\n") != std::string::npos, c.vantorPrints) << c.threshold << "/" << c.level;
        EXPECT_EQ(pell_printf("p\n"), 0);
        EXPECT_EQ(drain().find("p\r\n") != std::string::npos, c.pellPrints) << c.threshold;
    }
}

TEST_F(LoggingTest, OverlongLineIsCutWithAnAmpersand) {
    settle();
    std::string pad10 = pad("tRoot");
    std::string longText(300, 'x');
    EXPECT_EQ(vantor1_printf(logLevelFault, "%s tail\n", longText.c_str()), errLoggingOpFailed);
    std::string expected = prefix("tRoot") + pad10 + std::string(LOG_LINE_MAX - pad10.size(), 'x') + "&\r\n";
    EXPECT_EQ(drain(), expected);

    // Exactly 238 characters fill the buffer and count as cut too; one less fits.
    std::string fits(LOG_LINE_MAX - pad10.size() - 1, 'y');
    EXPECT_EQ(vantor1_printf(logLevelFault, "%s", fits.c_str()), hap_OK);
    EXPECT_EQ(vantor1_printf(logLevelFault, "\n"), errLoggingOpFailed);
    EXPECT_EQ(drain(), prefix("tRoot") + pad10 + fits + "&\r\n");   // the line feed gave way to the mark

    EXPECT_EQ(pell_printf("%s\n", longText.c_str()), 0);   // below the threshold: nothing
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    EXPECT_EQ(pell_printf("%s\n", longText.c_str()), 0x30011);
    drain();
}

TEST_F(LoggingTest, AppendStrNeverPassesTheLineLimit) {
    struct Case {
        int used;
        int length;
        int result;
        size_t after;
    } cases[] = {
        {0, 10, 0, 10},
        {228, 9, 0, 237},
        {228, 10, -1, 238},     // fills the buffer exactly
        {228, 50, -1, 238},     // cut
        {238, 0, -1, 238},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        char buffer[256];
        std::memset(buffer, 'a', c.used);
        buffer[c.used] = '\0';
        std::string text(c.length, 'b');
        EXPECT_EQ(AppendStr(text.c_str(), c.length, buffer), c.result) << c.used << "+" << c.length;
        EXPECT_EQ(std::strlen(buffer), c.after);
    }
}

int logTwice(long word, long, long, long, long, long, long, long, long, long) {
    vantor1_printf(logLevelFault, "%s\n", reinterpret_cast<const char*>(word));
    return 0;
}

TEST_F(LoggingTest, EachChangeOfTaskStartsAFreshLine) {
    settle();
    taskSpawn("tA", 100, 0, 8192, logTwice, reinterpret_cast<long>("from A"));
    kernelRunUntilIdle();
    vantor1_printf(logLevelFault, "from root\n");
    std::string out = drain();
    // The id of an ended task is not looked up: compare without ids.
    std::string expected = "(tA): \r\n";
    expected += "(tA): " + pad("tA") + "from A\r\n";
    expected += "(tRoot): \r\n";
    expected += "(tRoot): " + pad("tRoot") + "from root\r\n";
    std::string withoutIds = std::regex_replace(out, std::regex("0x[0-9a-f]+ \\("), "(");
    EXPECT_EQ(withoutIds, expected);
}

TEST_F(LoggingTest, ColourLinesOfTasksWithAColour) {
    settle();
    const long self = taskIdSelf();
    EXPECT_EQ(SetTaskColour(self, "Green", "black"), 0);
    ColourLogging(1);
    vantor1_printf(logLevelFault, "coloured\n");
    // On the console bold stays off.
    EXPECT_EQ(drain(), prefix("tRoot") + "\x1b[0;32;40m" + pad("tRoot") + "coloured\x1b[0m\r\n");

    // The colour carries over to a partial next line.
    vantor1_printf(logLevelFault, "a\nb");
    vantor1_printf(logLevelFault, "c\n");
    EXPECT_EQ(drain(), prefix("tRoot") + "\x1b[0;32;40m" + pad("tRoot") + "a\x1b[0m\r\n" + prefix("tRoot") +
                           "\x1b[0;32;40mbc\x1b[0m\r\n");

    // A partial line keeps its colour and its reset when the task loses its colour.
    vantor1_printf(logLevelFault, "d\ne");
    EXPECT_EQ(UnsetTaskColour(self), 0);
    vantor1_printf(logLevelFault, "f\n");
    EXPECT_EQ(drain(), prefix("tRoot") + "\x1b[0;32;40m" + pad("tRoot") + "d\x1b[0m\r\n" + prefix("tRoot") +
                           "\x1b[0;32;40mef\x1b[0m\r\n");

    EXPECT_EQ(SetTaskColour(self, "purple", "black"), 1);
    EXPECT_EQ(UnsetTaskColour(self), 1);
    vantor1_printf(logLevelFault, "plain\n");
    EXPECT_EQ(drain(), prefix("tRoot") + pad("tRoot") + "plain\r\n");
}

TEST(TaskColours, ParseAndTableLimits) {
    struct Case {
        const char* name;
        int digit;
        bool bold;
    } cases[] = {
        {"black", 0, false}, {"red", 1, false}, {"Green", 2, true}, {"YELLOW", 3, true},
        {"blue", 4, false},  {"Magenta", 5, true}, {"cyan", 6, false}, {"white", 7, false},
        {"grey", -1, false}, {"", -1, false},
    };
    for (const Case& c : cases) {
        bool bold = !c.bold;
        EXPECT_EQ(ParseColour(c.name, &bold), c.digit) << c.name;
        EXPECT_EQ(bold, c.bold) << c.name;
    }

    // Eight entries; a ninth task finds none.
    for (long tid = 1; tid <= 8; ++tid) EXPECT_EQ(SetTaskColour(tid, "red", "white"), 0);
    EXPECT_EQ(SetTaskColour(9, "red", "white"), 1);
    EXPECT_EQ(SetTaskColour(3, "blue", "black"), 0);   // an existing entry is reused
    EXPECT_STREQ(GetTaskColour(3)->colour, "\x1b[0;34;40m");
    for (long tid = 1; tid <= 8; ++tid) EXPECT_EQ(UnsetTaskColour(tid), 0);
    EXPECT_EQ(GetFreeEntry(), &tCol[0]);
}

TEST_F(LoggingTest, InterruptLevelPrintsNothing) {
    settle();
    static Qzl_Happening result;
    intRaise([](long) { result = vantor1_printf(logLevelFatal, "from an interrupt\n"); }, 0);
    EXPECT_EQ(result, errLoggingOpFailed);
    EXPECT_EQ(drain(), "");
}

TEST_F(LoggingTest, DurationsInEachResolution) {
    settle();
    struct Case {
        uint64_t ticks;
        tb_resolution resolution;
        const char* text;
    } cases[] = {
        {25, tb_us, "INFO: tb_show_duration: 1 us"},
        {1, tb_ns, "INFO: tb_show_duration: 40 ns"},
        {24999, tb_ms, "INFO: tb_show_duration: 0 ms"},
        {50000, tb_ms, "INFO: tb_show_duration: 2 ms"},
        {75000000, tb_s, "INFO: tb_show_duration: 3 s"},
        {25000000, tb_s, "INFO: tb_show_duration: 1 s"},
    };
    for (const Case& c : cases) {
        tb_show_duration(c.ticks, c.resolution, logLevelFault);
        EXPECT_EQ(drain(), prefix("tRoot") + pad("tRoot") + c.text + "\r\n");
    }
    tb_show_duration(25, tb_us, logLevelWarning);   // above the threshold
    EXPECT_EQ(drain(), "");
}

int pellAssertTask(long, long, long, long, long, long, long, long, long, long) {
    pell_assert("aVeryLongExpressionOfMoreThan34Characters != 0", "C:\\src\\meas/sensor_eeprom_reader_module.cpp", 812);
    return 0;
}

TEST_F(LoggingTest, PellAssertRepeatsEveryTenTicks) {
    settle();
    TASK_ID tid = taskSpawn("tPell", 100, 0, 8192, pellAssertTask);
    kernelAdvance(25);   // prints at ticks 0, 10 and 20
    std::string out = drain();
    // One text: only its last line feed ends the line handed to the log task.
    const std::string report = prefix("tPell") + pad("tPell") +
                               "\n\nAssertion: \n\"aVeryLongExpressionOfMoreThan34Cha\"\nfailed, in file \n"
                               "sensor_eeprom_reader_module.cpp, line 812\r\n";
    size_t count = 0;
    for (size_t at = out.find(report); at != std::string::npos; at = out.find(report, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << out;
    taskDelete(tid);
}

TEST(Miprintf, IndentsAndBoundsItsText) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    auto read = [&] {
        char buf[1024];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        return std::string(buf, n > 0 ? n : 0);
    };
    miprintf(fds[1], 2, "value %d\n", 42);
    EXPECT_EQ(read(), "      value 42\n");

    std::string big(500, 'z');
    miprintf(fds[1], 0, "%s", big.c_str());
    EXPECT_EQ(read(), std::string(199, 'z'));   // cut to the 200-byte buffer

    std::string longFormat(151, 'f');
    miprintf(fds[1], 0, longFormat.c_str(), 0);
    EXPECT_EQ(read(), "miprintf(): Format longer than 150 characters.\n");
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
