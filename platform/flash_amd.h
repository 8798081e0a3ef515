// Simulation of the host board's two 8 MiB flash devices: 16-bit wide parts
// of the AMD command set, 128 sectors of 64 KiB.  The boot flash sits at
// 0xFF800000, the file-system flash at 0xFE000000; each keeps its contents in
// a file of the state directory (bootflash.bin, fsflash.bin), created erased.
//
// Commands are decoded as a 16-bit device does: the low byte of the data and
// the word address modulo 0x800 (0x555, 0x2AA), so a command written at
// base + 0xAAA and one written at any 64 KiB block + 0xAAA, with the command
// byte in one half or both, mean the same.  Supported: reset, unlock,
// auto-select (manufacturer code at word 0, device code at word 1 of every
// sector), program, unlock bypass with bypass program and bypass reset,
// sector erase and chip erase.  Programming only clears bits.
//
// Erases take time on the processor's time base, counted in processor time
// spent (hostCpuSpentNs): while one runs, reads return the status byte (DQ7 0,
// DQ6 and DQ2 toggling, DQ3 set).  A status read spends the rest of the erase
// at once, as the poller would spin that long: the next read sees the end.
//
// Fault injection: a sector whose erase exceeds its time limit (the status
// then shows DQ5 until a reset), an erase that never ends, a word stuck at a
// value, and a sector whose programming fails verification for a number of
// erase-and-program attempts (the word reads right once, at the end of its
// programming, and then with one bit left unprogrammed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/flash_store.h"

class AmdFlash : public BusDevice {
public:
    static constexpr uint32_t kSize = 0x800000;
    static constexpr uint32_t kSectorSize = 0x10000;
    static constexpr int kSectors = 128;
    // Chosen values of the simulated part.
    static constexpr uint16_t kManufacturerCode = 0x0001;
    static constexpr uint16_t kDeviceCode = 0x22F9;
    static constexpr uint64_t kSectorEraseNs = 100'000'000;    // 0.1 s
    static constexpr uint64_t kChipEraseNs = 12'800'000'000;   // 128 sectors
    static constexpr uint16_t kDq5 = 0x0020;

    // Opens (or creates, erased) the file backing the device.
    explicit AmdFlash(const std::string& path);
    AmdFlash(const AmdFlash&) = delete;
    AmdFlash& operator=(const AmdFlash&) = delete;

    bool ok() const { return mem_ != nullptr; }
    const std::string& path() const { return path_; }

    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;

    // The cells as they are (no command state), for tests and tools.
    std::vector<uint8_t> peek(uint32_t offset, uint32_t length) const;
    void poke(uint32_t offset, const std::vector<uint8_t>& bytes);
    bool busy() const { return eraseBusy_; }
    bool inReadMode() const;
    unsigned eraseCount(int sector) const { return erases_[sector]; }
    uint64_t programCount() const { return programs_; }

    void failEraseDq5(int sector, bool on);        // erase exceeds its time limit
    void hangErase(bool on);                       // erases never end, no DQ5
    void setStuckWord(uint32_t offset, uint16_t value);
    void setVerifyFailures(int sector, int attempts);
    void clearFaults();
    // Test setting: the program ends (exit code kStopExitCode) when its
    // (k+1)-th sector erase begins, that is after k sector programs; 0: never.
    void stopAfterSectorPrograms(int k) { stopAfter_ = k; sectorsStarted_ = 0; }
    static constexpr int kStopExitCode = 75;   // chosen

private:
    enum class Mode { Read, Unlock1, Unlock2, AutoSelect, Program, EraseSetup, EraseUnlock1,
                      EraseUnlock2, Bypass, BypassProgram, BypassReset, Dq5 };
    uint16_t readWord(uint32_t wordOffset);
    void writeWord(uint32_t wordOffset, uint16_t value);
    uint16_t cell(uint32_t wordOffset) const;
    void program(uint32_t wordOffset, uint16_t value);
    void startErase(int sector);   // -1: chip
    void finishErase();
    uint16_t status();

    std::string path_;
    FlashStore store_;
    uint8_t* mem_;
    Mode mode_ = Mode::Read;
    bool bypass_ = false;          // unlock bypass active (for Program / BypassReset)
    bool eraseBusy_ = false;
    int eraseSector_ = -1;         // -1: whole chip
    uint64_t eraseEndNs_ = 0;
    bool eraseFails_ = false;
    bool toggle_ = false;
    bool readOnceGood_ = false;    // a weak word reads right once after programming
    uint32_t onceWord_ = 0;
    uint16_t onceValue_ = 0;
    std::vector<bool> dq5Sectors_ = std::vector<bool>(kSectors, false);
    std::vector<int> weakLeft_ = std::vector<int>(kSectors, 0);
    std::vector<bool> weakNow_ = std::vector<bool>(kSectors, false);
    std::vector<unsigned> erases_ = std::vector<unsigned>(kSectors, 0);
    bool hang_ = false;
    std::vector<std::pair<uint32_t, uint16_t>> stuck_;
    uint64_t programs_ = 0;
    int stopAfter_ = 0;
    int sectorsStarted_ = 0;
};

constexpr uint32_t HOST_BOOT_FLASH_BASE = 0xFF800000;
constexpr uint32_t HOST_FS_FLASH_BASE = 0xFE000000;

// Opens both devices from the current state directory and maps them on the
// bus (again after the state directory changed); hostFlashRemove unmaps and
// closes them.  The accessors install them when needed.  A file
// "bootflash-stop" in the state directory holding a number k sets the boot
// flash's stopAfterSectorPrograms(k) once: the file is removed when read.
void hostFlashInstall();
void hostFlashRemove();
AmdFlash& hostBootFlash();
AmdFlash& hostFsFlash();
