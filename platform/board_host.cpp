#include "platform/board_host.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/board_host_map.h"
#include "platform/board_i2c.h"
#include "platform/bus.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/thread_safety.h"

namespace {

std::atomic<GpioWatcher> gpioWatcher{nullptr};
std::atomic<uint32_t> gpioSourceMask{0};
std::atomic<uint32_t (*)()> gpioSource{nullptr};
std::atomic<bool> uicChanged{false};

constexpr uint32_t kResetPin = 0x00008000;
constexpr uint32_t kTimerClkSelect = 0x00800000;
constexpr uint64_t kExtTimerHz = 25'000'000;
constexpr uint64_t kTimeBaseReadNs = 40;
constexpr uint64_t kKernelTbNs = 40;   // one count of the kernel's 25 MHz time base

// DCRs of the chip: plain registers plus the two indirect controllers.
class ChipDcrs : public BusDevice {
public:
    explicit ChipDcrs(const HostBoardSettings& s) {
        plain_[DCR_CPC0_PLLMR] = s.pllMode;
        plain_[DCR_CPC0_CR0] = s.cr0;
        plain_[DCR_CPC0_CR1] = s.cr1;
        plain_[DCR_CPC0_PSR] = s.strap;
        for (int i = 0; i < 4; ++i) sdram_[SDRAM0_B0CR + 4 * i] = s.sdramBank[i];
    }
    uint32_t read(uint32_t dcr, int) override {
        switch (dcr) {
        case DCR_SDRAM0_CFGDATA: return sdram_[sdramAddr_ & 0xFF];
        case DCR_EBC0_CFGDATA: return ebc_[ebcAddr_ & 0x3F];
        case DCR_SDRAM0_CFGADDR: return sdramAddr_;
        case DCR_EBC0_CFGADDR: return ebcAddr_;
        default: return plain_[dcr & 0x3FF];
        }
    }
    void write(uint32_t dcr, int, uint32_t v) override {
        switch (dcr) {
        case DCR_SDRAM0_CFGDATA: sdram_[sdramAddr_ & 0xFF] = v; break;
        case DCR_EBC0_CFGDATA: ebc_[ebcAddr_ & 0x3F] = v; break;
        case DCR_SDRAM0_CFGADDR: sdramAddr_ = v; break;
        case DCR_EBC0_CFGADDR: ebcAddr_ = v; break;
        case DCR_CPC0_PLLMR:
        case DCR_CPC0_PSR: break;   // read-only
        case DCR_UIC0_SR: uicClear(v); break;   // ones clear
        case DCR_UIC0_ER:
        case DCR_UIC0_PR:
        case DCR_UIC0_TR:
            plain_[dcr] = v;
            uicUpdate(0);
            uicChanged = true;
            break;
        default: plain_[dcr & 0x3FF] = v; break;
        }
    }
    void latch(unsigned dcr, uint32_t bits) { plain_[dcr & 0x3FF] |= bits; }

    // Inputs driven by the models: wired pins with their level, on-chip
    // sources with their state.
    void uicPin(uint32_t bit, bool high) {
        uint32_t before = uicActive();
        pins_ |= bit;
        pinHigh_ = high ? (pinHigh_ | bit) : (pinHigh_ & ~bit);
        uicUpdate(before);
    }
    void uicSource(uint32_t bit, bool active) {
        uint32_t before = uicActive();
        sources_ = active ? (sources_ | bit) : (sources_ & ~bit);
        uicUpdate(before);
    }
    void uicClear(uint32_t bits) {
        plain_[DCR_UIC0_SR] &= ~bits;
        uicUpdate(uicActive());
    }
    uint32_t uicPending() const { return plain_[DCR_UIC0_SR] & plain_[DCR_UIC0_ER] & (pins_ | sourcesSeen_); }

private:
    uint32_t uicActive() const {
        uint32_t pr = plain_[DCR_UIC0_PR];
        return (pins_ & ~(pinHigh_ ^ pr)) | sources_;
    }
    // A level input's status bit is its state: set while active, gone when
    // it is not; an edge input latches when it becomes active.
    void uicUpdate(uint32_t before) {
        sourcesSeen_ |= sources_;
        uint32_t active = uicActive();
        uint32_t edge = plain_[DCR_UIC0_TR];
        uint32_t level = (pins_ | sourcesSeen_) & ~edge;
        uint32_t sr = (plain_[DCR_UIC0_SR] & ~level) | (active & level) | (active & ~before & edge);
        if (sr & ~plain_[DCR_UIC0_SR]) uicChanged = true;
        plain_[DCR_UIC0_SR] = sr;
    }
    uint32_t pins_ = 0, pinHigh_ = 0, sources_ = 0, sourcesSeen_ = 0;

    uint32_t plain_[0x400] = {};
    uint32_t sdram_[0x100] = {};
    uint32_t ebc_[0x40] = {};
    uint32_t sdramAddr_ = 0, ebcAddr_ = 0;
};

class Gpio : public BusDevice {
public:
    explicit Gpio(uint32_t inputs) : inputs_(inputs) {}
    uint32_t read(uint32_t off, int width) override {
        if (width != 4) return 0xFFFFFFFF;
        switch (off) {
        case GPIO_OR: return or_;
        case GPIO_TCR: return tcr_;
        case GPIO_IR: return (pinsIn() & ~tcr_) | (or_ & tcr_);
        default: return other_[(off / 4) & 7];
        }
    }
    void write(uint32_t off, int width, uint32_t v) override {
        if (width != 4) return;
        switch (off) {
        case GPIO_OR: or_ = v; break;
        case GPIO_TCR: tcr_ = v; break;
        case GPIO_IR: break;
        default: other_[(off / 4) & 7] = v; break;
        }
        bool resetLow = (tcr_ & kResetPin) && !(or_ & kResetPin);
        if (resetLow && !resetLow_) ++resets;
        resetLow_ = resetLow;
        if (GpioWatcher w = gpioWatcher.load()) w(or_, tcr_);
    }
    uint32_t driven() const { return or_ & tcr_; }
    uint32_t pinsIn() const {
        uint32_t (*source)() = gpioSource.load();
        if (source == nullptr) return inputs_;
        uint32_t mask = gpioSourceMask.load();
        return (inputs_ & ~mask) | (source() & mask);
    }
    uint32_t inputs_;
    uint32_t or_ = 0, tcr_ = 0, other_[8] = {};
    bool resetLow_ = false;
    unsigned resets = 0;
};

struct HostBoard {
    explicit HostBoard(const HostBoardSettings& s)
        : settings(s), dcrs(s), gpio(s.gpioInputs), cfgWord(2), bootWords(4), onChipRam(OCM_SIZE),
          eeprom(hostStatePath("eeprom.bin")) {
        cfgWord.write(0, 2, s.configWord);
        bootWords.write(0, 4, s.cpuHz);
        iic.attach(0xA0, 0xF8, &eeprom);
        iic.attach(0x90, 0xFE, &lm75);
    }
    void install() {
        busMapDcr(0, 0x400, &dcrs);
        busMap(GPIO_BASE, 0x20, &gpio);
        busMap(IIC0_BASE, IIC0_SIZE, &iic);
        busMap(BOARD_CFG_REG, 2, &cfgWord);
        busMap(BOOT_CPU_FREQ_ADRS, 4, &bootWords);
        busMap(OCM_BASE, OCM_SIZE, &onChipRam);
    }
    void remove() {
        busUnmap(&dcrs);
        busUnmap(&gpio);
        busUnmap(&iic);
        busUnmap(&cfgWord);
        busUnmap(&bootWords);
        busUnmap(&onChipRam);
    }
    HostBoardSettings settings;
    ChipDcrs dcrs;
    Gpio gpio;
    BusRam cfgWord;
    BusRam bootWords;
    BusRam onChipRam;   // the boot code's memory test passed: its summary word is 0
    IicController iic;
    SerialEeprom eeprom;
    Lm75 lm75;
};

// Held while the board is replaced (boardHostReset, re-entered from
// boardHostEnsure); once `installed`, the board is read without it.
HostRecursiveMutex boardLock;
std::unique_ptr<HostBoard> board;
std::atomic<bool> installed{false};
// Processor time spent, and the time-base reads since the last other work;
// both change under the bus lock only (BusCycleLock), consumedNs is read
// without it.
std::atomic<uint64_t> consumedNs{0};
uint64_t tbStreak = 0;

void spend(uint64_t ns) {
    consumedNs.store(consumedNs.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
}

HostBoard& theBoard() {
    boardHostEnsure();
    return *board;
}

}  // namespace

void boardHostReset(const HostBoardSettings& settings) {
    HostLock g(boardLock);
    if (board) board->remove();
    board.reset();   // closes the EEPROM file before it is opened again
    board = std::make_unique<HostBoard>(settings);
    board->install();
    pciReset(settings.hostBridgeReg20);
    installed = true;
}

void boardHostEnsure() {
    if (installed) return;
    HostLock g(boardLock);
    if (!installed) boardHostReset();
}

IicController& boardIic() { return theBoard().iic; }
SerialEeprom& boardEeprom() { return theBoard().eeprom; }
Lm75& boardLm75() { return theBoard().lm75; }

void boardHostSetGpioInput(uint32_t mask, bool high) {
    auto& g = theBoard().gpio;
    g.inputs_ = high ? (g.inputs_ | mask) : (g.inputs_ & ~mask);
}

void boardHostWatchGpio(GpioWatcher watcher) { gpioWatcher = watcher; }

uint32_t boardHostGpioOutputs() { return theBoard().gpio.driven(); }
unsigned boardHostResetRequests() { return theBoard().gpio.resets; }

uint32_t hostCpuPvrGet() { return theBoard().settings.pvr; }

uint64_t hostCpuTimeNs() { return kernelTimeBase() * kKernelTbNs + hostCpuSpentNs(); }

uint64_t hostCpuSpentNs() { return consumedNs.load(std::memory_order_relaxed); }

void hostCpuConsume(uint64_t ns) {
    BusCycleLock g;
    spend(ns);
    tbStreak = 0;
}

uint64_t hostTimeBaseGet() {
    HostBoard& b = theBoard();
    uint64_t kernelNs = kernelTimeBase() * kKernelTbNs;   // may let interrupts in: not under the lock
    uint64_t hz;
    {
        BusCycleLock g;
        // A loop that does nothing but read the time base is a busy-wait: let
        // each of its reads cost a little more, so that long waits end after a
        // few thousand reads and short ones stay exact to a fraction of a percent.
        spend(kTimeBaseReadNs * (1 + tbStreak++ / 16));
        hz = (b.dcrs.read(DCR_CPC0_CR1, 4) & kTimerClkSelect) ? kExtTimerHz : b.settings.cpuHz;
    }
    unsigned __int128 t = static_cast<unsigned __int128>(kernelNs + hostCpuSpentNs()) * hz / 1'000'000'000u;
    return static_cast<uint64_t>(t);
}

void boardHostUicSet(uint32_t bits) {
    BusCycleLock g;
    theBoard().dcrs.latch(DCR_UIC0_SR, bits);
}

void boardHostUicPin(int level, bool high) {
    if (level < 0 || level > 31) return;
    HostBoard& b = theBoard();
    BusCycleLock g;
    b.dcrs.uicPin(uicBit(level), high);
}

void boardHostUicSource(int level, bool active) {
    if (level < 0 || level > 31) return;
    HostBoard& b = theBoard();
    BusCycleLock g;
    b.dcrs.uicSource(uicBit(level), active);
}

uint32_t boardHostUicPending() {
    HostBoard& b = theBoard();
    BusCycleLock g;
    return b.dcrs.uicPending();
}

void boardHostUicClear(uint32_t bits) {
    HostBoard& b = theBoard();
    BusCycleLock g;
    b.dcrs.uicClear(bits);
}

// Looked at after every bus cycle: a plain load first, so that the common
// case (nothing changed) takes no exclusive access of the line, which under
// ThreadSanitizer is a synchronising operation per bus cycle.  The load sees
// a change as soon as the exchange would.
bool boardHostUicTakeChange() {
    return uicChanged.load(std::memory_order_relaxed) && uicChanged.exchange(false);
}

void boardHostGpioInputSource(uint32_t mask, uint32_t (*level)()) {
    BusCycleLock g;
    gpioSourceMask = level ? mask : 0;
    gpioSource = level;
}
