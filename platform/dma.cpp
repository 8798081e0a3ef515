#include "platform/dma.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/dap_board.h"
#include "platform/pci.h"
#include "platform/thread_safety.h"

namespace {

// Host memory shown to the controller: windows of 64 MiB each above
// the SDRAM's 64 MiB, so that a bus address never meets the boards' windows.
constexpr uint32_t kWindowBase = 0x04000000;
constexpr uint32_t kWindowSize = 0x04000000;
constexpr int kWindows = 15;

struct Window {
    uint8_t* host = nullptr;
    size_t bytes = 0;
    uint64_t shown = 0;   // when it was last shown: the longest unshown one is given away
};

HostMutex windowLock;
std::array<Window, kWindows> windows DUO_GUARDED_BY(windowLock);
uint64_t showCount DUO_GUARDED_BY(windowLock) = 0;
std::atomic<uint64_t> windowGeneration{0};   // a window was (re)assigned

bool hostWord(uint32_t addr, uint8_t** where) {
    HostLock g(windowLock);
    if (addr < kWindowBase || addr >= kWindowBase + kWindows * kWindowSize) return false;
    const Window& w = windows[(addr - kWindowBase) / kWindowSize];
    uint32_t off = (addr - kWindowBase) % kWindowSize;
    if (w.host == nullptr || off + 4 > w.bytes) {
        *where = nullptr;
        return true;   // inside the memory range but not shown: an error
    }
    *where = w.host + off;
    return true;
}

// Like hostWord for `n` bytes at any alignment.
bool hostBytes(uint32_t addr, uint32_t n, uint8_t** where) {
    if (addr < kWindowBase || addr >= kWindowBase + kWindows * kWindowSize) return false;
    HostLock g(windowLock);
    const Window& w = windows[(addr - kWindowBase) / kWindowSize];
    uint32_t off = (addr - kWindowBase) % kWindowSize;
    *where = w.host == nullptr || off + n > w.bytes ? nullptr : w.host + off;
    return true;
}

// The host memory of the last window a paced unit met, so that a run
// looks its window up once.
struct Seen {
    uint32_t base = 0, size = 0;
    uint8_t* host = nullptr;
};
thread_local Seen seen;
thread_local uint64_t seenGeneration = 0;

struct Channel {
    uint32_t cr = 0, ct = 0, da = 0, sa = 0, sg = 0;
    bool raise = false;
    bool failNext = false;
    unsigned transfers = 0;
};

// Status bits of channel 2 (channel 3: one bit to the right).
constexpr uint32_t kSrCs2 = 0x20000000, kSrTs2 = 0x02000000, kSrRi2 = 0x00200000, kSrCb2 = 0x00000200;
// Channels 0 and 1 (channel 1: one bit to the right).
constexpr uint32_t kSrCs0 = 0x80000000, kSrEr0 = 0x00008000, kSrCb0 = 0x00000800;
constexpr uint32_t kSgcStart0 = 0x80000000, kSgcMask0 = 0x00008000;
constexpr uint32_t kCtLink = 0x80000000;
constexpr uint32_t kCrWidth = 0x0C000000, kCrWidth16 = 0x04000000;

// The state of a device-paced channel (0 or 1) between its units.
struct Paced {
    bool running = false;     // a run or a chain is under way
    bool chained = false;
    bool request = false;     // the external request line
    bool irqArmed = false;    // the run's control word asked for the interrupt at its end
};

class Controller : public BusDevice {
public:
    uint32_t read(uint32_t offset, int) override {
        unsigned dcr = DCR_DMA0_CR0 + offset;
        if (Channel* c = channel(dcr)) return *reg(*c, dcr);
        switch (dcr) {
        case DCR_DMA0_SR: return sr_ | (paced_[0].request ? kSrEr0 : 0) | (paced_[1].request ? kSrEr0 >> 1 : 0);
        case DCR_DMA0_SGC: return sgc_;
        case DCR_DMA0_SLP: return slp_;
        case DCR_DMA0_POL: return pol_;
        default: return 0;
        }
    }
    void write(uint32_t offset, int, uint32_t value) override {
        unsigned dcr = DCR_DMA0_CR0 + offset;
        if (Channel* c = channel(dcr)) {
            int n = index(dcr);
            *reg(*c, dcr) = value;
            if ((dcr - DCR_DMA0_CR0) % 8 != 0) return;
            if (n >= 2 && (value & DMA_CR_ENABLE)) run(*c);
            if (n < 2) control(n);
            return;
        }
        switch (dcr) {
        case DCR_DMA0_SR:
            sr_ &= ~value;
            lines();
            break;
        case DCR_DMA0_SGC: scatterGather(value); break;
        case DCR_DMA0_SLP: slp_ = value; break;
        case DCR_DMA0_POL: pol_ = value; break;
        default: break;
        }
    }
    void service(bool raise[2]) {
        for (int i = 0; i < 2; ++i) {
            raise[i] = ch_[2 + i].raise;
            ch_[2 + i].raise = false;
        }
    }
    bool raising() const { return ch_[2].raise || ch_[3].raise; }
    Channel& ch(int channel) { return ch_[channel & 3]; }
    void request(int n, bool active) {
        paced_[n].request = active;
        pump(n);
    }

private:
    static int index(unsigned dcr) { return int((dcr - DCR_DMA0_CR0) / 8); }
    Channel* channel(unsigned dcr) {
        if (dcr < DCR_DMA0_CR0 || dcr >= DCR_DMA0_SR || (dcr - DCR_DMA0_CR0) % 8 > 4) return nullptr;
        return &ch_[index(dcr)];
    }
    static uint32_t* reg(Channel& c, unsigned dcr) {
        switch ((dcr - DCR_DMA0_CR0) % 8) {
        case 0: return &c.cr;
        case 1: return &c.ct;
        case 2: return &c.da;
        case 3: return &c.sa;
        default: return &c.sg;
        }
    }
    // One word from or to an address: host memory shown to the controller,
    // else a device on the bus.  False: nothing there.
    static bool load(uint32_t addr, uint32_t* value) {
        uint8_t* p = nullptr;
        if (hostWord(addr, &p)) {
            if (p == nullptr) return false;
            std::memcpy(value, p, 4);
            return true;
        }
        uint64_t faults = busFaultCount();
        *value = busRead32(addr);
        return busFaultCount() == faults;
    }
    static bool store(uint32_t addr, uint32_t value) {
        uint8_t* p = nullptr;
        if (hostWord(addr, &p)) {
            if (p == nullptr) return false;
            std::memcpy(p, &value, 4);
            return true;
        }
        uint64_t faults = busFaultCount();
        busWrite32(addr, value);
        return busFaultCount() == faults;
    }
    void run(Channel& c) {
        const int shift = &c == &ch_[2] ? 0 : 1;
        ++c.transfers;
        uint32_t count = (c.ct & 0xFFFF) == 0 ? 0x10000 : (c.ct & 0xFFFF);
        bool ok = !c.failNext;
        c.failNext = false;
        uint32_t sa = c.sa, da = c.da;
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint32_t v = 0;
            ok = load(sa, &v) && store(da, v);
            if (c.cr & DMA_CR_SRC_INC) sa += 4;
            if (c.cr & DMA_CR_DEST_INC) da += 4;
        }
        c.sa = sa;
        c.da = da;
        c.ct = 0;
        c.cr &= ~DMA_CR_ENABLE;
        sr_ &= ~(kSrCb2 >> shift);
        sr_ |= ok ? ((kSrCs2 | kSrTs2) >> shift) : (kSrRi2 >> shift);
        if (c.cr & DMA_CR_INT_ENABLE) {
            c.raise = true;
            dapModelResume();   // its line is raised at the next tick's service
        }
    }

    // ---- the device-paced channels --------------------------------------------
    // A unit of `width` bytes from or to an address: host memory (high byte
    // first) or a device port.
    static bool cachedBytes(uint32_t addr, uint32_t n, uint8_t** where) {
        if (seenGeneration != windowGeneration.load(std::memory_order_acquire)) {
            seen = Seen{};
            seenGeneration = windowGeneration.load(std::memory_order_acquire);
        }
        if (seen.host && addr >= seen.base && addr - seen.base + n <= seen.size) {
            *where = seen.host + (addr - seen.base);
            return true;
        }
        if (!hostBytes(addr, n, where)) return false;
        if (*where) {
            HostLock g(windowLock);
            const Window& w = windows[(addr - kWindowBase) / kWindowSize];
            seen = {addr - uint32_t(*where - w.host), uint32_t(w.bytes), w.host};
        }
        return true;
    }
    static bool loadUnit(uint32_t addr, int width, uint32_t* value) {
        uint8_t* p = nullptr;
        if (cachedBytes(addr, uint32_t(width), &p)) {
            if (p == nullptr) return false;
            *value = width == 2 ? uint32_t(p[0]) << 8 | p[1] : p[0];
            return true;
        }
        *value = width == 2 ? busRead16(addr) : busRead8(addr);
        return true;
    }
    static bool storeUnit(uint32_t addr, int width, uint32_t value) {
        uint8_t* p = nullptr;
        if (cachedBytes(addr, uint32_t(width), &p)) {
            if (p == nullptr) return false;
            if (width == 2) {
                p[0] = uint8_t(value >> 8);
                p[1] = uint8_t(value);
            } else {
                p[0] = uint8_t(value);
            }
            return true;
        }
        if (width == 2) busWrite16(addr, uint16_t(value));
        else busWrite8(addr, uint8_t(value));
        return true;
    }
    void control(int n) {
        Channel& c = ch_[n];
        Paced& p = paced_[n];
        if (!(c.cr & DMA_CR_ENABLE)) {
            if (!p.chained || !(sgc_ & (kSgcStart0 >> n))) stop(n);
            return;
        }
        if (p.running) return;
        p.running = true;
        unitsLeft_[n] = 0;
        p.chained = false;
        p.irqArmed = (c.cr & DMA_CR_INT_ENABLE) != 0;
        sr_ |= kSrCb0 >> n;
        ++c.transfers;
        pump(n);
    }
    void stop(int n) {
        paced_[n].running = false;
        paced_[n].chained = false;
        sr_ &= ~(kSrCb0 >> n);
    }
    void scatterGather(uint32_t value) {
        uint32_t before = sgc_;
        sgc_ = value;
        for (int n = 0; n < 2; ++n) {
            uint32_t start = kSgcStart0 >> n, mask = kSgcMask0 >> n;
            bool on = (value & start) && (value & mask);
            if (on && !(before & start)) {
                if (!loadDescriptor(n, ch_[n].sg)) continue;
                paced_[n].running = true;
                paced_[n].chained = true;
                sr_ |= kSrCb0 >> n;
                ++ch_[n].transfers;
                pump(n);
            } else if (!(value & start) && paced_[n].chained) {
                stop(n);
            }
        }
    }
    bool loadDescriptor(int n, uint32_t addr) {
        uint32_t d[5];
        for (int i = 0; i < 5; ++i)
            if (!load(addr + 4 * uint32_t(i), &d[i])) {
                sr_ |= kSrRi2 << 2 >> n;
                stop(n);
                lines();
                return false;
            }
        Channel& c = ch_[n];
        c.cr = d[0];
        c.sa = d[1];
        c.da = d[2];
        c.ct = d[3];
        c.sg = d[4];
        unitsLeft_[n] = 0;
        loaded_[n].push_back(d[3]);
        if (loaded_[n].size() > 16) loaded_[n].erase(loaded_[n].begin());
        paced_[n].irqArmed = (c.cr & DMA_CR_INT_ENABLE) != 0;
        return true;
    }
    // Moves units while the request line is active; the accesses may drop it.
    void pump(int n) {
        Paced& p = paced_[n];
        Channel& c = ch_[n];
        if (pumping_[n]) return;
        pumping_[n] = true;
        while (p.running && p.request) {
            if ((c.ct & 0xFFFF) == 0 && !unitsLeft_[n]) unitsLeft_[n] = 0x10000;
            if (!unitsLeft_[n]) unitsLeft_[n] = c.ct & 0xFFFF;
            int width = (c.cr & kCrWidth) == kCrWidth16 ? 2 : 1;
            uint32_t v = 0;
            bool ok = loadUnit(c.sa, width, &v) && storeUnit(c.da, width, v);
            if (!ok) {
                sr_ |= kSrRi2 << 2 >> n;
                stop(n);
                break;
            }
            if (c.cr & DMA_CR_SRC_INC) c.sa += uint32_t(width);
            if (c.cr & DMA_CR_DEST_INC) c.da += uint32_t(width);
            --unitsLeft_[n];
            c.ct = (c.ct & 0xFFFF0000u) | (unitsLeft_[n] & 0xFFFF);
            if (unitsLeft_[n] == 0) finishRun(n);
        }
        pumping_[n] = false;
        lines();
    }
    void finishRun(int n) {
        Channel& c = ch_[n];
        if (paced_[n].chained && (c.ct & kCtLink) && c.sg != 0) {
            if (loadDescriptor(n, c.sg)) return;
        }
        if (paced_[n].chained) c.sg = 0;
        c.cr &= ~DMA_CR_ENABLE;
        stop(n);
        sr_ |= kSrCs0 >> n;
    }
    // Interrupt inputs 5 and 6: active while the terminal count stands and
    // the run asked for it.
    void lines() {
        for (int n = 0; n < 2; ++n)
            boardHostUicSource(n == 0 ? DMA_INT_LEVEL_CH0 : DMA_INT_LEVEL_CH1,
                               paced_[n].irqArmed && (sr_ & ((kSrCs0 | kSrRi2 << 2) >> n)));
    }

public:
    std::vector<uint32_t> loaded_[2];

private:
    Channel ch_[4];
    Paced paced_[2];
    bool pumping_[2] = {false, false};
    uint32_t unitsLeft_[2] = {0, 0};
    uint32_t sr_ = 0, sgc_ = 0, slp_ = 0, pol_ = 0;
};

HostMutex installLock;   // the controller against its install and removal
Controller* controller DUO_GUARDED_BY(installLock) = nullptr;
// The same controller for the request lines, which devices drive under the
// bus lock (set and cleared under both locks), and the lines' last state.
Controller* pacedController = nullptr;
bool requestLines[2] = {false, false};

}  // namespace

uint32_t sysDmaBusAddress(void* p, size_t bytes) {
    if (p == nullptr || bytes > kWindowSize) return 0;
    HostLock g(windowLock);
    uint8_t* host = static_cast<uint8_t*>(p);
    ++showCount;
    int oldest = 0;
    for (int i = 0; i < kWindows; ++i) {
        if (windows[i].host == host) {   // the same buffer again keeps its window
            windows[i].bytes = bytes;
            windows[i].shown = showCount;
            ++windowGeneration;
            return kWindowBase + uint32_t(i) * kWindowSize;
        }
        if (windows[i].shown < windows[oldest].shown) oldest = i;
    }
    windows[oldest] = {host, bytes, showCount};
    ++windowGeneration;
    return kWindowBase + uint32_t(oldest) * kWindowSize;
}

void dmaControllerInstall() {
    dmaControllerRemove();
    boardHostEnsure();
    HostLock g(installLock);
    controller = new Controller;
    BusCycleLock bl;
    busMapDcr(DCR_DMA0_CR0, DCR_DMA0_POL - DCR_DMA0_CR0 + 1, controller);
    pacedController = controller;
    for (int n = 0; n < 2; ++n) controller->request(n, requestLines[n]);
}

void dmaControllerRemove() {
    HostLock g(installLock);
    if (controller == nullptr) return;
    {
        BusCycleLock bl;
        busUnmap(controller);
        pacedController = nullptr;
    }
    delete controller;
    controller = nullptr;
}

void dmaControllerService() {
    bool raise[2] = {false, false};
    {
        HostLock g(installLock);
        if (controller == nullptr) return;
        BusCycleLock bl;
        controller->service(raise);
    }
    if (raise[0]) pciRaiseInterrupt(DMA_INT_LEVEL_CH2);
    if (raise[1]) pciRaiseInterrupt(DMA_INT_LEVEL_CH3);
}

bool dmaControllerRaising() {
    HostLock g(installLock);
    BusCycleLock bl;
    return controller != nullptr && controller->raising();
}

unsigned dmaTransfers(int channel) {
    HostLock g(installLock);
    if (controller == nullptr) return 0;
    BusCycleLock bl;
    return controller->ch(channel).transfers;
}

void dmaRequest(int channel, bool active) {
    if (channel < 0 || channel > 1) return;
    BusCycleLock bl;
    requestLines[channel] = active;
    if (pacedController != nullptr) pacedController->request(channel, active);
}

std::vector<uint32_t> dmaDescriptorCounts(int channel) {
    if (channel < 0 || channel > 1) return {};
    HostLock g(installLock);
    if (controller == nullptr) return {};
    BusCycleLock bl;
    return controller->loaded_[channel];
}

void cacheFlush(void*, size_t) {}
void cacheInvalidate(void*, size_t) {}

void dmaFailNext(int channel) {
    HostLock g(installLock);
    if (controller == nullptr) return;
    BusCycleLock bl;
    controller->ch(channel).failNext = true;
}
