// NV item store: the byte layout of the host board's 1024-byte EEPROM
// (device 0) and the operations every other part reads and writes it with.
// Multi-byte numbers are big-endian; text items carry no terminator when they
// fill their field.
//
// Each operation holds the store's lock for the whole item, so a reader never
// sees a half-written item.  A caller that reads, changes and writes an item
// back holds the lock around the three steps (sysNvRamLock; the lock may be
// taken again by its owner) or uses sysNvRamByteUpdate for flag bytes.
//
// The boot line (it holds the FTP login), the web password and the
// secure-blank password are secrets: no operation here logs their contents.
#pragma once

#include "platform/kernel.h"

constexpr int NV_RAM_SIZE = 1024;

constexpr int NV_BOOT_LINE = 0;             // 255
constexpr int NV_BOOT_LINE_SIZE = 255;
constexpr int NV_MAC_ADDRESS = 256;         // 6
constexpr int NV_BOOT_VALID = 264;          // 2, 0x69 0x96; start of the update area
constexpr int NV_UPDATE_AREA = 264;         // to 511
constexpr int NV_BOOT_MODE = 266;           // 1
constexpr int NV_BOOT_TABLE = 270;          // 16
constexpr int NV_LAN_SPEED = 290;           // 2
constexpr int NV_GPIB_ADDRESS = 292;        // 1
constexpr int NV_BOARD_SERIAL = 307;        // 32
constexpr int NV_FRIENDLY_NAME = 339;       // 40
constexpr int NV_PRODUCT_SERIAL = 379;      // 32
constexpr int NV_NETWORK_FLAGS = 417;       // 1
constexpr int NV_DNS_SERVERS = 418;         // 4 (first; second at 488, third at 492)
constexpr int NV_DNS_SERVER2 = 488;
constexpr int NV_DNS_SERVER3 = 492;
constexpr int NV_AUTOIP_ADDRESS = 422;      // 4
constexpr int NV_DOMAIN_NAME = 426;         // 48
constexpr int NV_KEEPALIVE_VALUE = 474;     // 4
constexpr int NV_WEB_PASSWORD = 478;        // 10
constexpr int NV_WEB_PASSWORD_SIZE = 10;
constexpr int NV_WEB_SERVER_MODE = 511;     // 1: 31 or 0
constexpr int NV_PROJECT_AREA = 512;        // 512, offsets below are relative to it

constexpr int NV_PRODUCT_ASSY_INFO = 0;             // 80
constexpr int NV_PRODUCT_OPTION_STRING = 80;         // 32 (chosen: the first reserved field)
constexpr int NV_SECURE_BLANK_PASSWORD = 112;       // 6
constexpr int NV_SECURE_BLANK_PASSWORD_SIZE = 6;
constexpr int NV_SECURE_BLANK_STATE = 118;          // 1
constexpr int NV_SECURE_BLANK_TIMER_STATE = 119;    // 1
// chosen: the reserved field after it holds the digest of the secure-blank
// password (the password record holds its salt, never the password).
constexpr int NV_SECURE_BLANK_DIGEST = 120;         // 24
constexpr int NV_SECURE_BLANK_DIGEST_SIZE = 24;
// chosen: the reserved fields after it hold the digest of the web password
// (NV_WEB_PASSWORD holds its salt) and the form of what is stored: a mark in
// the high nibble, bit 0 set when the password in lower case is the default.
constexpr int NV_WEB_PASSWORD_DIGEST = 144;         // 24
constexpr int NV_WEB_PASSWORD_DIGEST_SIZE = 24;
constexpr int NV_WEB_PASSWORD_FORM = 168;           // 1
constexpr unsigned char NV_WEB_PASSWORD_DIGEST_MARK = 0xA0;
constexpr unsigned char NV_WEB_PASSWORD_LOWER_DEFAULT = 0x01;
// chosen: the failed secure-blank unlock attempts, 0 to 3, kept beside the
// lock-out state so that a power cycle does not give fresh attempts.
constexpr int NV_SECURE_BLANK_TRIES = 169;          // 1

constexpr unsigned char NV_BOOT_VALID_HI = 0x69;
constexpr unsigned char NV_BOOT_VALID_LO = 0x96;

// Creates the store's lock (second hardware initialisation).
STATUS sysNvRamLibInit();
STATUS sysNvRamLock();
STATUS sysNvRamUnlock();

// Copy strLen bytes from offset into string and store a zero byte behind
// them (string holds strLen + 1 bytes).  0 or -1.
int sysNvRamGet(char* string, int strLen, int offset);
// Store strLen bytes at offset, writing only bytes that differ.  0 or -1.
int sysNvRamSet(const char* string, int strLen, int offset);
// Byte at offset = (byte & ~clearBits) | setBits, in one locked step.
int sysNvRamByteUpdate(int offset, unsigned char clearBits, unsigned char setBits);

int kmcbNvRead(char* string, int strLen, int offset);
int kmcbNvWrite(const char* string, int strLen, int offset);
int kmcbNvProjectRead(char* string, int strLen, int offset);
int kmcbNvProjectWrite(const char* string, int strLen, int offset);

int kmcbNvMacRead(char* string, int strLen);
int kmcbNvSerialNumRead(char* string, int strLen);
int kmcbNvGpibAdrRead(char* string, int strLen);
int kmcbNvGpibAdrWrite(const char* string, int strLen);
int kmcbNvFriendlyNameRead(char* string, int strLen);
int kmcbNvFriendlyNameWrite(const char* string, int strLen);
int kmcbNvProductSerialNumberRead(char* string, int strLen);
int kmcbNvProductSerialNumberWrite(const char* string, int strLen);
int kmcbNvProductAssyInfoRead(char* string, int strLen);
int kmcbNvProductAssyInfoWrite(const char* string, int strLen);
int kmcbNvProductOptionStringRead(char* string, int strLen);
int kmcbNvProductOptionStringWrite(const char* string, int strLen);
int kmcbNvSecureBlankPasswordRead(char* string, int strLen);
int kmcbNvSecureBlankPasswordWrite(const char* string, int strLen);
int kmcbNvSecureBlankStateRead(char* string, int strLen);
int kmcbNvSecureBlankStateWrite(const char* string, int strLen);
int kmcbNvSecureBlankTimerStateRead(char* string, int strLen);
int kmcbNvSecureBlankTimerStateWrite(const char* string, int strLen);

// 0 when a write of strLen bytes at offset is allowed to the operator, 1 when protected.
int kmcbCheckProtected(int strLen, int offset);

// First-time initialisation of the update area (operator command); 0 or 1.
int updEepromInit();
