// The 25 MHz time base, durations and the microsecond busy wait.
#include <cinttypes>

#include "platform/board_host.h"
#include "src/utils/logging.h"
#include "src/utils/timebase_internal.h"

namespace {

// Time is read as 64-bit ticks through two 32-bit halves, converted to units for logging, or
// polled for a busy wait. The wait takes its clock as a function pointer, so microDelayOn runs on
// any counter; micro_delay gives it the real one.
constexpr uint32_t ticksPerMicrosecond = 25;
constexpr uint32_t delayOverheadTicks = 12;
constexpr uint32_t maxChunk = 65535;

// The processor's time base registers.
uint32_t upperWord() { return static_cast<uint32_t>(hostTimeBaseGet() >> 32); }
uint32_t lowerWord() { return static_cast<uint32_t>(hostTimeBaseGet()); }
uint32_t readLowerWord(void*) { return lowerWord(); }

}  // namespace

// Upper, lower, upper again, until both upper readings agree.
void tb_get(uint64_t* time) {
    uint32_t upper, lower;
    do {
        // If the lower word wrapped between the two reads, the combined value would be off by 2^32
        // ticks, about 172 seconds.
        upper = upperWord();
        lower = lowerWord();
    } while (upperWord() != upper);
    *time = (static_cast<uint64_t>(upper) << 32) | lower;
}

void tb_show_duration(uint64_t ticks, tb_resolution resolution, int level) {
    const char* what = "tb_show_duration";
    switch (resolution) {
    case tb_ns:
        vantor1_printf(level, "INFO: %s: %lld ns\n", what, static_cast<long long>(ticks * 40));
        break;
    case tb_us:
        // Division drops the remainder: 99 ticks show as 3 us.
        vantor1_printf(level, "INFO: %s: %lld us\n", what, static_cast<long long>(ticks / 25));
        break;
    case tb_ms:
        vantor1_printf(level, "INFO: %s: %lld ms\n", what, static_cast<long long>(ticks / 25000));
        break;
    default:
        vantor1_printf(level, "INFO: %s: %lld s\n", what, static_cast<long long>(ticks / 25000000));
        break;
    }
}

void microDelayOn(uint32_t microseconds, uint32_t (*readLower)(void*), void* ctx) {
    while (microseconds != 0) {
        uint32_t chunk = microseconds > maxChunk ? maxChunk : microseconds;
        uint32_t start = readLower(ctx);
        // The largest chunk gives 65535 * 25 - 12 = 1638363 ticks, well within int32_t; one
        // microsecond gives 13.
        auto wait = static_cast<int32_t>(chunk * ticksPerMicrosecond - delayOverheadTicks);
        // Unsigned subtraction keeps the elapsed count right when the lower word wraps.
        while (static_cast<int32_t>(readLower(ctx) - start) < wait) {
        }
        microseconds -= chunk;
    }
}

void micro_delay(uint32_t microseconds) {
    microDelayOn(microseconds, readLowerWord, nullptr);
}
