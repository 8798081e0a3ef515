#include "platform/dap_board.h"

#include "platform/dap_ccdf.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/board_host.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/dap_flash.h"
#include "platform/dma.h"
#include "platform/dap_trigger.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/pci.h"

namespace {

// ---- places -------------------------------------------------------------------------
constexpr uint32_t kPciMemBase = 0x48000000;   // the boards' windows on PCI (chosen)
constexpr uint32_t kPciToLocal = 0x40000000;   // the host bridge's outbound offset
constexpr uint32_t kBoardStride = 0x100000;
constexpr int kFirstDevice = 0x10;
constexpr int kFifoWindow = 3;                 // the acquisition-FIFO window, beside the three BARs

// BAR 0: the DSP's I/O-processor registers
constexpr uint32_t SYSCON = 0x0, VIRPT = 0x4, SYSTAT = 0xC, MSGR0 = 0x20, DMASTAT = 0xDC, DIV0 = 0x714,
                   MR0CS0 = 0x71C, MR0CS1 = 0x724, DIV2 = 0x754, DIV1 = 0x794, DIV3 = 0x7D4, POST_BOX = 0x800;
constexpr uint32_t SYSTAT_VIRPT_PENDING = 1u << 13;
constexpr uint32_t DMASTAT_READY = 0x10;
constexpr uint32_t DMASTAT_BUSY = 0x00000400;   // one of the busy bits (mask 0x04101410)
constexpr uint32_t WARM = 0x5741524D;

// BAR 1: the FPGA
constexpr uint32_t MISC_CTRL = 0x0, FLASH_ADDR = 0x4, RUN = 0x20, MISC_STATUS = 0x40, LINK_STATUS = 0x44,
                   ACQ_FIFO = 0x4C, LINK_FIFO = 0x50, ADC_STATUS = 0x54, I2C = 0x58, DORRIT_HI = 0x68,
                   DORRIT_LO = 0x6C, CCDF_STATUS = 0xAC, CCDF_COUNT = 0xB0, PULSE_WIDTH = 0xB4, ACQ_BUFF = 0x800,
                   CCDF_DATA = 0x4000, TRIG_CTRL = 0x24, HOLD_RESET = 0xA0, CCDF_LENGTH = 0xA4, CCDF_CTRL = 0xA8;
constexpr uint32_t kCcdfBins = (DAP_BAR1_SIZE - CCDF_DATA) / 4;
constexpr uint32_t CTRL_DSP_INT = 1u << 16, CTRL_FIFO_DIR = 1u << 8,
                   CTRL_FIFO_ENABLE = 1u << 7, CTRL_TEST_SRC = 1u << 6;
constexpr uint32_t RUN_ACQUIRE = 1u << 0, RUN_TEST_DATA = 1u << 6, RUN_DORRIT_AUTO = 1u << 13;
constexpr uint32_t STATUS_DAC_IDLE = 1u << 25, STATUS_ADC_IDLE = 1u << 24, STATUS_DORRIT_VALID = 1u << 22,
                   STATUS_DSP_INT = 1u << 16, STATUS_ACQUIRED = 1u << 9, STATUS_CAPTURED = 1u << 8,
                   STATUS_FIFO_EMPTY = 1u << 4,
                   STATUS_POST_TRIG_DONE = 1u << 3, STATUS_SPI_LINK_IDLE = 1u << 2, STATUS_SPI_HOST_IDLE = 1u << 1;
constexpr uint32_t I2C_BUSY = 1u << 12, I2C_ACK_ERR = 1u << 8;
constexpr uint8_t kTempSensorAddr = 0x18;
constexpr uint64_t kI2cTransactionNs = 120'000;   // 100 kHz: about 12 bit times

// Flash layout (sectors)
constexpr uint32_t kDspAppSector = 1, kDspAppSpace = 82, kFpgaAppSector = 0x53, kFpgaRecSector = 0x69,
                   kFpgaSpace = 22, kInfoSector = 127;

// DSP timing on the emulated processor time (chosen)
constexpr uint64_t kIsrNs = 5'000;                // a vector interrupt routine
constexpr uint64_t kBootAfterResetNs = 20'000'000;
constexpr uint64_t kLoadNs = 50'000'000;          // loading the application from flash
constexpr uint64_t kReplyNs = 50'000;
constexpr uint64_t kSampleNs = 10;                // the board's own sample period (100 MHz)

// Start-up status bits (DIV2)
constexpr uint32_t ST_FPGA_HEADER = 1u << 0, ST_FPGA_LOAD = 1u << 1, ST_BOOT_FPGA = 1u << 2,
                   ST_DSP_HEADER = 1u << 3, ST_DSP_LOAD = 1u << 4, ST_SDRAM = 1u << 5, ST_INVALID_VIRPT = 1u << 6;

// Message types
constexpr uint32_t H_INIT = 0x1001, H_PAUSE = 0x1002, H_RESUME = 0x1003, H_ABORT = 0x1004,
                   H_HOST_DMA_ABORT = 0x1007, D_ECHO = 0x4000, D_ECHO_READ = 0x4001, D_SDRAM_PARAMS = 0x4003,
                   D_SDRAM_READ = 0x4004, D_SDRAM_WRITE = 0x4005, D_ACQ = 0x4006, D_ACQ_READ = 0x4007,
                   D_HOST_DMA_INFO = 0x400A, D_ACQ_DMA_INFO = 0x400B;
constexpr uint32_t H_CONT = 0x1005, H_SINGLE = 0x1006, H_PEAK_MEAS_1 = 0x1030, R_PEAK_MEAS_1 = 0x2002, H_RAW_LRANGE = 0x1034, R_RAW_LRANGE = 0x2006;
constexpr uint32_t R_BIG_TRACE = 0x200E;
constexpr uint32_t R_ECHO = 0x8000, R_SDRAM_READ = 0x8002, R_ACQ_READ = 0x8003, R_HOST_DMA_INFO = 0x8004,
                   R_ACQ_DMA_INFO = 0x8005;
constexpr uint32_t kDpRamWords = 512;
constexpr int32_t kVariable = -1, kUnknown = -2;

// Processing states (MSGR4)
constexpr uint32_t PS_RESET = 0, PS_POST_SETUP = 1, PS_INIT_OFF = 2, PS_PAUSED = 3, PS_WAITING = 4, PS_TRANSFER = 5,
                   PS_PROCESSING = 6, PS_BIG_TRACE = 7;
constexpr uint32_t H_BIG_TRACE = 0x103E;
constexpr uint64_t kSearchStep = 1u << 24;   // samples a trigger search looks at in one go
// A trigger search further behind the present lets the older samples go by
// unlooked-at (chosen: about one tick of the kernel's clock, so that a level
// no sample reaches costs the model no more than it looks at per tick).
constexpr uint64_t kSearchWindow = 1u << 20;
constexpr size_t kTriggersKept = 64;         // a board's recent trigger instants

// Payload words of a host message; kVariable for any length, kUnknown for a
// type outside the protocol.
int32_t payloadWords(uint32_t type) {
    if (type >= 0x1000 && type <= 0x1048) {
        static const int8_t sizes[73] = {
            0, 0, 0, 0, 0, 1, 1, 0, 0, 2,      // NONE .. GATE_1
            2, 2, 2, 0, 0, 6, 8, 9, 1, 1,      // GATE_2 .. TRIGGER_SOURCE
            -3, 0, 0, 0, 0, 1, 7, 7, 7, -1,    // V2P_TABLES(650) .. COEF_LOW_L
            -1, -1, -1, -1, -1, 1, -1, -1, 1, 3,   // COEF_LOW_U .. TRACE_REF
            1, 0, 0, 0, 0, 0, 0, 0, 1, 1,      // TRACE_INST .. PEAK_MEAS_2
            1, 1, 0, 0, 3, 0, 0, 0, 0, 0,      // PEAK_MEAS_3 .. TT_3
            0, 0, 3, 0, 0, 0, 0, 0, 1, 1,      // TT_4 .. SENSOR_TYPE_OTHER
            0, 0, 1};                          // PULSE_ON .. LINEARITY
        int8_t s = sizes[type - 0x1000];
        return s == -3 ? 650 : s;
    }
    switch (type) {
    case D_ECHO: case D_ACQ: return 1;
    case D_SDRAM_PARAMS: return 2;
    case D_SDRAM_WRITE: return kVariable;
    case D_ECHO_READ: case 0x4002: case D_SDRAM_READ: case D_ACQ_READ: case 0x4008: case 0x4009:
    case D_HOST_DMA_INFO: case D_ACQ_DMA_INFO: return 0;
    default: return kUnknown;
    }
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

std::atomic<uint64_t> kernelNs{0};   // kernel time as the model task last saw it
// A resting model's tick watchdog waits for the rest to end instead of
// running at every tick (guarded by the bus lock): the boards' time is then
// the current tick's, as the rest's ticks would have left it.
bool restParked = false;

uint64_t clockRate() { return uint64_t(sysClkRateGet() > 0 ? sysClkRateGet() : 100); }

void restTimeNow() {
    uint64_t tickTb = 0;
    const uint64_t tick = kernelTickNow(&tickTb);
    const uint64_t ns = kernelIsSimulated() ? tickTb * 40 : tick * 1'000'000'000ull / clockRate();
    kernelNs.store(ns, std::memory_order_relaxed);
}

// The boards' clock: kernel time as last seen plus the processor time spent.
// Both start again with a new kernel session or host board; the clock never
// goes back (read under the bus lock).
uint64_t nowNs() {
    static uint64_t last = 0, offset = 0;
    if (restParked) restTimeNow();
    const uint64_t raw = kernelNs.load(std::memory_order_relaxed) + hostCpuSpentNs();
    if (raw + offset < last) offset = last - raw;
    last = raw + offset;
    return last;
}

// The model's task, which services the boards (defined below); on the
// simulated clock a reply wakes it at its due time.
void wakeModelWithin(uint64_t ns);
// A bus cycle or a board's own start of work ends the model's rest (under
// the bus lock; defined below).
void modelResume();
void modelResumeLocked();   // the same, taking the bus lock

// On the real clock the boards' captures are computed sample by sample as
// the PC's time goes: a pulse train's trigger search and captures can cost
// more of the PC's time than they cover, and a model that chases the
// present then holds the bus, and the CPU above every firmware task, for
// good.  There the searches and captures take at most a share of the PC's
// time (a budget that grows with it, up to a bound); once it is spent they
// wait for the next service, and a search further behind the present lets
// the older samples go by (kSearchWindow): results come late, the
// instrument goes on.  The simulated clock waits for the work instead, so
// its results stay a function of the inputs.  Guarded by the bus lock.
class WorkShare {
public:
    // Whether a search or capture may run now; false spends nothing.
    bool left() {
        if (!kernelRunning() || kernelIsSimulated() || kernelIsVirtual()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (last_.time_since_epoch().count() != 0)
            credit_ = std::min(kMaxCredit, credit_ + (now - last_) / kShare);
        last_ = now;
        return credit_.count() > 0;
    }
    void spend(std::chrono::steady_clock::duration d) {
        if (!kernelRunning() || kernelIsSimulated() || kernelIsVirtual()) return;
        credit_ -= d;
    }

private:
    // (chosen) a quarter of the PC's time, at most a quarter of a tick in one go
    static constexpr int kShare = 4;
    static constexpr std::chrono::steady_clock::duration kMaxCredit = std::chrono::microseconds(2500);
    std::chrono::steady_clock::duration credit_ = kMaxCredit;
    std::chrono::steady_clock::time_point last_{};
};
WorkShare workShare;

// A budgeted piece of work: its time is spent from the share.
template <class Work>
auto spendingShare(Work work) {
    const auto start = std::chrono::steady_clock::now();
    auto r = work();
    workShare.spend(std::chrono::steady_clock::now() - start);
    return r;
}

class Board;
DapLine rearTriggerInput;   // the motherboard's external trigger input
DapLine analogTriggerInput[2];   // channel A's and B's internal analogue trigger

// What Trig In carries: the loop-back cable's Trig Out while it is in, else
// the external input.
const DapLine* trigIn() {
    const DapLine* cable = motherboardTrigInCable();
    return cable != nullptr ? cable : &rearTriggerInput;
}

// The line the boards' trigger input carries under the routing word: Trig In
// (route 0), or on route 1 / 2 channel A's / B's analogue trigger while one
// is set; null: that board's trigger instants.
const DapLine* routedLine(uint16_t control) {
    const uint32_t route = control & 3;
    if (route == 0) return trigIn();
    if ((route == 1 || route == 2) && analogTriggerInput[route - 1]) return &analogTriggerInput[route - 1];
    return nullptr;
}
// The trigger instants a board has given out, for boards listening to it.
const std::deque<uint64_t>* boardTriggers(int index, bool mustBeMaster);

class Window : public BusDevice {
public:
    Window(Board* b, int bar) : board_(b), bar_(bar) {}
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

private:
    Board* board_;
    int bar_;
};

struct Event {
    explicit Event(uint32_t c) : cause(c) {}
    uint32_t cause;           // MSGR3 bits: 0x1 measurement complete, 0x2 message, 0x4 status
    uint32_t type = 0;
    std::vector<uint32_t> payload;
    uint32_t status = 0;
    uint64_t due = 0;
};

class Board : public DapBoard {
public:
    const std::deque<uint64_t>& triggers() const { return triggers_; }
    bool isMaster() const { return (fpga_[RUN / 4] >> 12) & 1; }
    Board(int index, const std::string& path, const DapBoardSettings& s)
        : DapBoard(index, path, s), flash_(path, nowNs), pci_(DAP_PCI_VENDOR, DAP_PCI_DEVICE, 0x118000, s.revision),
          w0_(this, 0), w1_(this, 1), w2_(this, 2), fifoWindow_(this, kFifoWindow) {
        if (flash_.ok() && flash_.fresh()) makeFlash();
        const uint32_t pciBase = kPciMemBase + uint32_t(index) * kBoardStride;
        pci_.SetBar(0, DAP_BAR0_SIZE, false);
        pci_.SetBar(1, DAP_BAR1_SIZE, false);
        pci_.SetBar(2, DAP_BAR2_SIZE, false);
        pci_.Write(0x10, 4, pciBase);
        pci_.Write(0x14, 4, pciBase + 0x10000);
        pci_.Write(0x18, 4, pciBase + 0x20000);
        pci_.Write(0x04, 2, 0x0006);
        pci_.SetInterruptPin(1);
        PciLoc loc{0, kFirstDevice + index, 0};
        PciAutoConfigParams* params = pciAutoConfigParams();
        level_ = params->intAssign ? params->intAssign(params, &loc, 1) : PCI_INT_LEVEL_FIRST;
        pci_.SetInterruptLine(uint8_t(level_));
        busMap(pciBase + kPciToLocal, DAP_BAR0_SIZE, &w0_);
        busMap(pciBase + 0x10000 + kPciToLocal, DAP_BAR1_SIZE, &w1_);
        busMap(pciBase + 0x20000 + kPciToLocal, DAP_BAR2_SIZE, &w2_);
        busMap(DAP_ACQ_FIFO_WINDOW + uint32_t(index) * DAP_ACQ_FIFO_WINDOW_STRIDE, DAP_ACQ_FIFO_WINDOW_SIZE,
               &fifoWindow_);
        powerOnLocked();
    }
    ~Board() override {
        busUnmap(&w0_);
        busUnmap(&w1_);
        busUnmap(&w2_);
        busUnmap(&fifoWindow_);
        if (onBus_) pciDeviceRemove(&pci_);
    }

    // ---- DapBoard -------------------------------------------------------------------
    void powerOn() override {
        BusCycleLock bl;
        powerOnLocked();
    }
    std::vector<uint8_t> flashPeek(uint32_t offset, uint32_t length) const override {
        BusCycleLock bl;
        return flash_.peek(offset, length);
    }
    void flashPoke(uint32_t offset, const std::vector<uint8_t>& bytes) override {
        BusCycleLock bl;
        flash_.poke(offset, bytes);
    }
    unsigned flashEraseCount(int sector) const override { return flash_.eraseCount(sector); }
    bool flashInReadMode() const override {
        BusCycleLock bl;
        return flash_.inReadMode();
    }
    void flashFailErase(int sector, bool on) override {
        BusCycleLock bl;
        flash_.failErase(sector, on);
    }
    DspMode dspMode() const override { return mode_; }
    uint32_t dspAppRevision() const override { return mode_ == DspMode::App ? mr0cs0_ : 0; }
    std::vector<uint32_t> sdramPeek(uint32_t wordOffset, uint32_t words) const override {
        BusCycleLock bl;
        std::vector<uint32_t> out(words, 0);
        for (auto it = sdram_.lower_bound(wordOffset); it != sdram_.end() && it->first - wordOffset < words; ++it)
            out[it->first - wordOffset] = it->second;
        return out;
    }
    uint32_t messagesTaken() const override {
        BusCycleLock bl;
        return taken_;
    }
    uint32_t lastMessageType() const override {
        BusCycleLock bl;
        return lastType_;
    }
    std::vector<uint32_t> lastMessagePayload() const override {
        BusCycleLock bl;
        return lastPayload_;
    }
    uint32_t reg(uint32_t bar, uint32_t offset) const override {
        BusCycleLock bl;
        if (bar == 0) return const_cast<Board*>(this)->read0(offset & ~3u, false);
        if (bar == 1) return fpga_[(offset & (DAP_BAR1_SIZE - 1)) / 4];
        return dpram_[(offset & (DAP_BAR2_SIZE - 1)) / 4];
    }
    void setInput(DapInput input) override {
        BusCycleLock bl;
        input_ = std::move(input);
        follower_.reset();
        rangedHead_ = nullptr;
        autoZeroInput_ = nullptr;
        retime(kSampleNs);
    }
    void setRangeFollowingInput(DapRangedInput head) override {
        BusCycleLock bl;
        retime(kSampleNs);
        rangedHead_ = head;
        follower_ = std::make_unique<DapRangeFollower>(std::move(head));
        input_ = follower_->input();
        autoZeroInput_ = nullptr;
    }
    void setAutoZeroInput(DapInput zeroed) override {
        BusCycleLock bl;
        autoZeroInput_ = std::move(zeroed);
    }
    void setSamplePeriodNs(uint64_t ns) override {
        BusCycleLock bl;
        retime(std::max<uint64_t>(ns, 1));
    }
    DapFpgaSettings fpgaSettings() const override {
        BusCycleLock bl;
        DapFpgaSettings s = dapFpgaSettings(fpga_.data());
        s.fixedPath = engine_.fixedPath();
        return s;
    }
    std::vector<uint64_t> triggerInstants() const override {
        BusCycleLock bl;
        return {triggers_.begin(), triggers_.end()};
    }

    // ---- the windows ------------------------------------------------------------------
    uint32_t read(int bar, uint32_t offset, int width) {
        modelResume();
        advance();
        if (bar == 0) {
            if (offset >= POST_BOX) return flash_.read(fpga_[FLASH_ADDR / 4]);
            return part(read0(offset & ~3u, true), offset, width);
        }
        if (bar == 1) return part(read1(offset & ~3u), offset, width);
        if (bar == kFifoWindow) return offset == DAP_ACQ_FIFO_REG && width == 4 ? testSourceWord() : 0;
        return part(dpram_[offset / 4], offset, width);
    }
    void write(int bar, uint32_t offset, int width, uint32_t value) {
        modelResume();
        advance();
        if (bar == 0) {
            if (offset >= POST_BOX) {
                flash_.write(fpga_[FLASH_ADDR / 4], uint8_t(value));
                return;
            }
            if (width == 4) write0(offset, value);
            return;
        }
        if (bar == 1) {
            if (width == 4) write1(offset, value);
            return;
        }
        if (bar == kFifoWindow) return;   // the FIFO is read only
        uint32_t& w = dpram_[offset / 4];
        w = merge(w, offset, width, value);
    }

    // Once per tick, and on the simulated clock also when a reply falls due,
    // under the bus lock: time moves, due events are delivered (`atTick`: the
    // first service since the tick moved).  True: the board raises its PCI line.
    bool service(bool atTick) {
        advance();
        deliver(atTick);
        bool r = raise_;
        raise_ = false;
        return r;
    }
    // A service would change nothing but the time the boards read: no
    // interrupt routine, zero or capture runs, and no event can be handed
    // over (a previous one still waits for the host, or none is queued and
    // no exchange is left to clear at the next tick).
    bool quiescent() const {
        if (isrBusy_ || zeroPending_ || capturing_ || raise_) return false;
        const bool blocked = msgr_[3] != 0 || !toHost_.empty() || intPending_;
        return blocked || (events_.empty() && !hostExchanged_);
    }
    // A reply or a status report waits to be handed over.
    bool replyWaiting() const {
        for (const Event& e : events_)
            if (e.cause != 0x1) return true;
        return false;
    }
    int level() const { return level_; }

private:
    static uint32_t part(uint32_t word, uint32_t offset, int width) {
        if (width == 4) return word;
        int shift = width == 2 ? (2 - int(offset & 2)) * 8 : (3 - int(offset & 3)) * 8;
        return (word >> shift) & (width == 2 ? 0xFFFFu : 0xFFu);
    }
    static uint32_t merge(uint32_t word, uint32_t offset, int width, uint32_t value) {
        if (width == 4) return value;
        int shift = width == 2 ? (2 - int(offset & 2)) * 8 : (3 - int(offset & 3)) * 8;
        uint32_t mask = (width == 2 ? 0xFFFFu : 0xFFu) << shift;
        return (word & ~mask) | ((value << shift) & mask);
    }

    void powerOnLocked();
    void makeFlash();
    bool imageGood(uint32_t sector, const char* sig, uint32_t space, bool* fits) const;

    uint32_t read0(uint32_t offset, bool live);
    void write0(uint32_t offset, uint32_t value);
    uint32_t read1(uint32_t offset);
    void write1(uint32_t offset, uint32_t value);
    uint32_t fifoStatusBits() const;
    void i2cStart(uint32_t word);

    void advance();
    void isrDone();
    void takeMessage(uint32_t type, std::vector<uint32_t> payload);
    void reply(uint32_t type, std::vector<uint32_t> payload, uint64_t extraNs = 0);
    void statusReport(uint32_t status);
    void retime(uint64_t ns);
    void arm(uint64_t sample);
    bool startCaptures();
    bool searchTrigger(uint64_t now);
    void triggered(uint64_t t);
    void runCaptures();
    void runAcquire(uint32_t old, uint32_t value);
    void scheduleZero();
    void takeZero();
    void captureExtremes();
    void restartHolds();
    void ccdfCount();
    void ccdfClear();
    void ccdfAdvance();
    std::optional<uint64_t> searchTriggers(const std::deque<uint64_t>* list, uint64_t now);
    void deliver(bool atTick);
    void raiseInterrupt();
    std::vector<uint32_t> dmaInfo(bool host) const;

    DapFlashChip flash_;
    PciFunction pci_;
    Window w0_, w1_, w2_, fifoWindow_;
    int level_ = PCI_INT_LEVEL_FIRST;

    // DSP I/O processor
    DspMode mode_ = DspMode::Off;
    uint32_t virpt_ = 0, systat_ = 0, msgr_[5] = {}, div_[4] = {}, mr0cs0_ = 0, mr0cs1_ = 0;
    std::vector<uint32_t> other0_ = std::vector<uint32_t>(DAP_BAR0_SIZE / 4, 0);
    bool isrBusy_ = false;
    uint64_t isrDoneAt_ = 0;
    enum class Isr { None, Reset, BootCommand, Message } isr_ = Isr::None;
    uint32_t bootCmd_[2] = {};
    uint32_t bootStatus_ = 0;   // what the power-on left in DIV2

    // FPGA
    std::vector<uint32_t> fpga_ = std::vector<uint32_t>(DAP_BAR1_SIZE / 4, 0);
    std::vector<uint32_t> dpram_ = std::vector<uint32_t>(DAP_BAR2_SIZE / 4, 0);
    std::deque<uint32_t> toHost_;
    uint32_t latch_ = 0;
    bool intPending_ = false;
    bool raise_ = false;
    uint64_t i2cBusyUntil_ = 0;
    bool i2cAckErr_ = false;
    uint8_t i2cRx_ = 0, i2cPointer_ = 0;

    // the application
    bool receiving_ = false;   // a long message comes through the link FIFO
    uint32_t rxType_ = 0, rxSize_ = 0;
    std::vector<uint32_t> rxWords_;
    uint32_t echo_ = 0;
    uint32_t blkOffset_ = 0, blkSize_ = 0;
    std::map<uint32_t, uint32_t> sdram_;   // the words written; every other word reads 0
    uint32_t acqWords_ = 0;
    bool acqArmed_ = false;
    std::vector<uint32_t> zbt_;
    DapEngine engine_;
    bool continuous_ = false;   // CONT / SINGLE as last received
    bool capturing_ = false;    // between INIT and ABORT or a single capture's end
    bool fpgaOnly_ = false;     // a capture the FPGA runs without the DSP (its run bit, DSP go off)
    bool waiting_ = false;      // armed, looking for the trigger
    bool triggeredCapture_ = false;   // the last armed capture has its trigger (captured once filled)
    bool paused_ = false;
    DapFpgaSettings armed_;     // the FPGA's settings when the capture was armed
    uint64_t searchFrom_ = 0;   // the first sample that may trigger
    DapComparator comparator_;
    DapLineTrigger lineTrigger_;
    uint64_t trigAt_ = 0, holdoffUntil_ = 0, bigTraceUntil_ = 0;
    uint64_t capturedNs_ = 0, transferredNs_ = 0, processedNs_ = 0;
    std::deque<uint64_t> triggers_;
    uint32_t pulseWidth_ = 0;
    int buffer_ = 0;                      // the acquisition buffer the next capture fills
    uint32_t bufferStatus_[2] = {};       // min (bits 16-31) and peak (0-15) of each buffer's capture
    // The running holds follow the captures since their restart; a restart
    // (the hold reset register) first hands them to the readable word.
    bool holding_ = false;                // the running holds have seen a capture since their restart
    DapEngine::Extreme holdMin_, holdMax_;
    std::optional<uint32_t> heldWord_;    // what the last restart handed on (none: no capture was held)
    std::vector<uint32_t> ccdf_ = std::vector<uint32_t>(kCcdfBins, 0);
    uint32_t ccdfCount_ = 0;
    bool ccdfAvailable_ = false, ccdfOverflow_ = false;
    uint64_t ccdfStartNs_ = 0;            // a long histogram: when its counting time began
    uint64_t ccdfFills_ = 0;              // long histograms filled (their random instants' seed)
    DapInput input_;
    std::unique_ptr<DapRangeFollower> follower_;   // the head follows the range line (input_ calls it)
    DapRangedInput rangedHead_;                     // that head itself
    uint64_t sampleNs_ = kSampleNs;                 // the input's sample period
    DapInput autoZeroInput_;                        // the input during the dorrit zero window
    size_t acqFifoNext_ = 0;                       // the next word of the acquisition FIFO
    // The dorrit auto-zero: the window of the last capture not yet taken,
    // the last reading and whether it is valid.
    bool zeroPending_ = false, zeroValid_ = false;
    uint64_t zeroFrom_ = 0, zeroCount_ = 0;
    int32_t zeroHi_ = 0, zeroLo_ = 0;
    uint32_t counter_ = 0x1F00;
    // The test source's 14-bit counter: each word taken moves it on.
    uint32_t testSourceWord() {
        const uint32_t w = counter_;
        counter_ = (counter_ + 1) & 0x3FFF;
        return w;
    }
    std::deque<Event> events_;
    // The host asked for a reply or was given one since the last delivery,
    // and started no captures since (see deliver).
    bool hostExchanged_ = false;
    uint32_t taken_ = 0, lastType_ = 0;
    std::vector<uint32_t> lastPayload_;
    uint32_t linkIn_ = 0, linkLastSize_ = 0, linkOut_ = 0, outLastSize_ = 0;
};

uint32_t Window::read(uint32_t offset, int width) { return board_->read(bar_, offset, width); }
void Window::write(uint32_t offset, int width, uint32_t value) { board_->write(bar_, offset, width, value); }

// ---- flash contents -------------------------------------------------------------------

void Board::makeFlash() {
    flash_.poke(0, dapMakeBootProgram(1, 2));
    flash_.poke(kDspAppSector * DAP_FLASH_SECTOR,
                dapMakeImage({"DSP APP", 0x2C000, 2, 10, 0xD5A0u + uint32_t(index_)}));
    flash_.poke(kFpgaAppSector * DAP_FLASH_SECTOR, dapMakeImage({"FPGA APP", 0x1A000, 1, 5, 0xF0A0}));
    flash_.poke(kFpgaRecSector * DAP_FLASH_SECTOR, dapMakeImage({"FPGA REC", 0x1A000, 1, 0, 0xF0EC}));
    // The identity record: "INFO", version 3, texts with their zero bytes.
    std::vector<uint8_t> info(124, 0);
    std::memcpy(info.data(), "INFO", 4);
    info[4] = 3;
    auto text = [&](size_t at, const std::string& s) { std::memcpy(info.data() + at, s.data(), s.size()); };
    text(5, "Data Acquisition and Processing Assembly");
    text(86, "D2630-60001");
    text(98, "SIM" + std::to_string(10000 + index_));
    text(110, "1");
    text(113, "00");
    text(116, "1");
    text(119, "00");
    flash_.poke(kInfoSector * DAP_FLASH_SECTOR, info);
}

// An image in flash: its signature, its checksum range inside its space and
// the sum.  `fits` tells whether the header's ranges lie inside the space.
bool Board::imageGood(uint32_t sector, const char* sig, uint32_t space, bool* fits) const {
    const uint32_t base = sector * DAP_FLASH_SECTOR, limit = space * DAP_FLASH_SECTOR;
    std::vector<uint8_t> h = flash_.peek(base, 128);
    const uint32_t start = le32(&h[12]), end = le32(&h[16]);
    *fits = start <= end && end < limit && le32(&h[24]) < limit;
    if (std::memcmp(h.data(), sig, std::strlen(sig)) != 0) return false;
    if (!*fits) return false;
    std::vector<uint8_t> body = flash_.peek(base + start, end - start + 1);
    uint32_t sum = 0;
    for (uint8_t b : body) sum += b;
    return sum == le32(&h[8]);
}

void Board::powerOnLocked() {
    modelResume();
    flash_.reset();
    mode_ = DspMode::Off;
    virpt_ = 0;
    systat_ = 0;
    std::memset(msgr_, 0, sizeof msgr_);
    std::memset(div_, 0, sizeof div_);
    mr0cs0_ = mr0cs1_ = 0;
    isrBusy_ = false;
    isr_ = Isr::None;
    std::fill(fpga_.begin(), fpga_.end(), 0);
    toHost_.clear();
    latch_ = 0;
    intPending_ = raise_ = receiving_ = acqArmed_ = capturing_ = waiting_ = paused_ = false;
    events_.clear();
    sdram_.clear();
    zeroPending_ = zeroValid_ = false;
    zeroHi_ = zeroLo_ = 0;
    acqFifoNext_ = 0;

    bool configured = false;
    std::vector<uint8_t> boot = flash_.peek(0, 8);
    if (std::memcmp(boot.data(), "BOOT", 4) == 0) {
        bool fits = false;
        uint32_t status = 0;
        if (imageGood(kFpgaAppSector, "FPGA", kFpgaSpace, &fits)) {
            configured = true;
        } else {
            status |= ST_FPGA_HEADER;
            if (imageGood(kFpgaRecSector, "FPGA", kFpgaSpace, &fits)) {
                status |= ST_BOOT_FPGA;
                configured = true;
            } else {
                status |= ST_FPGA_LOAD;
            }
        }
        if (settings_.sdramFault) status |= ST_SDRAM;
        mode_ = DspMode::Boot;
        div_[0] = uint32_t(boot[4]) << 8 | boot[5];
        div_[2] = bootStatus_ = status;
        div_[3] = faults_.noWarm ? 0 : WARM;
    }
    if (configured != onBus_) {
        if (configured) {
            // The platform found and configured the function at start-up.
            onBus_ = pciDeviceAdd(0, kFirstDevice + index_, 0, &pci_);
        } else {
            pciDeviceRemove(&pci_);
            onBus_ = false;
        }
    }
}

// ---- BAR 0 ------------------------------------------------------------------------

uint32_t Board::read0(uint32_t offset, bool) {
    if (offset == SYSCON) return 0;
    if (offset == VIRPT) return virpt_;
    if (offset == SYSTAT) return systat_;
    if (offset >= MSGR0 && offset <= MSGR0 + 16) return msgr_[(offset - MSGR0) / 4];
    if (offset == DMASTAT) {
        uint32_t v = 0;
        if (receiving_) v |= DMASTAT_READY | DMASTAT_BUSY;
        if (faults_.dmaBusy) v |= DMASTAT_BUSY;
        return v;
    }
    if (offset == DIV0) return div_[0];
    if (offset == DIV1) return div_[1];
    if (offset == DIV2) return div_[2];
    if (offset == DIV3) return div_[3];
    if (offset == MR0CS0) return mr0cs0_;
    if (offset == MR0CS1) return mr0cs1_;
    return other0_[offset / 4];
}

void Board::write0(uint32_t offset, uint32_t value) {
    const uint64_t now = nowNs();
    if (offset == SYSCON) {
        if ((value & 1) && mode_ != DspMode::Off) {   // soft reset: the boot program starts again
            mode_ = DspMode::Boot;
            mr0cs0_ = 0;
            msgr_[4] = PS_RESET;
            div_[2] = bootStatus_;
            receiving_ = acqArmed_ = capturing_ = waiting_ = paused_ = false;
            events_.clear();
            toHost_.clear();
            virpt_ = 1;
            isrBusy_ = true;
            isr_ = Isr::Reset;
            isrDoneAt_ = now + kBootAfterResetNs;
        }
        return;
    }
    if (offset == VIRPT) {
        virpt_ = value;
        if (value == 0) return;
        if (mode_ == DspMode::Off || (isrBusy_ && isr_ == Isr::Reset)) {
            systat_ |= SYSTAT_VIRPT_PENDING;   // nobody takes it
            return;
        }
        systat_ &= ~SYSTAT_VIRPT_PENDING;
        isrBusy_ = true;
        if (mode_ == DspMode::Boot) {
            isr_ = Isr::BootCommand;
            bootCmd_[0] = msgr_[0];
            bootCmd_[1] = msgr_[1];
            isrDoneAt_ = now + (bootCmd_[0] == 0 && bootCmd_[1] == 1 ? kLoadNs : kIsrNs);
            return;
        }
        isr_ = Isr::Message;
        isrDoneAt_ = now + kIsrNs;
        const uint32_t type = msgr_[0], size = msgr_[1];
        if (type == H_HOST_DMA_ABORT) {
            receiving_ = false;
            return;
        }
        if (size > kDpRamWords) {
            receiving_ = true;
            rxType_ = type;
            rxSize_ = size;
            rxWords_.clear();
            ++linkIn_;
            linkLastSize_ = size;
            return;
        }
        takeMessage(type, std::vector<uint32_t>(dpram_.begin(), dpram_.begin() + size));
        return;
    }
    if (offset >= MSGR0 && offset <= MSGR0 + 16) {
        msgr_[(offset - MSGR0) / 4] = value;
        return;
    }
    if (offset == DIV0) div_[0] = value;
    else if (offset == DIV1) div_[1] = value;
    else if (offset == DIV2) div_[2] = value;
    else if (offset == DIV3) div_[3] = value;
    else if (offset != SYSTAT && offset != DMASTAT && offset != MR0CS0 && offset != MR0CS1) other0_[offset / 4] = value;
}

// ---- BAR 1 ------------------------------------------------------------------------

uint32_t Board::fifoStatusBits() const {
    const bool toDsp = (fpga_[MISC_CTRL / 4] & CTRL_FIFO_DIR) != 0;
    return toDsp || toHost_.empty() ? STATUS_FIFO_EMPTY : 0;
}

uint32_t Board::read1(uint32_t offset) {
    switch (offset) {
    case MISC_STATUS: {
        uint32_t v = STATUS_DAC_IDLE | STATUS_ADC_IDLE | STATUS_SPI_LINK_IDLE | STATUS_SPI_HOST_IDLE | fifoStatusBits();
        if (intPending_) v |= STATUS_DSP_INT;
        if (zeroValid_) v |= STATUS_DORRIT_VALID;
        if (!zbt_.empty() || (triggeredCapture_ && nowNs() >= capturedNs_))
            v |= STATUS_ACQUIRED | STATUS_CAPTURED | STATUS_POST_TRIG_DONE;
        return v;
    }
    case LINK_STATUS: return 0;
    case ACQ_FIFO: {
        const std::vector<uint32_t>& words = engine_.linkWords();
        return acqFifoNext_ < words.size() ? words[acqFifoNext_++] : 0;
    }
    case LINK_FIFO: {
        // One word of read pipeline: a read gives the word the previous read
        // fetched and fetches the next.
        uint32_t v = latch_;
        if (toHost_.empty()) {
            latch_ = 0;
        } else {
            latch_ = toHost_.front();
            toHost_.pop_front();
        }
        return v;   // the receive byte swap (CTRL_RX_SWAP) matches the DSP's order to the host's
    }
    case ADC_STATUS:
        return heldWord_.value_or(settings_.minMaxHold);
    case I2C: {
        uint32_t v = i2cRx_;
        if (hostCpuSpentNs() < i2cBusyUntil_) v |= I2C_BUSY;
        if (i2cAckErr_) v |= I2C_ACK_ERR;
        return v;
    }
    case DORRIT_HI: return uint32_t(zeroHi_);
    case DORRIT_LO: return uint32_t(zeroLo_);
    case CCDF_COUNT: ccdfAdvance(); return ccdfCount_;
    case PULSE_WIDTH: return pulseWidth_;
    case CCDF_STATUS: ccdfAdvance(); return (ccdfAvailable_ ? 1u : 0u) | (ccdfOverflow_ ? 1u << 5 : 0u);
    default: break;
    }
    if (offset >= CCDF_DATA) return ccdf_[(offset - CCDF_DATA) / 4];
    if (offset >= ACQ_BUFF && offset < ACQ_BUFF + 0x40) {
        const uint32_t reg = (offset - ACQ_BUFF) % 0x20;
        if (reg == 0xC) return bufferStatus_[(offset - ACQ_BUFF) / 0x20];
        if (reg >= 8) return 0;
    }
    return fpga_[offset / 4];
}

void Board::write1(uint32_t offset, uint32_t value) {
    if (offset == LINK_FIFO) {
        const uint32_t ctrl = fpga_[MISC_CTRL / 4];
        if (!(ctrl & CTRL_FIFO_ENABLE) || !(ctrl & CTRL_FIFO_DIR) || !receiving_) return;
        if (rxWords_.size() < rxSize_) {
            rxWords_.push_back(value);
            return;
        }
        receiving_ = false;   // the trailing word ends the transfer
        takeMessage(rxType_, std::move(rxWords_));
        rxWords_.clear();
        return;
    }
    if (offset == I2C) {
        i2cStart(value);
        return;
    }
    if (offset == HOLD_RESET) restartHolds();
    if (offset == RUN && !(value & RUN_DORRIT_AUTO)) zeroValid_ = zeroPending_ = false;
    if (offset == CCDF_CTRL) ccdfClear();
    if (offset == TRIG_CTRL) buffer_ = (value >> 8) & 1;   // the first buffer
    if (offset == MISC_CTRL) {
        const uint32_t old = fpga_[0];
        if ((old & CTRL_DSP_INT) && !(value & CTRL_DSP_INT)) intPending_ = false;
        if (!(value & CTRL_DSP_INT)) intPending_ = false;
        if ((old & CTRL_FIFO_ENABLE) && !(value & CTRL_FIFO_ENABLE)) {   // a disabled FIFO is emptied
            toHost_.clear();
            latch_ = 0;
        }
    }
    const uint32_t oldRun = fpga_[RUN / 4];
    if (offset == CCDF_STATUS || offset < CCDF_DATA) fpga_[offset / 4] = value;
    if (offset == RUN) runAcquire(oldRun, value);
}

// The FPGA's own acquisition: with the DSP's go off, the run bit arms the
// trigger and a trigger fills the post-trigger samples (post-trigger done),
// as the trigger loop-back test uses it; the run bit cleared ends it.  A
// capture the DSP started is left to the DSP.
void Board::runAcquire(uint32_t old, uint32_t value) {
    const bool start = !(old & RUN_ACQUIRE) && (value & RUN_ACQUIRE);
    if (start && !capturing_ && !dapFpgaSettings(fpga_.data()).dspGo) {
        capturing_ = fpgaOnly_ = true;
        paused_ = triggeredCapture_ = false;
        arm(nowNs() / sampleNs_);
        runCaptures();
    } else if (!(value & RUN_ACQUIRE) && fpgaOnly_) {
        capturing_ = waiting_ = fpgaOnly_ = false;
    }
}

void Board::i2cStart(uint32_t word) {
    const uint32_t kind = (word >> 24) & 3;
    const uint8_t addrByte = uint8_t(word), cmd = uint8_t(word >> 8), data = uint8_t(word >> 16);
    i2cBusyUntil_ = hostCpuSpentNs() + kI2cTransactionNs;
    i2cAckErr_ = !settings_.tempSensorPresent || (addrByte >> 1) != kTempSensorAddr ||
                 (kind == 2) != ((addrByte & 1) != 0);
    if (i2cAckErr_) {
        i2cRx_ = 0xFF;
        return;
    }
    if (kind == 0 || kind == 1) {
        i2cPointer_ = cmd;
        (void)data;   // no writable register is modelled
        return;
    }
    switch (i2cPointer_) {
    case 0x00: i2cRx_ = uint8_t(settings_.temperature[0]); break;
    case 0x30: i2cRx_ = uint8_t(settings_.temperature[1]); break;
    case 0x01: i2cRx_ = uint8_t(settings_.temperature[2]); break;
    case 0x31: i2cRx_ = uint8_t(settings_.temperature[3]); break;
    case 0x02: i2cRx_ = settings_.tempStatus1; break;
    case 0x35: i2cRx_ = settings_.tempStatus2; break;
    case 0xFE: i2cRx_ = settings_.tempManufId; break;
    case 0xFF: i2cRx_ = settings_.tempDieRev; break;
    default: i2cRx_ = 0; break;
    }
}

// ---- the DSP ----------------------------------------------------------------------

void Board::advance() {
    if (isrBusy_ && !faults_.virptStuck && nowNs() >= isrDoneAt_) isrDone();
    if (zeroPending_ && nowNs() >= (zeroFrom_ + zeroCount_) * sampleNs_) takeZero();
    runCaptures();
}

void Board::isrDone() {
    isrBusy_ = false;
    virpt_ = 0;
    const Isr what = isr_;
    isr_ = Isr::None;
    if (what != Isr::BootCommand) return;
    if (bootCmd_[0] != 0 || bootCmd_[1] != 1) {
        div_[2] |= ST_INVALID_VIRPT;
        return;
    }
    bool fits = false;
    if (!imageGood(kDspAppSector, "DSP", kDspAppSpace, &fits)) {
        div_[2] |= fits ? ST_DSP_HEADER : ST_DSP_LOAD;
        return;
    }
    div_[2] |= faults_.div2Bits;
    std::vector<uint8_t> h = flash_.peek(kDspAppSector * DAP_FLASH_SECTOR, 64);
    mode_ = DspMode::App;
    mr0cs0_ = uint32_t(h[48]) << 8 | h[49];
    msgr_[4] = PS_POST_SETUP;
}

void Board::takeMessage(uint32_t type, std::vector<uint32_t> payload) {
    const int32_t want = payloadWords(type);
    const bool shortFilterInfo = type >= 0x101A && type <= 0x101C && payload.size() == 2;   // selection only
    if (want == kUnknown || (want != kVariable && uint32_t(want) != payload.size() && !shortFilterInfo)) {
        statusReport(1);
        return;
    }
    ++taken_;
    lastType_ = type;
    lastPayload_ = payload;
    switch (type) {
    case D_ECHO: echo_ = payload[0]; break;
    case D_ECHO_READ: reply(R_ECHO, {echo_ ^ faults_.echoFlip}); break;
    case D_SDRAM_PARAMS:
        blkOffset_ = payload[0];
        blkSize_ = payload[1];
        break;
    case D_SDRAM_WRITE:
        for (uint64_t i = 0; i < payload.size() && blkOffset_ + i < DAP_SDRAM_WORDS; ++i)
            sdram_[uint32_t(blkOffset_ + i)] = payload[i];
        break;
    case D_SDRAM_READ: {
        uint32_t n = blkOffset_ >= DAP_SDRAM_WORDS ? 0 : std::min(blkSize_, DAP_SDRAM_WORDS - blkOffset_);
        reply(R_SDRAM_READ, sdramPeek(blkOffset_, n), uint64_t(n) * 10);
        break;
    }
    case D_HOST_DMA_INFO: reply(R_HOST_DMA_INFO, dmaInfo(true)); break;
    case D_ACQ_DMA_INFO: reply(R_ACQ_DMA_INFO, dmaInfo(false)); break;
    case D_ACQ:
        acqWords_ = std::min(payload[0], DAP_ZBT_WORDS);
        acqArmed_ = true;
        break;
    case D_ACQ_READ: reply(R_ACQ_READ, zbt_, uint64_t(zbt_.size()) * 10); break;
    case H_CONT:
        // The DSP measures from the request on, capture after capture; a
        // run already going carries on.
        continuous_ = true;
        hostExchanged_ = false;   // the host waits for what it started
        if (!capturing_) startCaptures();
        break;
    case H_SINGLE: continuous_ = false; break;
    case H_ABORT:
        capturing_ = waiting_ = paused_ = triggeredCapture_ = fpgaOnly_ = false;
        msgr_[4] = PS_INIT_OFF;
        for (auto it = events_.begin(); it != events_.end();)
            it = it->cause == 0x1 ? events_.erase(it) : it + 1;
        break;
    case H_INIT: {
        hostExchanged_ = false;
        const bool testSource = (fpga_[MISC_CTRL / 4] & CTRL_TEST_SRC) || (fpga_[RUN / 4] & RUN_TEST_DATA);
        msgr_[4] = PS_WAITING;
        if (!testSource && startCaptures()) break;
        if (!acqArmed_ || !testSource) break;
        // The test source's 14-bit counter, captured into the ZBT RAM.
        acqArmed_ = false;
        zbt_.assign(acqWords_, 0);
        for (uint32_t i = 0; i < acqWords_; ++i) {
            if (faults_.zbtGapAt != 0 && i == faults_.zbtGapAt) counter_ = (counter_ + 1) & 0x3FFF;
            zbt_[i] = counter_;
            counter_ = (counter_ + 1) & 0x3FFF;
        }
        msgr_[4] = PS_PROCESSING;
        Event e(0x1);
        e.due = nowNs() + uint64_t(acqWords_) * kSampleNs;
        events_.push_back(std::move(e));
        break;
    }
    case H_PAUSE:
        if (capturing_) paused_ = true;
        runCaptures();
        break;
    case H_RESUME:
        if (!paused_) break;
        paused_ = false;
        if (waiting_) arm(nowNs() / sampleNs_);   // what passed while paused does not trigger
        runCaptures();
        break;
    case H_PEAK_MEAS_1: case H_PEAK_MEAS_1 + 1: case H_PEAK_MEAS_1 + 2: case H_PEAK_MEAS_1 + 3: {
        const DapEngine::GateResult g = engine_.gate(int(type - H_PEAK_MEAS_1));
        std::vector<uint32_t> words;
        for (float f : g) words.push_back(std::bit_cast<uint32_t>(f));
        reply(R_PEAK_MEAS_1 + (type - H_PEAK_MEAS_1), words);
        break;
    }
    case H_RAW_LRANGE: case H_RAW_LRANGE + 1: {
        const auto r = engine_.raw(int(type - H_RAW_LRANGE));
        reply(R_RAW_LRANGE + (type - H_RAW_LRANGE), {r[0], r[1], r[2]});
        break;
    }
    default: {
        uint32_t replyType = 0;
        std::vector<uint32_t> words;
        if (!engine_.answer(type, payload, &replyType, &words)) {
            engine_.take(type, payload);
            break;
        }
        const uint64_t sendNs = uint64_t(words.size()) * 10;
        if (type == H_BIG_TRACE) {
            bigTraceUntil_ = nowNs() + kReplyNs + sendNs;
            msgr_[4] = PS_BIG_TRACE;
        }
        reply(replyType, std::move(words), sendNs);
        break;
    }
    }
}

std::vector<uint32_t> Board::dmaInfo(bool host) const {
    // locked, mode, errCount, linkIntCount, linkLastInt, linkSize, linkNextTcb,
    // extIntCount, extLastInt, extSize, extAddr, extNextTcb
    if (host) return {0, 1, 0, linkIn_, linkIn_ ? 1u : 0u, linkLastSize_, 0, linkOut_, 0, outLastSize_, 0, 0};
    return {0, 2, 0, 0, 0, 0, 0, uint32_t(zbt_.empty() ? 0 : 1), 0, uint32_t(zbt_.size()), 0, 0};
}

// Starts measuring the peak path's captures; false for the test source or
// while no capture size was given.
bool Board::startCaptures() {
    const bool testSource = (fpga_[MISC_CTRL / 4] & CTRL_TEST_SRC) || (fpga_[RUN / 4] & RUN_TEST_DATA);
    if (testSource || engine_.captureSamples() == 0) return false;
    msgr_[4] = PS_WAITING;
    capturing_ = true;
    fpgaOnly_ = false;
    paused_ = false;
    engine_.start();
    arm(nowNs() / sampleNs_);
    runCaptures();
    return true;
}

// A new sample period counts the board's samples afresh: what it holds in
// samples of the old period (hold-off, dorrit zero window, trigger instants)
// goes, and a capture waiting for its trigger is armed again from now.
void Board::retime(uint64_t ns) {
    if (ns == sampleNs_) return;
    sampleNs_ = ns;
    holdoffUntil_ = 0;
    zeroPending_ = false;
    triggers_.clear();
    if (capturing_ && waiting_) arm(nowNs() / sampleNs_);
}

// Arms the trigger for a capture at `sample`: the pre-trigger samples must be
// in the buffer and the hold-off past before a trigger is taken.
void Board::arm(uint64_t sample) {
    armed_ = dapFpgaSettings(fpga_.data());
    armed_.fixedPath = engine_.fixedPath();
    const uint64_t step = uint64_t(armed_.decimation) + 1;
    searchFrom_ = std::max(sample + armed_.preSamples() * step, holdoffUntil_);
    waiting_ = true;
    triggeredCapture_ = false;
    if (follower_) follower_->arm(armed_.blockOf(sample) * step, armed_);
    comparator_ = DapComparator(armed_, &input_, searchFrom_);
    lineTrigger_ = DapLineTrigger(routedLine(motherboardTriggerControl()), armed_.negative,
                                  armed_.mode == DapTrigMode::ExternalLevel, searchFrom_);
}

std::optional<uint64_t> Board::searchTriggers(const std::deque<uint64_t>* list, uint64_t now) {
    if (list == nullptr) return std::nullopt;
    for (uint64_t t : *list)
        if (t >= searchFrom_ && t <= now) return t;
    return std::nullopt;
}

// Looks for the armed capture's trigger up to sample `now`.
bool Board::searchTrigger(uint64_t now) {
    if (now < searchFrom_) return false;
    const uint64_t recent = now > kSearchWindow ? std::max(searchFrom_, now - kSearchWindow) : searchFrom_;
    if (comparator_.next() < recent) comparator_.restartAt(recent);
    if (lineTrigger_.next() < recent) lineTrigger_.restartAt(recent);
    std::optional<uint64_t> t;
    const uint64_t last = std::min(now, std::max(searchFrom_, comparator_.next()) + kSearchStep);
    if (armed_.mode == DapTrigMode::Immediate) {
        t = searchFrom_;
    } else if (!armed_.runTrig && !armed_.contTrig) {
        return false;
    } else if (armed_.mode == DapTrigMode::Internal) {
        // In pieces, while the share lasts; the search goes on from where
        // it stopped.
        constexpr uint64_t kPiece = 4096;
        do {
            const uint64_t end = std::min(last, comparator_.next() + kPiece - 1);
            t = spendingShare([&] { return comparator_.search(end); });
        } while (!t && comparator_.next() <= last && workShare.left());
    } else if (armed_.mode == DapTrigMode::Slave) {
        t = searchTriggers(boardTriggers(1 - index_, true), now);
    } else {
        // The line's search goes on from where it stopped, however long the
        // wait for an edge.
        const uint16_t control = motherboardTriggerControl();
        const uint32_t route = control & 3;
        t = routedLine(control) != nullptr
                ? lineTrigger_.search(std::min(now, std::max(searchFrom_, lineTrigger_.next()) + kSearchStep))
                : searchTriggers(boardTriggers(int(route) - 1, false), now);
    }
    if (!t) return false;
    triggered(*t);
    return true;
}

// The trigger at sample t: the FPGA fills the post-trigger samples, the DSP
// takes the capture over and measures it.
void Board::triggered(uint64_t t) {
    waiting_ = false;
    triggeredCapture_ = true;
    trigAt_ = t;
    holdoffUntil_ = t + armed_.holdoffSamples();
    if (armed_.pulse) pulseWidth_ = comparator_.pulseWidth();
    triggers_.push_back(t);
    if (triggers_.size() > kTriggersKept) triggers_.pop_front();
    const uint64_t n = engine_.captureSamples(), pre = armed_.preSamples();
    const uint64_t after = std::max<uint64_t>(armed_.postSamples(), n > pre ? n - pre : 0);
    capturedNs_ = (armed_.blockOf(t) + after) * (uint64_t(armed_.decimation) + 1) * sampleNs_;
    transferredNs_ = capturedNs_ + n * settings_.transferNsPerSample;
    processedNs_ = transferredNs_ + n * settings_.processingNsPerSample;
    scheduleZero();
}

// With the dorrit auto-zero on, the trigger logic zeroes the sensor once the
// capture is in: after its hold-off the FPGA averages 2^length samples of
// both paths; the next trigger waits for the window's end.
void Board::scheduleZero() {
    if (zeroPending_) takeZero();   // the previous window has passed: this trigger came after it
    if (!armed_.dorritAuto) return;
    zeroFrom_ = capturedNs_ / sampleNs_ + armed_.dorritHoldoff;
    zeroCount_ = uint64_t(1) << armed_.dorritLength;
    zeroPending_ = true;
    holdoffUntil_ = std::max(holdoffUntil_, zeroFrom_ + zeroCount_);
}

// The zero window's mean high- and low-gain codes, rounded to the nearest
// (halves away from 0), into the zero registers, which the DSP reads.  The
// trigger logic's zero signal is asserted throughout the window.
void Board::takeZero() {
    zeroPending_ = false;
    int64_t hi = 0, lo = 0;
    const DapInput& in = autoZeroInput_ ? autoZeroInput_ : input_;
    for (uint64_t n = zeroFrom_; n < zeroFrom_ + zeroCount_; ++n) {
        const DapSample s = in ? in(n) : DapSample{};
        hi += s.hiCode;
        lo += s.loCode;
    }
    zeroHi_ = int32_t(std::lround(double(hi) / double(zeroCount_)));
    zeroLo_ = int32_t(std::lround(double(lo) / double(zeroCount_)));
    zeroValid_ = true;
    engine_.takeDorritZero(zeroHi_, zeroLo_);
}

// The capture's lowest and highest samples into its buffer's status word and
// the min / max holds; the next capture fills the other buffer.
void Board::captureExtremes() {
    const DapEngine::Extreme lo = engine_.captureMin(), hi = engine_.captureMax();
    bufferStatus_[buffer_] = uint32_t(lo.word) << 16 | hi.word;
    buffer_ ^= 1;
    if (!holding_ || lo.output < holdMin_.output) holdMin_ = lo;
    if (!holding_ || hi.output > holdMax_.output) holdMax_ = hi;
    holding_ = true;
}

// The hold reset hands the extremes of the captures since the last restart
// to the readable word and starts the running holds again, so a reset then
// a read gives the extremes measured in between, whenever the captures
// ended.  With none in between the board's fixed word shows.
void Board::restartHolds() {
    if (holding_) heldWord_ = uint32_t(holdMin_.word) << 16 | holdMax_.word;
    else heldWord_.reset();
    holding_ = false;
}

void Board::ccdfClear() {
    std::fill(ccdf_.begin(), ccdf_.end(), 0);
    ccdfCount_ = 0;
    ccdfAvailable_ = ccdfOverflow_ = false;
    ccdfStartNs_ = nowNs();
}

namespace {
// The range select of the control (values above the last range take the last).
int ccdfRange(uint32_t ctrl) { return std::min<int>((ctrl >> 2) & 7, DAP_CCDF_RANGES - 1); }
}  // namespace

// A histogram up to DAP_CCDF_EXACT_LIMIT counts the capture's samples by their
// raw code until it holds its length; in continuous mode a full histogram
// starts again with the next capture, in single mode it stays until the
// control is written.  A longer one is filled by time (ccdfAdvance).
void Board::ccdfCount() {
    const uint32_t ctrl = fpga_[CCDF_CTRL / 4];
    if (!(ctrl & 1)) return;
    const uint64_t length = uint64_t(fpga_[CCDF_LENGTH / 4]) + 1;
    if (length > DAP_CCDF_EXACT_LIMIT) return;
    const bool single = (ctrl >> 1) & 1;
    if (ccdfAvailable_) {
        if (single) return;
        ccdfClear();
    }
    const int range = ccdfRange(ctrl);
    for (uint16_t word : engine_.codeWords()) {
        if (ccdfCount_ >= length) break;
        const int bin = dapCcdfBin(range, word >> 14 & 1, word & 0x3FFF);
        if (bin < 0)
            ccdfOverflow_ = true;
        else
            ++ccdf_[size_t(bin)];
        ++ccdfCount_;
    }
    if (ccdfCount_ >= length) ccdfAvailable_ = true;
}

// A long histogram is full once its length of sample periods has passed since
// counting began; it is filled from the input over that time.  In continuous
// mode the next one counts from there and replaces it when full; in single
// mode it stays until the control is written.
void Board::ccdfAdvance() {
    const uint32_t ctrl = fpga_[CCDF_CTRL / 4];
    const uint64_t length = uint64_t(fpga_[CCDF_LENGTH / 4]) + 1;
    if (!(ctrl & 1) || length <= DAP_CCDF_EXACT_LIMIT) return;
    const bool single = (ctrl >> 1) & 1;
    if (ccdfAvailable_ && single) return;
    const uint64_t span = length * sampleNs_, now = nowNs();
    if (now < ccdfStartNs_ + span) return;
    // Histograms completed since: the last one shows (in single mode the first).
    const uint64_t full = single ? 1 : (now - ccdfStartNs_) / span;
    const uint64_t start = ccdfStartNs_ + (full - 1) * span;
    DapFpgaSettings fpga = dapFpgaSettings(fpga_.data());
    fpga.fixedPath = engine_.fixedPath();
    // A head that follows the range line is sampled on its lower range: the
    // line steps sample by sample and cannot jump to random instants.
    DapInput levels = input_;
    std::optional<DapOnRange> lower;   // the head's block form on its lower range
    if (const DapRangedBlockInput* b = rangedHead_.target<DapRangedBlockInput>()) {
        lower.emplace(b->source, 0);
        levels = DapBlockInput{&*lower};
    } else if (rangedHead_) {
        levels = [h = rangedHead_](uint64_t n) { return h(n, 0); };
    }
    std::vector<uint32_t> bins;
    ccdfOverflow_ = dapCcdfFill(levels, fpga, ccdfRange(ctrl), start / sampleNs_, length, ++ccdfFills_, bins);
    std::fill(ccdf_.begin(), ccdf_.end(), 0);
    std::copy(bins.begin(), bins.end(), ccdf_.begin());
    ccdfCount_ = uint32_t(std::min<uint64_t>(length, UINT32_MAX));
    ccdfAvailable_ = true;
    ccdfStartNs_ = single ? start : start + span;
}

// Moves the captures on to the present time: trigger searches, finished
// measurements (measurement complete), the next capture of a continuous run,
// and the processing state in MSGR4.
void Board::runCaptures() {
    if (!capturing_) return;
    if (paused_) {
        msgr_[4] = PS_PAUSED;
        return;
    }
    const uint64_t ns = nowNs(), now = ns / sampleNs_;
    for (int guard = 0; capturing_ && guard < 1000; ++guard) {
        if (!workShare.left()) break;
        if (waiting_ && !searchTrigger(now)) break;
        if (waiting_ || !armed_.dspGo || ns < processedNs_) break;
        // While a measurement complete waits for the host, a continuous run's
        // further captures go unmeasured (the host's pace bounds the work).
        // The last capture of a run is measured and signalled whatever
        // waits: the host counts on its measurement complete.
        const bool waitingHost = (msgr_[3] & 0x1) != 0 ||
                                 std::any_of(events_.begin(), events_.end(), [](const Event& e) { return e.cause == 0x1; });
        if (!(continuous_ && waitingHost)) {
            const bool complete = spendingShare(
                [&] { return engine_.capture(input_, armed_.blockOf(trigAt_) - armed_.preSamples(), armed_); });
            acqFifoNext_ = 0;
            captureExtremes();
            ccdfCount();
            if (complete) {
                Event e(0x1);
                e.due = processedNs_;
                events_.push_back(std::move(e));
            }
        }
        if (continuous_) {
            arm(processedNs_ / sampleNs_);
        } else {
            capturing_ = false;
            msgr_[4] = PS_INIT_OFF;
        }
    }
    if (!capturing_) return;
    if (ns < bigTraceUntil_) msgr_[4] = PS_BIG_TRACE;
    else if (waiting_ || ns < capturedNs_ || !armed_.dspGo) msgr_[4] = PS_WAITING;
    else if (ns < transferredNs_) msgr_[4] = PS_TRANSFER;
    else msgr_[4] = PS_PROCESSING;
}

void Board::reply(uint32_t type, std::vector<uint32_t> payload, uint64_t extraNs) {
    if (faults_.noReply) return;
    hostExchanged_ = true;
    Event e(0x2);
    e.type = faults_.replyType != 0 ? faults_.replyType : type;
    e.payload = std::move(payload);
    e.due = nowNs() + kReplyNs + extraNs;
    events_.push_back(std::move(e));
    wakeModelWithin(kReplyNs + extraNs);
}

void Board::statusReport(uint32_t status) {
    Event e(0x4);
    e.status = status;
    e.due = nowNs() + kReplyNs;
    events_.push_back(std::move(e));
    wakeModelWithin(kReplyNs);
}

// One event at a time, once the host has taken the previous one (cause bits
// cleared, link FIFO read out); replies and status reports first, and a
// measurement complete only at a tick, once the host is through with its
// requests (dap_engine.md, "Delivery to the host").
void Board::deliver(bool atTick) {
    if (msgr_[3] != 0 || !toHost_.empty() || intPending_) return;
    const bool exchanged = hostExchanged_;
    if (atTick) hostExchanged_ = false;
    if (events_.empty()) return;
    const uint64_t now = nowNs();
    auto firstDue = [&](bool measurement) {
        auto e = events_.begin();
        while (e != events_.end() && (e->due > now || (e->cause == 0x1) != measurement)) ++e;
        return e;
    };
    auto due = firstDue(false);
    if (due == events_.end() && atTick && !exchanged) due = firstDue(true);
    if (due == events_.end()) return;
    if (due->cause & 0x2) hostExchanged_ = true;
    Event e = std::move(*due);
    events_.erase(due);
    if (e.cause & 0x2) {
        msgr_[0] = e.type;
        msgr_[1] = uint32_t(e.payload.size());
        if (e.payload.size() <= kDpRamWords) {
            std::copy(e.payload.begin(), e.payload.end(), dpram_.begin());
        } else {
            toHost_.assign(e.payload.begin(), e.payload.end());
            ++linkOut_;
            outLastSize_ = uint32_t(e.payload.size());
        }
    }
    if (e.cause & 0x4) msgr_[2] = e.status;
    if ((e.cause & 0x1) && !capturing_) msgr_[4] = PS_INIT_OFF;
    if ((e.cause & 0x2) && e.type == R_BIG_TRACE && !capturing_) msgr_[4] = PS_INIT_OFF;
    msgr_[3] |= e.cause;
    raiseInterrupt();
}

void Board::raiseInterrupt() {
    if (!(fpga_[MISC_CTRL / 4] & CTRL_DSP_INT)) return;
    intPending_ = true;
    raise_ = true;
}

// ---- the boards -----------------------------------------------------------------------

// The list of boards against their install and removal, and each round of
// services (serviceAll).  The boards' own captures read the list without it
// (boardTriggers): it changes only at install and removal.
std::mutex installLock;
std::vector<std::unique_ptr<Board>> boards;
std::atomic<TASK_ID> modelTask{0};   // read by the boards' bus handlers (wakeModelWithin)
uint64_t modelSession = 0;
bool replyPending = false;   // the model task's: a reply waited at its last service

const std::deque<uint64_t>* boardTriggers(int index, bool mustBeMaster) {
    if (index < 0 || index >= int(boards.size())) return nullptr;
    const Board& b = *boards[size_t(index)];
    return mustBeMaster && !b.isMaster() ? nullptr : &b.triggers();
}

uint64_t servedTick = UINT64_MAX;   // the tick of the model task's last service

// The model rests while a service would change nothing but the time the
// boards read (every board quiescent, no DMA line to raise): the ticks only
// set the boards' time as a service would have, in the tick's interrupt
// work, until a bus cycle, a DMA transfer's end or a power-on gives the
// boards work again (modelResume); the next tick serves them as before.
// Guarded by the bus lock.
bool resting = false;
// On the simulated clock a rest lasts this many ticks at most and ends like
// any tick's service (chosen: one second at 100 ticks a second).
constexpr uint64_t kRestTicks = 100;

WDOG_ID tickDog = nullptr;
void modelTick(long);
void simulatedRestTick(long);

void restEnds(bool quiet);

// The boards' time as a service now leaves it: the simulated clock's time
// base, or the tick's time.
uint64_t serviceNs(uint64_t tick) {
    return kernelIsSimulated() ? kernelTimeBase() * 40 : tick * 1'000'000'000ull / clockRate();
}

// Services every board; true when a reply or a status report still waits.
// The simulated clock's time base moves between ticks too; the others' board
// time is the tick's.  A service that finds nothing left to do lets the
// model rest (not on the virtual clock, whose model task sees every tick).
bool serviceAll() {
    bool atTick = true;
    const bool canRest = kernelRunning() && modelTask != 0 && !kernelIsVirtual();
    if (kernelRunning()) {
        const uint64_t tick = tickGet64();
        atTick = tick != servedTick;
        servedTick = tick;
        kernelNs.store(serviceNs(tick), std::memory_order_relaxed);
    }
    std::vector<int> levels;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> g(installLock);
        BusCycleLock bl;
        bool quiet = canRest;
        for (auto& b : boards) {
            if (b->service(atTick)) levels.push_back(b->level());
            waiting = waiting || b->replyWaiting();
            quiet = quiet && b->quiescent();
        }
        restEnds(quiet);
    }
    for (int level : levels) pciRaiseInterrupt(level);
    dmaControllerService();
    if (dmaControllerRaising()) modelResumeLocked();   // a transfer ended meanwhile
    return waiting;
}

bool modelResting() {
    BusCycleLock bl;
    return resting;
}

// A tick of a resting model (interrupt context): the boards' time moves as
// the tick's service would have moved it, and the tick watchdog waits for
// the rest's end.  False once the rest has ended.
bool restTick() {
    // A bus held by a service or a cycle is no rest; the tick leaves the
    // service to the task rather than wait for the bus.
    BusCycleLock bl(std::try_to_lock);
    if (!bl.owns() || !resting) return false;
    kernelNs.store(serviceNs(tickGet64()), std::memory_order_relaxed);
    restParked = true;
    return true;
}

// A service found the boards quiet or not: a rest ended by a service (not
// by a bus cycle) starts the waiting watchdog again too.
void restEnds(bool quiet) {
    resting = quiet;
    if (quiet || !restParked) return;
    restParked = false;
    kernelWatchdogNextTick(tickDog, kernelIsSimulated() ? simulatedRestTick : modelTick, 0);
}

// The end of a rest whose watchdog waits: the boards' time as the ticks of
// the rest would have left it, and the watchdog for the next tick, which
// serves the model as before.
void modelResume() {
    if (resting && restParked) {
        restTimeNow();
        restParked = false;
        kernelWatchdogNextTick(tickDog, kernelIsSimulated() ? simulatedRestTick : modelTick, 0);
    }
    resting = false;
}

void modelResumeLocked() {
    BusCycleLock bl;
    modelResume();
}

// The model is served at each tick by a watchdog routine.  Real clock: in
// the tick's interrupt context while the CPU is idle, as the task would be
// at once; a busy CPU leaves the tick's service to the task, which runs
// before every firmware task.  So an idle instrument's tick wakes no task.
// Simulated clock: the routine runs only while the model rests and ends the
// task's rest at the first tick after it.  The watchdog and the signal live
// as long as the kernel session; a routine that finds the model removed does
// not arm the watchdog again.
SEM_ID tickWake = nullptr;   // signal: a tick's service left to the task
uint64_t tickSession = UINT64_MAX;

void modelTick(long) {
    if (modelTask == 0) return;
    if (restTick()) return;
    wdStart(tickDog, 1, modelTick, 0);
    if (kernelCpuIdle())
        serviceAll();
    else
        semGive(tickWake);
}

void simulatedRestTick(long) {
    if (modelTask == 0) return;
    if (!restTick()) kernelWakeWithin(modelTask, 0);   // served at this tick, as at any other
}

// Once a tick; on the simulated clock also when a reply falls due (the
// reply wakes the task), and every reply time while one waits for the host
// to take the previous event, as a DSP hands its replies over within
// microseconds; a resting model waits for the tick after its rest.
int modelEntry(long, long, long, long, long, long, long, long, long, long) {
    if (!kernelIsSimulated() && !kernelIsVirtual()) {
        for (;;) {
            semTake(tickWake, WAIT_FOREVER);
            serviceAll();
        }
    }
    if (!kernelIsSimulated()) {
        for (;;) {
            taskDelay(1);
            serviceAll();
        }
    }
    constexpr uint64_t kReplyCounts = kReplyNs / 40;
    for (;;) {
        const uint64_t perTick = 25000000ull / clockRate();
        const uint64_t tick = tickGet64();
        const uint64_t nextTick = (tick + 1) * perTick;
        const uint64_t now = kernelTimeBase();
        uint64_t until = replyPending ? std::min(nextTick, now + kReplyCounts) : nextTick;
        if (modelResting()) {
            wdStart(tickDog, 1, simulatedRestTick, 0);
            until = (tick + kRestTicks) * perTick;
        }
        taskDelayUntil(until);
        replyPending = serviceAll();
    }
}

void wakeModelWithin(uint64_t ns) {
    if (modelTask != 0) kernelWakeWithin(modelTask, ns / 40);
}

}  // namespace

void dapBoardsInstall(int count, const DapBoardSettings& settings) {
    dapBoardsRemove();
    boardHostEnsure();
    dmaControllerInstall();
    {
        std::lock_guard<std::mutex> g(installLock);
        BusCycleLock bl;
        for (int i = 0; i < count && i < 2; ++i)
            boards.push_back(
                std::make_unique<Board>(i, hostStatePath("dap" + std::to_string(i) + "_flash.bin"), settings));
    }
    servedTick = UINT64_MAX;   // a new kernel session counts its ticks from 0 again
    replyPending = false;
    {
        BusCycleLock bl;
        resting = false;
        restParked = false;
    }
    if (kernelRunning()) {
        // Above every firmware task: the DSP sees each tick before its host polls.
        const bool ticked = !kernelIsSimulated() && !kernelIsVirtual();
        if (!kernelIsVirtual() && tickSession != kernelSession()) {
            tickDog = wdCreate();
            tickWake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
            tickSession = kernelSession();
        }
        modelTask = taskSpawn("tDapModel", 1, 0, 8192, modelEntry);
        modelSession = kernelSession();
        if (ticked) wdStart(tickDog, 1, modelTick, 0);
    }
}

void dapBoardsRemove() {
    if (modelTask != 0 && kernelRunning() && kernelSession() == modelSession) {
        taskDelete(modelTask);
        if (tickSession == modelSession) wdCancel(tickDog);
    }
    modelTask = 0;
    {
        std::lock_guard<std::mutex> g(installLock);
        BusCycleLock bl;
        boards.clear();
    }
    dmaControllerRemove();
}

int dapBoardCount() {
    std::lock_guard<std::mutex> g(installLock);
    return int(boards.size());
}

DapBoard* dapBoard(int index) {
    std::lock_guard<std::mutex> g(installLock);
    return index >= 0 && index < int(boards.size()) ? boards[size_t(index)].get() : nullptr;
}

void dapBoardsService() { serviceAll(); }

void dapModelResume() { modelResume(); }

void dapSetExternalTrigger(DapLine line) {
    BusCycleLock bl;
    rearTriggerInput = std::move(line);
}

void dapSetAnalogTrigger(int channel, DapLine line) {
    if (channel != 0 && channel != 1) return;
    BusCycleLock bl;
    analogTriggerInput[channel] = std::move(line);
}
