// AMD-command-set flash of 16-bit width, 8 MiB in 128 sectors of 64 KiB, at
// any base address; and the board's boot flash (base 0xFF800000) on top.
// Results are 0 or -1 unless stated.  No lock: the callers serialise.
#pragma once

#include <cstdint>

constexpr uint32_t FLW_SECTORS = 128;
constexpr uint32_t FLW_SECTOR_SIZE = 0x10000;
constexpr uint32_t FLW_DEVICE_SIZE = 0x800000;
constexpr uint32_t BOOT_FLASH_BASE = 0xFF800000;
constexpr uint32_t FS_FLASH_BASE = 0xFE000000;
// Polls of an erase, one a tenth of a second, before it counts as failed.
constexpr int FLW_ERASE_POLLS = 300;

int flwAmdSectorErase(uint32_t flBaseAdrs, int firstSectorToErase, int numSectorToErase);
int flwAmdWrite(uint32_t flBaseAdrs, uint32_t flAdrs, const void* buffer, uint32_t nbytes);
int flwAmdChipErase(uint32_t base);
void flwAmdReset(uint32_t base);
void flwAmdUnlockSeq(uint32_t base);
void flwAmdUnlockBypass(uint32_t base);
void flwAmdUnlockBypassReset(uint32_t base);
void flwAmdAutoSelectMode(uint32_t base);
uint16_t flwAmdVendorIdGet(uint32_t base);
uint16_t flwAmdDevIdGet(uint32_t base);
int32_t flwAmdSectorAddrGet(int sector);
int flwAmdSectorNumGet(uint32_t base, uint32_t address);
int flwSectorIsErased(uint32_t sectorAddress);

// Boot flash
int flashSectorNumGet(uint32_t address);
int32_t flashSectorAddrGet(int sector);
int flashSectorDataGet(int sector, uint16_t* buffer);
int flashSectorErase(int firstSectorToErase, int numSectorToErase);
int flashWrite(uint32_t flAdrs, const void* buffer, uint32_t nbytes);
