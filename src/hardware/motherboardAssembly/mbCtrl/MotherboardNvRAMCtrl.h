// The motherboard's 256 KB battery-backed RAM at 0x40040000: presence test,
// the framework's state store behind the two leading words, the power-up
// decision (first power-up, after a firmware download, warm start on or
// off), the warm-start setting and the secure erase.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

class MotherboardNvRAMCtrl {
public:
    static constexpr uint32_t NVRAM_BASE = 0x40040000;
    static constexpr uint32_t NVRAM_END = 0x40080000;
    static constexpr uint32_t NVRAM_BYTES = NVRAM_END - NVRAM_BASE;
    static constexpr uint32_t PRESENCE_ADDR = NVRAM_BASE;
    static constexpr uint32_t MAGIC_KEY_ADDR = NVRAM_BASE + 4;
    static constexpr uint32_t MAGIC_KEY = 0x12345678;
    static constexpr uint32_t SECTOR_SIZE = 4096;
    static constexpr int SECTORS = 64;

    MotherboardNvRAMCtrl();
    void Lock() { semTake(m_guardSem, WAIT_FOREVER); }
    void Unlock() { semGive(m_guardSem); }
    // The host address of the state store (bus 0x40040008): the framework's
    // NV RAM manager and the register bus share its bytes.
    void* GetNvRAMStartAddr();
    size_t GetNvRAMSize() const { return NvRAM_Size; }
    bool IsNvRamValid() const { return NvRam_state; }
    int32_t IsFirstTimePowerUp() const { return firstTimePowerUp; }
    // Whether the RAM holds the state of an earlier power-up: present, its
    // key in place and none of it lost.  Without one BootInit finds a first
    // power-up; start-up asks before that, while it changes nothing.
    bool HoldsState() const;
    int32_t IsPowerUpAfterDownload() const { return powerUpAfterDownload; }
    void BootInit();
    bool IsWarmStateEnabled();
    bool SetWarmState(bool state);
    void RestoreMagicKey();
    bool RestoreIstate();
    bool RestoreRAMIstate();
    bool SecureErase(void (*clbk)(const char*));
    // Fills size / 4 words from bus address start with all ones (value 1) or
    // zeros; true when done, false (nothing written) for a range that is not
    // wholly inside the NV RAM.
    bool SectorErase(uint32_t start_addr, uint8_t value, uint32_t size);

private:
    void Init();
    void UpdateNvRAM();
    bool erasePass(uint8_t value, const char* failure, const char* progress, void (*clbk)(const char*));

    char time[20] = {};
    char date[20] = {};
    Qzl_Boolean warm_state = 0;
    int32_t firstTimePowerUp = 0;
    bool NvRam_state = false;
    int32_t powerUpAfterDownload = 0;
    SEM_ID m_guardSem;   // the state vector's restore from the NV RAM (a binary semaphore used as a lock)
    uint32_t NvRAM_Offset;
    uint32_t NvRAM_Size;
};
