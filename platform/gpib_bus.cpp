/*
 * Models a GPIB interface chip and its glue registers as the firmware sees them through the FPGA
 * port, and at the other end of the bus the controller that drives it. Both sides meet in one port
 * object under BusCycleLock. The controller queues command and data bytes; pump() hands them over
 * until a holdoff stops it, and the firmware's register accesses release the holdoff and pump on.
 * Changes are counted and, after the bus cycle, raise the interrupt and wake a waiting controller.
 * Transfers address the device first, then wait in waitFor() for the outcome.
 */
#include "platform/gpib_bus.h"

#include <atomic>
#include <deque>
#include <utility>

#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/fpga_host.h"
#include "platform/kernel.h"

namespace {

// ---- the chip's registers and bits ------------------------------------------------------------
enum : uint8_t { INT0 = 0x80, INT1 = 0x40, BI = 0x20, BO = 0x10, END = 0x08, SPAS = 0x04, RLC = 0x02, MAC = 0x01 };
enum : uint8_t { GET = 0x80, ERR = 0x40, UNC = 0x20, APT = 0x10, DCAS = 0x08, MA = 0x04, SRQI = 0x02, IFCI = 0x01 };
// Bits of as_. ATN is not kept there: reading the address status merges it in from the line.
enum : uint8_t { REM = 0x80, LLO = 0x40, ATN = 0x20, LPAS = 0x10, TPAS = 0x08, LADS = 0x04, TADS = 0x02, ULPA = 0x01 };
// Bus status register.
enum : uint8_t { B_ATN = 0x80, B_DAV = 0x40, B_NDAC = 0x20, B_NRFD = 0x10, B_EOI = 0x08, B_SRQ = 0x04, B_IFC = 0x02,
                 B_REN = 0x01 };

// Port offsets of the design's GPIB window (from the port's start).
constexpr uint32_t kWindow = 0x20;
constexpr uint32_t kFpgaIntEnable = 0x01;    // bit 0x20: the GPIB chip's interrupt passes
constexpr uint32_t kFpgaTransceivers = 0x03; // bit 0: the chip's bus drivers are on
constexpr uint32_t kChip = 0x10;             // the chip's eight registers
constexpr uint32_t kIntPolarity = 0x18;      // 0: the chip's active-low INT
constexpr uint32_t kIntRoute = 0x19;         // 0x20: to the processor's external interrupt 31

// Counts of kernelTimeBase() per millisecond: a timeout of 2000 ms is 50,000,000 counts.
constexpr uint64_t kCountsPerMs = 25000;

// One byte from the controller: a command when atn is set, otherwise data, with eoi on the byte
// that ends the message.
struct Item {
    uint8_t byte;
    bool atn;
    bool eoi;
};

// The chip, the bus lines and the controller's side of the handshake; all
// under the bus lock (BusCycleLock).
class GpibPort : public BusDevice {
public:
    uint32_t read(uint32_t offset, int width) override {
        // Wider accesses touch no register, so they cannot clear a status by reading it.
        if (width != 1) return width == 4 ? 0xFFFFFFFF : 0xFFFF;
        if (offset < kChip || offset >= kChip + 8) return glueRead(offset);
        return chipRead(offset - kChip);
    }
    void write(uint32_t offset, int width, uint32_t value) override {
        if (width != 1) return;
        uint8_t v = static_cast<uint8_t>(value);
        if (offset >= kChip && offset < kChip + 8) return chipWrite(offset - kChip, v);
        glueWrite(offset, v);
        // chipWrite() reports its own change; a glue write needs it here, since it can open the
        // interrupt path or put the chip on the bus.
        changed();
    }

    void powerOn() {
        *this = GpibPort();
    }

    // ---- lines and state the controller sees --------------------------------------------------
    bool online() const { return !reset_ && (fpgaTransceivers_ & 1) != 0; }
    bool pathOpen() const {
        return (fpgaIntEnable_ & 0x20) != 0 && intPolarity_ == 0 && intRoute_ == 0x20;
    }
    bool intAsserted() const {
        if (!online() || dai_ || !pathOpen()) return false;
        // 0x3F leaves out INT0 and INT1, which chipRead() computes and st0_ does not hold. A
        // pending BO asserts the line only if mask0_ has 0x10.
        return (st0_ & mask0_ & 0x3F) != 0 || (st1_ & mask1_) != 0;
    }
    bool srqLine() const { return online() && (rsv2_ || (spoll_ & 0x40) != 0); }
    uint8_t myAddress() const { return address_ & 0x1F; }
    // Bit 0x20 of the address register turns listening off and 0x40 talking: 0x25 talks at address
    // 5 but does not listen there.
    bool listensAt(int a) const { return online() && (address_ & 0x20) == 0 && myAddress() == a; }
    bool talksAt(int a) const { return online() && (address_ & 0x40) == 0 && myAddress() == a; }

    // The controller's message: queued, then taken as the holdoffs allow.
    void queue(const Item& i) { queue_.push_back(i); }
    void dropQueue() { queue_.clear(); }
    // Whether the listener went (unaddressed, reset or off the bus) while
    // data bytes of the controller's were still to come; cleared by asking.
    bool takeListenerGone() { return std::exchange(listenerGone_, false); }
    // A held data byte counts only while the chip is a listener, so unaddressing it does not keep
    // the controller waiting.
    bool queueDone() const { return queue_.empty() && !dacHold_ && !(rfdHold_ && listener()); }
    bool dataPending() const { return !queue_.empty() || (rfdHold_ && listener()); }

    void setAtn(bool on) {
        if (atn_ == on) return;
        atn_ = on;
        // With ATN gone an addressed talker becomes active: it hands over its loaded byte or asks
        // for one.
        if (!on) enterActive();
        changed();
    }
    void setRen(bool on) {
        ren_ = on;
        if (!on) setRemote(false, false);
        changed();
    }
    bool ren() const { return ren_; }
    void ifc() {
        if (online()) {
            bool was = (as_ & (LADS | TADS)) != 0;
            as_ &= ~(LADS | TADS | LPAS | TPAS | ULPA);
            spms_ = false;
            st1_ |= IFCI;
            if (was) st0_ |= MAC;
        }
        queue_.clear();
        dacHold_ = false;
        changed();
    }

    // The controller as listener: ready for `max` more bytes.
    void startRead(size_t max) {
        reading_ = true;
        readMax_ = max;
        readData_.clear();
        readEnded_ = false;
        // A byte loaded earlier goes out at once if the talker is already active; under ATN it
        // waits for setAtn(false).
        takeOut();
    }
    void stopRead() { reading_ = false; }
    bool readDone() const { return readEnded_ || readData_.size() >= readMax_; }
    bool readEnded() const { return readEnded_; }
    const std::string& readData() const { return readData_; }

    // Serial poll: the chip talks its status byte while the controller reads.
    bool pollByte(uint8_t* b) {
        if (!online() || !spms_ || !(as_ & TADS) || atn_) return false;
        // Bit 6 of the status is the request, from either source: spoll_ 0x01 with rsv2_ set gives
        // 0x41.
        bool rsv = rsv2_ || (spoll_ & 0x40) != 0;
        *b = static_cast<uint8_t>((spoll_ & 0xBF) | (rsv ? 0x40 : 0));
        if (rsv) {
            // The service request is answered: SRQ goes with the poll.
            rsv2_ = false;
            spoll_ &= 0xBF;
            st0_ |= SPAS;
        }
        changed();
        return true;
    }
    uint8_t ppollByte() const { return online() ? pp_ : 0; }

    uint64_t changes() const { return changes_; }

    // Processes the queue as far as the chip takes it.
    void pump() {
        while (!queue_.empty()) {
            const Item i = queue_.front();
            if (i.atn) {
                if (dacHold_) return;
                setAtn(true);
                queue_.pop_front();
                commandByte(static_cast<uint8_t>(i.byte & 0x7F));
                changed();
            } else {
                setAtn(false);
                if (!listener()) {   // nobody takes the rest: the controller's write has failed
                    while (!queue_.empty() && !queue_.front().atn) queue_.pop_front();
                    listenerGone_ = true;
                    continue;
                }
                // One byte at a time: the next waits in the queue until the firmware has read or
                // released the last one, otherwise di_ would be overwritten.
                if (rfdHold_) return;
                queue_.pop_front();
                di_ = i.byte;
                diEnd_ = i.eoi;
                rfdHold_ = true;
                st0_ |= BI | (i.eoi ? END : 0);
                changed();
            }
        }
    }

private:
    bool listener() const { return online() && (as_ & LADS) != 0; }
    // In serial poll mode the status byte goes out through pollByte() instead, so no data byte is
    // asked for or taken.
    bool talkerActive() const { return online() && (as_ & TADS) != 0 && !atn_ && !spms_; }

    // The interrupt line is level-driven: a change that leaves it asserted
    // raises it once the bus cycle is through.
    void changed();

    // ---- glue ------------------------------------------------------------------------------------
    uint32_t glueRead(uint32_t offset) const {
        switch (offset) {
        case kFpgaIntEnable: return fpgaIntEnable_;
        case kFpgaTransceivers: return fpgaTransceivers_;
        case kIntPolarity: return intPolarity_;
        case kIntRoute: return intRoute_;
        default: return 0xFF;
        }
    }
    void glueWrite(uint32_t offset, uint8_t v) {
        switch (offset) {
        case kFpgaIntEnable: fpgaIntEnable_ = v; break;
        case kFpgaTransceivers: fpgaTransceivers_ = v; break;
        case kIntPolarity: intPolarity_ = v; break;
        case kIntRoute: intRoute_ = v; break;
        default: break;
        }
    }

    // ---- chip registers --------------------------------------------------------------------------
    uint32_t chipRead(uint32_t reg) {
        switch (reg) {
        case 0: {
            uint8_t v = static_cast<uint8_t>(st0_ & 0x3F);
            // The summary bits are worked out before st0_ is cleared: BO alone, with 0x10 in
            // mask0_, reads 0x90. st1_ stays until its own register is read.
            if ((st0_ & mask0_ & 0x3F) != 0) v |= INT0;
            if ((st1_ & mask1_) != 0) v |= INT1;
            st0_ = 0;
            return v;
        }
        case 1: {
            uint8_t v = st1_;
            st1_ = 0;
            return v;
        }
        case 2: return static_cast<uint8_t>((as_ & ~ATN) | (atn_ ? ATN : 0));
        case 3: return busStatus();
        case 6: return cpt_;
        case 7: {
            // The byte is saved first, because releasing the hold pumps the queue and may
            // overwrite di_ with the next one. With hdfa_, or hdfe_ on an END byte, the hold stays
            // until the firmware gives auxiliary command 0x02.
            uint8_t v = di_;
            if (rfdHold_ && !hdfa_ && !(hdfe_ && diEnd_)) releaseRfd();
            return v;
        }
        default: return 0xFF;
        }
    }
    uint8_t busStatus() const {
        uint8_t b = 0;
        if (atn_) b |= B_ATN;
        if (rfdHold_) b |= B_NRFD;
        if (ren_) b |= B_REN;
        if (srqLine()) b |= B_SRQ;
        return b;
    }
    void chipWrite(uint32_t reg, uint8_t v) {
        switch (reg) {
        case 0: mask0_ = v; break;
        case 1: mask1_ = v; break;
        case 3: aux(v); break;
        case 4: address_ = v; break;
        case 5: spoll_ = v; break;
        case 6: pp_ = v; break;
        case 7:   // a loaded byte ends the byte-out request
            st0_ &= ~BO;
            doByte_ = v;
            doFull_ = true;
            // A request for EOI covers one byte: it moves into doEnd_ with this one and is then
            // spent.
            doEnd_ = feoi_;
            feoi_ = false;
            takeOut();
            break;
        default: break;
        }
        changed();
    }

    void aux(uint8_t v) {
        // The low five bits choose the command, and for the switches bit 7 means on or off: 0x83
        // sets hdfa_, 0x03 clears it.
        const bool set = (v & 0x80) != 0;
        switch (v & 0x1F) {
        case 0x00:   // swrst
            // Entering reset clears status, addressing and holds once; masks, address and holdoff
            // modes survive. While reset_ is set the chip is off the bus.
            if (set && !reset_) {
                st0_ = st1_ = 0;
                as_ &= ~(LADS | TADS | LPAS | TPAS | ULPA);
                spms_ = dacHold_ = rfdHold_ = doFull_ = rsv2_ = feoi_ = pts_ = false;
            }
            reset_ = set;
            if (!reset_) pump();
            break;
        case 0x01: releaseDac(); break;                     // dacr
        case 0x02: releaseRfd(); break;                     // rhdf
        case 0x03: hdfa_ = set; break;
        case 0x04: hdfe_ = set; break;
        case 0x05:                                           // nbaf: the loaded byte is withdrawn
            doFull_ = false;
            feoi_ = false;
            if (talkerActive()) st0_ |= BO;
            break;
        case 0x07: returnToLocal(); break;                  // rtl
        case 0x08: feoi_ = true; break;
        case 0x09: setAddressed(LADS, set); break;          // lon
        case 0x0A: setAddressed(TADS, set); break;          // ton
        case 0x13: dai_ = set; break;
        case 0x14: pts_ = true; break;
        case 0x18: rsv2_ = set; break;
        default: break;                                      // timing and controller commands
        }
    }

    void setAddressed(uint8_t bit, bool on) {
        uint8_t before = as_;
        if (on) as_ |= bit; else as_ &= ~bit;
        // MAC reports real changes only: an unlisten to a chip that was not listening does not set
        // it.
        if (before != as_) st0_ |= MAC;
        if (on && bit == TADS) enterActive();
    }

    void releaseRfd() {
        rfdHold_ = false;
        // The queue goes on within the register access that released the hold, so the firmware may
        // find the next byte ready at once.
        pump();
    }
    void releaseDac() {
        dacHold_ = false;
        pump();
    }

    // A talker with an empty data-out register asks for the next byte.
    void enterActive() {
        if (talkerActive()) {
            // Handing over a loaded byte comes first, since that empties the register and the
            // check below then sees it.
            takeOut();
            if (!doFull_) st0_ |= BO;
        }
    }
    // The controller takes the loaded byte when it listens with room.
    void takeOut() {
        if (!doFull_ || !talkerActive() || !reading_ || readDone()) return;
        readData_.push_back(static_cast<char>(doByte_));
        if (doEnd_) readEnded_ = true;
        doFull_ = false;
        st0_ |= BO;
        changed();
    }

    // The status is set in any case, but the bus is held only when the cause is enabled in mask1_.
    // The firmware then has to give auxiliary command 0x01 before the next command is taken.
    void holdDac(uint8_t cause) {
        st1_ |= cause;
        if (mask1_ & cause) dacHold_ = true;
    }

    void setRemote(bool rem, bool llo) {
        uint8_t before = as_;
        as_ = static_cast<uint8_t>((as_ & ~(REM | LLO)) | (rem ? REM : 0) | (llo ? LLO : 0));
        if (before != as_) st0_ |= RLC;
    }
    void returnToLocal() {
        // Under local lockout the chip's own wish to go local is ignored; GTL and dropping REN
        // still work.
        if (!(as_ & LLO)) setRemote(false, false);
    }

    void commandByte(uint8_t c) {
        // Off the bus a command is taken without effect, so the controller's handshake can succeed
        // even then; write(), read() and spoll() check the address afterwards.
        if (!online()) return;
        // One secondary is passed for each arming; lower codes leave pts_ set.
        if (pts_ && c >= 0x60) {   // pass-through of the next secondary
            pts_ = false;
            cpt_ = c;
            holdDac(UNC);
            return;
        }
        // 0x20 to 0x3F are listen addresses and 0x40 to 0x5F talk addresses: 0x25 is listen at 5,
        // 0x45 talk at 5.
        if (c >= 0x20 && c < 0x40) return listenAddress(c);
        if (c >= 0x40 && c < 0x60) return talkAddress(c);
        if (c >= 0x60) return;   // secondaries: no extended addressing
        bool listening = (as_ & LADS) != 0;
        switch (c) {
        case 0x01:   // GTL
            if (listening) setRemote(false, (as_ & LLO) != 0);
            return;
        case 0x04:   // SDC
            if (listening) holdDac(DCAS);
            return;
        case 0x14: holdDac(DCAS); return;   // DCL
        case 0x08:   // GET
            if (listening) holdDac(GET);
            return;
        case 0x11:   // LLO
            if (ren_) setRemote((as_ & REM) != 0, true);
            return;
        case 0x18: spms_ = true; return;    // SPE
        case 0x19: spms_ = false; return;   // SPD
        default:
            // The firmware finds the command in cpt_, and the bus waits for it if UNC is enabled.
            cpt_ = c;
            holdDac(UNC);
            return;
        }
    }
    void listenAddress(uint8_t c) {
        uint8_t a = c & 0x1F;
        as_ &= ~(LPAS | TPAS | ULPA);
        if (a == 31) {   // UNL
            setAddressed(LADS, false);
            return;
        }
        // Another device's listen address leaves this one as it was, since a bus may have several
        // listeners. A foreign talk address ends this talker, since there can be only one.
        if (!listensAt(a)) return;
        as_ |= LPAS;
        setAddressed(LADS, true);
        st1_ |= MA;
        if (ren_) setRemote(true, (as_ & LLO) != 0);
    }
    void talkAddress(uint8_t c) {
        uint8_t a = c & 0x1F;
        as_ &= ~(LPAS | TPAS | ULPA);
        if (a == 31 || !talksAt(a)) {   // UNT or another talker
            setAddressed(TADS, false);
            return;
        }
        as_ |= TPAS | ULPA;
        setAddressed(TADS, true);
        st1_ |= MA;
    }

    // Chip registers.
    uint8_t st0_ = 0, st1_ = 0, mask0_ = 0, mask1_ = 0, as_ = 0, address_ = 0, spoll_ = 0, pp_ = 0, cpt_ = 0;
    uint8_t di_ = 0, doByte_ = 0;
    // reset_ starts set, so the chip stays off the bus until the firmware ends the reset.
    bool reset_ = true, dai_ = false, hdfa_ = false, hdfe_ = false, feoi_ = false, rsv2_ = false, pts_ = false;
    bool diEnd_ = false, doFull_ = false, doEnd_ = false, spms_ = false;
    bool rfdHold_ = false, dacHold_ = false;
    // Glue.
    uint8_t fpgaIntEnable_ = 0, fpgaTransceivers_ = 0, intPolarity_ = 0xFF, intRoute_ = 0;
    // Lines and the controller's side.
    bool atn_ = false, ren_ = false;
    std::deque<Item> queue_;
    bool listenerGone_ = false;
    bool reading_ = false, readEnded_ = false;
    size_t readMax_ = 0;
    std::string readData_;
    // Lets a waiter see that something changed between its look at the port and its wait.
    uint64_t changes_ = 0;
};

GpibPort port;
std::atomic<uint64_t> raised{0};

// The controller waits for the bus's next change on this signal (given
// after every change, outside the bus lock), a tick at most; made by the
// controller's first wait of a kernel session.
std::atomic<SEM_ID> changeSignal{nullptr};
std::atomic<uint64_t> changeSignalSession{UINT64_MAX};

void raiseIfAsserted();
void afterChange() {
    // Within an interrupt the raise is skipped; waitFor() checks the line again on each turn.
    if (!intContext()) raiseIfAsserted();
    SEM_ID s = changeSignal.load();
    if (s != nullptr && changeSignalSession.load() == kernelSession()) semGive(s);
}

void GpibPort::changed() {
    ++changes_;
    // Put off until the cycle is over, because the raise and the semaphore belong outside the bus
    // lock.
    busAfterCycle(afterChange);
}

// Raises the chip's interrupt while it is asserted (outside the bus lock).
void raiseIfAsserted() {
    bool assert_;
    {
        BusCycleLock g;
        assert_ = port.intAsserted();
    }
    if (assert_ && extIrqRaise(GPIB_EXT_IRQ)) ++raised;
}

// One step of waiting for the meter, at most until `deadline`.
void waitStep(uint64_t deadline, uint64_t changesSeen) {
    // In virtual time the tasks run until idle first, and time moves by one step only if the bus
    // shows no change after that.
    if (kernelIsVirtual()) {
        kernelRunUntilIdle();
        BusCycleLock g;
        if (port.changes() != changesSeen) return;
    }
    if (kernelIsVirtual()) {
        kernelAdvance(1);
        return;
    }
    // The semaphore must exist before the change count is compared below: a change before the
    // comparison is seen there, a later one gives the semaphore.
    if (changeSignalSession.load() != kernelSession()) {
        changeSignal = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        changeSignalSession = kernelSession();
    }
    {
        BusCycleLock g;
        if (port.changes() != changesSeen) return;   // a change since the look: no wait
    }
    // Until the next change, a tick at most (the deadline looked at again
    // after it).
    const uint64_t tick = 25000000ull / uint64_t(sysClkRateGet()), now = kernelTimeBase();
    if (deadline <= now) return;
    // At 100 ticks a second a tick is 250,000 counts; with fewer left, the wait ends at the
    // deadline instead.
    if (deadline - now < tick) {
        taskDelayUntil(deadline);
        return;
    }
    semTake(changeSignal.load(), 1);
}

template <class Done>
bool waitFor(Done done, int timeoutMs, const std::function<bool()>& giveUp) {
    const uint64_t deadline = kernelTimeBase() + uint64_t(timeoutMs < 0 ? 0 : timeoutMs) * kCountsPerMs;
    for (;;) {
        raiseIfAsserted();
        uint64_t seen;
        {
            BusCycleLock g;
            port.pump();
            if (done()) return true;
            // Read under the same lock as the check, so a change after done() said no gives a
            // count other than seen.
            seen = port.changes();
        }
        if (kernelTimeBase() >= deadline || !kernelRunning() || (giveUp && giveUp())) return false;
        waitStep(deadline, seen);
    }
}

}  // namespace

void gpibBusInstall() {
    {
        BusCycleLock g;
        port.powerOn();
    }
    hostFpgaAttachPort(0, kWindow, &port);
}

void gpibBusRemove() { hostFpgaAttachPort(0, 0, nullptr); }

bool gpibInterruptPathOpen() {
    BusCycleLock g;
    return port.pathOpen();
}

uint64_t gpibInterruptsRaised() { return raised.load(); }

// ---- the controller ---------------------------------------------------------------------------
bool GpibController::fail(const char* why) {
    error_ = why;
    return false;
}

bool GpibController::sendCommands(const std::vector<uint8_t>& bytes, int timeoutMs) {
    {
        BusCycleLock g;
        for (uint8_t b : bytes) port.queue({b, true, false});
    }
    // Success means the firmware has also released the last command if it was held. On failure the
    // rest is dropped, or a later pump() would still deliver it.
    if (waitFor([] { return port.queueDone(); }, timeoutMs, giveUp_)) return true;
    BusCycleLock g;
    port.dropQueue();
    return fail("handshake timeout");
}

bool GpibController::ifc() {
    {
        BusCycleLock g;
        port.ifc();
        port.setAtn(false);
    }
    raiseIfAsserted();
    error_.clear();
    return true;
}

void GpibController::ren(bool on) {
    {
        BusCycleLock g;
        port.setRen(on);
    }
    raiseIfAsserted();
}

bool GpibController::renOn() const {
    BusCycleLock g;
    return port.ren();
}

bool GpibController::write(int address, std::string_view data, bool eoi, int timeoutMs) {
    error_.clear();
    if (address < 0 || address > 30) return fail("bad address");
    // Untalk, unlisten, then the listen address: 0x25 for address 5. timeoutMs applies to the
    // data, not to this part.
    if (!sendCommands({0x5F, 0x3F, uint8_t(0x20 | address)}, 2000)) return false;
    {
        BusCycleLock g;
        if (!port.listensAt(address)) return fail("no listener");
        port.takeListenerGone();
        for (size_t i = 0; i < data.size(); ++i)
            port.queue({uint8_t(data[i]), false, eoi && i + 1 == data.size()});
    }
    const bool taken = waitFor([] { return !port.dataPending(); }, timeoutMs, giveUp_);
    BusCycleLock g;
    const bool gone = port.takeListenerGone();
    // A vanished listener empties the queue as well, so taken alone would look like success.
    if (taken && !gone) return true;
    port.dropQueue();
    return fail(gone ? "listener gone" : "handshake timeout");
}

GpibRead GpibController::read(int address, size_t max, int timeoutMs) {
    GpibRead r;
    error_.clear();
    if (address < 0 || address > 30) {
        fail("bad address");
        return r;
    }
    if (!sendCommands({0x3F, 0x5F, uint8_t(0x40 | address)}, 2000)) return r;
    {
        BusCycleLock g;
        if (!port.talksAt(address)) {
            fail("no talker");
            return r;
        }
        // Listening starts before ATN falls, so that setAtn(false) can hand over a byte the
        // firmware has already loaded.
        port.startRead(max);
        port.setAtn(false);
    }
    bool done = waitFor([] { return port.readDone(); }, timeoutMs, giveUp_);
    BusCycleLock g;
    port.stopRead();
    r.data = port.readData();
    // Bytes that arrived before a timeout are returned too. END on the last counted byte gives
    // End, not Count.
    r.end = !done ? GpibEnd::Timeout : port.readEnded() ? GpibEnd::End : GpibEnd::Count;
    return r;
}

bool GpibController::spoll(int address, uint8_t* status, int timeoutMs) {
    error_.clear();
    if (address < 0 || address > 30) return fail("bad address");
    if (!sendCommands({0x3F, 0x18, uint8_t(0x40 | address)}, 2000)) return false;
    bool got = false;
    {
        BusCycleLock g;
        if (!port.talksAt(address)) got = false;
        else {
            port.setAtn(false);
            got = port.pollByte(status);
        }
    }
    bool ok = got;
    raiseIfAsserted();
    // Poll disable and untalk go out even after a failed poll, so the chip does not stay in serial
    // poll mode; a missing talker is the error reported then.
    if (!sendCommands({0x19, 0x5F}, timeoutMs) && ok) return false;
    return ok ? true : fail("no talker");
}

bool GpibController::srq() const {
    BusCycleLock g;
    return port.srqLine();
}

uint8_t GpibController::ppoll() {
    BusCycleLock g;
    return port.ppollByte();
}

bool GpibController::addressed(int address, uint8_t command) {
    error_.clear();
    if (address < 0 || address > 30) return fail("bad address");
    // Unlisten comes first, so the command reaches this address alone. No check is made that a
    // device listens there.
    return sendCommands({0x3F, uint8_t(0x20 | address), command}, 2000);
}

bool GpibController::clear(int address) { return addressed(address, 0x04); }

bool GpibController::dcl() {
    error_.clear();
    return sendCommands({0x14}, 2000);
}

bool GpibController::trigger(int address) { return addressed(address, 0x08); }

bool GpibController::llo() {
    error_.clear();
    return sendCommands({0x11}, 2000);
}

bool GpibController::gtl(int address) { return addressed(address, 0x01); }

bool GpibController::command(const std::vector<uint8_t>& bytes) {
    error_.clear();
    return sendCommands(bytes, 2000);
}

std::vector<int> GpibController::listeners() {
    std::vector<int> found;
    // The answer comes from the port's state, with no bus traffic, so it holds at most one
    // address.
    BusCycleLock g;
    for (int a = 0; a <= 30; ++a)
        if (port.listensAt(a)) found.push_back(a);
    return found;
}

void GpibController::release() {
    {
        BusCycleLock g;
        // Pending bytes go first, so that none is delivered once the controller lets go of the
        // bus.
        port.dropQueue();
        port.stopRead();
        port.setAtn(false);
        port.setRen(false);
    }
    raiseIfAsserted();
}
