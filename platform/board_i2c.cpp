#include "platform/board_i2c.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/board_host.h"

namespace {
constexpr uint8_t STS_PENDING = 0x01;
constexpr uint8_t STS_ERROR = 0x04;
constexpr uint8_t STS_CLEAR = 0x08;
constexpr uint8_t MDCNTL_FLUSH = 0x40;
constexpr uint64_t kBitNs = 10'000;   // 100 kHz
constexpr size_t kLogMax = 4096;
}  // namespace

// ---- IIC0 controller ------------------------------------------------------------------

uint32_t IicController::read(uint32_t offset, int width) {
    ++accesses_;
    if (width != 1 || offset >= IIC0_SIZE) return 0xFF;
    switch (offset) {
    case IIC0_MDBUF:
        return rxPos_ < rx_.size() ? rx_[rxPos_++] : 0xFF;
    case IIC0_STS: {
        uint8_t sts = regs_[IIC0_STS] & ~(STS_PENDING | STS_ERROR);
        if (uint64_t left = busyLeftNs()) {
            // The poller would spin until the transfer ends: its time passes
            // at once, and the next read shows the end.
            hostCpuConsume(left);
            return sts | STS_PENDING;
        }
        return error_ ? sts | STS_ERROR : sts;
    }
    default:
        return regs_[offset];
    }
}

void IicController::write(uint32_t offset, int width, uint32_t value) {
    ++accesses_;
    if (width != 1 || offset >= IIC0_SIZE) return;
    uint8_t v = static_cast<uint8_t>(value);
    switch (offset) {
    case IIC0_MDBUF:
        if (tx_.size() < 4) tx_.push_back(v);
        break;
    case IIC0_CNTL:
        regs_[offset] = v;
        if (v & 0x01) startTransfer(v);
        break;
    case IIC0_MDCNTL:
        if (v & MDCNTL_FLUSH) {
            tx_.clear();
            rx_.clear();
            rxPos_ = 0;
        }
        regs_[offset] = v & ~MDCNTL_FLUSH;
        break;
    case IIC0_STS:
        if (v & STS_CLEAR) error_ = false;
        break;
    default:
        regs_[offset] = v;
        break;
    }
}

void IicController::attach(uint8_t base, uint8_t mask, I2cSlave* slave) {
    slaves_.push_back({base, mask, slave});
}

void IicController::reset() {
    std::memset(regs_, 0, sizeof regs_);
    tx_.clear();
    rx_.clear();
    rxPos_ = 0;
    busy_ = false;
    error_ = false;
    accesses_ = 0;
    log_.clear();
}

I2cSlave* IicController::find(uint8_t addr) const {
    for (const auto& s : slaves_)
        if ((addr & s.mask) == s.base) return s.slave;
    return nullptr;
}

uint64_t IicController::busyLeftNs() const {
    if (!busy_) return 0;
    uint64_t spent = hostCpuSpentNs() - busySinceNs_;
    return spent < busyNs_ ? busyNs_ - spent : 0;
}

void IicController::startTransfer(uint8_t cntl) {
    if (busyLeftNs() != 0) return;   // a transfer is still running
    uint8_t addr = regs_[IIC0_LMADR];
    bool isRead = (cntl & 0x02) != 0;
    addr = static_cast<uint8_t>((addr & 0xFE) | (isRead ? 1 : 0));
    int len = ((cntl >> 4) & 3) + 1;
    bool acked = true;
    int moved = 0;   // data bytes on the wire
    I2cSlave* slave = find(addr);
    if (!slave || !slave->start(addr)) {
        acked = false;
    } else {
        rx_.clear();
        rxPos_ = 0;
        while (moved < len) {
            ++moved;
            if (isRead) {
                rx_.push_back(slave->readByte());
            } else if (!slave->writeByte(sentByte(moved - 1))) {
                acked = false;
                break;
            }
        }
        slave->stop();
    }
    if (log_.size() < kLogMax) {
        I2cTransfer t{addr, {}, acked};
        for (int i = 0; i < moved; ++i) t.data.push_back(isRead ? rx_[i] : sentByte(i));
        log_.push_back(std::move(t));
    }
    if (!isRead) tx_.clear();
    error_ = !acked;
    // address byte and data bytes of 8 bits plus acknowledge, start and stop
    busy_ = true;
    busySinceNs_ = hostCpuSpentNs();
    busyNs_ = static_cast<uint64_t>((1 + moved) * 9 + 2) * kBitNs;
}

uint8_t IicController::sentByte(int i) const { return i < static_cast<int>(tx_.size()) ? tx_[i] : 0; }

// ---- serial EEPROM -------------------------------------------------------------------

SerialEeprom::SerialEeprom(std::string path) : path_(std::move(path)) { reload(); }

SerialEeprom::~SerialEeprom() {
    if (fd_ >= 0) ::close(fd_);
}

void SerialEeprom::reload() {
    if (fd_ >= 0) ::close(fd_);
    std::memset(mem_, 0xFF, sizeof mem_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd_ >= 0) {
        ssize_t n = ::pread(fd_, mem_, sizeof mem_, 0);
        if (n < static_cast<ssize_t>(sizeof mem_)) {
            // new or short file: the rest of the chip is erased
            if (n < 0) n = 0;
            std::memset(mem_ + n, 0xFF, sizeof mem_ - n);
            [[maybe_unused]] ssize_t w = ::pwrite(fd_, mem_ + n, sizeof mem_ - n, n);
        }
    }
    pointer_ = 0;
    page_.clear();
    writing_ = false;
    cycles_ = 0;
}

bool SerialEeprom::busy() const { return writing_ && hostCpuSpentNs() - writeSinceNs_ < kWriteCycleNs; }

bool SerialEeprom::start(uint8_t addr) {
    if (busy()) return false;
    block_ = (addr >> 1) & 3;
    addressPhase_ = (addr & 1) == 0;
    if (addr & 1) pointer_ = (block_ << 8) | (pointer_ & 0xFF);
    page_.clear();
    return true;
}

bool SerialEeprom::writeByte(uint8_t byte) {
    if (addressPhase_) {
        pointer_ = (block_ << 8) | byte;
        addressPhase_ = false;
        return true;
    }
    page_.emplace_back(pointer_, byte);
    pointer_ = (pointer_ & ~0xF) | ((pointer_ + 1) & 0xF);   // wraps within the page
    return true;
}

uint8_t SerialEeprom::readByte() {
    uint8_t b = mem_[pointer_];
    pointer_ = (pointer_ + 1) & (kSize - 1);
    return b;
}

void SerialEeprom::stop() {
    if (page_.empty()) return;
    for (auto [offset, value] : page_) store(offset, value);
    page_.clear();
    ++cycles_;
    writing_ = true;
    writeSinceNs_ = hostCpuSpentNs();
}

void SerialEeprom::poke(int offset, uint8_t value) { store(offset & (kSize - 1), value); }

// The image is written in place, a byte at a time, as the chip is.  A kill
// keeps every byte stored before it; an item cut in the middle holds its
// first bytes new and the rest old, as the NV item store allows for (its
// first-time fill writes the boot-valid word last, so a cut fill is done
// again).  An image cut short reads as erased beyond its end (reload).
void SerialEeprom::store(int offset, uint8_t value) {
    mem_[offset] = value;
    if (fd_ >= 0) [[maybe_unused]] ssize_t w = ::pwrite(fd_, &value, 1, offset);
}

// ---- LM75 ------------------------------------------------------------------------------

void Lm75::reset() {
    regs_[0] = 0x1900;
    regs_[1] = 0;
    regs_[2] = 0x4B00;
    regs_[3] = 0x5000;
    pointer_ = 0;
}

void Lm75::setTemperature(double celsius) {
    long halfDegrees = std::lround(celsius * 2.0);
    regs_[0] = static_cast<uint16_t>((halfDegrees & 0x1FF) << 7);
}

bool Lm75::start(uint8_t addr) {
    index_ = 0;
    pointerPhase_ = (addr & 1) == 0;
    return true;
}

bool Lm75::writeByte(uint8_t byte) {
    if (pointerPhase_) {
        pointer_ = byte & 3;
        pointerPhase_ = false;
        return true;
    }
    if (pointer_ == 1) {
        regs_[1] = byte;
    } else if (index_ == 0) {
        regs_[pointer_] = static_cast<uint16_t>((byte << 8) | (regs_[pointer_] & 0xFF));
    } else if (index_ == 1) {
        regs_[pointer_] = static_cast<uint16_t>((regs_[pointer_] & 0xFF00) | (byte & 0x80));
    }
    ++index_;
    return true;
}

uint8_t Lm75::readByte() {
    uint16_t v = regs_[pointer_];
    uint8_t b;
    if (pointer_ == 1) b = static_cast<uint8_t>(v);
    else b = (index_ & 1) ? static_cast<uint8_t>(v) : static_cast<uint8_t>(v >> 8);
    ++index_;
    return b;
}
