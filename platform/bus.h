// Register bus of the instrument's boards.
//
// Firmware reaches device registers only through these accessors: 8/16/32-bit
// reads and writes at a bus address, in the target's byte order (big-endian:
// a 16-bit read at A returns byte A in its high half).  The processor's device
// control registers (DCRs) are a second, 32-bit address space.
//
// On the PC the board simulation maps address ranges to device models.  The
// most recent mapping of an address wins, so a test can lay a model over a
// board's own range for a while and unmap it again.  Reads of unmapped
// addresses return all ones; writes there are dropped; both are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

using BusAddr = uint32_t;

uint8_t busRead8(BusAddr addr);
uint16_t busRead16(BusAddr addr);
uint32_t busRead32(BusAddr addr);
void busWrite8(BusAddr addr, uint8_t value);
void busWrite16(BusAddr addr, uint16_t value);
void busWrite32(BusAddr addr, uint32_t value);

uint32_t dcrRead(unsigned dcr);
void dcrWrite(unsigned dcr, uint32_t value);

// ---- board simulation side ---------------------------------------------------

// A device model.  `offset` is relative to the start of the mapped range,
// `width` is 1, 2 or 4 bytes; values are numbers as the target sees them.
class BusDevice {
public:
    virtual ~BusDevice() = default;
    virtual uint32_t read(uint32_t offset, int width) = 0;
    virtual void write(uint32_t offset, int width, uint32_t value) = 0;
};

// Plain memory on the bus (big-endian), e.g. RAM words the boot code leaves
// behind or an image laid into a flash window by a test.
class BusRam : public BusDevice {
public:
    explicit BusRam(size_t size, uint8_t fill = 0) : bytes_(size, fill) {}
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;
    std::vector<uint8_t>& bytes() { return bytes_; }
private:
    std::vector<uint8_t> bytes_;
};

// Maps [base, base + size) to `dev` (not owned).  Returns false for an empty
// range or one that wraps past the end of the address space.
bool busMap(BusAddr base, uint32_t size, BusDevice* dev);
// Maps DCRs [first, first + count) to `dev`; the offset is the DCR number minus first.
bool busMapDcr(unsigned first, unsigned count, BusDevice* dev);
// Removes every mapping (memory and DCR) of `dev`.
void busUnmap(BusDevice* dev);

// One bus cycle at a time: every access runs its device model under this
// lock, and the processor's time accounting (board_host.h) changes under it
// too.  The thread holding it may take it again at no cost.  Nothing blocks
// while holding it (no kernel call, no wait for another thread); a model may
// read the time base in its cycle, which then lets no interrupt in
// (kernelHostLockTaken), so the holder keeps the CPU until it lets go.
class BusCycleLock {
public:
    BusCycleLock();
    // Takes it only when it is free at once (or held by this thread); owns()
    // says whether it is held.
    explicit BusCycleLock(std::try_to_lock_t);
    ~BusCycleLock();
    BusCycleLock(const BusCycleLock&) = delete;
    BusCycleLock& operator=(const BusCycleLock&) = delete;
    bool owns() const { return owns_; }
private:
    bool outer_;
    bool owns_ = true;
};

// Called after every bus cycle once the bus lock is free again (the
// interrupt controller delivers what the cycle latched); null: none.
void busSetAfterCycleHook(void (*hook)());

// Work a device model leaves for after the bus cycle in progress, run by the
// accessing thread once it has released the bus lock (raising an interrupt,
// which may not happen under it).  One piece of work a thread; a later call
// before it has run replaces nothing (the first stays).
void busAfterCycle(void (*work)());

// Accesses so far (mapped or not), and those that hit no device.
uint64_t busAccessCount();
uint64_t busFaultCount();

// The access log (tests): once switched on, every access is recorded in
// order with the value read or written, until it is switched off.
struct BusAccess {
    BusAddr addr;   // bus address, or the DCR number
    int width;      // 1, 2 or 4 bytes
    uint32_t value;
    bool write;
    bool dcr;
    bool operator==(const BusAccess&) const = default;
};
void busLogStart();                  // clears the log and switches it on
void busLogStop();
std::vector<BusAccess> busLogTake(); // what was recorded; clears the log

// CPU time one bus access costs, in nanoseconds (the emulated processor's time
// base moves on by it; see board_host.h).
constexpr uint32_t kBusAccessNs = 200;
