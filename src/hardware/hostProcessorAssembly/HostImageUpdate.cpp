// The update of the three host images in the boot flash.  The blocks of an
// image are collected whole before anything is erased: an application image
// must pass the boot image header test with exactly its announced size, a
// boot ROM image must fill its area.  Only then is each sector erased,
// programmed and compared, with up to five attempts; the boot vectors and the
// saved states change only after every sector of the image was verified.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "bsp/boot_table.h"
#include "bsp/image_loader.h"
#include "platform/bus.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t PRIMARY_VECTOR = 0x01800000;   // priority 1, the primary application

// Where each host image goes, by image number; priority 0: no boot vector.
struct ImagePlace {
    uint32_t priority, start, room;
};
// UpdateInit uses the image number directly as the row index, so the rows must stay in the order
// of the enumeration's values.
constexpr ImagePlace IMAGE_PLACES[] = {
    {1, HostProcessorAssembly::PRIMARY_APP_START, HostProcessorAssembly::PRIMARY_APP_ROOM},
    {2, HostProcessorAssembly::RECOVERY_APP_START, HostProcessorAssembly::RECOVERY_APP_ROOM},
    {0, HostProcessorAssembly::BOOTROM_START, HostProcessorAssembly::BOOTROM_ROOM},
};

// One byte more than a sector gives two sectors, while an exact multiple stays as it is.
uint32_t roundUpToSector(uint32_t n) {
    constexpr uint32_t s = HostProcessorAssembly::SECTOR_SIZE;
    return (n + s - 1) / s * s;
}

// Builds the word by shifts, so the result does not depend on the processor's byte order: the
// bytes 12 34 56 78 give 0x12345678.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

// The common way out for a failed step: both buffers are released and the result is handed back
// unchanged, so a caller can fail and clean up in one return statement.
Qzl_Happening HostProcessorAssembly::EndUpdate(Qzl_Happening result) {
    UpdateDone(false);
    return result;
}

Qzl_Happening HostProcessorAssembly::UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) {
    ClearRefusal();
    blockDataCount = 0;
    deviceCleared = false;
    // Buffers still present mean that an earlier update was never ended. The new one is refused
    // and the old one is dropped too, so its further blocks fail for want of a buffer.
    if (blockData != nullptr || imageBuffer != nullptr) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - blockData is non-zero.\n");
        return EndUpdate(hap_fail);
    }
    if (blkSize <= 0 || appSize <= 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - block size %d or image size %d not positive.\n",
                       blkSize, appSize);
        return EndUpdate(hap_illegalParmValue);
    }
    // Only a block that holds the whole image may have an odd size: 1000 bytes in one block of
    // 1000 pass whatever the sector size is.
    if (blkSize < appSize && blkSize % int32_t(SECTOR_SIZE) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - block is not sector aligned.\n");
        return EndUpdate(hap_illegalParmValue);
    }
    if (image != HOST_PRIMARY_APP && image != HOST_RECOVERY_APP && image != HOST_BOOTROM) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - unknown host image (%d).\n", int(image));
        return EndUpdate(hap_fail);
    }
    const ImagePlace& place = IMAGE_PLACES[image];
    imagePriority = place.priority;
    imageStartAddr = place.start;
    const uint32_t room = place.room;
    if (uint32_t(appSize) > room) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - not enough flash, images would overlap 0x%X > 0x%X.\n",
                       unsigned(appSize), unsigned(room));
        return EndUpdate(hap_fail);
    }
    // Boot code carries no header to check: only an image of the whole boot
    // area is taken.
    if (image == HOST_BOOTROM && uint32_t(appSize) != room) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - boot ROM image of 0x%X bytes, must be 0x%X.\n",
                       unsigned(appSize), unsigned(room));
        return EndUpdate(hap_illegalParmValue);
    }

    blockSize = blkSize;
    const uint32_t imageBytes = roundUpToSector(uint32_t(appSize));
    // The block buffer need not exceed the image, hence the smaller of the two sizes, rounded up
    // to whole sectors.
    Qzl_Happening allocated = AllocateBlockData(int32_t(roundUpToSector(uint32_t(std::min(blkSize, appSize)))),
                                                int32_t(imageBytes));
    imageBuffer.reset(new (std::nothrow) uint8_t[imageBytes]);
    if (allocated != hap_OK || imageBuffer == nullptr) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - not enough memory to allocate block.\n");
        return EndUpdate(hap_outOfMemory);
    }
    // Sectors are programmed whole, so the bytes after the image's end in its last sector must
    // have a defined value; 0xFF is what erased flash reads.
    std::memset(imageBuffer.get(), 0xFF, imageBytes);
    imageSize = uint32_t(appSize);
    imageReceived = 0;
    imageProgrammed = false;

    appSectors = int32_t(imageBytes / SECTOR_SIZE);
    // The address of the last byte, not the one after it, and counted in whole sectors rather than
    // by the image's exact size.
    if (image == HOST_PRIMARY_APP) primaryAppEndAddr = PRIMARY_APP_START + SECTOR_SIZE * uint32_t(appSectors) - 1;
    if (image == HOST_RECOVERY_APP) recoveryAppStartAddr = RECOVERY_APP_START;
    updImage = image;
    sectorAddr = imageStartAddr;
    sectorCount = 0;
    return hap_OK;
}

// Takes the block waiting in blockData and appends it to the image. The call that completes the
// image also checks and programs it, so it takes far longer than the others. Any failure ends the
// update, and a new one must begin with UpdateInit.
Qzl_Happening HostProcessorAssembly::UpdateBlock(int32_t* percentDone) {
    if (deviceCleared) {
        deviceCleared = false;
        return EndUpdate(hap_fail);
    }
    if (blockData == nullptr || imageBuffer == nullptr) return EndUpdate(hap_fail);
    if (Qzl_Happening whole = CheckBlock(); whole != hap_OK) return EndUpdate(whole);
    const uint32_t count = uint32_t(blockDataCount);
    // Written as a subtraction because imageReceived never exceeds imageSize, whereas a sum could
    // wrap. After the last block the difference is 0, so a surplus block is refused, and EndUpdate
    // then also withdraws the finished mark that UpdateDone asks for.
    if (count > imageSize - imageReceived) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateBlock - block of %u bytes beyond the image's %u bytes.\n",
                       unsigned(count), unsigned(imageSize));
        std::snprintf(refusal, sizeof refusal, "block order: %u bytes beyond the %u announced",
                      unsigned(imageReceived + count), unsigned(imageSize));
        return EndUpdate(hap_badBlock);
    }
    // Blocks come whole but for the last: a shorter one ends an image that
    // is shorter than announced.
    if (count < uint32_t(blockSize) && imageReceived + count < imageSize) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateBlock - image of %u bytes, %u announced.\n",
                       unsigned(imageReceived + count), unsigned(imageSize));
        RefuseShortImage(imageReceived + count, imageSize);
        return EndUpdate(hap_badBlock);
    }
    std::memcpy(imageBuffer.get() + imageReceived, blockData, count);
    imageReceived += count;
    if (imageReceived < imageSize) {
        // Counts whole sectors received, so it stays below 100. With four sectors sent one by one
        // the caller sees 25, 50 and 75, and the last call then counts again from 25 to 100 while
        // programming.
        if (percentDone) *percentDone = int32_t(imageReceived / SECTOR_SIZE) * 100 / appSectors;
        return hap_OK;
    }
    if (!ImageAcceptable()) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateBlock - image check failed, flash not changed.\n");
        Refuse("image digest or header check failed, flash not changed");
        return EndUpdate(hap_badBlock);
    }
    if (!ProgramImage(percentDone)) {
        vantor1_printf(logLevelFault, "UpdateBlock: update failed, programming retry count exceded.\n");
        return EndUpdate(hap_fail);
    }
    imageProgrammed = true;
    return hap_OK;
}

bool HostProcessorAssembly::ImageAcceptable() const {
    if (updImage == HOST_BOOTROM) return imageSize == BOOTROM_ROOM;
    return updCodeValidate(imageBuffer.get(), imageSize) == imageSize;
}

// Moves sectorAddr and sectorCount along, so it can run once for each UpdateInit, which sets them
// to the start. It stops at the first sector that cannot be written, and the sectors before it
// keep their new contents.
bool HostProcessorAssembly::ProgramImage(int32_t* percentDone) {
    for (int32_t s = 0; s < appSectors; ++s) {
        if (!ProgramSector(imageBuffer.get() + size_t(s) * SECTOR_SIZE)) return false;
        vantor1_printf(logLevelInfo, "UpdateBlock: %d bytes at addr 0x%08x\n", int(SECTOR_SIZE), unsigned(sectorAddr));
        sectorAddr += SECTOR_SIZE;
        ++sectorCount;
        if (percentDone) *percentDone = sectorCount * 100 / appSectors;
    }
    return true;
}

bool HostProcessorAssembly::ProgramSector(const uint8_t* source) {
    // A failed load and a failed comparison use up the same attempts. The comparison reads the
    // flash back word by word and ends at the first difference, after which the whole sector is
    // loaded again.
    for (int attempt = 0; attempt < PROGRAM_ATTEMPTS; ++attempt) {
        if (flashLoad(sectorAddr, source, SECTOR_SIZE) != 0) {
            vantor1_printf(logLevelFault, "UpdateBlock: FlashLoad failed, address %8x, retrying.\n", unsigned(sectorAddr));
            continue;
        }
        bool same = true;
        for (uint32_t off = 0; off < SECTOR_SIZE && same; off += 4) same = busRead32(sectorAddr + off) == be32(source + off);
        if (same) return true;
    }
    return false;
}

// Ends an update in either direction and always releases the buffers. True means that the image is
// in the flash and, where it has a boot vector, that the EEPROM table was written.
bool HostProcessorAssembly::UpdateDone(bool success) {
    ReleaseBlockData();
    imageBuffer.reset();
    // Copied and then cleared, so that a second call cannot change the boot vectors again for the
    // same image.
    const bool complete = imageProgrammed;
    imageProgrammed = false;
    if (!success) return false;
    if (!complete) {
        vantor1_printf(logLevelFault,
                       "HostProcessorAssembly::UpdateDone - image not written completely, boot vectors and states kept.\n");
        // Keeps a reason recorded by an earlier refused block and reports a short image only when
        // there is none.
        if (GetRefusal()[0] == '\0') RefuseShortImage(imageReceived, imageSize);
        return false;
    }
    // The boot ROM has no vector and must leave here, because imagePriority - 1 would not be a
    // valid table index for it.
    if (imagePriority == 0) return true;
    if (updImage == HOST_PRIMARY_APP && tffs != nullptr) tffs->DeleteDirectory("/save/state");
    uint32_t table[UPD_TABLE_ENTRIES] = {};
    // The table is read whole and written back whole, so the entries not set here keep their
    // values.
    if (updTableGet(table) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - EEPROM read failure.\n");
        return false;
    }
    table[0] = PRIMARY_VECTOR;
    // The top byte holds the priority and the low 24 bits the start address. With priority 2, a
    // start of 0xFF900000 would put 0x02900000 into entry 1, while entry 0 still names the primary
    // application.
    table[imagePriority - 1] = imagePriority << 24 | (imageStartAddr & 0xFFFFFF);
    if (updTableSet(table) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::UpdateInit - EEPROM write failure.\n");
        return false;
    }
    return true;
}
