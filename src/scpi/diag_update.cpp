// DIAGnostic:UPDate: the state of the one update in progress and the handlers
// that take an image block by block to the board that owns it.
//
// The state is the instrument's, not a connection's, and every connection's
// parser task reaches it: it is kept under one host lock, which those tasks
// take holding the CPU, so nothing that switches runs under it (a log line,
// the manager reading a block from the connection or writing the flash).
// An open image is its owner's: only the owner's parser task calls its
// manager, so the buffer being filled is never released under the reader.
#include "src/scpi/diag_update.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "include/channel.h"
#include "platform/kernel.h"
#include "qzl/core/semeval.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/hardware/framework/update_manager.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/meas/neighbour_services.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_Type TYPE_BOOLEAN = 13;
constexpr int LAST_IMAGE = MBA_APP;

struct UpdateState {
    bool updateOK = true;
    UpdateManager* updateMgr = nullptr;
    bool imageUpdateOK = false;
    DiagUpdateImage image = HOST_PRIMARY_APP;
    char popup_msg[256] = {};
    Scpi_Handle* owner = nullptr;   // the connection whose INITialize? opened the image
    bool blockTaken = false;        // the reader handed the last block to updateMgr
    bool refused = false;           // a block of the open image was refused
    bool wrote = false;             // an image was put in place since STARt
};

std::mutex stateLock;   // `state`, between the connections' update commands
UpdateState state;

// Whether the connection may use the update commands now: an open image
// belongs to the connection that opened it.
bool othersUpdate(const Scpi_Handle* connection) { return state.updateMgr != nullptr && state.owner != connection; }

Qzl_Happening refuseOther() {
    vantor1_printf(logLevelFault, "Update in progress on another connection\n");
    return HAP_settingsConflict;
}

HardwareManager::HardwareIndex assemblyOf(DiagUpdateImage image) {
    if (image <= HOST_BOOTROM) return HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY;
    if (image <= DAP1_FPGA_REC) return HardwareManager::HW_DAP_ASSEMBLY_A;
    if (image <= DAP2_FPGA_REC) return HardwareManager::HW_DAP_ASSEMBLY_B;
    if (image == FPA_APP) return HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY;
    return HardwareManager::HW_MOTHERBOARD_ASSEMBLY;
}

UpdateManager* managerOf(Hardware* hw, HardwareManager::HardwareIndex index) {
    switch (index) {
    case HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY: return dynamic_cast<HostProcessorAssembly*>(hw);
    case HardwareManager::HW_DAP_ASSEMBLY_A:
    case HardwareManager::HW_DAP_ASSEMBLY_B: return dynamic_cast<DAPAssembly*>(hw);
    case HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY: return dynamic_cast<FrontPanelIfaceAssembly*>(hw);
    default: return dynamic_cast<MotherboardAssembly*>(hw);
    }
}

// The manager of a valid image number, or the happening that refuses it: an
// unknown number is an illegal value, a board that is not fitted is missing
// hardware.
Qzl_Happening findManager(HardwareManager* hwMgr, Qzl_GenericEnum image, UpdateManager** mgr) {
    if (uint32_t(image) > uint32_t(LAST_IMAGE)) {
        *mgr = GetUpdateManager(hwMgr, DiagUpdateImage(image));   // logs the number
        return hap_illegalParmValue;
    }
    *mgr = GetUpdateManager(hwMgr, DiagUpdateImage(image));
    return *mgr != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

// Closes the open image of `mgr`, complete or abandoned; true when it is in
// place.  The image stays owned while the manager closes it.
bool closeImage(UpdateManager* mgr, bool complete) {
    const bool inPlace = mgr->UpdateDone(complete);
    std::lock_guard<std::mutex> lock(stateLock);
    if (!inPlace) state.updateOK = false;
    if (inPlace) state.wrote = true;
    state.updateMgr = nullptr;
    state.owner = nullptr;
    state.blockTaken = false;
    return inPlace;
}

// Reads and drops the rest of a block that is not taken: `count` data bytes
// of a definite block, or everything up to the end of the message of an
// indefinite one.  The end code itself is left for the parser.
void dropBlock(STREAM* did, const Scpi_BlockInput* block) {
    if (block->indefinite) {
        for (;;) {
            LEX_CHAR c = did->getChar(did);
            if (c < 0 || c > 255) {
                did->vectors->ungetChar(did);
                return;
            }
        }
    }
    uint8_t scrap[512];
    for (int32_t left = block->count; left > 0;) {
        const Qzl_Int32 want = std::min<Qzl_Int32>(left, Qzl_Int32(sizeof scrap));
        const Qzl_Int32 got = did->vectors->getBlock(did, scrap, want);
        if (got <= 0) return;
        left -= got;
    }
}

Qzl_Happening refuseBlock(STREAM* did, const Scpi_BlockInput* block, Qzl_Happening hap, const char* why) {
    vantor1_printf(logLevelFault, "%s\n", why);
    dropBlock(did, block);
    return hap;
}

// The refusal of an image with what was wrong with it, in the error queue
// (the caller returns HAP_DUMMY_HAPPENING so that it is queued once).
void queueRefusal(Qzl_Happening hap, const UpdateManager* mgr, const char* fallback) {
    const char* why = mgr != nullptr && mgr->GetRefusal()[0] != '\0' ? mgr->GetRefusal() : fallback;
    vantor1_printf(logLevelFault, "Update refused: %s\n", why);
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, "update refused: %s", why);
}

// The meter as STARt found it, after an update that put nothing in place:
// pop-up gone, keys back, measurement windows shown, channels measuring.
void giveMeterBack(Is_Handle is) {
    if (popUpMgr->getActivePopUp(popUpMgr) != nullptr) restorePopUpArea();
    if (display != nullptr && display->keyboard != nullptr && display->keyboard->enable != nullptr)
        display->keyboard->enable(display->keyboard);
    display_restoreMeasurementWindows();
    for (Channel* channel : {channelA, channelB}) {
        if (channel == nullptr || taskIdVerify(channel->pid) != OK) continue;
        Qzl_Boolean continuous = 0;
        if (is != nullptr) is->safeRead(is, IST_init_continuous, &continuous, channel->channel, TYPE_BOOLEAN);
        if (continuous) scpi_sendEventToChannelAndWait(channel, CONTINUOUS_MODE_EVENT);
    }
}

void setTcUpdate(Is_Handle is, int index) {
    if (is == nullptr) return;
    const Qzl_Boolean off = false;
    is->safeWrite(is, IST_diag_TC_update, &off, index, TYPE_BOOLEAN);
}

void stopChannel(Channel* channel) {
    if (channel != nullptr && taskIdVerify(channel->pid) == OK) scpi_sendEventToChannelAndWait(channel, WAIT_MODE_EVENT);
}

void disableBoardInterrupt(HardwareManager* hwMgr, int index) {
    DAPAssemblyBase* ctrl = hwMgr->GetDAPAssemblyCtrlHandle(index);
    if (ctrl != nullptr && ctrl->hostToDSPCtrl != nullptr) ctrl->hostToDSPCtrl->DisableInterrupt();
}

}  // namespace

UpdateManager* GetUpdateManager(HardwareManager* hwMgr, DiagUpdateImage image) {
    if (uint32_t(image) > uint32_t(LAST_IMAGE)) {
        vantor1_printf(logLevelFault, "ERROR - DiagUpdateImage %d not recognised\n", int(image));
        return nullptr;
    }
    if (hwMgr == nullptr) return nullptr;
    const HardwareManager::HardwareIndex index = assemblyOf(image);
    return managerOf(hwMgr->GetHardware(index), index);
}

Qzl_Happening DiagUpdateStart(HardwareManager* handle_hwManager, Is_Handle handle_istate, Scpi_Handle* handle_scpi) {
    bool other;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        other = othersUpdate(handle_scpi);
        if (!other) {
            state.updateOK = true;
            state.wrote = false;
        }
    }
    if (other) return refuseOther();
    if (display != nullptr && display->keyboard != nullptr && display->keyboard->disable != nullptr)
        display->keyboard->disable(display->keyboard);
    display_removeFullScreens();
    DisplayClearMenuStack();
    display_hideMeasurementWindows();
    if (popUpMgr->getActivePopUp(popUpMgr) != nullptr) restorePopUpArea();
    popUpMgr->waitAllPopUpsClear(popUpMgr);
    requestPopUp(ATTENTION_TITLE, "Please wait.\nFirmware update\nin progress.");
    taskDelay(sysClkRateGet() / 4);

    setTcUpdate(handle_istate, 0);
    stopChannel(channelA);
    if (handle_hwManager != nullptr) disableBoardInterrupt(handle_hwManager, 0);
    if (handle_hwManager != nullptr && handle_hwManager->GetDAPAssemblyCtrlHandle(1) != nullptr) {
        setTcUpdate(handle_istate, 1);
        stopChannel(channelB);
        disableBoardInterrupt(handle_hwManager, 1);
    }
    return hap_OK;
}

Qzl_Happening DiagUpdateSectorSize(HardwareManager* hwMgr, Qzl_GenericEnum image, Qzl_Int32* sectorSize) {
    UpdateManager* mgr = nullptr;
    if (Qzl_Happening hap = findManager(hwMgr, image, &mgr); hap != hap_OK) return hap;
    *sectorSize = mgr->GetSectorSize();
    return hap_OK;
}

Qzl_Happening DiagUpdateInit(HardwareManager* hwMgr, Qzl_GenericEnum updateImage, Qzl_Int32 blockSize,
                             Qzl_Int32 numBlocks, Qzl_Int32* status, Scpi_Handle* handle_scpi) {
    UpdateManager* mgr = nullptr;
    const Qzl_Happening found = findManager(hwMgr, updateImage, &mgr);   // may log: not under the lock
    const DiagUpdateImage image = DiagUpdateImage(updateImage);
    bool other;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        other = othersUpdate(handle_scpi);
        if (!other) {
            // A manager of an image opened before and not closed keeps its
            // buffer until its own next UpdateInit or UpdateDone.
            state.image = image;
            state.imageUpdateOK = found == hap_OK;
            state.updateMgr = mgr;
            state.owner = mgr != nullptr ? handle_scpi : nullptr;
            state.blockTaken = false;
            state.refused = false;
        }
    }
    if (other) return refuseOther();
    *status = -1;
    if (found != hap_OK) return found;
    if (Qzl_Happening hap = mgr->UpdateInit(image, blockSize, numBlocks); hap != hap_OK) {
        std::lock_guard<std::mutex> lock(stateLock);
        state.imageUpdateOK = false;
        return hap;
    }
    PopUpWndInst_t* shown = popUpMgr->getActivePopUp(popUpMgr);
    if (shown == nullptr) restorePopUpArea();
    if (shown != nullptr) {
        std::snprintf(state.popup_msg, sizeof state.popup_msg, "Please wait.\nUpdating image id %d...", int(updateImage));
        velloch_reDrawText(shown->message, state.popup_msg);
        taskDelay(sysClkRateGet() / 10);
    }
    vantor1_printf(logLevelFault, "Updating image id %d\n", int(updateImage));
    *status = 0;
    return hap_OK;
}

Qzl_Happening UpdateImageReadBlock(Scpi_BlockInput* block, Scpi_OpInfo* op_info, void* dest, Qzl_Boolean, STREAM* did,
                                   Scpi_MemoryPool*) {
    // The data goes to the manager's buffer; the parameter itself holds none.
    Se_ParmOpBlock& parm = static_cast<Se_Parm*>(dest)->block;
    parm.dataType = SE_DATA_BLOCK;
    parm.value.count = 0;
    parm.value.blockPtr = nullptr;
    UpdateManager* mgr;
    bool other;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        state.blockTaken = false;
        mgr = state.updateMgr;
        other = op_info == nullptr || othersUpdate(op_info->scpi_handle);
    }
    if (mgr == nullptr) return refuseBlock(did, block, hap_systemError, "ERROR - update not initialised");
    if (other) {
        dropBlock(did, block);
        return refuseOther();
    }
    if (block->indefinite) return refuseBlock(did, block, hap_badBlock, "ERROR - update block of indefinite length");
    if (mgr->GetBlockData() == nullptr) return refuseBlock(did, block, hap_badBlock, "ERROR - update has no block buffer");
    if (block->count < 0 || block->count > mgr->GetBlockCapacity())
        return refuseBlock(did, block, hap_badBlock, "ERROR - update block larger than the block size");
    const Qzl_Happening hap = mgr->BuildDefBlockImage(block, did);
    std::lock_guard<std::mutex> lock(stateLock);
    if (hap != hap_OK) {
        state.imageUpdateOK = false;
        return hap;
    }
    state.blockTaken = true;
    return hap_OK;
}

Qzl_Happening DiagUpdateBlock(Qzl_Block*, Qzl_Int32* status, Scpi_Handle* handle_scpi) {
    UpdateManager* mgr;
    bool other, taken = false;
    DiagUpdateImage image;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        *status = -1;
        mgr = state.updateMgr;
        image = state.image;
        other = othersUpdate(handle_scpi);
        if (mgr != nullptr && !other) taken = std::exchange(state.blockTaken, false);
        if (!other && !taken) state.imageUpdateOK = false;
    }
    if (mgr == nullptr) {
        vantor1_printf(logLevelFault, "Update not initialised\n");
        return hap_systemError;
    }
    if (other) return refuseOther();
    if (!taken) return hap_systemError;
    int32_t percentDone = 0;
    if (Qzl_Happening hap = mgr->UpdateBlock(&percentDone); hap != hap_OK) {
        {
            std::lock_guard<std::mutex> lock(stateLock);
            state.imageUpdateOK = false;
            state.refused = true;
        }
        queueRefusal(hap, mgr, "the board refused the block");
        return HAP_DUMMY_HAPPENING;
    }
    vantor1_printf(logLevelFault, "Updating image id %d %d percent done\n", int(image), int(percentDone));
    *status = 0;
    return hap_OK;
}

Qzl_Happening DiagUpdateDone(Scpi_Handle* handle_scpi) {
    UpdateManager* mgr;
    bool other, complete;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        mgr = state.updateMgr;
        other = othersUpdate(handle_scpi);
        complete = state.imageUpdateOK;
    }
    if (mgr == nullptr) {
        vantor1_printf(logLevelFault, "Update not initialised\n");
        return hap_systemError;
    }
    if (other) return refuseOther();
    bool refused;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        refused = state.refused;
    }
    if (closeImage(mgr, complete)) return hap_OK;
    // The board's own reason (a size short of the announced one, found at
    // its close) or, after a refused block, that refusal.
    queueRefusal(hap_systemError, mgr,
                 refused ? "a block was refused, nothing written" : "the image is incomplete, nothing written");
    return HAP_DUMMY_HAPPENING;
}

Qzl_Happening DiagUpdateEnd(HardwareManager*, Scpi_Handle* handle_scpi) {
    bool ok, other, wrote;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        other = othersUpdate(handle_scpi);
        ok = state.updateOK;
        wrote = state.wrote;
    }
    if (other) return refuseOther();
    if (!wrote) {
        // Nothing was put in place: the meter goes on as it was, no restart needed.
        vantor1_printf(logLevelFault, "Update ended: nothing was updated\n");
        giveMeterBack(istateHandle);
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "update ended: nothing was updated");
        return HAP_DUMMY_HAPPENING;
    }
    if (PopUpWndInst_t* shown = popUpMgr->getActivePopUp(popUpMgr)) {
        velloch_reDrawText(shown->message, ok ? "Update complete." : "Update failed!\nPlease re-run the\nupdate application.");
        taskDelay(sysClkRateGet() / 10);
    }
    return hap_OK;
}

void DiagUpdateConnectionEnded(Scpi_Handle* connection) {
    UpdateManager* mgr;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (state.updateMgr == nullptr || state.owner != connection) return;
        mgr = state.updateMgr;
    }
    vantor1_printf(logLevelFault, "Update abandoned: its connection ended\n");
    closeImage(mgr, false);
}

// Whether another connection's update keeps this one from writing the boot
// flash (the recovery marker lives in the main application's first sector).
bool DiagUpdateHeldByOther(Scpi_Handle* connection) {
    std::lock_guard<std::mutex> lock(stateLock);
    return othersUpdate(connection);
}
