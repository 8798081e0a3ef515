// DIAGnostic:HW:HOSTproc, DIAGnostic:DBUG and DIAGnostic:BOOT:PARams.
#include "src/scpi/diag_host.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bsp/image_loader.h"
#include "bsp/lan/lan_config.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/lan/lan_manager.h"
#include "src/scpi/scpi_services.h"
#include "src/scpi/system_cmds.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

enum HostImage : Qzl_GenericEnum { IMAGE_UBOOT = 0, IMAGE_APP = 1 };

// The keywords of the log levels (their values) and the thresholds they set.
enum LogKeyword : Qzl_GenericEnum {
    LOG_ALL = 0,
    LOG_NONE = 1,
    LOG_FATAL = 2,
    LOG_FAULT = 3,
    LOG_WARNING = 4,
    LOG_INFO = 5,
    LOG_DEBUG = 6,
};
struct LevelRow {
    Qzl_GenericEnum keyword;
    int32_t threshold;
};
constexpr LevelRow kLevelSet[] = {
    {LOG_ALL, logLevelDebug}, {LOG_NONE, logLevelFatal},       {LOG_FATAL, logLevelFatal}, {LOG_FAULT, logLevelFault},
    {LOG_WARNING, logLevelWarning}, {LOG_INFO, logLevelInfo}, {LOG_DEBUG, logLevelDebug},
};
// The keyword answered for each threshold from 0 to 4.
constexpr Qzl_GenericEnum kLevelKeyword[] = {LOG_FATAL, LOG_FAULT, LOG_WARNING, LOG_INFO, LOG_DEBUG};

Qzl_Happening currentLevelKeyword(Qzl_GenericEnum* keyword) {
    int32_t level = GetV1PrintfLogThresholdLevel();
    if (level < 0 || level > logLevelDebug) return hap_systemError;
    *keyword = kLevelKeyword[level];
    return hap_OK;
}

HostProcessorAssembly* hostBoard(HardwareManager* manager) {
    if (manager == nullptr) return nullptr;
    return dynamic_cast<HostProcessorAssembly*>(manager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
}

bool onFlashVolume(HostProcessorAssembly* host, const char* name) {
    if (host->Tffs() == nullptr || name == nullptr) return false;
    std::string volume;
    host->Tffs()->DevName(volume);
    volume += '/';
    return std::strlen(name) > volume.size() && std::strncmp(name, volume.c_str(), volume.size()) == 0;
}

BootParamsCtrl* bootParams(LanManager* manager) { return manager != nullptr ? manager->GetBootParamsCtrlHandle() : nullptr; }

// A boot-line text as the answer, in the task's buffer.
char* answer(const char* text) {
    std::snprintf(scpi_resp_str, STANDARD_TMP_SCPI_BUFF_SIZE, "%s", text != nullptr ? text : "");
    return scpi_resp_str;
}

}  // namespace

bool diag_onFlashVolume(HardwareManager* manager, const char* name) {
    HostProcessorAssembly* host = hostBoard(manager);
    return host != nullptr && onFlashVolume(host, name);
}

// ---- DIAGnostic:HW:HOSTproc ---------------------------------------------------------------
Qzl_Happening DiagHwHostProcUpdateCmd(HardwareManager* handle_hwManager, char* par1data, Qzl_GenericEnum par2data,
                                      Qzl_UInt32 par3data, Se_DataType par3type) {
    Qzl_UInt32 loadAddress = par3type != SE_DATA_DEFAULT ? par3data : 0;
    HostProcessorAssembly* host = hostBoard(handle_hwManager);
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    if (par2data != IMAGE_UBOOT && par2data != IMAGE_APP) return hap_illegalParmValue;
    if (!onFlashVolume(host, par1data)) return hap_illegalParmValue;
    if (par2data == IMAGE_UBOOT) return bootromLoad(par1data) == 0 ? hap_OK : hap_systemError;

    vantor1_printf(logLevelInfo, "DiagHwHostProcUpdateCmd(): Copying image to Flash...\n");
    if (flashLoadFromFile(par1data, loadAddress) != 0) {
        vantor1_printf(logLevelInfo, "DiagHwHostProcUpdateCmd(): Error copying image.\n");
        return hap_systemError;
    }
    vantor1_printf(logLevelInfo, "DiagHwHostProcUpdateCmd(): Image copy okay.\n");
    if (loadAddress == host->GetAppFlashBaseAddr()) host->Tffs()->DeleteDirectory(DIAG_SAVED_STATE_DIR);
    return hap_OK;
}

Qzl_Happening DiagHwHostProcBootVectorCmd(HardwareManager* handle_hwManager, Qzl_UInt8 par1data, Qzl_UInt8 par2data,
                                          Qzl_UInt32 par3data) {
    HostProcessorAssembly* host = hostBoard(handle_hwManager);
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    return host->WriteBootVector(par1data, par2data, par3data) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwHostProcBootVectorQuery(HardwareManager* handle_hwManager, Qzl_UInt8 par1data, Qzl_UInt8* resp1data,
                                            Qzl_UInt32* resp2data) {
    HostProcessorAssembly* host = hostBoard(handle_hwManager);
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    return host->ReadBootVector(par1data, resp1data, resp2data) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwHostProcBootValidCmd(HardwareManager* handle_hwManager) {
    HostProcessorAssembly* host = hostBoard(handle_hwManager);
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    return host->WriteBootValid() ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwHostProcBootModeCmd(HardwareManager* handle_hwManager, Qzl_UInt8 par1data) {
    HostProcessorAssembly* host = hostBoard(handle_hwManager);
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    return host->WriteBootMode(par1data) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwHostProcRebootCmd(HardwareManager* handle_hwManager) {
    HostProcessorAssembly* host = hostBoard(handle_hwManager);
    if (host == nullptr) return HAP_HARDWARE_MISSING;
    host->Reboot();
    return hap_OK;
}

// ---- DIAGnostic:DBUG -------------------------------------------------------------------------
Qzl_Happening DiagDebugLogLevelCmd(Qzl_GenericEnum par1data) {
    for (const LevelRow& row : kLevelSet) {
        if (row.keyword != par1data) continue;
        SetV1PrintfLogThresholdLevel(row.threshold);
        return hap_OK;
    }
    return hap_illegalParmValue;
}

Qzl_Happening DiagDebugLogLevelQuery(Qzl_GenericEnum* resp1data) { return currentLevelKeyword(resp1data); }

Qzl_Happening DiagDebugHappeningsCmd(Qzl_Boolean par1data) {
    if (scpi_services.internalHappeningsSwitch != nullptr) scpi_services.internalHappeningsSwitch(par1data != 0);
    return hap_OK;
}

// DIAGnostic:SCPI:DEBug: the SCPI traffic debugger of every remote connection
// on or off.
Qzl_Happening DiagSCPIDebugCmd(Qzl_Boolean par1data) {
    if (scpi_services.scpiDebugSwitch != nullptr) scpi_services.scpiDebugSwitch(par1data != 0);
    return hap_OK;
}

Qzl_Happening DiagDebugMsgQListQuery(Qzl_Boolean, Se_DataType, Qzl_Boolean* resp1data) {
    *resp1data = 1;
    return hap_OK;
}

// The message queues keep no level of their own: the command is accepted,
// the query answers the log's threshold (chosen).
Qzl_Happening DiagDebugMsgQLogLevelCmd(char*, Qzl_GenericEnum) { return hap_OK; }
Qzl_Happening DiagDebugMsgQLogLevelQuery(char*, Qzl_GenericEnum* resp1data) { return currentLevelKeyword(resp1data); }

Qzl_Happening DiagDebugMemMgrHciCmd(Qzl_Boolean) { return hap_OK; }

// ---- DIAGnostic:BOOT:PARams -----------------------------------------------------------------
// Without the LAN manager nothing is there to read or write: -310 (chosen).
// A boot line the NV store refuses (too long) is kept as it was: -310.  A
// text the line would not give back as it was set (a control byte, a blank,
// a ':' in the host name) is -224 and keeps the stored one.
namespace {
Qzl_Happening setText(LanManager* manager, int (BootParamsCtrl::*set)(const char*), const char* text) {
    BootParamsCtrl* boot = bootParams(manager);
    if (boot == nullptr) return hap_systemError;
    const int result = (boot->*set)(text != nullptr ? text : "");
    return result == 0 ? hap_OK : result == BOOT_TEXT_REFUSED ? hap_illegalParmValue : hap_systemError;
}
}  // namespace

Qzl_Happening DiagBootParHostNameCmd(LanManager* handle_lanManager, char* par1data) {
    return setText(handle_lanManager, &BootParamsCtrl::SetRemoteHostName, par1data);
}

Qzl_Happening DiagBootParHostNameQuery(LanManager* handle_lanManager, char** resp1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    *resp1data = answer(boot->GetNvRemoteHostName());
    return hap_OK;
}

// Only a dotted IPv4 address is stored; any other text is -224 and keeps the
// stored address.
Qzl_Happening DiagBootParHostIPCmd(LanManager* handle_lanManager, char* par1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    Qzl_Int32 a1, a2, a3, a4;
    if (par1data == nullptr || StringToQuadAddress(par1data, &a1, &a2, &a3, &a4) != hap_OK) return hap_illegalParmValue;
    return boot->SetRemoteHostIPAddress(LanManager::IpAddrStringToInt(par1data)) == 0 ? hap_OK : hap_systemError;
}

Qzl_Happening DiagBootParHostIPQuery(LanManager* handle_lanManager, char** resp1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    char ipAddr[16];
    LanManager::IpAddrIntToString(boot->GetNvRemoteHostIPAddress(), ipAddr);
    *resp1data = answer(ipAddr);
    return hap_OK;
}

Qzl_Happening DiagBootParUserNameCmd(LanManager* handle_lanManager, char* par1data) {
    return setText(handle_lanManager, &BootParamsCtrl::SetFTPUserName, par1data);
}

Qzl_Happening DiagBootParUserNameQuery(LanManager* handle_lanManager, char** resp1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    *resp1data = answer(boot->GetNvFTPUserName());
    return hap_OK;
}

Qzl_Happening DiagBootParPasswordCmd(LanManager* handle_lanManager, char* par1data) {
    return setText(handle_lanManager, &BootParamsCtrl::SetFTPPassword, par1data);
}

// Never the password itself: empty when none is stored, else the mask.
Qzl_Happening DiagBootParPasswordQuery(LanManager* handle_lanManager, char** resp1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    const char* stored = boot->GetNvFTPPassword();
    *resp1data = answer(stored != nullptr && stored[0] != '\0' ? DIAG_PASSWORD_MASK : "");
    return hap_OK;
}

Qzl_Happening DiagBootParFileNameCmd(LanManager* handle_lanManager, char* par1data) {
    return setText(handle_lanManager, &BootParamsCtrl::SetBootFilename, par1data);
}

Qzl_Happening DiagBootParFileNameQuery(LanManager* handle_lanManager, char** resp1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    *resp1data = answer(boot->GetNvBootFilename());
    return hap_OK;
}

Qzl_Happening DiagBootParFlagsCmd(LanManager* handle_lanManager, Qzl_UInt32 par1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    return boot->SetBootFlags(int(par1data)) == 0 ? hap_OK : hap_systemError;
}

Qzl_Happening DiagBootParFlagsQuery(LanManager* handle_lanManager, Qzl_UInt32* resp1data) {
    BootParamsCtrl* boot = bootParams(handle_lanManager);
    if (boot == nullptr) return hap_systemError;
    *resp1data = Qzl_UInt32(boot->GetNvBootFlags());
    return hap_OK;
}
