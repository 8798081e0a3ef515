// A new DSP boot program, DSP application or FPGA image for the board's
// flash, block by block.  The blocks are collected until the image is whole;
// only an image of exactly the announced size whose signature fits its kind
// and whose header checksum matches is written, and nothing is erased
// before.  UpdateDone(true) holds only for an image written completely.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "src/hardware/dap_assembly.h"
#include "src/utils/logging.h"

namespace {

constexpr int kWriteAttempts = 5;
constexpr int32_t kMaxBlockSize = 0x100000;   // chosen: 16 sectors a block

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

int32_t DAPAssembly::GetSectorSize() { return int32_t(flashDrv->GetSectorSize()); }

Qzl_Happening DAPAssembly::UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSz) {
    blockDataCount = 0;
    deviceCleared = false;
    if (blockData != nullptr) {
        UpdateDone(false);
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateInit - blockData is non-zero.\n");
        return HAP_settingsConflict;
    }
    uint32_t startSector = 0;
    bool fpga = false;
    switch (image) {
    case DAP1_DSP_APP:
    case DAP2_DSP_APP:
        startSector = DSP_APP_IMAGE_FLASH_SECTOR;
        imageSpace = DSP_APP_IMAGE_FLASH_SPACE;
        break;
    case DAP1_BOOTROM:
    case DAP2_BOOTROM:
        startSector = DSP_BOOT_IMAGE_FLASH_SECTOR;
        imageSpace = DSP_BOOT_IMAGE_FLASH_SPACE;
        break;
    case DAP1_FPGA_APP:
    case DAP2_FPGA_APP:
        startSector = FPGA_APP_IMAGE_FLASH_SECTOR;
        imageSpace = FPGA_APP_IMAGE_FLASH_SPACE;
        fpga = true;
        break;
    case DAP1_FPGA_REC:
    case DAP2_FPGA_REC:
        startSector = FPGA_RECOVERY_IMAGE_FLASH_SECTOR;
        imageSpace = FPGA_RECOVERY_IMAGE_FLASH_SPACE;
        fpga = true;
        break;
    default:
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateInit - unknown DAP image (%d).\n", int(image));
        return hap_fail;
    }
    // Everything is checked before the DSP is told to forget its code.
    if (appSz <= 0 || blkSize <= 0) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateInit - image size %d or block size %d not allowed.\n",
                       int(appSz), int(blkSize));
        return hap_illegalParmValue;
    }
    sectorSize = int32_t(flashDrv->GetSectorSize());
    appSectors = appSz / sectorSize + (appSz % sectorSize != 0 ? 1 : 0);
    if (uint32_t(appSectors) > imageSpace) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateInit - not enough flash, images would overlap.\n");
        return hap_fail;
    }
    if (Qzl_Happening hap = AllocateBlockData(blkSize, kMaxBlockSize); hap != hap_OK) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateInit - not enough memory to allocate block.\n");
        return hap;
    }
    imageBuffer.reset(new (std::nothrow) uint8_t[size_t(appSz)]);
    if (imageBuffer == nullptr) {
        ReleaseBlockData();
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateInit - not enough memory to collect the image.\n");
        return hap_outOfMemory;
    }
    received = 0;
    if (fpga) Reboot(0);
    blockSize = blkSize;
    appSize = appSz;
    boot = startSector == DSP_BOOT_IMAGE_FLASH_SECTOR;
    imageHasHeader = !boot;
    imageStartAddr = flashDrv->GetSectorAddress(startSector);
    sectorAddr = imageStartAddr;
    sectorCount = 0;
    written = 0;
    sumSoFar = sumExpected = sumStart = sumEnd = 0;
    imageBroken = false;
    return hap_OK;
}

// The whole image: the signature must fit the image's kind, the header's
// checksum range must lie inside the image and its sum must match.
bool DAPAssembly::CheckImage() {
    const uint8_t* b = imageBuffer.get();
    const int32_t n = appSize;
    const bool dsp = n >= 3 && std::memcmp(b, "DSP", 3) == 0;
    const bool fpga = n >= 4 && std::memcmp(b, "FPGA", 4) == 0;
    if (boot) {
        if (dsp || fpga) {
            vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - a DSP boot program must not begin with \"DSP\" or \"FPGA\".\n");
            return false;
        }
        return true;
    }
    const bool fpgaKind = imageStartAddr != flashDrv->GetSectorAddress(DSP_APP_IMAGE_FLASH_SECTOR);
    if (fpgaKind ? !fpga : !dsp) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - image signature does not fit the image (expected \"%s\").\n",
                       fpgaKind ? "FPGA" : "DSP");
        return false;
    }
    if (n < int32_t(IMAGE_HEADER_SIZE)) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - image of %d bytes holds no whole header.\n", int(n));
        return false;
    }
    sumExpected = le32(b + 8);
    sumStart = le32(b + 12);
    sumEnd = le32(b + 16);
    if (sumStart > sumEnd || sumEnd >= uint32_t(appSize)) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - checksum range 0x%X to 0x%X outside the image of %d bytes.\n",
                       unsigned(sumStart), unsigned(sumEnd), int(appSize));
        return false;
    }
    sumSoFar = 0;
    for (uint32_t at = sumStart; at <= sumEnd; ++at) sumSoFar += b[at];
    if (sumSoFar != sumExpected) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - checksum 0x%08X, header says 0x%08X: image refused.\n",
                       unsigned(sumSoFar), unsigned(sumExpected));
        return false;
    }
    return true;
}

Qzl_Happening DAPAssembly::UpdateBlock(int32_t* percentDone) {
    if (blockData == nullptr || imageBuffer == nullptr) {
        UpdateDone(false);
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - update not enabled.\n");
        return HAP_settingsConflict;
    }
    if (deviceCleared) {
        deviceCleared = false;
        UpdateDone(false);
        return hap_fail;
    }
    if (imageBroken) return hap_fail;
    if (CheckBlock() != hap_OK) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - short block (%d bytes), image refused.\n",
                       int(blockDataCount));
        imageBroken = true;
        return hap_fail;
    }
    if (int64_t(received) + blockDataCount > appSize) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateBlock - block of %d bytes past the image size of %d, refused.\n",
                       int(blockDataCount), int(appSize));
        imageBroken = true;
        return hap_fail;
    }
    std::memcpy(imageBuffer.get() + received, blockData, size_t(blockDataCount));
    received += blockDataCount;
    *percentDone = received / sectorSize * 100 / appSectors;
    if (received < appSize) return hap_OK;
    if (!CheckImage()) {
        imageBroken = true;
        return hap_fail;
    }
    return ProgramImage(percentDone);
}

// Writes the checked image sector by sector, each with up to five attempts.
Qzl_Happening DAPAssembly::ProgramImage(int32_t* percentDone) {
    const uint8_t* p = imageBuffer.get();
    const uint8_t* end = p + appSize;
    while (p < end) {
        const int32_t piece = int32_t(std::min<ptrdiff_t>(end - p, sectorSize));
        bool ok = false;
        for (int attempt = 1; attempt <= kWriteAttempts && !ok; ++attempt) {
            ok = flashDrv->Write(p, sectorAddr, uint32_t(piece));
            if (!ok) vantor1_printf(logLevelFault, "UpdateBlock: flashLoad failed (%d)\n", attempt);
        }
        if (!ok) {
            vantor1_printf(logLevelFault, "UpdateBlock: update failed, programming retry count exceded.\n");
            imageBroken = true;
            return hap_fail;
        }
        vantor1_printf(logLevelFault, "UpdateBlock: %d bytes at addr 0x%08x\n", int(piece), unsigned(sectorAddr));
        written += piece;
        sectorAddr += uint32_t(piece);
        p += piece;
        sectorCount += 1;
        *percentDone = sectorCount * 100 / appSectors;
    }
    return hap_OK;
}

bool DAPAssembly::UpdateDone(bool success) {
    const bool open = blockData != nullptr;
    ReleaseBlockData();
    imageBuffer.reset();
    if (!success || !open) return false;
    if (imageBroken) return false;
    if (written != appSize) {
        vantor1_printf(logLevelFault, "DAPAssembly::UpdateDone - image incomplete (%d of %d bytes).\n", int(written),
                       int(appSize));
        return false;
    }
    return true;
}
