#include "sorrel/basic/sorrel_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
// Set by start-up; read by every task that logs.
std::atomic<SorrelLogSink> handed{nullptr};
}  // namespace

void setSorrelLog(SorrelLogSink sink) { handed.store(sink, std::memory_order_release); }

void sorrelLog(SorrelLogLevel level, const char* format, ...) {
    const SorrelLogSink sink = handed.load(std::memory_order_acquire);
    if (sink == nullptr) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(level, line);
}
