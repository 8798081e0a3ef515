#include "platform/host_config.h"

#include <filesystem>

namespace {
std::string stateDir = "state";
int portOffset = 0;
uint32_t bootFlags = 0;
bool portMapper = false;
}

const std::string& hostStateDir() { return stateDir; }

void hostSetStateDir(const std::string& dir) {
    stateDir = dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
}

std::string hostStatePath(const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(stateDir, ec);
    return (std::filesystem::path(stateDir) / name).string();
}

int hostPortOffset() { return portOffset; }
bool hostPortMapper() { return portMapper; }
void hostSetPortMapper(bool on) { portMapper = on; }
void hostSetPortOffset(int offset) { portOffset = offset; }

uint32_t hostBootFlags() { return bootFlags; }
void hostSetBootFlags(uint32_t flags) { bootFlags = flags; }
