#include "platform/dma.h"

#include <array>
#include <cstring>
#include <mutex>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/pci.h"
#include "platform/thread_safety.h"

namespace {

// Host memory shown to the controller: a ring of windows of 64 MiB each above
// the SDRAM's 64 MiB, so that a bus address never meets the boards' windows.
constexpr uint32_t kWindowBase = 0x04000000;
constexpr uint32_t kWindowSize = 0x04000000;
constexpr int kWindows = 15;

struct Window {
    uint8_t* host = nullptr;
    size_t bytes = 0;
};

HostMutex windowLock;
std::array<Window, kWindows> windows DUO_GUARDED_BY(windowLock);
int nextWindow DUO_GUARDED_BY(windowLock) = 0;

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

struct Channel {
    uint32_t cr = 0, ct = 0, da = 0, sa = 0, sg = 0;
    bool raise = false;
    bool failNext = false;
    unsigned transfers = 0;
};

// Status bits of channel 2 (channel 3: one bit to the right).
constexpr uint32_t kSrCs2 = 0x20000000, kSrTs2 = 0x02000000, kSrRi2 = 0x00200000, kSrCb2 = 0x00000200;

class Controller : public BusDevice {
public:
    uint32_t read(uint32_t offset, int) override {
        unsigned dcr = DCR_DMA0_CR2 + offset;
        if (Channel* c = channel(dcr)) return *reg(*c, dcr);
        switch (dcr) {
        case DCR_DMA0_SR: return sr_;
        case DCR_DMA0_SGC: return sgc_;
        case DCR_DMA0_SLP: return slp_;
        case DCR_DMA0_POL: return pol_;
        default: return 0;
        }
    }
    void write(uint32_t offset, int, uint32_t value) override {
        unsigned dcr = DCR_DMA0_CR2 + offset;
        if (Channel* c = channel(dcr)) {
            *reg(*c, dcr) = value;
            if (dcr == (c == &ch_[0] ? DCR_DMA0_CR2 : DCR_DMA0_CR3) && (value & DMA_CR_ENABLE)) run(*c);
            return;
        }
        switch (dcr) {
        case DCR_DMA0_SR: sr_ &= ~value; break;
        case DCR_DMA0_SGC: sgc_ = value; break;
        case DCR_DMA0_SLP: slp_ = value; break;
        case DCR_DMA0_POL: pol_ = value; break;
        default: break;
        }
    }
    void service(bool raise[2]) {
        for (int i = 0; i < 2; ++i) {
            raise[i] = ch_[i].raise;
            ch_[i].raise = false;
        }
    }
    Channel& ch(int channel) { return ch_[channel == 2 ? 0 : 1]; }

private:
    Channel* channel(unsigned dcr) {
        if (dcr >= DCR_DMA0_CR2 && dcr <= DCR_DMA0_SG2) return &ch_[0];
        if (dcr >= DCR_DMA0_CR3 && dcr <= DCR_DMA0_SG3) return &ch_[1];
        return nullptr;
    }
    static uint32_t* reg(Channel& c, unsigned dcr) {
        switch ((dcr - DCR_DMA0_CR2) % 8) {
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
        const int shift = &c == &ch_[0] ? 0 : 1;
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
        if (c.cr & DMA_CR_INT_ENABLE) c.raise = true;
    }

    Channel ch_[2];
    uint32_t sr_ = 0, sgc_ = 0, slp_ = 0, pol_ = 0;
};

HostMutex installLock;   // the controller against its install and removal
Controller* controller DUO_GUARDED_BY(installLock) = nullptr;

}  // namespace

uint32_t sysDmaBusAddress(void* p, size_t bytes) {
    if (p == nullptr || bytes > kWindowSize) return 0;
    HostLock g(windowLock);
    uint8_t* host = static_cast<uint8_t*>(p);
    for (int i = 0; i < kWindows; ++i)   // the same buffer again keeps its window
        if (windows[i].host == host) {
            windows[i].bytes = bytes;
            return kWindowBase + uint32_t(i) * kWindowSize;
        }
    int i = nextWindow;
    nextWindow = (nextWindow + 1) % kWindows;
    windows[i] = {host, bytes};
    return kWindowBase + uint32_t(i) * kWindowSize;
}

void dmaControllerInstall() {
    dmaControllerRemove();
    boardHostEnsure();
    HostLock g(installLock);
    controller = new Controller;
    BusCycleLock bl;
    busMapDcr(DCR_DMA0_CR2, DCR_DMA0_POL - DCR_DMA0_CR2 + 1, controller);
}

void dmaControllerRemove() {
    HostLock g(installLock);
    if (controller == nullptr) return;
    {
        BusCycleLock bl;
        busUnmap(controller);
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

unsigned dmaTransfers(int channel) {
    HostLock g(installLock);
    if (controller == nullptr) return 0;
    BusCycleLock bl;
    return controller->ch(channel).transfers;
}

void dmaFailNext(int channel) {
    HostLock g(installLock);
    if (controller == nullptr) return;
    BusCycleLock bl;
    controller->ch(channel).failNext = true;
}
