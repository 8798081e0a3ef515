#include "platform/bus.h"

#include <sched.h>

#include <atomic>

#include "platform/board_host.h"
#include "platform/kernel.h"

namespace {

struct Mapping {
    uint32_t base;
    uint32_t size;
    BusDevice* dev;
    bool dcr;
    bool overlaid = false;   // a newer mapping of the same space shares addresses with it
};

// The bus lock (BusCycleLock), a lock of one exchange: a bus cycle is short
// and the lock is rarely contended (one task runs at a time), but there are
// many cycles.  It guards the mappings, lastHit, the access log and the
// device models' state.
std::atomic<bool> busHeld{false};
thread_local bool busHeldHere = false;
std::vector<Mapping> mappings;   // newest last; searched from the end
// The mapping each space hit last (none: -1): a driver polls one device.
// Every change of the mappings forgets them.
long lastHit[2] = {-1, -1};
std::atomic<uint64_t> accesses{0};
std::atomic<uint64_t> faults{0};
// The access log: written under the bus lock only.
std::atomic<bool> logging{false};
std::vector<BusAccess> accessLog;

uint32_t logged(uint32_t addr, int width, bool dcr, bool write, uint32_t value) {
    if (logging.load(std::memory_order_relaxed)) accessLog.push_back({addr, width, value, write, dcr});
    return value;
}

bool holds(const Mapping& m, uint32_t addr, int width, uint32_t* offset) {
    uint32_t off = addr - m.base;
    if (addr < m.base || off >= m.size || m.size - off < static_cast<uint32_t>(width)) return false;
    *offset = off;
    return true;
}

// Finds the device holding [addr, addr + width) in the given space.
BusDevice* lookup(uint32_t addr, int width, bool dcr, uint32_t* offset) {
    long& last = lastHit[dcr];
    if (last >= 0 && holds(mappings[static_cast<size_t>(last)], addr, width, offset))
        return mappings[static_cast<size_t>(last)].dev;
    for (long i = static_cast<long>(mappings.size()) - 1; i >= 0; --i) {
        const Mapping& m = mappings[static_cast<size_t>(i)];
        if (m.dcr == dcr && holds(m, addr, width, offset)) {
            // A mapping with a newer one laid over part of it is not
            // remembered: the next access may fall in the newer one.
            last = m.overlaid ? -1 : i;
            return m.dev;
        }
    }
    return nullptr;
}

// Every change of the mappings forgets the hits and marks the overlaid ones.
void forgetHits() {
    lastHit[0] = lastHit[1] = -1;
    for (size_t i = 0; i < mappings.size(); ++i) {
        Mapping& m = mappings[i];
        m.overlaid = false;
        for (size_t j = i + 1; j < mappings.size() && !m.overlaid; ++j) {
            const Mapping& n = mappings[j];
            m.overlaid = n.dcr == m.dcr && uint64_t(n.base) < uint64_t(m.base) + m.size &&
                         uint64_t(m.base) < uint64_t(n.base) + n.size;
        }
    }
}

std::atomic<void (*)()> afterCycle{nullptr};

uint32_t cycle(uint32_t addr, int width, bool dcr, bool write, uint32_t value) {
    BusCycleLock g;
    hostCpuConsume(kBusAccessNs);
    // the counters change under the lock only: no locked instruction for them
    accesses.store(accesses.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    uint32_t off = 0;
    BusDevice* dev = lookup(addr, width, dcr, &off);
    if (!dev) {
        faults.store(faults.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        uint32_t got = write ? value : (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
        logged(addr, width, dcr, write, got);
        return write ? 0 : got;
    }
    if (write) {
        dev->write(off, width, value);
        logged(addr, width, dcr, true, value);
        return 0;
    }
    return logged(addr, width, dcr, false, dev->read(off, width));
}

uint32_t access(uint32_t addr, int width, bool dcr, bool write, uint32_t value) {
    boardHostEnsure();
    uint32_t got = cycle(addr, width, dcr, write, value);
    if (!busHeldHere)
        if (void (*hook)() = afterCycle.load(std::memory_order_relaxed)) hook();
    return got;
}

}  // namespace

void busSetAfterCycleHook(void (*hook)()) { afterCycle.store(hook); }

BusCycleLock::BusCycleLock() : outer_(!busHeldHere) {
    if (!outer_) return;
    while (busHeld.exchange(true, std::memory_order_acquire))
        while (busHeld.load(std::memory_order_relaxed)) sched_yield();
    busHeldHere = true;
    kernelHostLockTaken();
}

BusCycleLock::BusCycleLock(std::try_to_lock_t) : outer_(!busHeldHere) {
    if (!outer_) return;
    if (busHeld.exchange(true, std::memory_order_acquire)) {
        outer_ = owns_ = false;
        return;
    }
    busHeldHere = true;
    kernelHostLockTaken();
}

namespace {
thread_local void (*deferredWork)() = nullptr;
}  // namespace

void busAfterCycle(void (*work)()) {
    if (deferredWork == nullptr) deferredWork = work;
}

BusCycleLock::~BusCycleLock() {
    if (!outer_) return;
    kernelHostLockReleased();
    busHeldHere = false;
    busHeld.store(false, std::memory_order_release);
    if (void (*work)() = deferredWork) {
        deferredWork = nullptr;
        KernelNoUnwindScope noUnwind;   // the work's kernel calls (an interrupt raised) run in a destructor
        work();
    }
}

uint8_t busRead8(BusAddr a) { return static_cast<uint8_t>(access(a, 1, false, false, 0)); }
uint16_t busRead16(BusAddr a) { return static_cast<uint16_t>(access(a, 2, false, false, 0)); }
uint32_t busRead32(BusAddr a) { return access(a, 4, false, false, 0); }
void busWrite8(BusAddr a, uint8_t v) { access(a, 1, false, true, v); }
void busWrite16(BusAddr a, uint16_t v) { access(a, 2, false, true, v); }
void busWrite32(BusAddr a, uint32_t v) { access(a, 4, false, true, v); }

uint32_t dcrRead(unsigned dcr) { return access(dcr, 4, true, false, 0); }
void dcrWrite(unsigned dcr, uint32_t v) { access(dcr, 4, true, true, v); }

uint32_t BusRam::read(uint32_t offset, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | bytes_[offset + i];
    return v;
}

void BusRam::write(uint32_t offset, int width, uint32_t value) {
    for (int i = width - 1; i >= 0; --i) {
        bytes_[offset + i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

static bool mapRange(uint32_t base, uint32_t size, BusDevice* dev, bool dcr) {
    if (size == 0 || !dev || base + (size - 1) < base) return false;
    BusCycleLock g;
    mappings.push_back({base, size, dev, dcr});
    forgetHits();
    return true;
}

bool busMap(BusAddr base, uint32_t size, BusDevice* dev) { return mapRange(base, size, dev, false); }
bool busMapDcr(unsigned first, unsigned count, BusDevice* dev) { return mapRange(first, count, dev, true); }

void busUnmap(BusDevice* dev) {
    BusCycleLock g;
    std::erase_if(mappings, [dev](const Mapping& m) { return m.dev == dev; });
    forgetHits();
}

uint64_t busAccessCount() { return accesses.load(std::memory_order_relaxed); }
uint64_t busFaultCount() { return faults.load(std::memory_order_relaxed); }

void busLogStart() {
    BusCycleLock g;
    accessLog.clear();
    logging.store(true, std::memory_order_relaxed);
}

void busLogStop() {
    BusCycleLock g;
    logging.store(false, std::memory_order_relaxed);
}

std::vector<BusAccess> busLogTake() {
    BusCycleLock g;
    std::vector<BusAccess> taken;
    taken.swap(accessLog);
    return taken;
}
