#include "platform/bus.h"

#include <atomic>
#include <mutex>

#include "platform/board_host.h"

namespace {

struct Mapping {
    uint32_t base;
    uint32_t size;
    BusDevice* dev;
    bool dcr;
};

std::mutex busLock;
std::vector<Mapping> mappings;   // newest last; searched from the end
std::atomic<uint64_t> accesses{0};
std::atomic<uint64_t> faults{0};

// Finds the device holding [addr, addr + width) in the given space.
BusDevice* lookup(uint32_t addr, int width, bool dcr, uint32_t* offset) {
    for (auto it = mappings.rbegin(); it != mappings.rend(); ++it) {
        if (it->dcr != dcr) continue;
        uint32_t off = addr - it->base;
        if (addr >= it->base && off < it->size && it->size - off >= static_cast<uint32_t>(width)) {
            *offset = off;
            return it->dev;
        }
    }
    return nullptr;
}

uint32_t access(uint32_t addr, int width, bool dcr, bool write, uint32_t value) {
    boardHostEnsure();
    hostCpuConsume(kBusAccessNs);
    ++accesses;
    std::lock_guard<std::mutex> g(busLock);
    uint32_t off = 0;
    BusDevice* dev = lookup(addr, width, dcr, &off);
    if (!dev) {
        ++faults;
        return write ? 0 : (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
    }
    if (write) {
        dev->write(off, width, value);
        return 0;
    }
    return dev->read(off, width);
}

}  // namespace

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
    std::lock_guard<std::mutex> g(busLock);
    mappings.push_back({base, size, dev, dcr});
    return true;
}

bool busMap(BusAddr base, uint32_t size, BusDevice* dev) { return mapRange(base, size, dev, false); }
bool busMapDcr(unsigned first, unsigned count, BusDevice* dev) { return mapRange(first, count, dev, true); }

void busUnmap(BusDevice* dev) {
    std::lock_guard<std::mutex> g(busLock);
    std::erase_if(mappings, [dev](const Mapping& m) { return m.dev == dev; });
}

uint64_t busAccessCount() { return accesses; }
uint64_t busFaultCount() { return faults; }
