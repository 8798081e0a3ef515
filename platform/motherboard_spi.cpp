// M25P80 serial flash on the host FPGA's SPI pins.
//
// Lines of the I/O register: 0x01 clock, 0x02 chip select (low active), 0x08
// data to the flash, 0x10 access line (the host works on the flash while it
// drives it low), 0x40 data from the flash.  The flash takes a bit on each
// rising clock edge, most significant first, and presents its next answer
// bit on each falling edge.  Commands: 0x06 write enable, 0x05 status (bit 0
// write in progress, bit 1 write enable latch), 0x9F identification (0x20,
// 0x20, 0x14), 0x03 read, 0x02 page program (within one 256-byte page, bits
// can only be cleared), 0xC7 chip erase.  Busy times count in processor time.
#include <fcntl.h>
#include <unistd.h>

#include "platform/board_host.h"
#include "platform/motherboard_parts.h"

namespace {
constexpr uint16_t kClock = 0x01, kSelectN = 0x02, kDataOut = 0x08, kAccessN = 0x10;
const uint8_t kId[] = {0x20, 0x20, 0x14};
}  // namespace

MbSpiFlash::MbSpiFlash(std::string path) : path_(std::move(path)), mem_(kSize, 0xFF) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    ssize_t n = ::pread(fd_, mem_.data(), mem_.size(), 0);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < mem_.size())
        [[maybe_unused]] ssize_t w = ::pwrite(fd_, mem_.data() + n, mem_.size() - n, n);
}

MbSpiFlash::~MbSpiFlash() {
    if (fd_ >= 0) ::close(fd_);
}

bool MbSpiFlash::busy() const { return hostCpuSpentNs() < busyUntilNs_; }

void MbSpiFlash::pins(uint16_t ioReg, uint16_t direction) {
    auto driven = [&](uint16_t line, bool idle) { return (direction & line) ? (ioReg & line) != 0 : idle; };
    bool access = !driven(kAccessN, true);
    bool select = access && !driven(kSelectN, true);
    bool clock = driven(kClock, true);
    bool data = driven(kDataOut, false);
    if (select && !selected_) this->select();
    if (!select && selected_) deselect();
    if (selected_ && clock != clock_) {
        if (clock) clockIn(data);
        else miso_ = (nextOut() != 0);
    }
    clock_ = clock;
}

void MbSpiFlash::select() {
    selected_ = true;
    in_.clear();
    bits_ = 0;
    shift_ = 0;
    outBit_ = 0;
}

void MbSpiFlash::clockIn(bool bit) {
    shift_ = static_cast<uint8_t>((shift_ << 1) | (bit ? 1 : 0));
    if (++bits_ < 8) return;
    bits_ = 0;
    byteIn(shift_);
}

void MbSpiFlash::byteIn(uint8_t byte) {
    if (in_.size() < 4 + 256) in_.push_back(byte);
    else {   // a page program wraps within its page
        size_t slot = 4 + (in_.size() - 4) % 256;
        in_.push_back(byte);
        in_[slot] = byte;
    }
}

uint8_t MbSpiFlash::nextOut() {
    if (in_.empty()) return 0;
    uint8_t cmd = in_[0];
    uint8_t byte = 0;
    uint32_t index = outBit_ / 8;
    if (cmd == 0x05) byte = static_cast<uint8_t>((busy() ? 1 : 0) | (wel_ ? 2 : 0));
    else if (cmd == 0x9F && !busy()) byte = index < 3 ? kId[index] : 0;
    else if (cmd == 0x03 && in_.size() >= 4 && !busy()) {
        uint32_t at = (uint32_t(in_[1]) << 16 | uint32_t(in_[2]) << 8 | in_[3]) + index;
        byte = mem_[at % kSize];
    } else return 0;
    uint8_t bit = (byte >> (7 - outBit_ % 8)) & 1;
    ++outBit_;
    return bit;
}

void MbSpiFlash::deselect() {
    selected_ = false;
    if (in_.empty() || bits_ != 0 || busy()) return;
    switch (in_[0]) {
    case 0x06: wel_ = true; break;
    case 0x04: wel_ = false; break;
    case 0xC7:
        if (!wel_ || in_.size() != 1) break;
        std::fill(mem_.begin(), mem_.end(), 0xFF);
        storeAll();
        ++erases_;
        wel_ = false;
        busyUntilNs_ = hostCpuSpentNs() + kChipEraseNs;
        break;
    case 0x02: {
        if (!wel_ || in_.size() < 5) break;
        uint32_t at = uint32_t(in_[1]) << 16 | uint32_t(in_[2]) << 8 | in_[3];
        size_t n = std::min<size_t>(in_.size() - 4, 256);
        uint32_t page = at & ~0xFFu & (kSize - 1);
        for (size_t i = 0; i < n; ++i) {
            uint32_t a = page | ((at + static_cast<uint32_t>(i)) & 0xFF);
            uint8_t byte = in_[4 + i];
            if (a == 0 && spoil_ > 0) {
                --spoil_;
                byte ^= 0x01;
            }
            mem_[a] &= byte;
        }
        if (fd_ >= 0) [[maybe_unused]] ssize_t w = ::pwrite(fd_, &mem_[page], 256, page);
        wel_ = false;
        busyUntilNs_ = hostCpuSpentNs() + kPageProgramNs;
        break;
    }
    default: break;
    }
}

void MbSpiFlash::storeAll() {
    if (fd_ >= 0) [[maybe_unused]] ssize_t w = ::pwrite(fd_, mem_.data(), mem_.size(), 0);
}
