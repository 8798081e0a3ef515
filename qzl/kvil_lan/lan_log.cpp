// The RPC server's log lines, with this system's time of day (the
// real-time clock's, whatever zone the host gives the process), on the
// writing task's standard error stream.
#include <cstdio>
#include <ctime>

#include "platform/iolib.h"
#include "platform/sys_lib.h"
#include "qzl/kvil_lan/lan_internal.h"

namespace {
void put(const char* body) {
    char when[31] = {};
    std::time_t now = std::time_t(os_clockGetTime(nullptr));
    std::tm tmNow{};
    gmtime_r(&now, &tmNow);
    std::strftime(when, sizeof when, "%X %b %d %Y", &tmNow);
    char line[501];
    std::snprintf(line, sizeof line, "derizura(%s): %s\n", when, body);
    stdPrintf(2, "%s", line);
}
}  // namespace

void lan_log_error(const char* str, int err) {
    char body[480];
    if (err == 0)
        std::snprintf(body, sizeof body, "Error, %s", str);
    else
        std::snprintf(body, sizeof body, "Error %d, %s", err, str);
    put(body);
}

void lan_log_info(const char* str) { put(str); }
