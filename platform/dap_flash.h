// The acquisition board's flash chip (Am29LV065, 8 bits wide, 128 sectors of
// 64 KiB) as its board wires it: every command cycle goes to address 0, only
// the program and sector-erase target cycles carry a real address.
// Manufacturer 0x01 and device 0x93 in auto-select mode (at offsets 0 and 1 of
// any sector).  Programming only clears bits; an erase takes time on the
// processor's time base (the processor time spent), during which reads give
// the status byte: DQ7 0, DQ6 toggling, DQ2 toggling, DQ3 set.  Time is the
// board's clock: the processor time spent plus the kernel ticks, so a poller
// that sleeps between reads and one that spins both see the erase end.
// A sector set to fail ends its erase with DQ5 set, status until a reset.
// The cells live in a file (mapped); a new file starts erased.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/flash_store.h"

class DapFlashChip {
public:
    static constexpr uint32_t kSize = 0x800000;
    static constexpr uint32_t kSectorSize = 0x10000;
    static constexpr int kSectors = 128;
    static constexpr uint8_t kManufacturer = 0x01;
    static constexpr uint8_t kDevice = 0x93;
    static constexpr uint64_t kSectorEraseNs = 500'000'000;   // typical 0.5 s (chosen)

    using Clock = uint64_t (*)();   // nanoseconds
    DapFlashChip(const std::string& path, Clock clock);
    DapFlashChip(const DapFlashChip&) = delete;
    DapFlashChip& operator=(const DapFlashChip&) = delete;

    bool ok() const { return mem_ != nullptr; }
    bool fresh() const { return fresh_; }   // the file was made now
    uint8_t read(uint32_t addr);
    void write(uint32_t addr, uint8_t data);

    std::vector<uint8_t> peek(uint32_t offset, uint32_t length) const;
    void poke(uint32_t offset, const std::vector<uint8_t>& bytes);
    unsigned eraseCount(int sector) const { return erases_[sector]; }
    bool inReadMode() const { return mode_ == Mode::Read && !busy_; }
    void failErase(int sector, bool on) { failing_[sector] = on; }
    void reset();   // power-on: read mode

private:
    enum class Mode { Read, Unlock1, Unlock2, AutoSelect, Program, EraseSetup, EraseUnlock1, EraseUnlock2,
                      Bypass, BypassProgram, BypassReset, Dq5 };
    uint8_t status();
    void finishErase();

    Clock clock_;
    FlashStore store_;
    uint8_t* mem_;
    bool fresh_;
    Mode mode_ = Mode::Read;
    bool busy_ = false;
    int eraseSector_ = -1;   // -1: chip
    uint64_t eraseEndNs_ = 0;
    bool toggle_ = false;
    std::vector<bool> failing_ = std::vector<bool>(kSectors, false);
    std::vector<unsigned> erases_ = std::vector<unsigned>(kSectors, 0);
};
