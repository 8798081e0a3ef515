// The update interface of a board that takes firmware images: the calling
// contract (UpdateInit, then per block BuildDefBlockImage and UpdateBlock,
// then UpdateDone) and the reading of one definite-length block from the
// command stream into the board's block buffer.
//
// The buffer is the board's, made and released through AllocateBlockData and
// ReleaseBlockData so that its capacity is known: a block announced larger
// than the buffer is refused and nothing is stored past it.
#pragma once

#include <cstdint>
#include <memory>

#include "qzl/core/qzl_types.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/scpi/diag_update_image.h"

class UpdateManager {
public:
    UpdateManager(uint8_t* bData, int32_t bDataCount, bool devCleared)
        : blockData(bData), blockDataCount(bDataCount), deviceCleared(devCleared) {}
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Every implementation refuses a block size that is not positive or that
    // the board cannot take with hap_illegalParmValue (AllocateBlockData).
    virtual Qzl_Happening UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) = 0;
    // Every implementation refuses a block that CheckBlock refuses.
    virtual Qzl_Happening UpdateBlock(int32_t* percentDone) = 0;
    virtual bool UpdateDone(bool success) = 0;
    // Bytes of one erase sector of the target memory; -1: the image in one block.
    virtual int32_t GetSectorSize() = 0;
    // Reads the data of the block whose header the parser has read.  A
    // device clear that cuts the block sets deviceCleared and gives
    // hap_DCAS, which the parser handles as a clear read anywhere else.
    virtual Qzl_Happening BuildDefBlockImage(Scpi_BlockInput* block, STREAM* did);

    int32_t GetBlockDataCount() const { return blockDataCount; }
    bool GetDeviceCleared() const { return deviceCleared; }
    const uint8_t* GetBlockData() const { return blockData; }
    int32_t GetBlockCapacity() const { return blockCapacity; }
    // What was wrong with the image the board refused last (its size, its
    // check, the order of its blocks), for the refusal's error text; empty
    // when the board gave no reason.
    const char* GetRefusal() const { return refusal; }

protected:
    ~UpdateManager() { ReleaseBlockData(); }

    // A buffer for blocks of blkSize bytes: hap_illegalParmValue for a size
    // outside 1 to maxBlkSize, hap_outOfMemory when it cannot be had.  An
    // earlier buffer is released first.
    Qzl_Happening AllocateBlockData(int32_t blkSize, int32_t maxBlkSize);
    void ReleaseBlockData();
    // Hands the buffer to the caller, who then owns it; the board has none.
    std::unique_ptr<uint8_t[]> TakeBlockData();
    // Whether the last block arrived whole: hap_badBlock when a device clear
    // cut it or fewer bytes came than were announced, hap_fail without a buffer.
    Qzl_Happening CheckBlock() const;
    // Says what was wrong (GetRefusal): a text of its own, or an image that
    // came short of the size announced.  ClearRefusal at an update's start.
    void Refuse(const char* why);
    void RefuseShortImage(uint32_t received, uint32_t announced);
    void ClearRefusal() { refusal[0] = '\0'; }

    uint8_t* blockData;
    int32_t blockDataCount;
    bool deviceCleared;
    int32_t blockCapacity = 0;   // bytes of blockData
    int32_t blockAnnounced = 0;  // bytes the last block announced
    char refusal[96] = {};       // GetRefusal's text
};
