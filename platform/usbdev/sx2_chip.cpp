/*
 * Models a USB device controller between two sides: firmware works it through mapped bus ports,
 * and the sx2cable functions act as cable and host, one packet at a time. Both sides meet in a
 * single Chip under the bus lock. Bulk data from the host goes through FIFO2 to the firmware, and
 * FIFO6 and FIFO8 carry packets back. Standard control requests are answered from the descriptor
 * RAM the firmware loaded; the others wait until the firmware answers or stalls them. update()
 * derives the interrupt, FIFO and DMA lines from the state, while bump() counts changes so that a
 * host thread can sleep between polls.
 */
#include "platform/usbdev/sx2_chip.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/pci.h"

namespace {

// Registers by number.
constexpr int kIfconfig = 0x01, kRevid = 0x05, kEp2cfg = 0x06, kEp6cfg = 0x08, kEp8cfg = 0x09;
constexpr int kEp6pktlenh = 0x0E, kEp6pktlenl = 0x0F, kEp24flags = 0x1E, kEp68flags = 0x1F;
constexpr int kPktendFlush = 0x20, kFnaddr = 0x2D, kIntenable = 0x2E, kDescriptorRam = 0x30;
constexpr int kEp0buf = 0x31, kSetup = 0x32, kEp0bc = 0x33;
constexpr int kIndirectLow = 0x3A, kIndirectHigh = 0x3B, kIndirectData = 0x3C;
constexpr uint16_t kTogctl = 0xE683;
constexpr uint8_t kRevision = 0x02;   // chosen
constexpr uint8_t kStall = 0x04, kDisconnect = 0x01, kWordWide = 0x10, kHighSpeed = 0x80;
constexpr uint8_t kCauseReady = 0x01, kCauseBus = 0x02, kCauseEnumok = 0x04, kCauseFlags = 0x20,
                  kCauseEp0buf = 0x40, kCauseSetup = 0x80;
// READY stays low this long after each command byte (chosen: two bus cycles).
constexpr uint64_t kReadyLowNs = 2 * kBusAccessNs;
// Packets a FIFO holds before it is full: the host then gets Nak on FIFO2, and firmware writes to
// FIFO6 or FIFO8 are dropped.
constexpr size_t kPackets = 3;

// Packets on their way to the host. Only `committed` ones can be sent; `filling` gathers bytes
// until the packet length is reached or a commit closes it early.
struct InFifo {
    std::deque<std::vector<uint8_t>> committed;
    std::vector<uint8_t> filling;
    bool full() const { return committed.size() >= kPackets; }
    bool empty() const { return committed.empty() && filling.empty(); }
    void clear() {
        committed.clear();
        filling.clear();
    }
};

// Packets from the host, read by the firmware as one run of bytes. A packet keeps its place among
// the kPackets until its last byte is taken, so a half-read packet still counts as full.
struct OutFifo {
    std::deque<std::vector<uint8_t>> packets;
    size_t readPos = 0;
    bool empty() const { return packets.empty(); }
    int takeByte() {
        if (packets.empty()) return -1;
        // Indexes the front packet without a size check, so an empty packet must never be queued;
        // out() drops zero-length ones for this reason.
        uint8_t b = packets.front()[readPos++];
        if (readPos >= packets.front().size()) {
            packets.pop_front();
            readPos = 0;
        }
        return b;
    }
    void clear() {
        packets.clear();
        readPos = 0;
    }
};

class Chip;
// The bus ports, the READY pin source and the sx2cable calls reach the chip through this pointer;
// null means no chip is installed.
Chip* theChip = nullptr;   // guarded by the bus lock

std::mutex waitLock;   // guards nothing but the generation's waits
std::condition_variable waitCv;
uint64_t gen = 0;      // guarded by waitLock

// Callers may hold the bus lock here, so code that holds waitLock must not ask for the bus lock:
// the opposite order could deadlock.
void bump() {
    {
        std::lock_guard<std::mutex> g(waitLock);
        ++gen;
    }
    waitCv.notify_all();
}

// Every member changes under the bus lock.
class Chip : public BusDevice {
public:
    Chip() { powerOn(); }

    // Reads have side effects: offset 0 consumes FIFO2 bytes, and offset 8 takes the pending
    // register answer or the interrupt causes.
    uint32_t read(uint32_t offset, int width) override {
        switch (offset) {
        case 0: return fifo2Word(width);
        case 8: return commandRead();
        default: return 0xFFFF;
        }
    }
    void write(uint32_t offset, int width, uint32_t value) override {
        switch (offset) {
        case 4: fifo6Write(width, value); break;
        case 6: fifo8Write(value); break;
        case 8: commandWrite(uint8_t(value >> 8)); break;
        default: break;
        }
    }

    // The ports from 0x61000004 on (FIFO6, FIFO8, the command port), mapped
    // apart from FIFO2 around the board configuration word.
    struct Upper : BusDevice {
        explicit Upper(Chip* c) : chip(c) {}
        // This block is mapped at FIFO6's address, so adding 4 restores the chip's own offsets: 0
        // becomes 4 (FIFO6), 2 becomes 6 (FIFO8), 4 becomes 8 (the command port).
        uint32_t read(uint32_t offset, int width) override { return chip->read(offset + 4, width); }
        void write(uint32_t offset, int width, uint32_t value) override { chip->write(offset + 4, width, value); }
        Chip* chip;
    } upper{this};

    // ---- the strobe -----------------------------------------------------------
    struct Strobe : BusDevice {
        uint32_t read(uint32_t, int) override {
            // The read itself is the strobe: it closes the FIFO6 packet being filled, and the
            // value returned carries nothing.
            if (theChip) theChip->commitEp6();
            return 0xFF;
        }
        void write(uint32_t, int, uint32_t) override {}
    } strobe;

    void powerOn() {
        regs_.fill(0);
        // The chip starts disconnected, so a host sees no device until the firmware has loaded its
        // descriptors and cleared this bit.
        regs_[kIfconfig] = kDisconnect;
        regs_[kRevid] = kRevision;
        regs_[kIntenable] = 0xFF;
        // With every interrupt enabled above, this cause pulls the interrupt line at once, so the
        // firmware's first event is that the chip is ready.
        causes_ = kCauseReady;
        update();
    }

    // ---- the command port -----------------------------------------------------
    uint32_t commandRead() {
        // A register answer goes ahead of the interrupt causes. Causes raised meanwhile stay
        // latched and keep the line active, so the next read delivers them.
        if (answerPending_) {
            answerPending_ = false;
        } else if (uint8_t c = causes_ & regs_[kIntenable]) {
            // Hands over all enabled causes in one read and clears just those; masked ones stay
            // latched until kIntenable lets them through. With neither answer nor cause, the read
            // repeats the last port value.
            port_ = uint16_t(c) << 8;
            causes_ &= uint8_t(~c);
        }
        update();
        return port_;
    }
    // Takes one byte of the command protocol. With bit 7 set it is an address, bit 6 choosing a
    // read and the low six bits the register; otherwise it is a data nibble, high one first.
    // Writing 0xC9 to register 0x01 is thus 0x81, 0x0C, 0x09.
    void commandWrite(uint8_t b) {
        // Set for every byte, ignored ones included, and measured in CPU time spent, so a firmware
        // loop polling READY sees it come back as its own cycles pass.
        readyAt_ = hostCpuSpentNs() + kReadyLowNs;
        if (b & 0x80) {
            reg_ = b & 0x3F;
            // A new address drops a half-sent value, which lets the firmware resynchronise after
            // an interrupted write.
            nibbleHigh_ = -1;
            if (b & 0x40) {
                // The value is fetched now, not when the port is read, so reads that advance a
                // position (kSetup, kEp0buf, kDescriptorRam) step once per request.
                port_ = uint16_t(registerRead(reg_)) << 8;
                answerPending_ = true;
                writing_ = false;
            } else {
                writing_ = true;
                // Addressing the descriptor RAM for writing starts a fresh load: the old contents
                // go and a new two-byte length is expected.
                if (reg_ == kDescriptorRam) {
                    descCount_ = -1;
                    descHeader_.clear();
                    descRam_.clear();
                    descReadPos_ = 0;
                }
            }
            update();
            return;
        }
        if (!writing_) return;
        if (nibbleHigh_ < 0) {
            nibbleHigh_ = b & 0x0F;
            return;
        }
        uint8_t value = uint8_t(nibbleHigh_ << 4 | (b & 0x0F));
        nibbleHigh_ = -1;
        if (reg_ == kDescriptorRam) return descriptorByte(value);
        // An ordinary register takes one value per address byte; further nibbles are ignored until
        // the next address. The descriptor RAM above stays open for its whole length instead.
        writing_ = false;
        registerWrite(reg_, value);
        update();
    }
    // The first two bytes are the length, low byte first: 0x8A, 0x01 announces 0x018A = 394 bytes.
    // Writing closes when that many have arrived, and a length of 0 closes it right after the
    // header.
    void descriptorByte(uint8_t value) {
        if (descCount_ < 0) {
            descHeader_.push_back(value);
            if (descHeader_.size() == 2) descCount_ = descHeader_[0] | descHeader_[1] << 8;
        } else if (descRam_.size() < size_t(descCount_)) {
            descRam_.push_back(value);
        }
        if (descCount_ >= 0 && descRam_.size() >= size_t(descCount_)) writing_ = false;
    }
    bool ready() const { return hostCpuSpentNs() >= readyAt_; }

    // Status registers are computed from live state rather than from regs_. The descriptor RAM,
    // EP0 buffer and setup registers return the next byte on each read; past the end, the last two
    // give 0 while the descriptor RAM wraps round.
    uint8_t registerRead(int reg) {
        switch (reg) {
        case kEp24flags: return flags(fifo2_.empty(), fifo2_.packets.size() >= kPackets);
        // FIFO6 is in the low nibble and FIFO8 in the high one: both empty reads 0x22, and FIFO6
        // full with FIFO8 empty reads 0x21.
        case kEp68flags: return uint8_t(flags(fifo6_.empty(), fifo6_.full()) | flags(fifo8_.empty(), fifo8_.full()) << 4);
        case kFnaddr: return uint8_t((address_ & 0x7F) | (high_ ? kHighSpeed : 0));
        case kDescriptorRam:
            if (descRam_.empty()) return 0;
            return descRam_[descReadPos_++ % descRam_.size()];
        case kEp0buf: return ep0OutPos_ < ep0Out_.size() ? ep0Out_[ep0OutPos_++] : 0;
        case kSetup: return setupPos_ < 8 ? setup_[setupPos_++] : 0;
        case kEp0bc: return uint8_t(ep0Out_.size());
        default: return regs_[reg & 0x3F];
        }
    }
    static uint8_t flags(bool empty, bool full) { return uint8_t((empty ? 0x02 : 0) | (full ? 0x01 : 0)); }

    void registerWrite(int reg, uint8_t value) {
        switch (reg) {
        case kIfconfig: {
            // Only changes of the disconnect bit act on the bus. Clearing it with the cable in
            // starts a bus reset, setting it leaves the bus, and rewriting the same state just
            // stores the other bits.
            bool wasOff = regs_[kIfconfig] & kDisconnect;
            regs_[kIfconfig] = value;
            if (wasOff && !(value & kDisconnect) && cable_) busReset();
            if (!wasOff && (value & kDisconnect)) offBus();
            break;
        }
        case kPktendFlush:
            // Flushes come before commits, so 0x44 empties FIFO6 and then commits a zero-length
            // packet.
            if (value & 0x10) fifo2_.clear();
            if (value & 0x40) fifo6_.clear();
            if (value & 0x80) fifo8_.clear();
            if (value & 0x04) commitEp6();
            if (value & 0x08 && !fifo8_.filling.empty()) {
                fifo8_.committed.push_back(fifo8_.filling);
                fifo8_.filling.clear();
            }
            break;
        case kEp0buf: ep0In_.push_back(value); break;
        case kSetup:
            // A stall counts only while a request waits for the firmware; at other times the write
            // changes nothing.
            if (value == 0xFF && controlState_ == Control::Firmware) controlState_ = Control::Stalled;
            break;
        case kEp0bc:
            // Writing the count is what completes the request, so the data must be in kEp0buf
            // first. The answer is cut to the count but never padded: with 5 bytes stored, 3 sends
            // 3 and 8 sends 5; 0 completes it without data.
            if (controlState_ == Control::Firmware) {
                ep0In_.resize(std::min<size_t>(ep0In_.size(), value));
                controlState_ = Control::Answered;
                causes_ |= kCauseEp0buf;
            }
            break;
        case kIndirectData:
            // The indirect address must be set before the data, as only this write acts. With
            // address 0xE683, the value 0x26 resets endpoint 6's toggle to DATA0.
            if ((regs_[kIndirectHigh] << 8 | regs_[kIndirectLow]) == kTogctl && (value & 0x20)) {
                int ep = value & 0x0F;
                if (ep < 16) toggle_[ep] = false;
            }
            regs_[reg] = value;
            break;
        default: regs_[reg & 0x3F] = value; break;
        }
        bump();
    }

    // ---- FIFOs ---------------------------------------------------------------
    uint32_t fifo2Word(int width) {
        size_t before = fifo2_.packets.size();
        int hi = fifo2_.takeByte();
        int lo = width == 2 ? fifo2_.takeByte() : -1;
        if (fifo2_.packets.size() != before) {   // a packet's buffer is free: lines and the host may change
            update();
            bump();
        }
        return uint32_t(hi < 0 ? 0 : hi) << 8 | uint32_t(lo < 0 ? 0 : lo);
    }
    // The length at which FIFO6 commits by itself. Zero or anything above the granted packet size
    // means the granted size: a setting of 512 gives 512 at high speed and 64 at full speed.
    size_t ep6Length() const {
        size_t set = size_t(regs_[kEp6pktlenh] & 0x07) << 8 | regs_[kEp6pktlenl];
        size_t granted = grantedPacket();
        return set == 0 || set > granted ? granted : set;
    }
    size_t grantedPacket() const { return high_ ? 512 : 64; }
    void fifo6Write(int width, uint32_t value) {
        // The bus width flag shares the register with the length's high bits, which is why
        // ep6Length() masks them with 0x07.
        bool word = regs_[kEp6pktlenh] & kWordWide;
        if (word && width == 2) {
            fifo6Byte(uint8_t(value >> 8));
            fifo6Byte(uint8_t(value));
        } else {
            fifo6Byte(uint8_t(width == 2 ? value >> 8 : value));
        }
        update();
    }
    void fifo6Byte(uint8_t b) {
        if (fifo6_.full()) return;   // the chip takes nothing more
        fifo6_.filling.push_back(b);
        if (fifo6_.filling.size() >= ep6Length()) {
            fifo6_.committed.push_back(std::move(fifo6_.filling));
            fifo6_.filling.clear();
            bump();
        }
    }
    // Commits whatever is filling, even nothing: an empty packet ends a transfer whose length is
    // an exact multiple of the packet size. With all places taken the commit is ignored.
    void commitEp6() {
        if (fifo6_.full()) return;
        fifo6_.committed.push_back(std::move(fifo6_.filling));
        fifo6_.filling.clear();
        update();
        bump();
    }
    void fifo8Write(uint32_t value) {
        // Each write is a complete two-byte packet, high byte first, so FIFO8 needs no separate
        // commit.
        if (!fifo8_.full()) fifo8_.committed.push_back({uint8_t(value >> 8), uint8_t(value)});
        update();
        bump();
    }

    // Lines: the interrupt, FIFO6 empty, the DMA requests.
    void update() {
        bool data = !fifo2_.empty();
        // The flags cause is raised when FIFO2 goes from empty to holding data, not for each
        // packet. The firmware therefore has to drain the FIFO: a second packet arriving behind
        // the first raises nothing new.
        if (data && !fifo2Data_) causes_ |= kCauseFlags;
        if (!data) causes_ &= uint8_t(~kCauseFlags);   // the flag went before it was taken
        fifo2Data_ = data;
        bool line = held_ || answerPending_ || (causes_ & regs_[kIntenable]);
        drive(0, line, [](bool v) { boardHostUicPin(SX2_INT_LEVEL, !v); });
        drive(1, fifo6_.empty(), [](bool v) { boardHostUicPin(SX2_EP6_EMPTY_LEVEL, !v); });
        drive(2, data, [](bool v) { dmaRequest(0, v); });
        drive(3, !fifo6_.full(), [](bool v) { dmaRequest(1, v); });
    }
    // Drives a line only when it changes (each costs a device's update).
    template <class F>
    void drive(int line, bool value, F&& f) {
        if (driven_[line] == int(value)) return;
        driven_[line] = int(value);
        f(value);
    }
    // -1 matches neither level, so the first update() drives every line whatever its value.
    int driven_[4] = {-1, -1, -1, -1};

    // ---- the bus ---------------------------------------------------------------
    // What USB resets at a bus reset and at SET_CONFIGURATION: the bulk and
    // interrupt endpoints' halts and data toggles.
    void endpointsToDefault() {
        for (int cfg : {kEp2cfg, kEp6cfg, kEp8cfg}) regs_[cfg] &= uint8_t(~kStall);
        for (int ep : {2, 6, 8}) toggle_[ep] = false;
    }
    void busReset() {
        fifo2_.clear();
        fifo6_.clear();
        fifo8_.clear();
        toggle_.fill(false);
        endpointsToDefault();
        address_ = 0;
        configuration_ = 0;
        controlState_ = Control::Idle;
        // Reported only when the bus wakes from idle; a reset of an already active bus raises no
        // bus cause.
        if (idle_) causes_ |= kCauseBus;
        idle_ = false;
        update();
        bump();
    }
    void offBus() {
        if (!idle_) causes_ |= kCauseBus;
        idle_ = true;
        controlState_ = Control::Idle;
        update();
        bump();
    }
    // Needs both sides: the host's cable and the firmware's connect bit. Suspend is separate, in
    // idle_, and transfers check both.
    bool onBus() const { return cable_ && !(regs_[kIfconfig] & kDisconnect); }

    // ---- control transfers -----------------------------------------------------
    enum class Control { Idle, Firmware, Answered, Stalled };
    // Starts a control transfer. Done or Stall here is final; Nak means the firmware has been
    // interrupted to handle it, and the host then polls controlAnswer().
    Sx2Packet setup(const uint8_t p[8], const std::vector<uint8_t>& outData) {
        if (!onBus() || idle_) return {Sx2Answer::Gone, {}};
        uint8_t type = p[0], request = p[1];
        uint16_t value = uint16_t(p[2] | p[3] << 8), index = uint16_t(p[4] | p[5] << 8);
        uint16_t length = uint16_t(p[6] | p[7] << 8);
        // Only standard requests are tried here; class and vendor ones go straight to the
        // firmware, as do standard ones that standard() declines.
        if ((type & 0x60) == 0) {
            Sx2Packet own{Sx2Answer::Done, {}};
            if (standard(type, request, value, index, length, &own)) {
                update();
                bump();
                return own;
            }
        }
        std::copy(p, p + 8, setup_.begin());
        setupPos_ = 0;
        ep0Out_ = outData;
        ep0OutPos_ = 0;
        // A new SETUP drops any answer left from an earlier request, so its bytes cannot leak into
        // this one.
        ep0In_.clear();
        controlState_ = Control::Firmware;
        causes_ |= kCauseSetup;
        update();
        return {Sx2Answer::Nak, {}};
    }
    Sx2Packet controlAnswer() {
        if (!onBus()) return {Sx2Answer::Gone, {}};
        switch (controlState_) {
        case Control::Answered:
            // The result is handed out once: the state returns to Idle, and a further poll gets
            // Gone.
            controlState_ = Control::Idle;
            return {Sx2Answer::Done, std::move(ep0In_)};
        case Control::Stalled: controlState_ = Control::Idle; return {Sx2Answer::Stall, {}};
        case Control::Firmware: return {Sx2Answer::Nak, {}};
        default: return {Sx2Answer::Gone, {}};
        }
    }
    // The requests the chip answers itself; false: the firmware's.
    bool standard(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length, Sx2Packet* r) {
        uint8_t recipient = type & 0x1F;
        switch (request) {
        case 0x06: {   // GET_DESCRIPTOR
            if (!descriptor(value >> 8, value & 0xFF, &r->bytes)) return false;
            // A host may ask for less than there is: the first 9 bytes of a configuration, for
            // instance, to learn its total length.
            if (r->bytes.size() > length) r->bytes.resize(length);
            return true;
        }
        case 0x05: address_ = value & 0x7F; return true;
        case 0x09:   // SET_CONFIGURATION: 0 or the configuration's own value
            if (!configurationValue(value)) {
                r->answer = Sx2Answer::Stall;   // a request error
                return true;
            }
            configuration_ = uint8_t(value);
            // Halts and toggles are reset for value 0 too, but only a nonzero configuration tells
            // the firmware that enumeration is done.
            endpointsToDefault();
            if (configuration_ != 0) causes_ |= kCauseEnumok;
            return true;
        case 0x08: r->bytes = {configuration_}; return true;
        case 0x0A:
            if (index != 0) return false;   // the device has interface 0 alone
            r->bytes = {0};
            return true;
        case 0x0B: return index == 0 && value == 0;
        case 0x00:   // GET_STATUS
            if (recipient == 2) {
                int cfg = endpointConfig(index);
                if (cfg == kAbsent) return false;
                // kControl is -1 and no index into regs_, so it must be tested first; endpoint 0
                // always reports not halted.
                r->bytes = {uint8_t(cfg != kControl && regs_[cfg] & kStall ? 1 : 0), 0};
                return true;
            }
            if (recipient == 1 && index != 0) return false;
            r->bytes = {uint8_t(recipient == 0 && selfPowered() ? 1 : 0), 0};
            return true;
        case 0x01:
        case 0x03: return recipient == 0;   // device features; endpoint halt is the firmware's
        default: return false;
        }
    }
    // The configuration register of the endpoint at `address` (its number
    // and direction), kControl for endpoint 0, which has none, kAbsent for an
    // endpoint the device does not have.
    static constexpr int kControl = -1, kAbsent = -2;
    static int endpointConfig(uint16_t address) {
        switch (address) {
        case 0x00:
        case 0x80: return kControl;
        case 0x02: return kEp2cfg;
        case 0x86: return kEp6cfg;
        case 0x88: return kEp8cfg;
        default: return kAbsent;
        }
    }
    bool configurationValue(uint16_t value) const {
        std::vector<uint8_t> c;
        // Byte 5 of a configuration descriptor is its bConfigurationValue. Value 0, the
        // unconfigured state, is accepted even with no descriptors loaded.
        return value == 0 || (descriptor(2, 0, &c) && c.size() > 5 && value == c[5]);
    }
    bool selfPowered() const {
        std::vector<uint8_t> c;
        return descriptor(2, 0, &c) && c.size() > 7 && (c[7] & 0x40);
    }
    // Finds a descriptor in the RAM: configurations and other-speed by the
    // granted speed (the high-speed configuration comes first), each only at
    // an index below the device descriptor's bNumConfigurations.
    bool descriptor(int type, int index, std::vector<uint8_t>* out) const {
        // configurationCount() calls back into this method with type 1, which skips this test, so
        // the recursion ends there.
        if ((type == 2 || type == 7) && index >= configurationCount()) return false;
        int wanted = type == 7 ? 2 : type;
        int nth = type == 3 ? index : 0;
        // High speed takes the first configuration and full speed the second; other-speed (type 7)
        // takes the opposite one and is relabelled below. Strings are picked by position, so index
        // 2 is the third string descriptor in the RAM.
        if (type == 2) nth = high_ ? 0 : 1;
        if (type == 7) nth = high_ ? 1 : 0;
        if (type != 1 && type != 2 && type != 3 && type != 6 && type != 7) return false;
        // Steps by each descriptor's own length byte, passing through the interface and endpoint
        // descriptors inside a configuration; a zero length ends the walk, which could otherwise
        // never advance.
        for (size_t at = 0; at + 2 <= descRam_.size() && descRam_[at] != 0; at += descRam_[at]) {
            if (descRam_[at + 1] != wanted || nth-- > 0) continue;
            size_t len = descRam_[at];
            // A configuration is returned whole, so its length is the total in bytes 2 and 3
            // rather than byte 0; the next line keeps a larger total inside the RAM.
            if (wanted == 2 && at + 4 <= descRam_.size()) len = descRam_[at + 2] | descRam_[at + 3] << 8;
            len = std::min(len, descRam_.size() - at);
            out->assign(descRam_.begin() + long(at), descRam_.begin() + long(at + len));
            if (type == 7) (*out)[1] = 7;
            return true;
        }
        return false;
    }

    int configurationCount() const {
        std::vector<uint8_t> d;
        return descriptor(1, 0, &d) && d.size() >= 18 ? d[17] : 0;
    }

    // ---- data packets ----------------------------------------------------------
    Sx2Answer out(int ep, const uint8_t* bytes, size_t n, bool toggle) {
        if (!onBus() || idle_ || ep != 2) return Sx2Answer::Gone;
        if (regs_[kEp2cfg] & kStall) return Sx2Answer::Stall;
        // Nak leaves the toggle as it was, so the host can send the same packet again with the
        // same toggle once a place is free.
        if (fifo2_.packets.size() >= kPackets) return Sx2Answer::Nak;
        if (toggle != toggle_[2]) return Sx2Answer::Done;   // a repeat: acknowledged, dropped
        toggle_[2] = !toggle_[2];
        // A zero-length packet is acknowledged and flips the toggle but is not queued, so the
        // firmware gets no sign of it.
        if (n > 0) fifo2_.packets.emplace_back(bytes, bytes + n);
        update();
        return Sx2Answer::Done;
    }
    Sx2Packet in(int ep, bool* toggle) {
        if (!onBus() || idle_ || (ep != 6 && ep != 8)) return {Sx2Answer::Gone, {}};
        if (regs_[ep == 6 ? kEp6cfg : kEp8cfg] & kStall) return {Sx2Answer::Stall, {}};
        InFifo& f = ep == 6 ? fifo6_ : fifo8_;
        if (f.committed.empty()) return {Sx2Answer::Nak, {}};
        // The packet leaves the FIFO as it is handed over, so it cannot be fetched again; update()
        // then renews the DMA request for the freed place.
        Sx2Packet p{Sx2Answer::Done, std::move(f.committed.front())};
        f.committed.pop_front();
        *toggle = toggle_[ep];
        toggle_[ep] = !toggle_[ep];
        update();
        return p;
    }

    std::array<uint8_t, 64> regs_{};
    uint8_t causes_ = 0;
    uint16_t port_ = 0;
    bool answerPending_ = false;
    bool held_ = false;
    uint64_t readyAt_ = 0;
    int reg_ = 0;
    int nibbleHigh_ = -1;
    bool writing_ = false;
    int descCount_ = -1;
    std::vector<uint8_t> descHeader_, descRam_;
    size_t descReadPos_ = 0;
    OutFifo fifo2_;
    InFifo fifo6_, fifo8_;
    bool fifo2Data_ = false;
    std::array<bool, 16> toggle_{};
    std::array<uint8_t, 8> setup_{};
    size_t setupPos_ = 8;
    std::vector<uint8_t> ep0Out_, ep0In_;
    size_t ep0OutPos_ = 0;
    Control controlState_ = Control::Idle;
    bool cable_ = false, high_ = false, idle_ = true;
    uint8_t address_ = 0, configuration_ = 0;

    friend bool sx2cable::attach(bool);
    friend void sx2cable::detach();
    friend void sx2cable::reset();
    friend void sx2cable::suspend(bool);
    friend bool sx2cable::connected();
    friend bool sx2cable::highSpeed();
    friend size_t sx2cable::maxPacket(int);
};

// Without a chip the pin reads ready, so firmware polling it does not hang.
uint32_t readyPin() { return theChip == nullptr || theChip->ready() ? SX2_READY_GPIO : 0; }

}  // namespace

void sx2ChipInstall() {
    sx2ChipRemove();
    boardHostEnsure();
    BusCycleLock g;
    theChip = new Chip;
    busMap(SX2_PORT_FIFO2, 2, theChip);
    busMap(SX2_PORT_FIFO6, 6, &theChip->upper);   // FIFO6, FIFO8, command port
    busMap(SX2_PORT_PKTEND, 1, &theChip->strobe);
    boardHostGpioInputSource(SX2_READY_GPIO, readyPin);
    theChip->update();
}

void sx2ChipRemove() {
    BusCycleLock g;
    if (theChip == nullptr) return;
    boardHostGpioInputSource(SX2_READY_GPIO, nullptr);
    busUnmap(&theChip->strobe);
    busUnmap(&theChip->upper);
    busUnmap(theChip);
    // Puts the lines back to their inactive levels, since no chip is left to drive them.
    boardHostUicPin(SX2_INT_LEVEL, true);
    boardHostUicPin(SX2_EP6_EMPTY_LEVEL, true);
    dmaRequest(0, false);
    dmaRequest(1, false);
    delete theChip;
    theChip = nullptr;
    bump();
}

// Holds the interrupt line active with no cause behind it; the causes themselves are untouched.
void sx2ChipHoldLine(bool held) {
    BusCycleLock g;
    if (theChip == nullptr) return;
    theChip->held_ = held;
    theChip->update();
}

// Returns the stored byte, without the side effects of registerRead(); live values such as the
// FIFO flags are not computed here.
uint8_t sx2ChipRegister(int reg) {
    BusCycleLock g;
    return theChip ? theChip->regs_[reg & 0x3F] : 0;
}

std::vector<uint8_t> sx2ChipDescriptorRam() {
    BusCycleLock g;
    return theChip ? theChip->descRam_ : std::vector<uint8_t>{};
}

namespace sx2cable {

bool attach(bool high) {
    BusCycleLock g;
    if (theChip == nullptr) return false;
    theChip->cable_ = true;
    theChip->high_ = high;
    // The cable and speed are kept even when this returns false: the bus reset then follows when
    // the firmware clears its disconnect bit.
    if (!theChip->onBus()) return false;
    theChip->busReset();
    return true;
}

void detach() {
    BusCycleLock g;
    if (theChip == nullptr || !theChip->cable_) return;
    theChip->offBus();
    theChip->cable_ = false;
}

void reset() {
    BusCycleLock g;
    if (theChip && theChip->onBus()) theChip->busReset();
}

void suspend(bool idle) {
    BusCycleLock g;
    // Only a real change raises the bus cause. Address, configuration and FIFOs survive a suspend,
    // but transfers get Gone until the bus resumes.
    if (theChip == nullptr || !theChip->onBus() || theChip->idle_ == idle) return;
    theChip->idle_ = idle;
    theChip->causes_ |= kCauseBus;
    theChip->update();
    bump();
}

bool connected() {
    BusCycleLock g;
    return theChip != nullptr && theChip->onBus();
}

bool highSpeed() {
    BusCycleLock g;
    return theChip != nullptr && theChip->high_;
}

Sx2Packet setup(const uint8_t packet[8], const std::vector<uint8_t>& outData) {
    BusCycleLock g;
    if (theChip == nullptr) return {Sx2Answer::Gone, {}};
    return theChip->setup(packet, outData);
}

Sx2Packet controlAnswer() {
    BusCycleLock g;
    if (theChip == nullptr) return {Sx2Answer::Gone, {}};
    return theChip->controlAnswer();
}

Sx2Answer out(int endpoint, const uint8_t* bytes, size_t n, bool toggle) {
    BusCycleLock g;
    if (theChip == nullptr) return Sx2Answer::Gone;
    return theChip->out(endpoint, bytes, n, toggle);
}

Sx2Packet in(int endpoint, bool* toggle) {
    BusCycleLock g;
    if (theChip == nullptr) return {Sx2Answer::Gone, {}};
    return theChip->in(endpoint, toggle);
}

size_t maxPacket(int endpoint) {
    BusCycleLock g;
    if (endpoint == 8) return 2;
    if (endpoint == 0) return 64;
    return theChip ? theChip->grantedPacket() : 64;
}

// Take this number before polling the chip and pass it to waitChange(): a change between the poll
// and the wait then ends the wait at once instead of being missed.
uint64_t generation() {
    std::lock_guard<std::mutex> g(waitLock);
    return gen;
}

// Returns on a change or at the timeout without telling which, so the caller polls again either
// way. The bus lock is not taken, and the firmware can run meanwhile.
void waitChange(uint64_t seen, int timeoutMs) {
    std::unique_lock<std::mutex> g(waitLock);
    waitCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [seen] { return gen != seen; });
}

}  // namespace sx2cable
