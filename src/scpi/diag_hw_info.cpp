// DIAGnostic:HW:INFOrmation (each board's identity as attribute and value
// pairs) and DIAGnostic:HW:LATCh (the registers the latch manager knows by
// name).  The answer texts live in the parser task's own buffer.
#include <cstdio>
#include <string>

#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// The assembly keywords of the information commands (their values).
enum InfoAssembly : Qzl_GenericEnum {
    INFO_ALL = 0,
    INFO_HOSTPROC = 1,
    INFO_MBOARD = 2,
    INFO_FRONTPANEL = 3,
    INFO_DAP_A = 4,
    INFO_DAP_B = 5,
    INFO_DAP_C = 6,
    INFO_DAP_D = 7,
    INFO_USBHOST = 8,
};

// The board a keyword serves; false for ALL and the boards not served.
bool boardOf(Qzl_GenericEnum keyword, HardwareManager::HardwareIndex* index) {
    switch (keyword) {
        case INFO_HOSTPROC: *index = HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY; return true;
        case INFO_MBOARD: *index = HardwareManager::HW_MOTHERBOARD_ASSEMBLY; return true;
        case INFO_FRONTPANEL: *index = HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY; return true;
        case INFO_DAP_A: *index = HardwareManager::HW_DAP_ASSEMBLY_A; return true;
        case INFO_DAP_B: *index = HardwareManager::HW_DAP_ASSEMBLY_B; return true;
        case INFO_USBHOST: *index = HardwareManager::HW_USB_HOST_ASSEMBLY; return true;
        default: return false;
    }
}

char* answer(const char* text) {
    std::snprintf(scpi_resp_str, STANDARD_TMP_SCPI_BUFF_SIZE, "%s", text);
    return scpi_resp_str;
}

}  // namespace

Qzl_Happening DiagHwInfoCmd(HardwareManager* handle_hwManager, Qzl_GenericEnum par1data, char* par2data) {
    HardwareManager::HardwareIndex index;
    if (handle_hwManager == nullptr || !boardOf(par1data, &index)) return hap_illegalParmValue;
    Hardware* board = handle_hwManager->GetHardware(index);
    if (board == nullptr) return hap_illegalParmValue;
    return board->WriteInfo(par2data != nullptr ? par2data : "") ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwInfoQuery(HardwareManager* handle_hwManager, Qzl_GenericEnum par1data, char** resp1data) {
    if (handle_hwManager == nullptr) return hap_systemError;
    if (par1data == INFO_ALL) {
        handle_hwManager->ShowInfo();
        *resp1data = answer("Look at debug terminal output.");
        return hap_OK;
    }
    HardwareManager::HardwareIndex index;
    if (!boardOf(par1data, &index)) return hap_illegalParmValue;
    Hardware* board = handle_hwManager->GetHardware(index);
    std::string info;
    if (board == nullptr)
        *resp1data = answer("HARDWARE NOT PRESENT");
    else if (!board->GetInfo(info))
        *resp1data = answer("NO HARDWARE INFORMATION");
    else
        *resp1data = answer(info.c_str());
    return hap_OK;
}

// ---- latches -----------------------------------------------------------------------------
Qzl_Happening DiagHwLatchSelectCmd(LatchManager* handle_latchManager, char* par1data) {
    if (handle_latchManager == nullptr || par1data == nullptr) return hap_systemError;
    return handle_latchManager->SetActive(par1data) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwLatchSelectQuery(LatchManager* handle_latchManager, char** resp1data) {
    const char* name = nullptr;
    if (handle_latchManager == nullptr || !handle_latchManager->GetActive(name)) return hap_systemError;
    *resp1data = answer(name);
    return hap_OK;
}

Qzl_Happening DiagHwLatchValueCmd(LatchManager* handle_latchManager, Qzl_UInt32 par1data) {
    if (handle_latchManager == nullptr) return hap_systemError;
    return handle_latchManager->SetValue(uint64_t(par1data)) ? hap_OK : hap_systemError;
}

// Also the signed form: the same low word, formatted as a signed number.
Qzl_Happening DiagHwLatchValueQuery(LatchManager* handle_latchManager, Qzl_UInt32* resp1data) {
    uint64_t value = 0;
    if (handle_latchManager == nullptr || !handle_latchManager->GetValue(value)) return hap_systemError;
    *resp1data = Qzl_UInt32(value);
    return hap_OK;
}

Qzl_Happening DiagHwLatchListCmd(LatchManager* handle_latchManager, Qzl_Boolean par1data) {
    if (handle_latchManager == nullptr) return hap_systemError;
    return handle_latchManager->List(par1data != 0) ? hap_OK : hap_systemError;
}
