// The secure erase of every user setting and stored value (while running, or
// at power-up when the panel asks for it), the battery power-down notice,
// the network-restart pop-up and the screen-image query.
#include <string>

#include "bsp/nv_store.h"
#include "platform/kernel.h"
#include "qzl/core/scpi_status.h"
#include "qzl/fpanel/fp2.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/display/window_items.h"
#include "src/display/display_task.h"
#include "src/display/secure_blank_password.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Ticks that both progress callbacks wait after putting out their text.
constexpr int PROGRESS_TICKS = 2;

// The cast is unchecked, so T has to be the class that the index stands for. Null comes back while
// there is no hardware manager.
template <typename T>
T* assembly(HardwareManager::HardwareIndex index) {
    return hwManager == nullptr ? nullptr : static_cast<T*>(hwManager->GetHardware(index));
}

// Prefers the file system the host assembly already holds and creates one on "/tffs" when the
// assembly or its handle is missing. The caller still tests the result for null.
TFFS* flashFileSystem() {
    auto* host = assembly<HostProcessorAssembly>(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY);
    TFFS* tffs = host != nullptr ? host->Tffs() : nullptr;
    return tffs != nullptr ? tffs : TFFS::Create("/tffs");
}

MotherboardNvRAMCtrl* nvRam() {
    auto* mb = assembly<MotherboardAssembly>(HardwareManager::HW_MOTHERBOARD_ASSEMBLY);
    return mb != nullptr ? mb->GetNvRAMCtrlHandle() : nullptr;
}

void reportStorageFault(const char* detail) {
    HrScpiHandle* shr = hrScpiHandle;
    if (shr != nullptr && shr->writeString != nullptr) shr->writeString(shr, hap_storageFault, "%s", detail);
}

// The lock off, its lock-out ended, no password and no failed attempts.
void resetSecureBlankLock() {
    // The records take the character '0', not a zero byte.
    const char unlocked[1] = {'0'};
    kmcbNvSecureBlankTimerStateWrite(unlocked, 1);
    kmcbNvSecureBlankStateWrite(unlocked, 1);
    secureBlank_clearPassword();
    secureBlank_setFailedAttempts(0);
}

fp_Keyboard* keys() { return display != nullptr ? display->keyboard : nullptr; }

// Ordinary keys and the preset key are switched separately, so both calls are needed here and both
// again in giveKeysBack.
void holdKeys() {
    if (fp_Keyboard* kb = keys()) {
        kb->disable(kb);
        kb->disablePreset(kb);
    }
}

void giveKeysBack() {
    if (fp_Keyboard* kb = keys()) {
        // Emptied before the keys are enabled, so that presses still queued from the time of the
        // erase are dropped instead of acted on.
        kb->clearFifo(kb);
        kb->enable(kb);
        kb->enablePreset(kb);
    }
}

// Steps run with task switching locked: nothing else runs while storage
// is wiped.  Each failure is reported and the next step still runs.
bool eraseStorage() {
    bool ok = true;
    TFFS* tffs = flashFileSystem();
    if (tffs == nullptr || !tffs->SecureErase(SecureEraseProgressClbk)) {
        reportStorageFault("Secure Erase failed");
        ok = false;
    }
    // This service is optional: when it is not installed the step is skipped and does not count as
    // a failure. A missing NV controller below does count as one.
    if (display_panelServices.resetStoredData != nullptr && !display_panelServices.resetStoredData()) {
        reportStorageFault("");
        ok = false;
    }
    MotherboardNvRAMCtrl* nv = nvRam();
    if (nv == nullptr || !nv->SecureErase(SecureEraseProgressClbk)) {
        reportStorageFault("Secure Erase failed");
        ok = false;
    }
    // Comes after the NV erase and is reached even when that failed or had no controller, because
    // the lock is reset through the NV store's own calls.
    resetSecureBlankLock();
    // Without a controller both this step and the erase above fail, so the same fault is reported
    // twice and the result is false.
    if (nv == nullptr || !nv->RestoreIstate()) {
        vantor1_printf(logLevelFault, "SecureEraseRequest() globalHandles.istateHandle->init() failed.\n");
        reportStorageFault("Secure Erase failed");
        ok = false;
    }
    return ok;
}

void refreshWindowItems() {
    for (const Is_IdStruct* id : {IST_calc_rel_state, IST_calc_gain_state, IST_sense_corr_dcycle_state})
        infoWindowUpdate(id);
    if (display == nullptr) return;
    for (int w = 0; w < 4; ++w) {
        display->updateWindowItem(display, window_t(w), LIMITS_UPDATE);
        display->updateWindowItem(display, window_t(w), MEAS_HOLD_UPDATE);
    }
}

void splashStatus(const char* text) {
    if (display_panelServices.splashStatusLine1 != nullptr) display_panelServices.splashStatusLine1(text);
}

}  // namespace

bool SecureEraseRequest() {
    requestPopUp(ATTENTION_TITLE, "Secure erase in progress\nPlease wait.");
    // Leaves the other tasks an eighth of a second before switching is locked, so that the pop-up
    // can appear. At 60 ticks a second this is 60 / 8 = 7 ticks.
    taskDelay(sysClkRateGet() / 8);
    holdKeys();
    taskLock();
    const bool ok = eraseStorage();
    taskUnlock();
    giveKeysBack();
    restorePopUpArea();
    display_deactivateSecureBlankScreen();
    // The calculation settings go back to their power-up values before the window items are
    // refreshed, so that the refresh shows the new values.
    display_initWindowCalcSettings2USBPowerUpStates();
    refreshWindowItems();
    return ok;
}

// Drawn and flushed at once: the erase holds the other tasks off, task DISP
// with them.
void SecureEraseProgressClbk(const char* text) {
    PopUpWndInst_t* popUp = popUpMgr != nullptr ? popUpMgr->getActivePopUp(popUpMgr) : nullptr;
    // With no pop-up, or one without a message widget, nothing is drawn, but the delay below still
    // runs.
    if (popUp != nullptr && popUp->message != 0) {
        velloch_reDrawText(popUp->message, text);
        velloch_flushSync();
    }
    taskDelay(PROGRESS_TICKS);
}

// The start-up form of the erase: progress goes to the splash line and the log, and failures are
// logged, not reported as a status. It takes no task lock, leaves the keys alone and does not
// restore the state. A failed flash erase does not stop the NV erase or the lock reset.
bool SecureEraseBoot() {
    bool ok = true;
    splashStatus("Clearing Memory...");
    TFFS* tffs = TFFS::Create("/tffs");
    if (tffs == nullptr || !tffs->SecureEraseOnly(SecureEraseBootProgressClbk)) {
        vantor1_printf(logLevelFault, "Secure Erase failed in flash\n");
        ok = false;
    }
    MotherboardNvRAMCtrl* nv = nvRam();
    if (nv == nullptr || !nv->SecureErase(SecureEraseBootProgressClbk)) {
        vantor1_printf(logLevelFault, "Flash Secure Erase failed in NVRAM\n");
        ok = false;
    }
    resetSecureBlankLock();
    splashStatus("Clearing Memory... done.");
    taskDelay(sysClkRateGet());
    splashStatus("");
    // Set even when a step failed; the return value alone tells whether the erase succeeded.
    memory_erase_pwrup = true;
    return ok;
}

void SecureEraseBootProgressClbk(const char* text) {
    vantor1_printf(logLevelFault, "%s", text);
    taskDelay(PROGRESS_TICKS);
}

// While the notice shows the backlight counts as lit, on battery and timed too.
void ShutdownDispRequest() {
    // A count, not a flag. It is raised before backlightUpdate below, so that the update already
    // sees the override.
    if (display != nullptr) ++display->backlight_mode_override;
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, MENU_batteryShutdownMenu);
    requestPopUp(BATTERY_WARNING_ATTENTION_TITLE, " Powering down \nin 30 seconds ...");
    if (display != nullptr) display->backlightUpdate(display);
    if (menuHandle != nullptr) menuHandle->menuUpdate(menuHandle, 0);
}

// Holds the calling task for the seven seconds the pop-up stays up.
void display_RestartNetworkPopup() {
    requestPopUp(ATTENTION_TITLE, "Restarting network\nSee Status: for progress.");
    taskDelay(7 * sysClkRateGet());
    restorePopUpArea();
}

// The image itself is written by the query's response writer.
Qzl_Happening syst_disp_bmp_q(Qzl_Block* resp1data) {
    taskDelay(sysClkRateGet() / 5);
    resp1data->blockPtr = nullptr;
    resp1data->count = 0;
    return hap_OK;
}
