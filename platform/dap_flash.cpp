/*
 * Models the chip as a state machine over mapped cells: writes step through the unlock sequences,
 * and reads return a cell, an identity byte or status, depending on the mode. No timer runs. An
 * erase only records its sector and end time, and the next read, write or reset past that time
 * clears the cells through finishErase(). Reads and writes therefore settle the erase before they
 * look at the mode.
 */
#include "platform/dap_flash.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>


DapFlashChip::DapFlashChip(const std::string& path, Clock clock)
    : clock_(clock), store_(path, kSize), mem_(store_.data()), fresh_(store_.fresh()) {}

// An erase whose time is up still takes effect here; one still running is dropped with its cells
// unchanged.
void DapFlashChip::reset() {
    finishErase();
    busy_ = false;
    mode_ = Mode::Read;
}

uint8_t DapFlashChip::status() {
    toggle_ = !toggle_;
    // Successive reads differ in 0x44: 0x4C, 0x08, 0x4C while erasing, with 0x20 added after a
    // failed erase.
    uint8_t s = 0x08 | (toggle_ ? 0x44 : 0);
    if (mode_ == Mode::Dq5) s |= 0x20;
    return s;
}

void DapFlashChip::finishErase() {
    if (!busy_ || clock_() < eraseEndNs_) return;
    busy_ = false;
    int first = eraseSector_ < 0 ? 0 : eraseSector_;
    int last = eraseSector_ < 0 ? kSectors - 1 : eraseSector_;
    bool failed = false;
    for (int s = first; s <= last; ++s) {
        // A failing sector keeps its cells and count, but the rest of a chip erase goes on.
        if (failing_[s]) {
            failed = true;
            continue;
        }
        store_.erase(size_t(s) * kSectorSize, kSectorSize);
        ++erases_[s];
    }
    mode_ = failed ? Mode::Dq5 : Mode::Read;
}

uint8_t DapFlashChip::read(uint32_t addr) {
    addr &= kSize - 1;
    finishErase();
    if (busy_ || mode_ == Mode::Dq5) return status();
    if (mode_ == Mode::AutoSelect) {
        uint32_t in = addr % kSectorSize;
        if (in == 0) return kManufacturer;
        if (in == 1) return kDevice;
        return 0x00;
    }
    return store_.knownErased(addr) ? 0xFF : mem_[addr];
}

void DapFlashChip::write(uint32_t addr, uint8_t data) {
    addr &= kSize - 1;
    finishErase();
    if (busy_) return;   // no suspend: commands wait for the end of the erase
    const bool cmd = addr == 0;
    switch (mode_) {
    case Mode::Dq5:
        if (data == 0xF0) mode_ = Mode::Read;
        return;
    case Mode::Program:
        store_.writing(addr, 1);
        // Programming 0x3C over 0xF0 leaves 0x30.
        mem_[addr] &= data;
        mode_ = Mode::Read;
        return;
    case Mode::BypassProgram:
        store_.writing(addr, 1);
        mem_[addr] &= data;
        mode_ = Mode::Bypass;
        return;
    case Mode::Bypass:
        if (cmd && data == 0xA0) mode_ = Mode::BypassProgram;
        else if (cmd && data == 0x90) mode_ = Mode::BypassReset;
        return;
    case Mode::BypassReset:
        mode_ = data == 0x00 ? Mode::Read : Mode::Bypass;
        return;
    default:
        break;
    }
    // Tested only after the program modes have returned, so 0xF0 can be programmed as data.
    if (data == 0xF0) {
        mode_ = Mode::Read;
        return;
    }
    switch (mode_) {
    case Mode::Read:
    case Mode::AutoSelect:
        mode_ = cmd && data == 0xAA ? Mode::Unlock1 : mode_;
        break;
    case Mode::Unlock1: mode_ = cmd && data == 0x55 ? Mode::Unlock2 : Mode::Read; break;
    case Mode::Unlock2:
        if (!cmd) mode_ = Mode::Read;
        else if (data == 0x90) mode_ = Mode::AutoSelect;
        else if (data == 0x20) mode_ = Mode::Bypass;
        else if (data == 0xA0) mode_ = Mode::Program;
        else if (data == 0x80) mode_ = Mode::EraseSetup;
        else mode_ = Mode::Read;
        break;
    case Mode::EraseSetup: mode_ = cmd && data == 0xAA ? Mode::EraseUnlock1 : Mode::Read; break;
    case Mode::EraseUnlock1: mode_ = cmd && data == 0x55 ? Mode::EraseUnlock2 : Mode::Read; break;
    case Mode::EraseUnlock2:
        if (cmd && data == 0x10) {
            eraseSector_ = -1;
            eraseEndNs_ = clock_() + kSectorEraseNs * kSectors;
        } else if (data == 0x30) {
            // Address 0x123456 selects sector 0x12, which is 18.
            eraseSector_ = int(addr / kSectorSize);
            eraseEndNs_ = clock_() + kSectorEraseNs;
        } else {
            mode_ = Mode::Read;
            break;
        }
        busy_ = true;
        // Busy hides this mode until finishErase() picks Read or Dq5.
        mode_ = Mode::Read;
        break;
    default: mode_ = Mode::Read; break;
    }
}

std::vector<uint8_t> DapFlashChip::peek(uint32_t offset, uint32_t length) const {
    if (offset >= kSize) return {};
    // Subtracting avoids the wrap that offset + length could have.
    if (length > kSize - offset) length = kSize - offset;
    return std::vector<uint8_t>(mem_ + offset, mem_ + offset + length);
}

// Sets bits as well as clearing them, unlike programming, and leaves the command mode alone.
void DapFlashChip::poke(uint32_t offset, const std::vector<uint8_t>& bytes) {
    store_.writing(offset, bytes.size());
    for (size_t i = 0; i < bytes.size() && offset + i < kSize; ++i) mem_[offset + i] = bytes[i];
}
