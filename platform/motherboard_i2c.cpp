// The channels' I2C engines and the motherboard EEPROMs behind them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/motherboard_parts.h"

// Carries out a channel's I2C commands directly in the register write, and keeps the EEPROM image
// in memory with a file behind it. A command register leads to eepromCommand() or latchCommand(),
// which record transfers in stats_ and set status_. A read command only opens a transfer: later
// reads of offset 0 fetch the data, until read complete, reset or another command calls stop().
MbEeprom::MbEeprom(std::string path, int size, const std::vector<uint8_t>& initial)
    : mem_(static_cast<size_t>(size), 0xFF) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    ssize_t n = ::pread(fd_, mem_.data(), mem_.size(), 0);
    if (n < 0) n = 0;
    // Only an empty file takes the initial image; a short one keeps its bytes and is padded, so
    // 100 bytes on a 4096-byte chip leave 100 to 4095 erased.
    if (n == 0 && !initial.empty()) {
        n = static_cast<ssize_t>(std::min(initial.size(), mem_.size()));
        std::memcpy(mem_.data(), initial.data(), static_cast<size_t>(n));
        [[maybe_unused]] ssize_t w = ::pwrite(fd_, mem_.data(), static_cast<size_t>(n), 0);
    }
    if (static_cast<size_t>(n) < mem_.size()) {
        // new or short file: the rest of the chip is erased
        std::memset(mem_.data() + n, 0xFF, mem_.size() - n);
        [[maybe_unused]] ssize_t w = ::pwrite(fd_, mem_.data() + n, mem_.size() - n, n);
    }
}

MbEeprom::~MbEeprom() {
    if (fd_ >= 0) ::close(fd_);
}

// Written in place, a byte at a time, as the chip is.
void MbEeprom::store(int offset, uint8_t value) {
    mem_[offset] = value;
    if (fd_ >= 0) [[maybe_unused]] ssize_t w = ::pwrite(fd_, &value, 1, offset);
}

uint32_t MbI2cEngine::read(uint32_t offset, int width) {
    if (offset == 0 && width == 4) {
        if (!reading_) return 0xFFFFFFFF;
        uint32_t word = 0;
        // The last transfer is the data phase that eepromCommand() opened empty, since other
        // commands stop the read before recording theirs.
        I2cTransfer& t = stats_.transfers.back();
        for (int i = 0; i < 4; ++i) {
            uint8_t b = readMem_[pointer_];
            // Sequential reads wrap at the end of the chip: 4095 is followed by 0 on the 4096-byte
            // one.
            pointer_ = (pointer_ + 1) % readSize_;
            t.data.push_back(b);
            word = (word << 8) | b;
        }
        ++stats_.receiveWords;
        return word;
    }
    if (offset == 4) return status_;
    return 0xFFFF;
}

void MbI2cEngine::write(uint32_t offset, int width, uint32_t value) {
    auto word = static_cast<uint16_t>(value);
    switch (offset) {
    case 0:
        // Only held here: the byte must be in place before the write command at 6 or 8 that sends
        // it.
        if (width == 1) tx_ = static_cast<uint8_t>(value);
        break;
    case 6: eepromCommand(false, word); break;
    case 8: eepromCommand(true, word); break;
    case 0xA: latchCommand(word); break;
    case 0xC: {
        // Control bits act only as they go from 0 to 1, so a bit left set must be cleared before
        // it works again.
        uint16_t rising = word & ~control_;
        control_ = word;
        if (rising & 0x8000) {   // engine reset: any transfer ends, the engine is idle
            if (reading_) stop();
            status_ = 0x4000;
        }
        if ((rising & 0x4000) && reading_) {   // read complete
            stop();
            status_ = 0x4000;
        }
        break;
    }
    default: break;
    }
}

void MbI2cEngine::stop() {
    reading_ = false;
    ++stats_.stops;
}

void MbI2cEngine::eepromCommand(bool sensor, uint16_t cmd) {
    if (reading_) stop();
    uint8_t* mem = sensor ? (sensor_ ? sensor_->eeprom() : nullptr) : mbEeprom_.bytes();
    int size = sensor ? 8192 : 4096;
    uint8_t addr = sensor ? kSensorEepromAddr : kMbEepromAddr;
    bool isRead = (cmd & 0x8000) != 0;
    // Bit 15 selects a read and is masked out of the address with 14 and 13; read command 0x9234
    // means 0x1234 in the sensor EEPROM, 0x234 in the motherboard's.
    int at = (isRead ? cmd & 0x1FFF : cmd) % size;
    std::vector<uint8_t> header = {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
    if (mem == nullptr) {   // nobody acknowledges the address
        stats_.transfers.push_back({addr, {}, false});
        ++stats_.stops;
        status_ = 0x8000;
        return;
    }
    if (isRead) {
        stats_.transfers.push_back({addr, header, true});
        stats_.transfers.push_back({static_cast<uint8_t>(addr | 1), {}, true});
        reading_ = true;
        readMem_ = mem;
        readSize_ = size;
        pointer_ = at;
        status_ = 0x2000;
        return;
    }
    header.push_back(tx_);
    stats_.transfers.push_back({addr, header, true});
    if (sensor)
        sensor_->eepromWrite(at, tx_);
    else
        mbEeprom_.store(at, tx_);
    ++stats_.stops;
    status_ = 0x4000;
}

void MbI2cEngine::latchCommand(uint16_t cmd) {
    if (reading_) stop();
    bool typeA = (cmd & 0x4000) != 0;
    auto value = static_cast<uint8_t>(cmd);
    // Without a sensor the latch stays unacknowledged, and the attempt is still recorded.
    bool acked = sensor_ != nullptr && sensor_->latchWrite(typeA, value);
    stats_.transfers.push_back({typeA ? kLatchAddrA : kLatchAddr, {value}, acked});
    ++stats_.stops;
    status_ = acked ? 0x4000 : 0x8000;
}
