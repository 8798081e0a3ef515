// The motherboard FPGA's configuration flash (M25P80, 1,048,576 bytes,
// 256-byte pages), driven bit by bit through two host FPGA registers:
// identification, chip erase, page programming, read-back verification,
// a destructive chip test that restores the contents, and a hex dump.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/kernel.h"

class MotherboardAssembly;

class MotherboardFlashCtrl {
public:
    enum FlashError {
        ERROR_NO_ERROR = 0, FILE_TOO_BIG = 1, DEVICE_NOT_FOUND = 2, CHIP_ERASE_TIMEOUT = 3,
        WRITE_SECTOR_TIMEOUT = 4, VERIFY_ERROR = 5
    };
    static constexpr uint32_t DEVICE_SIZE = 1048576;
    static constexpr uint32_t PAGE_SIZE = 256;

    MotherboardFlashCtrl(MotherboardAssembly* mb, uint32_t ioRegAddr, uint32_t pinDirRegAddr);
    ~MotherboardFlashCtrl();
    MotherboardFlashCtrl(const MotherboardFlashCtrl&) = delete;
    MotherboardFlashCtrl& operator=(const MotherboardFlashCtrl&) = delete;

    // Programs the first numBytes bytes of the image, which it then releases.
    bool Update(std::unique_ptr<uint8_t[]> image, int numBytes, bool reEnableInterrupts);
    bool Update(const char* imgName, bool reEnableInterrupts);
    bool ChipTest();
    bool DumpImage(uint32_t noOfBytes);
    int GetError() const { return m_error; }

private:
    // The SPI lines, read-modify-write on the host FPGA's registers.
    void SetPinOutputLow(uint16_t mask);
    void SetPinOutputHigh(uint16_t mask);
    int GetPinInput(uint16_t mask);
    void InitPinsDirection();
    void RestorePinsDirection();
    void Write(uint8_t byte);
    uint8_t Read();
    void select();
    void deselect();
    void WriteEnableCmd();
    void EraseChipCmd();
    void WriteBytesCmd(uint32_t pageNo, const uint8_t* pData, uint32_t noBytes);
    void WriteClearBytesCmd(uint32_t pageNo, uint32_t noBytes);
    uint8_t ReadSiliconIDCmd();
    uint8_t ReadStatusCmd();
    void readFromStart(uint8_t* pBuff, uint32_t count);
    bool WaitChipEraseDone();
    bool WaitSectorWriteDone();
    bool ProgramVerify(const uint8_t* pBuff, uint32_t count);
    bool ChipVerify(uint8_t check_data, uint32_t size);
    void ReadFromChip(uint32_t noOfBytes, uint8_t* pBuff);
    bool ProgramPages(const uint8_t* data, uint32_t size);
    bool CopyImageToRAM(const char* imgName);
    bool ProgramDevice(bool reEnableInterrupts);
    void releaseImage();
    void quietInterrupt();

    MotherboardAssembly* m_mb;
    SEM_ID m_guardSem;
    uint32_t m_pIOReg;
    uint32_t m_pPinDirReg;
    uint32_t m_imgSize = 0;
    std::unique_ptr<uint8_t[]> m_pImgBuff;
    FlashError m_error = ERROR_NO_ERROR;
    uint16_t m_savedMask = 0;
};

extern "C" {
int MBFlashUpdate(const char* name);
int MBFlashTest();
int MBDumpImage(uint16_t count);
}
