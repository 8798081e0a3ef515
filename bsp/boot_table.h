// Boot table (four entries in the NV item store that the boot code reads at
// power-on: priority in the top byte, 1 highest, 0 empty, above 4 invalid;
// image address offset in the low 24 bits) and the check of the header that
// begins every image in the boot flash.  Images are reached on the bus.
#pragma once

#include <cstdint>

constexpr int UPD_TABLE_ENTRIES = 4;
constexpr int UPD_TABLE_BYTES = 16;

constexpr uint32_t UPD_HEADER_MAGIC = 0x424F4F54;         // "BOOT"
constexpr uint32_t UPD_HEADER_VERSIONED = 0x04C795BA;     // marker of a header with a version field

// Table in memory: the four entries as numbers.
int updTableGet(uint32_t* table);
int updTableSet(const uint32_t* table);

int updPriorityGet(int index, const uint32_t* table);
uint32_t updAddrGet(int index, const uint32_t* table);
int updIndexGet(uint32_t address, const uint32_t* table);
int updClearEntry(int index, uint32_t* table);
int updTableClean(uint32_t* table);
int updAddEntry(uint32_t address, int priority, uint32_t* table);

// 0 when the image at bus address `image` is intact, -1 if not; kind 0 is
// the byte sum, any other the word sum.
int updTestChecksum(uint32_t image, uint32_t kind);
// Image size when the header and checksum are valid, else 0.
uint32_t updCodeValidate(uint32_t image);
// The same over an image in memory of `length` bytes: 0 also when the header
// or the checksummed range reaches past its end.
uint32_t updCodeValidate(const uint8_t* image, uint32_t length);
int updCheckRange(uint32_t address, uint32_t length, uint32_t* table);

int updTableShow(const uint32_t* table);   // nullptr: the table in the store
int updImageShow(uint32_t image);
int updShowAll();
