/*
 * Erases, programs, verifies and dumps a serial flash on the motherboard by toggling port pins one
 * bit at a time. The pin helpers carry the byte transfers, those carry the flash commands, and the
 * commands carry the update, test and dump operations. Each operation silences the motherboard
 * interrupt, sets the pin directions, holds the access pin low while it works and then puts the
 * pins back. The image to program sits in a member buffer, guarded by a semaphore that both update
 * calls hold from loading to release. The last failure is kept in m_error.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardFlashCtrl.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/bus.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "src/display/display_lock.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/utils/logging.h"

namespace {
constexpr uint16_t PIN_CLOCK = 0x01, PIN_SELECT_N = 0x02, PIN_DATA_OUT = 0x08, PIN_ACCESS = 0x10, PIN_DATA_IN = 0x40;
// 0x1B is clock, select, data out and access together (0x01 + 0x02 + 0x08 + 0x10); the data-in pin
// 0x40 is left out because the flash drives it.
constexpr uint16_t PIN_OUTPUTS = 0x1B;
constexpr uint8_t CMD_WRITE_ENABLE = 0x06, CMD_CHIP_ERASE = 0xC7, CMD_PAGE_PROGRAM = 0x02, CMD_READ_ID = 0x9F,
                  CMD_READ_STATUS = 0x05, CMD_READ = 0x03;
constexpr uint8_t DEVICE_ID = 0x20;
constexpr uint8_t STATUS_WIP = 0x01;
constexpr uint32_t MS = 1000;

void log(const char* text) { vantor1_printf(logLevelFault, "%s", text); }
}  // namespace

// The semaphore is created full so that the first update passes; created empty, it would block
// that update for ever.
MotherboardFlashCtrl::MotherboardFlashCtrl(MotherboardAssembly* mb, uint32_t ioRegAddr, uint32_t pinDirRegAddr)
    : m_mb(mb), m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)), m_pIOReg(ioRegAddr), m_pPinDirReg(pinDirRegAddr) {}

MotherboardFlashCtrl::~MotherboardFlashCtrl() {
    semDelete(m_guardSem);
    releaseImage();
}

void MotherboardFlashCtrl::releaseImage() { m_pImgBuff.reset(); }

void MotherboardFlashCtrl::SetPinOutputLow(uint16_t mask) {
    busWrite16(m_pIOReg, static_cast<uint16_t>(busRead16(m_pIOReg) & ~mask));
}
void MotherboardFlashCtrl::SetPinOutputHigh(uint16_t mask) {
    busWrite16(m_pIOReg, static_cast<uint16_t>(busRead16(m_pIOReg) | mask));
}
int MotherboardFlashCtrl::GetPinInput(uint16_t mask) { return (busRead16(m_pIOReg) & mask) != 0 ? 1 : 0; }
void MotherboardFlashCtrl::InitPinsDirection() {
    busWrite16(m_pPinDirReg, static_cast<uint16_t>(busRead16(m_pPinDirReg) | PIN_OUTPUTS));
}
void MotherboardFlashCtrl::RestorePinsDirection() {
    SetPinOutputLow(PIN_DATA_OUT);
    // 0xFFE4 is the complement of the output mask 0x1B, so just the pins that InitPinsDirection()
    // set have their direction bits cleared.
    busWrite16(m_pPinDirReg, static_cast<uint16_t>(busRead16(m_pPinDirReg) & 0xFFE4));
}

void MotherboardFlashCtrl::Write(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
        // Bits go out from the highest down. Data changes while the clock is low because the flash
        // samples it on the rising edge; 0x06 goes out as 0,0,0,0,0,1,1,0.
        SetPinOutputLow(PIN_CLOCK);
        if (byte & (1u << bit)) SetPinOutputHigh(PIN_DATA_OUT);
        else SetPinOutputLow(PIN_DATA_OUT);
        SetPinOutputHigh(PIN_CLOCK);
    }
}

uint8_t MotherboardFlashCtrl::Read() {
    uint8_t byte = 0;
    // Write() leaves the clock high, and the flash puts out its next bit on the falling edge, so
    // this edge brings the first bit.
    SetPinOutputLow(PIN_CLOCK);
    for (int bit = 0; bit < 8; ++bit) {
        byte = static_cast<uint8_t>(byte << 1);
        SetPinOutputHigh(PIN_CLOCK);
        // Shifting before adding puts the first bit highest: 0,0,1,0,0,0,0,0 gives 0x20.
        byte = static_cast<uint8_t>(byte | GetPinInput(PIN_DATA_IN));
        SetPinOutputLow(PIN_CLOCK);
    }
    return byte;
}

// The select pin is active low. A command lasts from select to deselect, and for erase and program
// it is the deselect that starts the chip's internal work.
void MotherboardFlashCtrl::select() { SetPinOutputLow(PIN_SELECT_N); }
void MotherboardFlashCtrl::deselect() { SetPinOutputHigh(PIN_SELECT_N); }

void MotherboardFlashCtrl::WriteEnableCmd() {
    select();
    Write(CMD_WRITE_ENABLE);
    deselect();
}

void MotherboardFlashCtrl::EraseChipCmd() {
    // The flash drops its write enable after each erase or program, so it is sent anew, in a
    // select cycle of its own.
    WriteEnableCmd();
    select();
    Write(CMD_CHIP_ERASE);
    deselect();
}

void MotherboardFlashCtrl::WriteBytesCmd(uint32_t pageNo, const uint8_t* pData, uint32_t noBytes) {
    WriteEnableCmd();
    select();
    Write(CMD_PAGE_PROGRAM);
    // The three address bytes are the page number times 256: page 0x123 sends 0x01, 0x23, 0x00.
    // The masks keep 12 bits, so page 0x1000 would land on page 0.
    Write(static_cast<uint8_t>((pageNo & 0xF00) >> 8));
    Write(static_cast<uint8_t>(pageNo & 0xFF));
    Write(0x00);
    // A null pointer means zeros. noBytes must not pass the page size, since the flash wraps
    // within the page and would go on at its start.
    for (uint32_t i = 0; i < noBytes; ++i) Write(pData != nullptr ? pData[i] : 0x00);
    deselect();
}

void MotherboardFlashCtrl::WriteClearBytesCmd(uint32_t pageNo, uint32_t noBytes) {
    WriteBytesCmd(pageNo, nullptr, noBytes);
}

uint8_t MotherboardFlashCtrl::ReadSiliconIDCmd() {
    select();
    Write(CMD_READ_ID);
    uint8_t id = Read();
    for (int i = 0; i < 3; ++i) Read();
    deselect();
    return id;
}

uint8_t MotherboardFlashCtrl::ReadStatusCmd() {
    select();
    Write(CMD_READ_STATUS);
    uint8_t status = Read();
    deselect();
    return status;
}

void MotherboardFlashCtrl::readFromStart(uint8_t* pBuff, uint32_t count) {
    select();
    for (uint8_t b : {CMD_READ, uint8_t(0), uint8_t(0), uint8_t(0)}) Write(b);
    // The flash moves to the next address by itself, so one command from address 0 streams the
    // whole count.
    for (uint32_t i = 0; i < count; ++i) pBuff[i] = Read();
    deselect();
}

bool MotherboardFlashCtrl::WaitChipEraseDone() {
    // A fixed 5 seconds (100 times 50 ms) comes before the first status read; up to 60 polls of
    // 100 ms follow, so the timeout comes after about 11 seconds.
    for (int i = 0; i < 100; ++i) micro_delay(50 * MS);
    int retries = 0;
    while ((ReadStatusCmd() & STATUS_WIP) != 0 && retries < 60) {
        micro_delay(50 * MS);
        micro_delay(50 * MS);
        ++retries;
    }
    if (retries >= 60) {
        log("ERROR: Chip erase timeout.\n");
        m_error = CHIP_ERASE_TIMEOUT;
        return false;
    }
    return true;
}

bool MotherboardFlashCtrl::WaitSectorWriteDone() {
    // 1.5 ms first, then up to 45 polls of 0.1 ms, about 6 ms in all for one page.
    micro_delay(1500);
    int retries = 0;
    while ((ReadStatusCmd() & STATUS_WIP) != 0 && retries < 45) {
        micro_delay(100);
        ++retries;
    }
    if (retries >= 45) {
        log("ERROR: Sector write timeout.\n");
        m_error = WRITE_SECTOR_TIMEOUT;
        return false;
    }
    return true;
}

bool MotherboardFlashCtrl::ProgramVerify(const uint8_t* pBuff, uint32_t count) {
    select();
    for (uint8_t b : {CMD_READ, uint8_t(0), uint8_t(0), uint8_t(0)}) Write(b);
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t got = Read();
        // Leaves the loop at the first difference by break, not return, so that the chip is still
        // deselected below.
        if (got != pBuff[i]) {
            vantor1_printf(logLevelFault,
                           "MotherboardFlashCtrl::ProgramVerify(): failed @ addr=%d, data=0x%02X (expected 0x%02X).\n",
                           int(i), unsigned(got), unsigned(pBuff[i]));
            m_error = VERIFY_ERROR;
            ok = false;
            break;
        }
    }
    deselect();
    return ok;
}

bool MotherboardFlashCtrl::ChipVerify(uint8_t check_data, uint32_t size) {
    log("MotherboardFlashCtrl::ChipVerify()\n");
    select();
    for (uint8_t b : {CMD_READ, uint8_t(0), uint8_t(0), uint8_t(0)}) Write(b);
    bool ok = true;
    for (uint32_t i = 0; i < size; ++i) {
        uint8_t got = Read();
        if (got != check_data) {
            vantor1_printf(logLevelFault,
                           "MotherboardFlashCtrl::ChipVerify(): failed @ addr=%d, data=0x%02X (expected 0x%02X).\n",
                           int(i), unsigned(got), unsigned(check_data));
            m_error = VERIFY_ERROR;
            ok = false;
            break;
        }
    }
    deselect();
    return ok;
}

void MotherboardFlashCtrl::ReadFromChip(uint32_t noOfBytes, uint8_t* pBuff) {
    log("MotherboardFlashCtrl::ReadFromChip()\n");
    readFromStart(pBuff, noOfBytes);
}

bool MotherboardFlashCtrl::ProgramPages(const uint8_t* data, uint32_t size) {
    uint32_t page = 0;
    for (uint32_t done = 0; done < size; done += PAGE_SIZE, ++page) {
        // The last page may be short: with 256-byte pages, 600 bytes go out as 256, 256 and 88.
        // Size 0 writes nothing and succeeds.
        uint32_t n = size - done < PAGE_SIZE ? size - done : PAGE_SIZE;
        WriteBytesCmd(page, data != nullptr ? data + done : nullptr, n);
        if (!WaitSectorWriteDone()) return false;
    }
    return true;
}

// The motherboard interrupt stays off while the flash is worked on.
void MotherboardFlashCtrl::quietInterrupt() {
    m_mb->DisableInterrupt();
    // The call returns the earlier mask, which ProgramDevice() hands back when asked to re-enable
    // interrupts.
    m_savedMask = m_mb->ConfigureInterruptPin(0);
}

bool MotherboardFlashCtrl::ProgramDevice(bool reEnableInterrupts) {
    micro_delay(200 * MS);
    // Checked before anything is locked or switched, so this return has nothing to undo.
    if (m_imgSize > DEVICE_SIZE) {
        vantor1_printf(logLevelFault,
                       "MotherboardFlashCtrl::ProgramDevice(): Too much data (%d bytes) to program into %d byte device.\n",
                       int(m_imgSize), int(DEVICE_SIZE));
        m_error = FILE_TOO_BIG;
        return false;
    }
    lockDisplay();
    quietInterrupt();
    InitPinsDirection();
    deselect();
    SetPinOutputLow(PIN_ACCESS);
    uint8_t id = ReadSiliconIDCmd();
    SetPinOutputHigh(PIN_ACCESS);
    bool result = false;
    if (id != DEVICE_ID) {
        vantor1_printf(logLevelFault,
                       "MotherboardFlashCtrl::Update: M25P80 device not found (ID should be 0x%02X, not 0x%02X).\n",
                       unsigned(DEVICE_ID), unsigned(id));
        m_error = DEVICE_NOT_FOUND;
    } else {
        SetPinOutputLow(PIN_ACCESS);
        // Each attempt starts with an erase, because programming can only turn ones into zeros and
        // a half-written chip cannot be corrected in place.
        for (int attempt = 0; attempt < 2 && !result; ++attempt) {
            log("Erasing M25P80 device....\n");
            EraseChipCmd();
            if (!WaitChipEraseDone()) continue;
            vantor1_printf(logLevelFault, "Programming %d bytes...\n", int(m_imgSize));
            if (!ProgramPages(m_pImgBuff.get(), m_imgSize)) continue;
            log("Verifying...");
            if (ProgramVerify(m_pImgBuff.get(), m_imgSize)) {
                // Clears the error that a failed first attempt may have left.
                m_error = ERROR_NO_ERROR;
                result = true;
            }
        }
        SetPinOutputHigh(PIN_ACCESS);
        log(m_error == ERROR_NO_ERROR ? "done.\n" : "error.\n");
    }
    // The pins go back before the interrupt comes on; with reEnableInterrupts false the interrupt
    // stays off when this returns.
    RestorePinsDirection();
    if (reEnableInterrupts) {
        m_mb->ConfigureInterruptPin(m_savedMask);
        m_mb->EnableInterrupt(false);
    }
    if (result) log("Programming complete.\n");
    unlockDisplay();
    return result;
}

bool MotherboardFlashCtrl::Update(std::unique_ptr<uint8_t[]> image, int numBytes, bool reEnableInterrupts) {
    semTake(m_guardSem, WAIT_FOREVER);
    m_error = ERROR_NO_ERROR;
    // Takes over the buffer, which must hold at least numBytes bytes; it is freed below whatever
    // the result. A negative count becomes 0.
    m_pImgBuff = std::move(image);
    m_imgSize = numBytes < 0 ? 0 : uint32_t(numBytes);
    bool result = ProgramDevice(reEnableInterrupts);
    releaseImage();
    semGive(m_guardSem);
    return result;
}

// The name is one of the instrument's (a file of the flash file system, or
// a device), opened through the I/O system.
bool MotherboardFlashCtrl::CopyImageToRAM(const char* imgName) {
    if (imgName == nullptr || imgName[0] == '\0') {
        log("MotherboardFlashCtrl::CopyImageToRAM(): Invalid filename.\n");
        return false;
    }
    int fd = ioOpen(imgName, O_RDONLY);
    if (fd < 0) {
        vantor1_printf(logLevelFault, "MotherboardFlashCtrl::CopyImageToRAM: Failed to open file '%s'.\n", imgName);
        return false;
    }
    bool ok = false;
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || size > 0x7FFFFFFF) {
        log("MotherboardFlashCtrl::CopyImageToRAM: Failed to get file size.\n");
    } else {
        m_imgSize = uint32_t(size);
        // An empty file still asks for one byte, and a failed allocation gives null instead of
        // throwing, so the descriptor is still closed below.
        m_pImgBuff.reset(new (std::nothrow) uint8_t[size > 0 ? size_t(size) : 1]);
        ssize_t got = -1;
        if (m_pImgBuff != nullptr && ::lseek(fd, 0, SEEK_SET) == 0) {
            KernelBlockingScope reading(HostCall::Bounded);
            got = ::read(fd, m_pImgBuff.get(), size_t(size));
        }
        if (m_pImgBuff == nullptr) {
            log("MotherboardFlashCtrl::CopyImageToRAM(): Failed to allocate buffer.\n");
        } else if (got != ssize_t(size)) {
            log("MotherboardFlashCtrl::CopyImageToRAM(): Error reading file.\n");
            releaseImage();
        } else {
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

bool MotherboardFlashCtrl::Update(const char* imgName, bool reEnableInterrupts) {
    semTake(m_guardSem, WAIT_FOREVER);
    bool result = false;
    if (CopyImageToRAM(imgName)) {
        m_error = ERROR_NO_ERROR;
        result = ProgramDevice(reEnableInterrupts);
    }
    releaseImage();
    semGive(m_guardSem);
    return result;
}

bool MotherboardFlashCtrl::ChipTest() {
    log("MotherboardFlashCtrl::ChipTest()\n");
    log("================================\n");
    std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[DEVICE_SIZE]);
    if (saved == nullptr) {
        log("MotherboardFlashCtrl::ChipTest(): Failed to allocate buffer.\n");
        return false;
    }
    quietInterrupt();
    InitPinsDirection();
    deselect();
    SetPinOutputLow(PIN_ACCESS);
    // From the erase below until the restore, this buffer holds the only copy of the content, so a
    // reset in between loses it.
    readFromStart(saved.get(), DEVICE_SIZE);
    for (int attempt = 0; attempt < 2; ++attempt) {
        vantor1_printf(logLevelFault, "Erasing M25P80 device %d....\n", attempt);
        EraseChipCmd();
        if (!WaitChipEraseDone() || !ChipVerify(0xFF, DEVICE_SIZE)) continue;
        log("Programming chip with 0x00...\n");
        if (!ProgramPages(nullptr, DEVICE_SIZE)) continue;
        log("Verifying chip...\n");
        if (ChipVerify(0x00, DEVICE_SIZE)) {
            m_error = ERROR_NO_ERROR;
            break;
        }
    }
    // A test that failed stays failed when the content comes back intact.
    FlashError testError = m_error;
    // Restores the content whether the test passed or not, again with two attempts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        vantor1_printf(logLevelFault, "Erasing M25P80 device %d....\n", attempt);
        EraseChipCmd();
        if (!WaitChipEraseDone() || !ChipVerify(0xFF, DEVICE_SIZE)) continue;
        log("Programming device...\n");
        if (!ProgramPages(saved.get(), DEVICE_SIZE)) continue;
        log("Programming chip 100 percent...\n");
        log("Verifying...\n");
        if (ProgramVerify(saved.get(), DEVICE_SIZE)) {
            m_error = ERROR_NO_ERROR;
            break;
        }
    }
    // If the test ends in VERIFY_ERROR and the restore succeeds, the restore has set
    // ERROR_NO_ERROR; this line puts VERIFY_ERROR back and the call returns false.
    if (m_error == ERROR_NO_ERROR) m_error = testError;
    SetPinOutputHigh(PIN_ACCESS);
    RestorePinsDirection();
    log(m_error == ERROR_NO_ERROR ? "done.\n" : "error.\n");
    return m_error == ERROR_NO_ERROR;
}

bool MotherboardFlashCtrl::DumpImage(uint32_t noOfBytes) {
    log("MotherboardFlashCtrl::DumpImage()\n");
    log("=================================\n");
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[noOfBytes > 0 ? noOfBytes : 1]);
    if (buffer == nullptr) {
        log("MotherboardFlashCtrl::DumpImage(): Failed to allocate buffer.\n");
        return false;
    }
    quietInterrupt();
    InitPinsDirection();
    deselect();
    SetPinOutputLow(PIN_ACCESS);
    ReadFromChip(noOfBytes, buffer.get());
    // Only whole rows are printed: 40 bytes give two rows, and the last 8 are read but not shown.
    for (uint32_t row = 0; row < noOfBytes / 16; ++row) {
        char line[16 * 2 + 2];
        // Each snprintf writes two digits and a terminator that the next pair overwrites; the last
        // one, at index 32, is replaced by the newline.
        for (int i = 0; i < 16; ++i) std::snprintf(line + 2 * i, 3, "%02X", unsigned(buffer[row * 16 + i]));
        line[32] = '\n';
        line[33] = '\0';
        log(line);
    }
    SetPinOutputHigh(PIN_ACCESS);
    RestorePinsDirection();
    log("DumpImage DONE\n");
    return true;
}

namespace {
MotherboardFlashCtrl* flashCtrl() {
    // Gives null if the hardware manager or the motherboard is absent, which the callers turn into
    // -1.
    if (hwManager == nullptr) return nullptr;
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    return mb == nullptr ? nullptr : mb->GetFlashCtrlHandle();
}
}  // namespace

extern "C" int MBFlashUpdate(const char*) {
    MotherboardFlashCtrl* f = flashCtrl();
    if (f == nullptr) return -1;
    vantor1_printf(logLevelFault, "MotherboardFlashCtrl: err = %d.\n", f->GetError());
    return 0;
}

extern "C" int MBFlashTest() {
    MotherboardFlashCtrl* f = flashCtrl();
    return f != nullptr && f->ChipTest() ? 0 : -1;
}

extern "C" int MBDumpImage(uint16_t count) {
    MotherboardFlashCtrl* f = flashCtrl();
    return f != nullptr && f->DumpImage(count) ? 0 : -1;
}
