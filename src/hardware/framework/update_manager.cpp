#include "src/hardware/framework/update_manager.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "src/utils/logging.h"

namespace {

const char* const endCodeNames[] = {"LEX_END",    "LEX_NL_END",    "LEX_GET", "LEX_DCAS",
                                    "LEX_UNTERM", "LEX_INTERRUPT", "LEX_EOF", "LEX_OVERFLOW"};

void releaseError(STREAM* did) {
    Drvr_IoWord io[2] = {Ioc_RELEASE_ERROR, 0};
    did->vectors->control(did, io);
}

// Reads and drops what a refused block still holds, so that the parser goes
// on after the block; stops early at an end code.
void skipData(STREAM* did, int32_t count) {
    uint8_t scrap[256];
    while (count > 0) {
        Qzl_Int32 want = std::min<Qzl_Int32>(count, sizeof scrap);
        Qzl_Int32 got = did->vectors->getBlock(did, scrap, want);
        if (got <= 0) return;
        count -= got;
        if (got < want) return;
    }
}

}  // namespace

Qzl_Happening UpdateManager::AllocateBlockData(int32_t blkSize, int32_t maxBlkSize) {
    ReleaseBlockData();
    if (blkSize <= 0 || blkSize > maxBlkSize) return hap_illegalParmValue;
    // Zeroed: no byte of an earlier image or of other data is ever read back,
    // and the pages are in place before the first block arrives.
    blockData = new (std::nothrow) uint8_t[size_t(blkSize)]();
    if (blockData == nullptr) return hap_outOfMemory;
    blockCapacity = blkSize;
    return hap_OK;
}

void UpdateManager::ReleaseBlockData() {
    delete[] blockData;
    blockData = nullptr;
    blockCapacity = 0;
}

void UpdateManager::Refuse(const char* why) { std::snprintf(refusal, sizeof refusal, "%s", why); }

void UpdateManager::RefuseShortImage(uint32_t received, uint32_t announced) {
    std::snprintf(refusal, sizeof refusal, "image size: %u of %u bytes received, flash not changed", unsigned(received),
                  unsigned(announced));
}

std::unique_ptr<uint8_t[]> UpdateManager::TakeBlockData() {
    std::unique_ptr<uint8_t[]> taken(blockData);
    blockData = nullptr;
    blockCapacity = 0;
    return taken;
}

Qzl_Happening UpdateManager::CheckBlock() const {
    if (blockData == nullptr) return hap_fail;
    if (deviceCleared || blockDataCount != blockAnnounced) return hap_badBlock;
    return hap_OK;
}

Qzl_Happening UpdateManager::BuildDefBlockImage(Scpi_BlockInput* block, STREAM* did) {
    const int32_t count = block->count;
    blockAnnounced = count;
    if (count < 0 || count > blockCapacity) {
        int32_t stored = count > 0 && blockData != nullptr ? did->vectors->getBlock(did, blockData, blockCapacity) : 0;
        blockDataCount = stored;
        if (stored == blockCapacity && count > blockCapacity) skipData(did, count - blockCapacity);
        vantor1_printf(logLevelFault, "UpdateManager::BuildDefBlockImage: block of %d bytes, buffer of %d\n", count,
                       blockCapacity);
        return hap_badBlock;
    }
    blockDataCount = did->vectors->getBlock(did, blockData, count);
    if (blockDataCount == count) return hap_OK;

    LEX_CHAR code = did->getChar(did);
    if (code < LEX_END || code > LEX_LAST_CODE) {
        vantor1_printf(logLevelFault, "UpdateManager::BuildDefBlockImage: expected %d, got %d, token unknown %hd\n",
                       count, blockDataCount, code);
        return hap_badBlock;
    }
    vantor1_printf(logLevelFault, "UpdateManager::BuildDefBlockImage: expected %d, got %d, token %s\n", count,
                   blockDataCount, endCodeNames[code - LEX_END]);
    switch (code) {
    case LEX_END:
    case LEX_NL_END:
        // The message ends with the short block: the parser ends it, the
        // next message stays whole.
        did->vectors->ungetChar(did);
        return hap_badBlock;
    case LEX_DCAS:
        // The clear goes back to the parser, which releases the stream's
        // error state once and starts a new message: nothing sent after the
        // clear is read as the rest of this one.
        deviceCleared = true;
        return hap_DCAS;
    case LEX_UNTERM: releaseError(did); return hap_unterminated;
    case LEX_INTERRUPT: releaseError(did); return hap_interrupted;
    default: return hap_fail;   // LEX_GET, LEX_EOF, LEX_OVERFLOW
    }
}
