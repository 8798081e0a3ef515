// DIAGnostic:UPDate:RECovery: the marker in the first word of the main
// application that makes the boot code start the main application ("BOOT")
// or the recovery application (anything else, "PISH" here).  The rest of the
// sector is written back as it was.
#include <memory>
#include <new>

#include "bsp/image_loader.h"
#include "platform/bus.h"
#include "src/scpi/diag_update.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr uint32_t MAIN_APP_SECTOR = 0xFF800000;
constexpr uint32_t SECTOR_BYTES = 65536;
constexpr uint32_t RECOVERY_MARKER = 0x50495348;   // "PISH"
constexpr uint32_t MAIN_MARKER = 0x424F4F54;       // "BOOT"

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

Qzl_Happening DiagUpdateRecovery(Qzl_Boolean useRecovery, Scpi_Handle* handle_scpi) {
    if (DiagUpdateHeldByOther(handle_scpi)) {
        vantor1_printf(logLevelFault, "Update in progress on another connection\n");
        return HAP_settingsConflict;
    }
    std::unique_ptr<uint8_t[]> sector(new (std::nothrow) uint8_t[SECTOR_BYTES]);
    if (sector == nullptr) {
        vantor1_printf(logLevelFault, "DiagUpdateForceRecovery: Not enough memory\n");
        return hap_outOfMemory;
    }
    for (uint32_t off = 0; off < SECTOR_BYTES; off += 4) putBe32(sector.get() + off, busRead32(MAIN_APP_SECTOR + off));
    putBe32(sector.get(), useRecovery ? RECOVERY_MARKER : MAIN_MARKER);
    // A failed load is reported: the client must not believe the marker set.
    if (flashLoad(MAIN_APP_SECTOR, sector.get(), SECTOR_BYTES) != 0) {
        vantor1_printf(logLevelFault, "DiagUpdateForceRecovery: flash load failed\n");
        return hap_systemError;
    }
    return hap_OK;
}
