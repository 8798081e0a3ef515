// The emulated 652/653 status: the condition bits, the status byte and its
// mask, the status message, and the lock they are kept under.
#pragma once

#include <mutex>

#include "src/common/status_65x.h"
#include "src/yacc/driver_65x.h"

// Condition bits of tracking_reg word 0 (channel A and the general ones).
namespace cond_a {
inline constexpr unsigned CANNOT_ZERO = 0x0001, CAL_ERROR = 0x0002, OVERLOAD = 0x0004, ZERO_NEEDED = 0x0008,
                          RANGE_UP = 0x0010, UNDER_LIMIT = 0x0020, OVER_LIMIT = 0x0040, NO_SENSOR = 0x0080,
                          SENSOR_ERROR = 0x0100, ZERO_CAL_DONE = 0x0200, ZERO_CAL_RUNNING = 0x0400,
                          ZERO_CAL_FAILED = 0x0800, TALK_WAITS = 0x1000, LOG_ERROR = 0x2000, NO_REF = 0x4000;
}
// Condition bits of tracking_reg word 1 (channel B).
namespace cond_b {
inline constexpr unsigned OVERLOAD = 0x01, ZERO_NEEDED = 0x02, RANGE = 0x04, UNDER_LIMIT = 0x08,
                          OVER_LIMIT = 0x10, NO_SENSOR = 0x20, SENSOR_ERROR = 0x40, NO_REF = 0x80;
}
// Bits of status_reg.
namespace stb {
inline constexpr unsigned short DATA_READY = 0x01, ZERO_CAL_DONE = 0x02, ENTRY_ERROR = 0x04, MEAS_ERROR = 0x08,
                                LIMIT = 0x10, RQS = 0x40;
}

// Guards status_reg, event_reg, status_mask, tracking_reg and status_message
// of the driver record, and the status byte written to the chip, against
// the channel and calculation tasks, the parser loop, the GPIB connection's
// parser (through the error queue) and the bus hooks.  A host lock: nothing
// under it makes a kernel call (no SCPI, no semaphore, no state read), so
// its holder never waits for the CPU and an interrupt handler waits for it
// only as long as the holder computes.  It nests.
class StatusGuard {
public:
    StatusGuard() { lock().lock(); }
    ~StatusGuard() { lock().unlock(); }
    StatusGuard(const StatusGuard&) = delete;
    StatusGuard& operator=(const StatusGuard&) = delete;

private:
    static std::recursive_mutex& lock();
};

// Whether a condition bit of word 0 or 1 is set, read under the lock.
bool conditionSet_653(int word, unsigned mask);
// Sets and clears condition bits of word 0 or 1 under the lock.
void setCondition_653(int word, unsigned mask);
void clearCondition_653(int word, unsigned mask);
// measurement_error_code = deviceStatus, under the lock.
void storeDeviceStatus_653();
// k with 2^k the power of two nearest to the averaging count (the channel's
// own count when `count` is 0), rounding up from one and a half.
void deriveFilterLength_653(int* out, int channel, int count);
// Status byte with request service recomputed and sent to the chip.
void update_regs_653();
