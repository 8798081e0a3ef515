#include "platform/flash_amd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/board_host.h"
#include "platform/host_config.h"

namespace {

constexpr uint32_t kCmdAddr1 = 0x555;   // word addresses, modulo 0x800
constexpr uint32_t kCmdAddr2 = 0x2AA;
constexpr uint32_t kCmdMask = 0x7FF;

bool at(uint32_t word, uint32_t cmdAddr) { return (word & kCmdMask) == cmdAddr; }

}  // namespace

AmdFlash::AmdFlash(const std::string& path) : path_(path), store_(path, kSize), mem_(store_.data()) {}

uint16_t AmdFlash::cell(uint32_t word) const {
    for (auto& [off, v] : stuck_)
        if (off / 2 == word) return v;
    if (store_.knownErased(2 * word)) return 0xFFFF;
    return static_cast<uint16_t>(mem_[2 * word] << 8 | mem_[2 * word + 1]);
}

uint16_t AmdFlash::status() {
    // The poller would spin until the erase ends (or hits its time limit).
    uint64_t now = hostCpuSpentNs();
    if (!hang_ && now < eraseEndNs_) hostCpuConsume(eraseEndNs_ - now);
    toggle_ = !toggle_;
    uint16_t s = 0x0008 | (toggle_ ? 0x0044 : 0);
    if (mode_ == Mode::Dq5) s |= kDq5;
    return s;
}

void AmdFlash::finishErase() {
    if (!eraseBusy_ || hang_ || hostCpuSpentNs() < eraseEndNs_) return;
    eraseBusy_ = false;
    if (eraseFails_) {
        mode_ = Mode::Dq5;   // status with DQ5 until a reset
        return;
    }
    int first = eraseSector_ < 0 ? 0 : eraseSector_;
    int last = eraseSector_ < 0 ? kSectors - 1 : eraseSector_;
    for (int s = first; s <= last; ++s) {
        store_.erase(static_cast<size_t>(s) * kSectorSize, kSectorSize);
        ++erases_[s];
        weakNow_[s] = weakLeft_[s] > 0;
        if (weakLeft_[s] > 0) --weakLeft_[s];
    }
    mode_ = Mode::Read;
}

uint16_t AmdFlash::readWord(uint32_t word) {
    finishErase();
    if (eraseBusy_ || mode_ == Mode::Dq5) return status();
    if (mode_ == Mode::AutoSelect) {
        switch (word & 0xFF) {
        case 0: return kManufacturerCode;
        case 1: return kDeviceCode;
        default: return 0;   // sector protection: none
        }
    }
    if (readOnceGood_ && onceWord_ == word) {
        readOnceGood_ = false;
        return onceValue_;
    }
    return cell(word);
}

void AmdFlash::program(uint32_t word, uint16_t value) {
    ++programs_;
    uint16_t old = static_cast<uint16_t>(mem_[2 * word] << 8 | mem_[2 * word + 1]);
    uint16_t stored = old & value;
    int sector = static_cast<int>(word * 2 / kSectorSize);
    if (weakNow_[sector] && stored != old) {
        uint16_t cleared = old & ~value;
        stored |= cleared & static_cast<uint16_t>(-cleared);   // lowest bit stays 1
        readOnceGood_ = true;
        onceWord_ = word;
        onceValue_ = old & value;
    }
    store_.writing(2 * word, 2);
    mem_[2 * word] = static_cast<uint8_t>(stored >> 8);
    mem_[2 * word + 1] = static_cast<uint8_t>(stored);
}

void AmdFlash::startErase(int sector) {
    if (stopAfter_ > 0 && ++sectorsStarted_ > stopAfter_) {
        std::fprintf(stderr, "boot flash: stopping the program after %d sector programs (test setting)\n", stopAfter_);
        std::fflush(nullptr);
        ::_exit(kStopExitCode);
    }
    eraseBusy_ = true;
    eraseSector_ = sector;
    eraseEndNs_ = hostCpuSpentNs() + (sector < 0 ? kChipEraseNs : kSectorEraseNs);
    eraseFails_ = false;
    if (sector < 0) {
        for (bool b : dq5Sectors_) eraseFails_ = eraseFails_ || b;
    } else {
        eraseFails_ = dq5Sectors_[sector];
    }
    mode_ = Mode::Read;
}

void AmdFlash::writeWord(uint32_t word, uint16_t value) {
    finishErase();
    readOnceGood_ = false;
    if (eraseBusy_) return;   // no suspend: commands wait for the end of the erase
    uint8_t cmd = static_cast<uint8_t>(value);
    if (mode_ == Mode::Dq5) {
        if (cmd == 0xF0) mode_ = Mode::Read;
        return;
    }
    switch (mode_) {
    case Mode::Program:
    case Mode::BypassProgram:
        program(word, value);
        mode_ = bypass_ ? Mode::Bypass : Mode::Read;
        return;
    case Mode::Bypass:
        if (cmd == 0xA0) mode_ = Mode::BypassProgram;
        else if (cmd == 0x90) mode_ = Mode::BypassReset;
        return;
    case Mode::BypassReset:
        if (cmd == 0x00) {
            bypass_ = false;
            mode_ = Mode::Read;
        } else {
            mode_ = Mode::Bypass;
        }
        return;
    case Mode::Unlock1:
        mode_ = (cmd == 0x55 && at(word, kCmdAddr2)) ? Mode::Unlock2 : Mode::Read;
        return;
    case Mode::Unlock2:
        if (!at(word, kCmdAddr1)) mode_ = Mode::Read;
        else if (cmd == 0x90) mode_ = Mode::AutoSelect;
        else if (cmd == 0xA0) mode_ = Mode::Program;
        else if (cmd == 0x20) {
            bypass_ = true;
            mode_ = Mode::Bypass;
        } else if (cmd == 0x80) mode_ = Mode::EraseSetup;
        else mode_ = Mode::Read;
        return;
    case Mode::EraseSetup:
        mode_ = (cmd == 0xAA && at(word, kCmdAddr1)) ? Mode::EraseUnlock1 : Mode::Read;
        return;
    case Mode::EraseUnlock1:
        mode_ = (cmd == 0x55 && at(word, kCmdAddr2)) ? Mode::EraseUnlock2 : Mode::Read;
        return;
    case Mode::EraseUnlock2:
        if (cmd == 0x30) startErase(static_cast<int>(word * 2 / kSectorSize));
        else if (cmd == 0x10 && at(word, kCmdAddr1)) startErase(-1);
        else mode_ = Mode::Read;
        return;
    case Mode::AutoSelect:
    case Mode::Read:
    case Mode::Dq5:
        break;
    }
    // read or auto-select mode
    if (cmd == 0xF0) mode_ = Mode::Read;
    else if (cmd == 0xAA && at(word, kCmdAddr1)) mode_ = Mode::Unlock1;
}

uint32_t AmdFlash::read(uint32_t offset, int width) {
    if (!mem_) return 0xFFFFFFFF;
    if (width == 1) {
        uint16_t w = readWord(offset / 2);
        return (offset & 1) ? (w & 0xFF) : (w >> 8);
    }
    if (width == 2) return readWord(offset / 2);
    return static_cast<uint32_t>(readWord(offset / 2)) << 16 | readWord(offset / 2 + 1);
}

void AmdFlash::write(uint32_t offset, int width, uint32_t value) {
    if (!mem_) return;
    if (width == 2) {
        writeWord(offset / 2, static_cast<uint16_t>(value));
    } else if (width == 4) {
        writeWord(offset / 2, static_cast<uint16_t>(value >> 16));
        writeWord(offset / 2 + 1, static_cast<uint16_t>(value));
    }
    // byte writes do not reach a 16-bit part's command decoder
}

bool AmdFlash::inReadMode() const { return mode_ == Mode::Read && !eraseBusy_ && !bypass_; }

std::vector<uint8_t> AmdFlash::peek(uint32_t offset, uint32_t length) const {
    BusCycleLock g;
    if (!mem_ || offset > kSize || length > kSize - offset) return {};
    std::vector<uint8_t> out(mem_ + offset, mem_ + offset + length);
    for (auto& [off, v] : stuck_) {
        if (off >= offset && off + 1 < offset + length) {
            out[off - offset] = static_cast<uint8_t>(v >> 8);
            out[off - offset + 1] = static_cast<uint8_t>(v);
        }
    }
    return out;
}

void AmdFlash::poke(uint32_t offset, const std::vector<uint8_t>& bytes) {
    BusCycleLock g;
    if (!mem_ || offset > kSize || bytes.size() > kSize - offset) return;
    store_.writing(offset, bytes.size());
    std::copy(bytes.begin(), bytes.end(), mem_ + offset);
}

void AmdFlash::failEraseDq5(int sector, bool on) {
    BusCycleLock g;
    if (sector >= 0 && sector < kSectors) dq5Sectors_[sector] = on;
}

void AmdFlash::hangErase(bool on) {
    BusCycleLock g;
    hang_ = on;
}

void AmdFlash::setStuckWord(uint32_t offset, uint16_t value) {
    BusCycleLock g;
    stuck_.emplace_back(offset & ~1u, value);
}

void AmdFlash::setVerifyFailures(int sector, int attempts) {
    BusCycleLock g;
    if (sector >= 0 && sector < kSectors) weakLeft_[sector] = attempts;
}

void AmdFlash::clearFaults() {
    BusCycleLock g;
    std::fill(dq5Sectors_.begin(), dq5Sectors_.end(), false);
    std::fill(weakLeft_.begin(), weakLeft_.end(), 0);
    std::fill(weakNow_.begin(), weakNow_.end(), false);
    stuck_.clear();
    hang_ = false;
}

// ---- the board's two devices -----------------------------------------------------------

namespace {

// The two devices and their folder while they are (re)installed; recursive,
// as ensureFlashes installs under it.  Their users hold the device without it.
std::recursive_mutex flashLock;
std::unique_ptr<AmdFlash> bootFlash, fsFlash;
std::string flashDir;

}  // namespace

void hostFlashRemove() {
    std::lock_guard<std::recursive_mutex> g(flashLock);
    if (bootFlash) busUnmap(bootFlash.get());
    if (fsFlash) busUnmap(fsFlash.get());
    bootFlash.reset();
    fsFlash.reset();
    flashDir.clear();
}

void hostFlashInstall() {
    std::lock_guard<std::recursive_mutex> g(flashLock);
    hostFlashRemove();
    bootFlash = std::make_unique<AmdFlash>(hostStatePath("bootflash.bin"));
    if (FILE* f = std::fopen(hostStatePath("bootflash-stop").c_str(), "r")) {
        int k = 0;
        if (std::fscanf(f, "%d", &k) == 1 && k > 0) bootFlash->stopAfterSectorPrograms(k);
        std::fclose(f);
        ::unlink(hostStatePath("bootflash-stop").c_str());
    }
    fsFlash = std::make_unique<AmdFlash>(hostStatePath("fsflash.bin"));
    busMap(HOST_BOOT_FLASH_BASE, AmdFlash::kSize, bootFlash.get());
    busMap(HOST_FS_FLASH_BASE, AmdFlash::kSize, fsFlash.get());
    flashDir = hostStateDir();
}

static void ensureFlashes() {
    std::lock_guard<std::recursive_mutex> g(flashLock);
    if (!bootFlash || flashDir != hostStateDir()) hostFlashInstall();
}

AmdFlash& hostBootFlash() {
    ensureFlashes();
    return *bootFlash;
}

AmdFlash& hostFsFlash() {
    ensureFlashes();
    return *fsFlash;
}
