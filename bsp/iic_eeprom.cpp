/*
 * Drives the IIC0 controller by polling and builds EEPROM and temperature sensor access on its
 * short transfers. A device function takes its device lock, then calls the transfer functions,
 * which take the controller lock themselves; this keeps an address write and the read that follows
 * it together. Each transfer sets the address and any data, starts by writing the control register
 * and then waits for the status. The controller setup and both library initialisations must run
 * before the first transfer.
 */
#include "bsp/iic_eeprom.h"

#include <algorithm>

#include "bsp/board_support.h"
#include "bsp/bsp_log.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"

IicLocks iicLocks;

namespace {

constexpr uint8_t STS_PENDING = 0x01;
constexpr uint8_t STS_ERROR = 0x04;
constexpr uint8_t STS_CLEAR = 0x08;
constexpr uint8_t MDCNTL_FLUSH = 0x40;
constexpr uint8_t MDCNTL_EXIT_UNKNOWN = 0x02;
constexpr uint8_t MDCNTL_ON_ERROR = 0x42;
constexpr uint8_t CNTL_START = 0x01;
constexpr uint8_t CNTL_READ = 0x02;
constexpr int STS_POLLS = 5000;
constexpr int ACK_POLLS = 50000;
constexpr int EEPROM_BASE_ADDR = 0xA0;
constexpr int EEPROM_SIZE = 0x400;

uint8_t rd(uint32_t reg) { return busRead8(IIC0_BASE + reg); }
void wr(uint32_t reg, uint8_t v) { busWrite8(IIC0_BASE + reg, v); }

// In ticks, rounded down: 16 at 100 ticks per second, 9 at 60.
int lockTimeout() { return sysClkRateGet() * 160 / 1000; }

// Drops bytes left by an earlier transfer, which would otherwise be taken for part of the next
// one.
void flushMasterBuffer() { wr(IIC0_MDCNTL, rd(IIC0_MDCNTL) | MDCNTL_FLUSH); }

// The length minus one sits in bits 4 and 5. Reading 4 bytes gives 0x33, writing 1 byte gives
// 0x01.
uint8_t cntlFor(int len, bool read) {
    return static_cast<uint8_t>((((len - 1) & 3) << 4) | CNTL_START | (read ? CNTL_READ : 0));
}

// The control register's length field has two bits, so 5 would be sent as 1 if it got through.
bool lenOk(int len) { return len >= 1 && len <= 4; }

// Just the low 8 address bits travel as a data byte; bits 8 and 9 go into the bus address. Device
// 1, address 0x2A5 gives 0xA0 | 0x08 | 0x04 = 0xAC. Bit 0 stays clear for the read flag.
uint8_t eepromBusAddr(int device, int address) {
    return static_cast<uint8_t>(EEPROM_BASE_ADDR | (device << 3) | (((address >> 8) & 3) << 1));
}

}  // namespace

int sysIICInit() {
    if (systemInfo.pllOpbDiv == 0) return -1;   // no board information yet
    // Whole MHz, rounded down. A 100 MHz PLB with divider 2 gives 50 and so div 4; a bus above 60
    // MHz is refused before a register is written.
    uint32_t opbMhz = systemInfo.freqPLB / systemInfo.pllOpbDiv / 1000000;
    uint8_t div;
    if (opbMhz <= 20) div = 1;
    else if (opbMhz <= 30) div = 2;
    else if (opbMhz <= 40) div = 3;
    else if (opbMhz <= 50) div = 4;
    else if (opbMhz <= 60) div = 5;
    else return -1;
    wr(IIC0_CLKDIV, div);
    wr(IIC0_LMADR, 0);
    wr(IIC0_HMADR, 0);
    wr(IIC0_LSADR, 0);
    wr(IIC0_HSADR, 0);
    wr(IIC0_MDCNTL, rd(IIC0_MDCNTL) | MDCNTL_EXIT_UNKNOWN);
    sysLocalDelay(10);
    // No interrupts are used: completion is found by polling the status.
    wr(IIC0_INTRMSK, 0);
    wr(IIC0_STS, STS_CLEAR);
    wr(IIC0_EXTSTS, 0x8F);
    wr(IIC0_XFRCNT, 0);
    wr(IIC0_XTCNTLSS, 0xF0);
    wr(IIC0_MDCNTL, 0x41);
    sysLocalDelay(1);
    wr(IIC0_MDCNTL, rd(IIC0_MDCNTL) | MDCNTL_EXIT_UNKNOWN);
    sysLocalDelay(10);
    wr(IIC0_CNTL, 0);
    return 0;
}

STATUS iicLibInit() {
    // Inversion safety requires the priority queue option. Call this once, since a second call
    // would replace a mutex that a task may hold.
    iicLocks.iicSemMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    return iicLocks.iicSemMutex ? OK : ERROR;
}

STATUS eepromLibInit() {
    iicLocks.eepromSemMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    iicLocks.lm75SemMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    return iicLocks.eepromSemMutex && iicLocks.lm75SemMutex ? OK : ERROR;
}

// Returns 0 once nothing is pending and no error is flagged. An error and running out of polls
// share the recovery below, which clears the status and sets flush and exit-unknown, so the next
// transfer can start afresh.
int iic0StsCheck() {
    for (int i = 0; i < STS_POLLS; ++i) {
        uint8_t sts = rd(IIC0_STS);
        if (sts & STS_PENDING) continue;
        if (!(sts & STS_ERROR)) return 0;
        break;
    }
    wr(IIC0_STS, STS_CLEAR);
    wr(IIC0_MDCNTL, MDCNTL_ON_ERROR);
    return -1;
}

// Called by iicWrite with iicSemMutex held. It takes no lock itself.
int iic0StsClear() {
    wr(IIC0_STS, STS_CLEAR);
    if (iic0StsCheck() != 0) {
        logMsg("iic0StsClear: failed to clear IIC0 status!\n");
        return -1;
    }
    return 0;
}

int iicRead(uint8_t devAddr, int len, uint8_t* buffer) {
    if (!lenOk(len)) return -1;
    if (semTake(iicLocks.iicSemMutex, lockTimeout()) != OK) {
        BSP_PRINT_ERR("iicRead: semTake timed out!\n");
        return -1;
    }
    flushMasterBuffer();
    // Bit 0 of the bus address selects a read.
    wr(IIC0_LMADR, devAddr | 1);
    // This write starts the transfer, so the flush and the address must come first.
    wr(IIC0_CNTL, cntlFor(len, true));
    if (iic0StsCheck() != 0) {
        logMsg("iic0DevRead: failed to read IIC device!\n");
        semGive(iicLocks.iicSemMutex);
        return -1;
    }
    for (int i = 0; i < len; ++i) buffer[i] = rd(IIC0_MDBUF);
    semGive(iicLocks.iicSemMutex);
    return 0;
}

int iicWrite(uint8_t devAddr, int len, const uint8_t* buffer) {
    if (!lenOk(len)) return -1;
    if (semTake(iicLocks.iicSemMutex, lockTimeout()) != OK) {
        BSP_PRINT_ERR("iicWrite: semTake timed out!\n");
        return -1;
    }
    if (iic0StsClear() != 0) {
        semGive(iicLocks.iicSemMutex);
        return -1;
    }
    flushMasterBuffer();
    wr(IIC0_LMADR, devAddr);
    // The data has to be in the master buffer before the control write below starts sending.
    for (int i = 0; i < len; ++i) wr(IIC0_MDBUF, buffer[i]);
    wr(IIC0_CNTL, cntlFor(len, false));
    if (iic0StsCheck() != 0) {
        logMsg("iic0DevWrite: failed to write IIC device %d!\n", devAddr);
        semGive(iicLocks.iicSemMutex);
        return -1;
    }
    semGive(iicLocks.iicSemMutex);
    return 0;
}

// Tries a one-byte read to see whether the device answers. It logs nothing, because no answer is
// normal while the EEPROM is busy.
int iicDevCheck(uint8_t devAddr) {
    if (semTake(iicLocks.iicSemMutex, lockTimeout()) != OK) return -1;
    flushMasterBuffer();
    wr(IIC0_LMADR, devAddr | 1);
    wr(IIC0_CNTL, cntlFor(1, true));
    int result = iic0StsCheck();
    // The byte is taken out of the buffer and dropped.
    if (result == 0) (void)rd(IIC0_MDBUF);
    semGive(iicLocks.iicSemMutex);
    return result;
}

// Writes the low address byte, then reads one byte from there. The lock covers both, or another
// task could move the chip's address in between. The caller keeps address within 0..0x3FF: higher
// bits are dropped, so 0x400 would mean byte 0.
int eepromRead(int device, int address, uint8_t* pData) {
    if (semTake(iicLocks.eepromSemMutex, lockTimeout()) != OK) {
        BSP_PRINT_ERR("eepromRead: semTake timed out!\n");
        return -1;
    }
    int result = -1;
    if (device == 0 || device == 1) {
        uint8_t bus = eepromBusAddr(device, address);
        uint8_t low = static_cast<uint8_t>(address);
        if (iicWrite(bus, 1, &low) == 0 && iicRead(bus, 1, pData) == 0) result = 0;
    }
    semGive(iicLocks.eepromSemMutex);
    return result;
}

int eepromReadBlock(int device, int address, uint8_t* buffer, int len, int* failedAt) {
    if (device != 0 && device != 1) return -1;
    // Written as a subtraction so that address + len cannot overflow. A length of zero passes and
    // reads nothing.
    if (address < 0 || len < 0 || address > EEPROM_SIZE - len) return -1;
    if (semTake(iicLocks.eepromSemMutex, lockTimeout()) != OK) {
        BSP_PRINT_ERR("eepromRead: semTake timed out!\n");
        if (failedAt) *failedAt = address;
        return -1;
    }
    int result = 0;
    for (int at = address, end = address + len; at < end && result == 0;) {
        // one address write per 256-byte block: reads go on from where the last one ended
        uint8_t bus = eepromBusAddr(device, at);
        uint8_t low = static_cast<uint8_t>(at);
        // The bus address changes every 256 bytes, so reads stop there. Eight bytes from 0xFE are
        // read as 2 at 0xFE, then, after a new address write on bus address 0xA2, as 4 and 2 from
        // 0x100.
        int blockEnd = std::min(end, (at | 0xFF) + 1);
        if (iicWrite(bus, 1, &low) != 0) result = -1;
        for (int n; result == 0 && at < blockEnd; at += n) {
            n = std::min(blockEnd - at, 4);
            if (iicRead(bus, n, buffer + (at - address)) != 0) result = -1;
        }
        if (result != 0 && failedAt) *failedAt = at;
    }
    semGive(iicLocks.eepromSemMutex);
    return result;
}

int eepromWrite(int device, int address, uint8_t data) {
    if (semTake(iicLocks.eepromSemMutex, lockTimeout()) != OK) {
        BSP_PRINT("eepromWrite: semTake timed out!\n");
        return -1;
    }
    int result = -1;
    if (device == 0 || device == 1) {
        uint8_t bus = eepromBusAddr(device, address);
        // Address and data go in one transfer; the address byte alone would just set the chip's
        // read position.
        uint8_t bytes[2] = {static_cast<uint8_t>(address), data};
        if (iicWrite(bus, 2, bytes) == 0) {
            // the chip ignores its address until its write cycle has ended
            for (int i = 0; i < ACK_POLLS; ++i) {
                // The lock is kept during this wait, so no other EEPROM access meets a busy chip.
                // If it never answers, the result stays -1.
                if (iicDevCheck(bus) == 0) {
                    result = 0;
                    break;
                }
            }
        }
    }
    semGive(iicLocks.eepromSemMutex);
    return result;
}

// Selects the register with a pointer byte, then reads two bytes, high byte first. *pValue is set
// on success only.
int lm75Read(uint16_t reg, uint16_t* pValue) {
    if (semTake(iicLocks.lm75SemMutex, lockTimeout()) != OK) {
        BSP_PRINT_ERR("lm75Read: semTake timed out!\n");
        return -1;
    }
    uint8_t pointer = static_cast<uint8_t>(reg);
    uint8_t bytes[2];
    int result = -1;
    if (iicWrite(LM75_ADDR, 1, &pointer) == 0 && iicRead(LM75_ADDR, 2, bytes) == 0) {
        *pValue = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
        result = 0;
    }
    semGive(iicLocks.lm75SemMutex);
    return result;
}

int lm75Write(uint16_t reg, uint8_t value) {
    if (semTake(iicLocks.lm75SemMutex, lockTimeout()) != OK) {
        BSP_PRINT_ERR("lm75Write: semTake timed out!\n");
        return -1;
    }
    // pointer and value in one transfer: a second transfer would start with
    // a new pointer byte
    uint8_t bytes[2] = {static_cast<uint8_t>(reg), value};
    int result = iicWrite(LM75_ADDR, 2, bytes);
    semGive(iicLocks.lm75SemMutex);
    return result;
}

float lm75RawToCelsius(uint16_t raw) {
    // The temperature is the top nine bits, in steps of half a degree. 0x1900 gives 50, which is
    // 25.0 degrees.
    unsigned t = (raw >> 7) & 0x1FF;
    // Bit 8 is the sign. 0xE700 gives 0x1CE, and 256 - 0xCE = 50 makes -25.0 degrees.
    if (t & 0x100) return -0.5f * static_cast<float>((256 - (t & 0xFF)) & 0xFF);
    return 0.5f * static_cast<float>(t);
}

int readTemperature(float* pTemp) {
    uint16_t raw;
    if (lm75Read(0, &raw) != 0) return -1;
    *pTemp = lm75RawToCelsius(raw);
    return 0;
}
