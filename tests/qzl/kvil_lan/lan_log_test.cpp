// The RPC server's log lines: stamped with this system's time of day (the
// real-time clock's, which start-up sets it from), never the PC's, whatever
// zone the host gives the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>

#include "platform/iolib.h"
#include "platform/sys_lib.h"
#include "qzl/kvil_lan/lan_internal.h"
#include "tests/support/time_zone.h"

namespace {

// What lan_log_error and lan_log_info write on the standard error stream.
std::string loggedLines(int64_t systemTime) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const int saved = ioGlobalStdGet(2);
    ioGlobalStdSet(2, pipeFds[1]);
    os_clockSetTime(systemTime, 0);
    lan_log_error("a refused call", 5);
    lan_log_info("a client refused");
    os_clockSetTime(int64_t(std::time(nullptr)), 0);
    ioGlobalStdSet(2, saved);
    ::close(pipeFds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(pipeFds[0]);
    return text;
}

TEST(LanLog, LinesCarryTheSystemsTimeOfDayInAnyZone) {
    std::tm night{};
    night.tm_year = 121;
    night.tm_mon = 6;
    night.tm_mday = 15;
    night.tm_hour = 23;
    night.tm_min = 50;
    const int64_t when = int64_t(timegm(&night));   // a summer night, the clock's fields as UTC
    const std::regex lines("derizura\\(23:50:0[0-2] Jul 15 2021\\): Error 5, a refused call\n"
                           "derizura\\(23:50:0[0-2] Jul 15 2021\\): a client refused\n");
    for (const char* name : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(name);
        ScopedTimeZone zone(name);
        const std::string text = loggedLines(when);
        EXPECT_TRUE(std::regex_match(text, lines)) << text;
    }
}

}  // namespace
