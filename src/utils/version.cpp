#include "src/utils/version.h"

#include <cstring>

#include "platform/sys_lib.h"
#include "src/utils/build_stamp.h"

namespace {
const char versionText[] = "A2." "01.02";
// The build stamp of the source's last commit: a rebuild of the same source
// keeps it, so the stored instrument state survives; a new firmware resets it.
const char dateText[] = DUO_BUILD_DATE;
const char timeText[] = DUO_BUILD_TIME;
}  // namespace

void version_getVersion(char* buffer) { std::strcpy(buffer, versionText); }
void version_getRunningVersion(char* buffer) {
    const char* started = sysBootImageVersion();
    if (started == nullptr || started[0] == '\0') {
        version_getVersion(buffer);
        return;
    }
    std::strncpy(buffer, started, 15);
    buffer[15] = '\0';
}
void version_getDate(char* buffer) { std::strcpy(buffer, dateText); }
void version_getTime(char* buffer) { std::strcpy(buffer, timeText); }
bool version_isPrototype() { return false; }

int16_t versionCmp(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return la < lb ? -1 : 1;
    int order = std::strcmp(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void* version_findValue(const char* version, const versionElement* table) {
    if (version[0] == '\0') return table[0].value;
    for (int i = 1;; ++i) {
        if (std::strcmp(table[i].version, ".") == 0) return table[i].value;
        int16_t order = versionCmp(table[i].version, version);
        if (order == 0) return table[i].value;
        if (order > 0) return table[i - 1].value;
    }
}
