#include "src/lan/lan_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/iolib.h"

namespace {
constexpr int RING = 128;
constexpr int LINE = 256;
char ring[RING][LINE];
std::atomic<unsigned> next{0};
}  // namespace

void lanLog(const char* format, ...) {
    char* line = ring[next++ % RING];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, LINE, format, args);
    va_end(args);
    logMsg("%s", reinterpret_cast<long>(line));
}
