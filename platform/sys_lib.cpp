/*
 * Answers board-level requests out of the host layer: flash paths and the NV RAM mark become files
 * in the state folder, and port numbers pass through hostPort. The clock is kept as an offset to
 * the host's, which os_clockSetTime stores and os_clockGetTime adds back.
 */
#include "platform/sys_lib.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/host_config.h"
#include "platform/host_file.h"

uint32_t sysBootFlags() { return hostBootFlags(); }

bool sysNvRamMarked() {
    std::error_code ec;
    return std::filesystem::exists(hostStatePath("nvram_boot.flag"), ec);
}

// Written as a whole file, so that no interruption leaves half a mark.
int sysNvRamMark() { return hostReplaceFile(hostStatePath("nvram_boot.flag"), "", 0); }

std::string sysFlashFilePath(const char* path) {
    std::string p = path;
    // Keeps the slash: "/tffs/save/x" becomes "/save/x", while "save/x" gets its slash on the next
    // line; both name the same file.
    if (p.rfind("/tffs/", 0) == 0) p = p.substr(5);  // the device name of the flash itself
    return hostStatePath("tffs") + (p.empty() || p[0] != '/' ? "/" : "") + p;
}

int sysBindPort(int socket, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(hostPort(port)));
    return ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

namespace {
// This system's clock minus the host's, in nanoseconds.
std::atomic<int64_t> clockOffsetNs{0};
int64_t hostNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

int os_clockSetTime(int64_t seconds, long nanoseconds) {
    if (seconds < 0 || nanoseconds < 0 || nanoseconds > 999999999) return -1;
    // If the host stands at 100 s and 250 s is set, the offset is 150 s; the clock then runs on
    // with the host's.
    clockOffsetNs = seconds * 1000000000 + nanoseconds - hostNowNs();
    return 0;
}

int64_t os_clockGetTime(long* nanoseconds) {
    int64_t now = hostNowNs() + clockOffsetNs.load();
    if (nanoseconds != nullptr) *nanoseconds = static_cast<long>(now % 1000000000);
    return now / 1000000000;
}

bool sysPortMapperRegistration() { return hostPortMapper(); }
