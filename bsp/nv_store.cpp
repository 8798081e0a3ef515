#include "bsp/nv_store.h"

#include <cstdint>
#include <cstring>

#include "bsp/bsp_log.h"
#include "bsp/iic_eeprom.h"
#include "platform/kernel.h"

namespace {

constexpr int NV_DEVICE = 0;
SEM_ID nvSemMutex = nullptr;   // the NV items on the EEPROM, for one whole item operation (NvLock)

// Held for one whole item operation; the operations nest (the mutex may be
// taken again by its owner).
class NvLock {
public:
    NvLock() { sysNvRamLock(); }
    ~NvLock() {
        KernelNoUnwindScope noUnwind;   // a destructor: an ending task unwinds at its next call
        sysNvRamUnlock();
    }
};

bool outOfBounds(int strLen, int offset) {
    return offset < 0 || strLen < 0 || offset > NV_RAM_SIZE - strLen;
}

// Bytes whose value must never reach a log: the boot line with its FTP
// login, the web password and the secure-blank password.
bool isSecret(int offset) {
    constexpr int blank = NV_PROJECT_AREA + NV_SECURE_BLANK_PASSWORD;
    constexpr int webDigest = NV_PROJECT_AREA + NV_WEB_PASSWORD_DIGEST;
    return (offset >= NV_BOOT_LINE && offset < NV_BOOT_LINE + NV_BOOT_LINE_SIZE) ||
           (offset >= NV_WEB_PASSWORD && offset < NV_WEB_PASSWORD + NV_WEB_PASSWORD_SIZE) ||
           (offset >= blank && offset < blank + NV_SECURE_BLANK_PASSWORD_SIZE) ||
           (offset >= webDigest && offset < webDigest + NV_WEB_PASSWORD_DIGEST_SIZE);
}

int itemRead(char* string, int strLen, int limit, int offset) {
    if (strLen < 0 || strLen > limit) return -1;
    return sysNvRamGet(string, strLen, offset);
}

int itemWrite(const char* string, int strLen, int limit, int offset) {
    if (strLen < 0 || strLen > limit) return -1;
    return sysNvRamSet(string, strLen, offset);
}

int projectRead(char* string, int strLen, int limit, int offset) {
    if (strLen < 0 || strLen > limit) return -1;
    return kmcbNvProjectRead(string, strLen, offset);
}

int projectWrite(const char* string, int strLen, int limit, int offset) {
    if (strLen < 0 || strLen > limit) return -1;
    return kmcbNvProjectWrite(string, strLen, offset);
}

}  // namespace

STATUS sysNvRamLibInit() {
    nvSemMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    return nvSemMutex ? OK : ERROR;
}

// Before the second hardware initialisation there is one task only and no lock.
STATUS sysNvRamLock() { return nvSemMutex ? semTake(nvSemMutex, WAIT_FOREVER) : OK; }
STATUS sysNvRamUnlock() { return nvSemMutex ? semGive(nvSemMutex) : OK; }

int sysNvRamGet(char* string, int strLen, int offset) {
    if (outOfBounds(strLen, offset)) return -1;
    NvLock lock;
    int failedAt = offset;
    if (eepromReadBlock(NV_DEVICE, offset, reinterpret_cast<uint8_t*>(string), strLen, &failedAt) != 0) {
        // the data shown is the last byte read before the failure (0: none was)
        bool readSome = failedAt > offset;
        unsigned last = readSome ? static_cast<uint8_t>(string[failedAt - offset - 1]) : 0u;
        if (isSecret(failedAt) || (readSome && isSecret(failedAt - 1)))
            BSP_PRINT_ERR("sysNvRamGet: eepromRead failed, offset=%d\n", failedAt);
        else
            BSP_PRINT_ERR("sysNvRamGet: eepromRead failed, offset=%d, data=0x%x\n", failedAt, last);
        return -1;
    }
    string[strLen] = '\0';
    return 0;
}

int sysNvRamSet(const char* string, int strLen, int offset) {
    if (outOfBounds(strLen, offset)) return -1;
    NvLock lock;
    for (int i = 0; i < strLen; ++i) {
        uint8_t stored;
        if (eepromRead(NV_DEVICE, offset + i, &stored) != 0) return -1;
        uint8_t wanted = static_cast<uint8_t>(string[i]);
        if (stored == wanted) continue;
        if (eepromWrite(NV_DEVICE, offset + i, wanted) != 0) {
            if (isSecret(offset + i))
                BSP_PRINT_ERR("sysNvRamSet: eepromWrite failed, offset=%d\n", offset + i);
            else
                BSP_PRINT_ERR("sysNvRamSet: eepromWrite failed, offset=%d, data=0x%x\n", offset + i, wanted);
            return -1;
        }
    }
    return 0;
}

int sysNvRamByteUpdate(int offset, unsigned char clearBits, unsigned char setBits) {
    if (outOfBounds(1, offset)) return -1;
    NvLock lock;
    char byte[2];
    if (sysNvRamGet(byte, 1, offset) != 0) return -1;
    byte[0] = static_cast<char>((static_cast<uint8_t>(byte[0]) & ~clearBits) | setBits);
    return sysNvRamSet(byte, 1, offset);
}

int kmcbNvRead(char* string, int strLen, int offset) { return sysNvRamGet(string, strLen, offset); }

int kmcbNvWrite(const char* string, int strLen, int offset) {
    if (outOfBounds(strLen, offset)) return -1;
    return sysNvRamSet(string, strLen, offset);
}

int kmcbNvProjectRead(char* string, int strLen, int offset) {
    long sum = static_cast<long>(offset) + NV_PROJECT_AREA;
    if (sum < 0 || strLen < 0 || sum + strLen > NV_RAM_SIZE) return -1;
    return sysNvRamGet(string, strLen, static_cast<int>(sum));
}

int kmcbNvProjectWrite(const char* string, int strLen, int offset) {
    long sum = static_cast<long>(offset) + NV_PROJECT_AREA;
    if (sum < 0 || strLen < 0 || sum + strLen > NV_RAM_SIZE) return -1;
    return sysNvRamSet(string, strLen, static_cast<int>(sum));
}

int kmcbNvMacRead(char* s, int n) { return itemRead(s, n, 6, NV_MAC_ADDRESS); }
int kmcbNvSerialNumRead(char* s, int n) { return itemRead(s, n, 32, NV_BOARD_SERIAL); }
int kmcbNvGpibAdrRead(char* s, int n) { return itemRead(s, n, 1, NV_GPIB_ADDRESS); }
int kmcbNvGpibAdrWrite(const char* s, int n) { return itemWrite(s, n, 1, NV_GPIB_ADDRESS); }
int kmcbNvFriendlyNameRead(char* s, int n) { return itemRead(s, n, 40, NV_FRIENDLY_NAME); }
int kmcbNvFriendlyNameWrite(const char* s, int n) { return itemWrite(s, n, 40, NV_FRIENDLY_NAME); }
int kmcbNvProductSerialNumberRead(char* s, int n) { return itemRead(s, n, 32, NV_PRODUCT_SERIAL); }
int kmcbNvProductSerialNumberWrite(const char* s, int n) { return itemWrite(s, n, 32, NV_PRODUCT_SERIAL); }
int kmcbNvProductAssyInfoRead(char* s, int n) { return projectRead(s, n, 80, NV_PRODUCT_ASSY_INFO); }
int kmcbNvProductAssyInfoWrite(const char* s, int n) { return projectWrite(s, n, 80, NV_PRODUCT_ASSY_INFO); }
int kmcbNvProductOptionStringRead(char* s, int n) { return projectRead(s, n, 32, NV_PRODUCT_OPTION_STRING); }
int kmcbNvProductOptionStringWrite(const char* s, int n) { return projectWrite(s, n, 32, NV_PRODUCT_OPTION_STRING); }
int kmcbNvSecureBlankPasswordRead(char* s, int n) {
    return projectRead(s, n, NV_SECURE_BLANK_PASSWORD_SIZE, NV_SECURE_BLANK_PASSWORD);
}
int kmcbNvSecureBlankPasswordWrite(const char* s, int n) {
    return projectWrite(s, n, NV_SECURE_BLANK_PASSWORD_SIZE, NV_SECURE_BLANK_PASSWORD);
}
int kmcbNvSecureBlankStateRead(char* s, int n) { return projectRead(s, n, 1, NV_SECURE_BLANK_STATE); }
int kmcbNvSecureBlankStateWrite(const char* s, int n) { return projectWrite(s, n, 1, NV_SECURE_BLANK_STATE); }
int kmcbNvSecureBlankTimerStateRead(char* s, int n) { return projectRead(s, n, 1, NV_SECURE_BLANK_TIMER_STATE); }
int kmcbNvSecureBlankTimerStateWrite(const char* s, int n) {
    return projectWrite(s, n, 1, NV_SECURE_BLANK_TIMER_STATE);
}

int kmcbCheckProtected(int strLen, int offset) {
    if (offset >= 267 && offset + strLen <= 270) return 0;
    if (offset >= 290 && offset <= 292) return 0;
    if (offset >= 339 && offset <= 511) return 0;
    return 1;
}

int updEepromInit() {
    constexpr int first = NV_BOOT_MODE;
    constexpr int count = NV_PROJECT_AREA - NV_BOOT_MODE;   // 266..511
    NvLock lock;
    char valid[3];
    if (sysNvRamGet(valid, 2, NV_BOOT_VALID) != 0) return 1;
    if (static_cast<uint8_t>(valid[0]) == NV_BOOT_VALID_HI && static_cast<uint8_t>(valid[1]) == NV_BOOT_VALID_LO)
        return 0;
    char area[count + 1];
    if (sysNvRamGet(area, count, first) != 0) return 1;
    std::memset(area, 0xFF, count);
    area[0] = static_cast<char>(0x80);   // 266: boot mode
    area[1] = 0x00;
    area[2] = 0x08;
    area[3] = 0x08;
    if (sysNvRamSet(area, count, first) != 0) return 1;
    const char mark[2] = {static_cast<char>(NV_BOOT_VALID_HI), static_cast<char>(NV_BOOT_VALID_LO)};
    if (sysNvRamSet(mark, 2, NV_BOOT_VALID) != 0) return 1;
    return 0;
}
