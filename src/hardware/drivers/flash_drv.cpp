#include "src/hardware/drivers/flash_drv.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/bus.h"
#include "src/utils/logging.h"

namespace {
constexpr int kErasePolls = 70;
constexpr int kChipErasePolls = 180;
constexpr int kProgramPolls = 1500;
}  // namespace

Amd29LV065FlashDrv::Amd29LV065FlashDrv(uint32_t baseAddress)
    : m_baseAddress(baseAddress), m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)) {}

Amd29LV065FlashDrv::~Amd29LV065FlashDrv() {
    if (m_guardSem != nullptr) semDelete(m_guardSem);
}

uint8_t Amd29LV065FlashDrv::ReadByte(uint32_t addr) { return busRead8(addr); }
void Amd29LV065FlashDrv::WriteByte(uint32_t addr, uint8_t data) { busWrite8(addr, data); }

uint8_t DAPFlashDrv::ReadByte(uint32_t addr) {
    busWrite32(m_pAddrReg, addr);
    return busRead8(m_pPostBox);
}

void DAPFlashDrv::WriteByte(uint32_t addr, uint8_t data) {
    busWrite32(m_pAddrReg, addr);
    busWrite8(m_pPostBox, data);
}

void Amd29LV065FlashDrv::UnlockSeq() {
    WriteByte(m_baseAddress, 0xAA);
    WriteByte(m_baseAddress, 0x55);
}
void Amd29LV065FlashDrv::AutoSelectMode() {
    UnlockSeq();
    WriteByte(m_baseAddress, 0x90);
}
void Amd29LV065FlashDrv::UnlockBypassSeq() {
    UnlockSeq();
    WriteByte(m_baseAddress, 0x20);
}
void Amd29LV065FlashDrv::UnlockBypassProgramSeq(uint32_t addr, uint8_t data) {
    WriteByte(m_baseAddress, 0xA0);
    WriteByte(addr, data);
}
void Amd29LV065FlashDrv::UnlockBypassResetSeq() {
    WriteByte(m_baseAddress, 0x90);
    WriteByte(m_baseAddress, 0x00);
}
void Amd29LV065FlashDrv::ChipEraseSeq() {
    UnlockSeq();
    WriteByte(m_baseAddress, 0x80);
    UnlockSeq();
    WriteByte(m_baseAddress, 0x10);
}
void Amd29LV065FlashDrv::SectorEraseSeq(uint32_t sectorAddr) {
    UnlockSeq();
    WriteByte(m_baseAddress, 0x80);
    UnlockSeq();
    WriteByte(sectorAddr, 0x30);
}

uint32_t Amd29LV065FlashDrv::GetSectorAddress(uint32_t sector) {
    return sector < NUM_SECTORS ? m_baseAddress + sector * SECTOR_SIZE : 0xFFFFFFFF;
}

uint32_t Amd29LV065FlashDrv::GetSectorNumber(uint32_t addr) {
    if (addr < m_baseAddress || addr - m_baseAddress > CHIP_SIZE - 1) return 0xFFFFFFFF;
    return (addr - m_baseAddress) / SECTOR_SIZE;
}

bool Amd29LV065FlashDrv::inChip(uint32_t addr, uint32_t count) const {
    if (addr < m_baseAddress) return false;
    const uint64_t last = uint64_t(addr - m_baseAddress) + count;
    return count == 0 ? addr - m_baseAddress < CHIP_SIZE : last <= CHIP_SIZE;
}

bool Amd29LV065FlashDrv::Read(uint8_t* dst, uint32_t addr, uint32_t count) {
    if (!inChip(addr, count)) return false;
    semTake(m_guardSem, WAIT_FOREVER);
    for (uint32_t i = 0; i < count; ++i) dst[i] = ReadByte(addr + i);
    semGive(m_guardSem);
    return true;
}

bool Amd29LV065FlashDrv::Write(const uint8_t* p, uint32_t a, uint32_t n) {
    if (!inChip(a, n)) return false;
    semTake(m_guardSem, WAIT_FOREVER);
    std::unique_ptr<uint8_t[]> sector;   // the old contents of a sector written in part
    bool result = true;
    while (n > 0) {
        const uint32_t s = GetSectorAddress(GetSectorNumber(a));
        const uint32_t room = SECTOR_SIZE - (a - s);
        const uint8_t* data = p;
        uint32_t step = SECTOR_SIZE;
        if (a != s || n < room) {
            if (sector == nullptr) sector.reset(new (std::nothrow) uint8_t[SECTOR_SIZE]);
            if (sector == nullptr) {
                vantor1_printf(logLevelFault, "Amd29LV065FlashDrv::Write(): failed to allocate sector buffer\n");
                result = false;
                break;
            }
            for (uint32_t i = 0; i < SECTOR_SIZE; ++i) sector[i] = ReadByte(s + i);
            step = std::min(room, n);
            std::copy(p, p + step, sector.get() + (a - s));
            data = sector.get();
        }
        if (!IsDataErased(s, SECTOR_SIZE) && !EraseSectorData(GetSectorNumber(s), 1)) {
            vantor1_printf(logLevelFault, "Amd29LV065FlashDrv::Write(): failed to erase sector\n");
            result = false;
            break;
        }
        if (!WriteData(data, s, SECTOR_SIZE)) {
            vantor1_printf(logLevelFault, "Amd29LV065FlashDrv::Write(): failed to write sector\n");
            result = false;
            break;
        }
        p += step;
        a += step;
        n -= step;
    }
    semGive(m_guardSem);
    return result;
}

bool Amd29LV065FlashDrv::EraseSector(uint32_t firstSector, uint32_t count) {
    if (uint64_t(firstSector) + count > NUM_SECTORS) return false;
    semTake(m_guardSem, WAIT_FOREVER);
    bool ok = EraseSectorData(firstSector, count);
    semGive(m_guardSem);
    return ok;
}

bool Amd29LV065FlashDrv::EraseChip() {
    semTake(m_guardSem, WAIT_FOREVER);
    ResetSeq();
    ChipEraseSeq();
    FlashStatus status = STATUS_BUSY;
    for (int i = 0; i < kChipErasePolls && status != STATUS_READY; ++i) {
        taskDelay(sysClkRateGet());
        status = GetStatus(m_baseAddress);
    }
    ResetSeq();
    semGive(m_guardSem);
    if (status != STATUS_READY) {
        vantor1_printf(logLevelFault, "Amd29LV065FlashDrv::EraseChip(): failed to erase chip, status=%d\n", int(status));
        return false;
    }
    return true;
}

bool Amd29LV065FlashDrv::EraseSectorData(uint32_t first, uint32_t count) {
    ResetSeq();
    bool result = true;
    for (uint32_t s = first; s < first + count && result; ++s) {
        const uint32_t addr = GetSectorAddress(s);
        SectorEraseSeq(addr);
        bool erased = false;
        for (int i = 0; i < kErasePolls && !erased; ++i) {
            taskDelay(sysClkRateGet() / 10);
            erased = ReadByte(addr) == 0xFF;
        }
        if (!erased) {
            vantor1_printf(logLevelFault, "Amd29LV065FlashDrv::EraseSectorData(): failed to erase sector %d, status=%d\n",
                           int(s), int(GetStatus(addr)));
            result = false;
        }
    }
    ResetSeq();
    return result;
}

bool Amd29LV065FlashDrv::IsDataErased(uint32_t addr, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (ReadByte(addr + i) != 0xFF) return false;
    return true;
}

bool Amd29LV065FlashDrv::WriteData(const uint8_t* p, uint32_t a, uint32_t n) {
    ResetSeq();
    UnlockBypassSeq();
    for (uint32_t i = 0; i < n; ++i) {
        UnlockBypassProgramSeq(a + i, p[i]);
        bool done = false;
        for (int k = 0; k < kProgramPolls && !done; ++k) done = ReadByte(a + i) == p[i];
        if (!done) {
            vantor1_printf(logLevelFault, "Amd29LV065FlashDrv::WriteData(): failed to write byte @ addr 0x%08X, status=%d\n",
                           unsigned(a + i), int(GetStatus(a + i)));
            UnlockBypassResetSeq();
            return false;
        }
    }
    UnlockBypassResetSeq();
    return true;
}

Amd29LV065FlashDrv::FlashStatus Amd29LV065FlashDrv::GetStatus(uint32_t a) {
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t first = ReadByte(a);
        const uint8_t t = first ^ ReadByte(a);
        if (t == 0) return STATUS_READY;
        if (t == 0x04) {
            if ((first & 0x20) == 0) return STATUS_ERASE_SUSPEND;
            continue;
        }
        if ((t & 0x40) == 0) return STATUS_ERROR;
        return (first & 0x20) ? STATUS_TIMEOUT : STATUS_BUSY;
    }
    return STATUS_TIMEOUT;
}

uint8_t Amd29LV065FlashDrv::ReadId(uint32_t offset) {
    semTake(m_guardSem, WAIT_FOREVER);
    ResetSeq();
    AutoSelectMode();
    const uint8_t id = ReadByte(m_baseAddress + offset);
    ResetSeq();
    semGive(m_guardSem);
    return id;
}

uint8_t Amd29LV065FlashDrv::GetManufacturerID() { return ReadId(0); }
uint8_t Amd29LV065FlashDrv::GetDeviceID() { return ReadId(1); }
