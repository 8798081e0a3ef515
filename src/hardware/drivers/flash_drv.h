// Block devices and flash chips, and the acquisition board's Am29LV065 flash
// reached through the board's address register and post box.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

class IBlockDevDrv {
public:
    virtual ~IBlockDevDrv() = default;
    virtual bool Write(const uint8_t* src, uint32_t addr, uint32_t count) = 0;
    virtual bool Read(uint8_t* dst, uint32_t addr, uint32_t count) = 0;
    virtual uint32_t GetDevSize() = 0;
};

class IFlashDrv : public IBlockDevDrv {
public:
    uint32_t GetDevSize() override { return GetChipSize(); }
    virtual bool EraseChip() = 0;
    virtual uint32_t GetChipSize() = 0;
    virtual bool EraseSector(uint32_t firstSector, uint32_t count) = 0;
    virtual uint32_t GetSectorAddress(uint32_t sector) = 0;   // 0xFFFFFFFF: none
    virtual uint32_t GetSectorNumber(uint32_t addr) = 0;      // 0xFFFFFFFF: outside the chip
    virtual uint32_t GetSectorSize() = 0;
    virtual uint32_t GetNumberOfSectors() = 0;
};

// An Am29LV065 (8 MiB, 128 sectors of 64 KiB) whose command cycles all go to
// its base address.  The public operations are serialised by a guard.
class Amd29LV065FlashDrv : public IFlashDrv {
public:
    enum FlashStatus { STATUS_READY = 0, STATUS_ERASE_SUSPEND = 1, STATUS_BUSY = 2, STATUS_TIMEOUT = 3, STATUS_ERROR = 4 };
    static constexpr uint32_t CHIP_SIZE = 0x800000;
    static constexpr uint32_t SECTOR_SIZE = 0x10000;
    static constexpr uint32_t NUM_SECTORS = 128;

    explicit Amd29LV065FlashDrv(uint32_t baseAddress);
    ~Amd29LV065FlashDrv() override;
    Amd29LV065FlashDrv(const Amd29LV065FlashDrv&) = delete;
    Amd29LV065FlashDrv& operator=(const Amd29LV065FlashDrv&) = delete;

    bool Write(const uint8_t* src, uint32_t addr, uint32_t count) override;
    bool Read(uint8_t* dst, uint32_t addr, uint32_t count) override;
    bool EraseChip() override;
    uint32_t GetChipSize() override { return CHIP_SIZE; }
    bool EraseSector(uint32_t firstSector, uint32_t count) override;
    uint32_t GetSectorAddress(uint32_t sector) override;
    uint32_t GetSectorNumber(uint32_t addr) override;
    uint32_t GetSectorSize() override { return SECTOR_SIZE; }
    uint32_t GetNumberOfSectors() override { return NUM_SECTORS; }
    uint8_t GetManufacturerID();
    uint8_t GetDeviceID();

protected:
    virtual uint8_t ReadByte(uint32_t addr);
    virtual void WriteByte(uint32_t addr, uint8_t data);

private:
    bool inChip(uint32_t addr, uint32_t count) const;
    bool WriteData(const uint8_t* p, uint32_t addr, uint32_t count);
    bool EraseSectorData(uint32_t first, uint32_t count);
    bool IsDataErased(uint32_t addr, uint32_t count);
    FlashStatus GetStatus(uint32_t addr);
    uint8_t ReadId(uint32_t offset);
    void ResetSeq() { WriteByte(m_baseAddress, 0xF0); }
    void UnlockSeq();
    void AutoSelectMode();
    void UnlockBypassSeq();
    void UnlockBypassProgramSeq(uint32_t addr, uint8_t data);
    void UnlockBypassResetSeq();
    void ChipEraseSeq();
    void SectorEraseSeq(uint32_t sectorAddr);

    uint32_t m_baseAddress;
    SEM_ID m_guardSem;   // the chip, for one read, program or erase (a binary semaphore used as a lock)
};

// The board's flash: device addresses 0 to 0x7FFFFF, each byte reached by
// writing its address to the address register and then the post box.
class DAPFlashDrv : public Amd29LV065FlashDrv {
public:
    DAPFlashDrv(uint32_t addrRegAddr, uint32_t postBoxAddr)
        : Amd29LV065FlashDrv(0), m_pAddrReg(addrRegAddr), m_pPostBox(postBoxAddr) {}

protected:
    uint8_t ReadByte(uint32_t addr) override;
    void WriteByte(uint32_t addr, uint8_t data) override;

private:
    uint32_t m_pAddrReg;   // bus address of the 32-bit address register
    uint32_t m_pPostBox;   // bus address of the 8-bit post box
};
