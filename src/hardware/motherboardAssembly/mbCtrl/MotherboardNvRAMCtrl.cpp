/*
 * Decides at power-up how the framework's state vector is rebuilt from the battery-backed RAM, and
 * wipes that RAM on request. The constructor probes the RAM and keeps the answer in NvRam_state.
 * BootInit then runs Init, which sets firstTimePowerUp and powerUpAfterDownload, and UpdateNvRAM,
 * which turns those flags and the warm-start setting into a full or a partial init. The restores
 * and the secure erase take the same binary semaphore, so neither runs in the middle of the other.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardNvRAMCtrl.h"

#include <cstdio>
#include <cstring>

#include "platform/bus.h"
#include "platform/sys_lib.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/istate_table.h"

MotherboardNvRAMCtrl::MotherboardNvRAMCtrl()
    : m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)), NvRAM_Offset(NVRAM_BASE + 8), NvRAM_Size(NVRAM_BYTES - 8) {
    // Reading the key back shows that RAM answers at this address. This word proves presence
    // alone; the one at MAGIC_KEY_ADDR, four bytes on, vouches for the contents and must not be
    // written here.
    busWrite32(PRESENCE_ADDR, MAGIC_KEY);
    NvRam_state = busRead32(PRESENCE_ADDR) == MAGIC_KEY;
}

// Null when the host window is missing or shorter than the full 256 KB. Otherwise the result lies
// 8 bytes into the window, past the presence and key words, which the state store must not
// overwrite.
void* MotherboardNvRAMCtrl::GetNvRAMStartAddr() {
    auto* window = static_cast<uint8_t*>(os_nvRamWindow(NVRAM_BYTES));
    if (window == nullptr || os_nvRamWindowSize() < NVRAM_BYTES) return nullptr;
    return window + (NvRAM_Offset - NVRAM_BASE);
}

void MotherboardNvRAMCtrl::BootInit() {
    Init();
    UpdateNvRAM();
    os_nvRamFlush();
}

// A store whose tail the host lost reads as a battery that ran out: its
// state counts as never initialised, whatever the magic key says.
void MotherboardNvRAMCtrl::Init() {
    if (!NvRam_state) {
        firstTimePowerUp = 1;
        powerUpAfterDownload = 0;
        return;
    }
    version_getDate(date);
    version_getTime(time);
    char storedDate[20] = {};
    char storedTime[20] = {};
    if (Is_Handle is = istateHandle; is != nullptr) {
        is->safeRead(is, IST_firmware_date, storedDate, 0, QZL_TYPE_STRING);
        is->safeRead(is, IST_firmware_time, storedTime, 0, QZL_TYPE_STRING);
        is->safeRead(is, IST_warm_state, &warm_state, 0, QZL_TYPE_BOOLEAN);
    }
    storedDate[sizeof storedDate - 1] = '\0';
    storedTime[sizeof storedTime - 1] = '\0';
    if (!HoldsState()) {
        firstTimePowerUp = 1;
        powerUpAfterDownload = 0;
        return;
    }
    firstTimePowerUp = 0;
    // One differing string is enough. Without an istate handle both stored strings are still
    // empty, so a non-empty firmware date counts as a download.
    powerUpAfterDownload = std::strcmp(storedDate, date) != 0 || std::strcmp(storedTime, time) != 0 ? 1 : 0;
}

bool MotherboardNvRAMCtrl::HoldsState() const {
    return NvRam_state && busRead32(MAGIC_KEY_ADDR) == MAGIC_KEY && !os_nvRamWindowWasCut();
}

void MotherboardNvRAMCtrl::UpdateNvRAM() {
    if (firstTimePowerUp == 1 || powerUpAfterDownload == 1) {
        RestoreIstate();
        // The key goes in once the state it vouches for is out.
        os_nvRamFlush();
        RestoreMagicKey();
    } else if (!IsWarmStateEnabled()) {
        RestoreIstate();
        // Written after the full init, so that false stands whatever value the init left in the
        // state vector.
        SetWarmState(false);
    } else {
        // The firmware date and time are not rewritten on this path, because Init has just found
        // them equal.
        RestoreRAMIstate();
    }
}

bool MotherboardNvRAMCtrl::IsWarmStateEnabled() {
    if (!NvRam_state) return false;
    if (Is_Handle is = istateHandle; is != nullptr) is->safeRead(is, IST_warm_state, &warm_state, 0, QZL_TYPE_BOOLEAN);
    return warm_state != 0;
}

// False means the RAM is absent. With no istate handle the cached copy alone changes, and the
// result is still true.
bool MotherboardNvRAMCtrl::SetWarmState(bool state) {
    if (!NvRam_state) return false;
    warm_state = state ? 1 : 0;
    if (Is_Handle is = istateHandle; is != nullptr) is->safeWrite(is, IST_warm_state, &warm_state, 0, QZL_TYPE_BOOLEAN);
    return true;
}

void MotherboardNvRAMCtrl::RestoreMagicKey() {
    if (NvRam_state) busWrite32(MAGIC_KEY_ADDR, MAGIC_KEY);
}

bool MotherboardNvRAMCtrl::RestoreIstate() {
    Lock();
    bool result = true;
    Is_Handle is = istateHandle;
    if (is == nullptr || is->init(is, nullptr, ISV_BY_GROUP) != hap_OK) {
        vantor1_printf(logLevelFault, "MotherboardNvRAMCtrl::RestoreIstate() : istate initialization failed\n");
        result = false;
    }
    if (is != nullptr) {
        // Stored after init so that init cannot overwrite them; Init compares them with the
        // running firmware's at the next power-up.
        is->safeWrite(is, IST_firmware_date, date, 0, QZL_TYPE_STRING);
        is->safeWrite(is, IST_firmware_time, time, 0, QZL_TYPE_STRING);
    }
    Unlock();
    return result;
}

bool MotherboardNvRAMCtrl::RestoreRAMIstate() {
    Lock();
    bool result = true;
    Is_Handle is = istateHandle;
    if (is == nullptr || is->init(is, REG_ramRegion, ISV_BY_GROUP) != hap_OK) {
        vantor1_printf(logLevelFault,
                       "MotherboardNvRAMCtrl::RestoreRAMIstate() : RAM istate initialization failed\n");
        result = false;
    }
    Unlock();
    return result;
}

bool MotherboardNvRAMCtrl::SectorErase(uint32_t start_addr, uint8_t value, uint32_t size) {
    // Comparing size with the room left, instead of adding it to start_addr, cannot wrap around.
    // From 0x4007F000 the room is 0x1000, so 4096 bytes pass and 4097 fail.
    if (start_addr < NVRAM_BASE || start_addr > NVRAM_END || size > NVRAM_END - start_addr) return false;
    uint32_t word = value == 1 ? 0xFFFFFFFFu : 0u;
    for (uint32_t i = 0; i < size / 4; ++i) busWrite32(start_addr + 4 * i, word);
    return true;
}

bool MotherboardNvRAMCtrl::erasePass(uint8_t value, const char* failure, const char* progress,
                                     void (*clbk)(const char*)) {
    int mark = 0;
    for (int sector = 0; sector < SECTORS; ++sector) {
        if (!SectorErase(NVRAM_BASE + uint32_t(sector) * SECTOR_SIZE, value, SECTOR_SIZE)) {
            vantor1_printf(logLevelFault, failure, sector);
            return false;
        }
        // Dividing by SECTORS - 1 makes the last sector report 100. The mark moves by 2 per
        // report: sector 0 gives 0 and reports, sector 1 gives 1 and is skipped, sector 2 gives 3
        // and reports.
        int percent = sector * 100 / (SECTORS - 1);
        if (percent >= mark) {
            char text[128];
            std::snprintf(text, sizeof text, progress, percent);
            if (clbk != nullptr) clbk(text);
            mark += 2;
        }
    }
    return true;
}

// The callback runs with the lock held, so it must not call Lock or a restore: a binary semaphore
// blocks even the task that holds it. After both passes the key word reads all ones, so HoldsState
// turns false and the next BootInit finds a first power-up.
bool MotherboardNvRAMCtrl::SecureErase(void (*clbk)(const char*)) {
    if (!NvRam_state) return false;
    Lock();
    bool ok = erasePass(0, "MotherboardNvRAMCtrl::SecureErase(): sector %d write failed.\n",
                        "Secure erase in progress.\nProgramming non volatile\nRAM with all zeros\n%d percent complete.\n",
                        clbk);
    if (ok)
        ok = erasePass(1, "MotherboardNvRAMCtrl::SecureErase(): sector %d erase failed.\n",
                       "Secure erase in progress.\nProgramming non volatile\n RAM with all ones\n%d percent complete.\n",
                       clbk);
    os_nvRamFlush();
    Unlock();
    return ok;
}
