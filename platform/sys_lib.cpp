#include "platform/sys_lib.h"

#include <netinet/in.h>
#include <sys/socket.h>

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
