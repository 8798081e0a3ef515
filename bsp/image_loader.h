// Image files for the boot flash: Motorola S-records (".hex") and raw binary
// (".bin"), loaded into memory completely before the flash is touched, and a
// message-driven programming task.  Results are 0 or the codes below.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

enum : uint16_t {
    SREC_UNDECODABLE = 0xFF00,
    SREC_CHECKSUM = 0xFF01,
    SREC_INCOMPLETE = 0xFF03,
    SREC_NO_ROOM = 0xFF05,
    SREC_ADDRESS_GAP = 0xFF07,
    SREC_NOT_HEX = 0xFF09,
    LOAD_BAD_NAME = 0xFF0B,
    LOAD_OPEN = 0xFF0C,
    LOAD_SIZE = 0xFF0D,
    LOAD_NO_MEMORY = 0xFF0E,
    LOAD_READ = 0xFF0F,
    LOAD_BOOT_SIZE = 0xFF10,
    LOAD_BAD_IMAGE = 0xFF11,   // chosen: the image header or checksum is wrong
    LOAD_ODD_COUNT = 0xFF20,
    LOAD_ODD_ADDRESS = 0xFF21,
    LOAD_RANGE = 0xFF22,
    LOAD_ERASE = 0xFF23,
    LOAD_PROGRAM = 0xFF24,
};

constexpr uint32_t APP_AREA_START = 0xFF800000;
constexpr uint32_t APP_AREA_END = 0xFFFEFFFF;
constexpr uint32_t BOOT_SECTOR = 0xFFFF0000;
constexpr uint32_t BOOT_CODE_SIZE = 0x10000;
constexpr int SREC_MAX_LINE = 514;

int flashLoad(uint32_t address, const void* buffer, uint32_t nBytes);
int bootromLoad(const char* filename);
int flashLoadFromFile(const char* filename, uint32_t loadAdrs);
int hexFileProc(int fd, uint32_t* firstAdrs, uint32_t* lastAdrs, uint8_t* progBuf);
int SrecLineProc(const char* pLine, uint32_t* pLoadAddr, uint8_t* pBytes, int* pByteNum);
int SrecParse(const char** ppSRecBuffer, uint32_t* pSRecBufferSize, uint8_t* pBinBuffer,
              uint32_t* pBinBufferSize, uint32_t* pTargetAddress);
int flashProgSRecParse(const char** ppSRecBuffer1, uint32_t* pSRecBuffer1Size, const char** ppSRecBuffer2,
                       uint32_t* pSRecBuffer2Size, uint32_t* pTargetAddress, uint8_t* pBinBuffer,
                       uint32_t* pBinBufferSize);
uint32_t strToUlong(const char* str, int numDigits);
int isHex(const char* str, int n);
