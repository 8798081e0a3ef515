#include "bsp/flash_amd.h"

#include "bsp/bsp_log.h"
#include "platform/bus.h"
#include "platform/kernel.h"

namespace {

constexpr uint32_t kUnlock1 = 0xAAA;   // byte offsets of the command addresses
constexpr uint32_t kUnlock2 = 0x554;
constexpr int kWritePolls = 16384;
constexpr int kChipEraseSteps = 210;

// A command word; the bus keeps program order, which is the ordering barrier
// the device needs between commands.
void cmd(uint32_t addr, uint16_t value) { busWrite16(addr, value); }

int pollTicks() { return (sysClkRateGet() + 5) / 10; }

}  // namespace

void flwAmdReset(uint32_t base) { cmd(base, 0xF0); }

void flwAmdUnlockSeq(uint32_t base) {
    cmd(base + kUnlock1, 0xAA);
    cmd(base + kUnlock2, 0x55);
}

void flwAmdUnlockBypass(uint32_t base) {
    flwAmdUnlockSeq(base);
    cmd(base + kUnlock1, 0x20);
}

void flwAmdUnlockBypassReset(uint32_t base) {
    cmd(base, 0x90);
    cmd(base, 0x00);
}

void flwAmdAutoSelectMode(uint32_t base) {
    flwAmdUnlockSeq(base);
    cmd(base + kUnlock1, 0x90);
}

uint16_t flwAmdVendorIdGet(uint32_t base) {
    flwAmdAutoSelectMode(base);
    uint16_t id = busRead16(base);
    flwAmdReset(base);
    return id;
}

uint16_t flwAmdDevIdGet(uint32_t base) {
    flwAmdAutoSelectMode(base);
    uint16_t id = busRead16(base + 2);
    flwAmdReset(base);
    return id;
}

int32_t flwAmdSectorAddrGet(int sector) {
    if (sector < 0 || sector >= static_cast<int>(FLW_SECTORS)) return -1;
    return static_cast<int32_t>(sector * FLW_SECTOR_SIZE);
}

int flwAmdSectorNumGet(uint32_t base, uint32_t address) {
    if (address < base || address - base > FLW_DEVICE_SIZE - 1) return -1;
    return static_cast<int>((address - base) >> 16);
}

int flwSectorIsErased(uint32_t sectorAddress) {
    for (uint32_t i = 0; i < FLW_SECTOR_SIZE; i += 2)
        if (busRead16(sectorAddress + i) != 0xFFFF) return 0;
    return 1;
}

int flwAmdSectorErase(uint32_t base, int first, int count) {
    if (first < 0 || count < 0 || first + count > static_cast<int>(FLW_SECTORS)) return -1;
    flwAmdReset(base);
    for (int s = first; s < first + count; ++s) {
        uint32_t addr = base + static_cast<uint32_t>(s) * FLW_SECTOR_SIZE;
        if (flwSectorIsErased(addr)) continue;
        flwAmdUnlockSeq(base);
        cmd(base + kUnlock1, 0x80);
        flwAmdUnlockSeq(base);
        cmd(addr, 0x30);
        bool done = false;
        for (int poll = 0; poll < FLW_ERASE_POLLS && !done; ++poll) {
            taskDelay(pollTicks());
            done = busRead16(addr) == 0xFFFF;
        }
        if (!done) {
            flwAmdReset(base);
            BSP_PRINT_ERR("flwAmdSectorErase: failed to erase sector %d!\n", s);
            return -1;
        }
    }
    flwAmdReset(base);
    return 0;
}

int flwAmdWrite(uint32_t base, uint32_t flAdrs, const void* buffer, uint32_t nbytes) {
    if ((nbytes & 1) || (flAdrs & 1) || flAdrs < base || flAdrs - base > FLW_DEVICE_SIZE ||
        nbytes > FLW_DEVICE_SIZE - (flAdrs - base))
        return -1;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    flwAmdUnlockBypass(base);
    for (uint32_t i = 0; i < nbytes; i += 2) {
        uint16_t word = static_cast<uint16_t>(p[i] << 8 | p[i + 1]);
        uint32_t addr = flAdrs + i;
        cmd(base, 0xA0);
        cmd(addr, word);
        int polls = 0;
        while (polls < kWritePolls && busRead16(addr) != word) ++polls;
        if (polls == kWritePolls) {
            BSP_PRINT_ERR("flwAmdWrite: flash write timed out! addr=0x%08x data=0x%04x\n", addr, word);
            flwAmdUnlockBypassReset(base);
            return -1;
        }
    }
    flwAmdUnlockBypassReset(base);
    return 0;
}

int flwAmdChipErase(uint32_t base) {
    flwAmdReset(base);
    flwAmdUnlockSeq(base);
    cmd(base + kUnlock1, 0x80);
    flwAmdUnlockSeq(base);
    cmd(base + kUnlock1, 0x10);
    bool done = false;
    for (int step = 0; step < kChipEraseSteps && !done; ++step) {
        taskDelay(sysClkRateGet());
        done = busRead16(base) == 0xFFFF;
    }
    flwAmdReset(base);
    return done ? 0 : -1;
}

// ---- boot flash --------------------------------------------------------------------

int flashSectorNumGet(uint32_t address) {
    if (address < BOOT_FLASH_BASE) return -1;
    return static_cast<int>((address + FLW_DEVICE_SIZE) >> 16);
}

int32_t flashSectorAddrGet(int sector) {
    if (sector < 0 || sector >= static_cast<int>(FLW_SECTORS)) return -1;
    return static_cast<int32_t>(BOOT_FLASH_BASE + static_cast<uint32_t>(sector) * FLW_SECTOR_SIZE);
}

int flashSectorDataGet(int sector, uint16_t* buffer) {
    int32_t addr = flashSectorAddrGet(sector);
    if (addr == -1 || buffer == nullptr) return -1;
    for (uint32_t i = 0; i < FLW_SECTOR_SIZE / 2; ++i) buffer[i] = busRead16(static_cast<uint32_t>(addr) + 2 * i);
    return 0;
}

int flashSectorErase(int first, int count) {
    if (first >= static_cast<int>(FLW_SECTORS) && first < 2 * static_cast<int>(FLW_SECTORS)) first -= FLW_SECTORS;
    int last = static_cast<int>(FLW_SECTORS) - 1;
    if (first >= 0 && first <= last && count > 0 && first + count - 1 > last) {
        int head = last - first + 1;
        if (flwAmdSectorErase(BOOT_FLASH_BASE, first, head) != 0) return -1;
        return flwAmdSectorErase(BOOT_FLASH_BASE, 0, count - head);
    }
    return flwAmdSectorErase(BOOT_FLASH_BASE, first, count);
}

int flashWrite(uint32_t flAdrs, const void* buffer, uint32_t nbytes) {
    if (flAdrs < BOOT_FLASH_BASE) return -1;
    return flwAmdWrite(BOOT_FLASH_BASE, flAdrs, buffer, nbytes);
}
