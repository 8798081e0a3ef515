// DIAGnostic:FPANel: service access to the front panel's processor through
// its driver, one driver operation per command.  A parameter outside its
// range gives -224 and nothing is sent; an operation the processor refuses or
// does not answer is logged and gives -310 (a query then answers nothing);
// without the front-panel board or its driver every command gives -241.
// Text answers are built in the calling task's own buffer.
#include <cstdio>

#include "qzl/core/semeval.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/diag_host.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int LOG_FAILED = logLevelInfo;
constexpr int kMaxCodes = 15;
constexpr uint8_t kFirstCode = 65, kLastCode = 126;   // "A" to "~"

FPanelDrvInst_t* panelDriver(HardwareManager* hw) {
    if (hw == nullptr) return nullptr;
    auto* fp = dynamic_cast<FrontPanelIfaceAssembly*>(hw->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    return fp != nullptr ? fp->GetFPDrvHandle() : nullptr;
}

// The result of the driver operation `name`.
Qzl_Happening outcome(const char* name, int result) {
    if (result == FP_DRV_OK) return hap_OK;
    vantor1_printf(LOG_FAILED, "fpanelDrv->%s() failed\n", name);
    return hap_systemError;
}

// Runs `op(driver)` when the board is fitted.
template <typename Op>
Qzl_Happening withDriver(HardwareManager* hw, const char* name, Op op) {
    FPanelDrvInst_t* drv = panelDriver(hw);
    if (drv == nullptr) return HAP_HARDWARE_MISSING;
    return outcome(name, op(drv));
}

// One of two operations as the boolean says: the first for ON.
using Switch = int (*)(FPanelDrvInst_t*);
Qzl_Happening twoWay(HardwareManager* hw, Qzl_Boolean on, Switch FPanelDrvInst_Tag::*onOp, const char* onName,
                     Switch FPanelDrvInst_Tag::*offOp, const char* offName) {
    return on ? withDriver(hw, onName, [&](FPanelDrvInst_t* d) { return (d->*onOp)(d); })
              : withDriver(hw, offName, [&](FPanelDrvInst_t* d) { return (d->*offOp)(d); });
}

bool inRange(unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; }

// The key or LED codes after the boolean, in order; false when one lies
// outside "A" to "~" or is not a number.
bool codesOf(const Se_Fop* fop, uint8_t* codes, int* count) {
    *count = 0;
    const int n = fop != nullptr ? fop->nparms : 0;
    for (int i = 1; i < n; ++i) {
        const Se_ParmOp* p = fop->parmPtr[i];
        if (p == nullptr || p->dataType == SE_DATA_DEFAULT) continue;
        if (p->dataType != SE_DATA_NUMERIC || *count == kMaxCodes) return false;
        const uint8_t code = se_parm(p)->u8.value;
        if (!inRange(code, kFirstCode, kLastCode)) return false;
        codes[(*count)++] = code;
    }
    return true;
}

using ListOp = int (*)(FPanelDrvInst_t*, const uint8_t*, int);
Qzl_Happening codeList(HardwareManager* hw, Qzl_Boolean on, const Se_Fop* fop, ListOp FPanelDrvInst_Tag::*onOp,
                       const char* onName, ListOp FPanelDrvInst_Tag::*offOp, const char* offName) {
    uint8_t codes[kMaxCodes];
    int count = 0;
    if (!codesOf(fop, codes, &count)) return hap_illegalParmValue;
    auto op = on ? onOp : offOp;
    return withDriver(hw, on ? onName : offName, [&](FPanelDrvInst_t* d) { return (d->*op)(d, codes, count); });
}

// A text answer in the task's buffer.
void answerText(Qzl_Block* resp, int length) {
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff);
    resp->count = length < 0 ? 0 : length >= int(TMP_SCPI_BUFF_SIZE) ? int(TMP_SCPI_BUFF_SIZE) - 1 : length;
}

// A terminated field of a record, never read past its end.
int fieldLength(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return int(n);
}

}  // namespace

Qzl_Happening diag_fpan_init_c(HardwareManager* handle_hwManager) {
    return withDriver(handle_hwManager, "init", [](FPanelDrvInst_t* d) { return d->init(d); });
}

Qzl_Happening diag_fpan_revision_q(HardwareManager* handle_hwManager, Qzl_Block* resp1data) {
    Qzl_Happening hap = withDriver(handle_hwManager, "firmwareRevision", [](FPanelDrvInst_t* d) {
        return d->firmwareRevision(d, tmp_scpi_buff, int(TMP_SCPI_BUFF_SIZE));
    });
    if (hap == hap_OK) answerText(resp1data, fieldLength(tmp_scpi_buff, TMP_SCPI_BUFF_SIZE));
    return hap;
}

Qzl_Happening diag_fpan_key_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data, Se_Fop* fop) {
    return codeList(handle_hwManager, par1data, fop, &FPanelDrvInst_Tag::enableKey, "enableKey",
                    &FPanelDrvInst_Tag::disableKey, "disableKey");
}

Qzl_Happening diag_fpan_key_power_on_q(HardwareManager* handle_hwManager, Qzl_UInt8* resp1data) {
    uint8_t key = 0;
    Qzl_Happening hap =
        withDriver(handle_hwManager, "powerOnKey", [&](FPanelDrvInst_t* d) { return d->powerOnKey(d, &key); });
    if (hap == hap_OK) *resp1data = key;
    return hap;
}

Qzl_Happening diag_fpan_key_all_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::enableAllKeys, "enableAllKeys",
                  &FPanelDrvInst_Tag::disableAllKeys, "disableAllKeys");
}

Qzl_Happening diag_fpan_key_repeat_rate_c(HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    if (!inRange(par1data, 50, 2550)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "keyRepeatRate",
                      [&](FPanelDrvInst_t* d) { return d->keyRepeatRate(d, par1data); });
}

Qzl_Happening diag_fpan_key_repeat_delay_c(HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    if (!inRange(par1data, 100, 2550)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "keyRepeatDelay",
                      [&](FPanelDrvInst_t* d) { return d->keyRepeatDelay(d, par1data); });
}

Qzl_Happening diag_fpan_key_repeat_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data, Se_Fop* fop) {
    return codeList(handle_hwManager, par1data, fop, &FPanelDrvInst_Tag::enableKeyRepeat, "enableKeyRepeat",
                    &FPanelDrvInst_Tag::disableKeyRepeat, "disableKeyRepeat");
}

Qzl_Happening diag_fpan_key_click_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::enableKeyClicks, "enableKeyClicks",
                  &FPanelDrvInst_Tag::disableKeyClicks, "disableKeyClicks");
}

Qzl_Happening diag_fpan_beep_c(HardwareManager* handle_hwManager, Qzl_UInt16 par1data, Qzl_UInt16 par2data) {
    if (!inRange(par1data, 0, 60) || !inRange(par2data, 50, 2550)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "soundBeeper",
                      [&](FPanelDrvInst_t* d) { return d->soundBeeper(d, par1data, par2data); });
}

Qzl_Happening diag_fpan_rpg_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::enableRpg, "enableRpg",
                  &FPanelDrvInst_Tag::disableRpg, "disableRpg");
}

Qzl_Happening diag_fpan_rpg_gate_c(HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    if (!inRange(par1data, 100, 2550)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "rpgGateTime", [&](FPanelDrvInst_t* d) { return d->rpgGateTime(d, par1data); });
}

Qzl_Happening diag_fpan_rpg_switch_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::enableRpgSwitch, "enableRpgSwitch",
                  &FPanelDrvInst_Tag::disableRpgSwitch, "disableRpgSwitch");
}

Qzl_Happening diag_fpan_led_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data, Se_Fop* fop) {
    return codeList(handle_hwManager, par1data, fop, &FPanelDrvInst_Tag::ledOn, "ledOn", &FPanelDrvInst_Tag::ledOff,
                    "ledOff");
}

Qzl_Happening diag_fpan_duty_cycle_c(HardwareManager* handle_hwManager, Qzl_UInt8 par1data) {
    if (!inRange(par1data, 0, 100)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "displayDutyCycle",
                      [&](FPanelDrvInst_t* d) { return d->displayDutyCycle(d, par1data); });
}

Qzl_Happening diag_fpan_duty_cycle_scale_c(HardwareManager* handle_hwManager, Qzl_UInt8 par1data) {
    if (!inRange(par1data, 80, 100)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "dutyCycleScale",
                      [&](FPanelDrvInst_t* d) { return d->dutyCycleScale(d, par1data); });
}

Qzl_Happening diag_fpan_therm_voltage_q(HardwareManager* handle_hwManager, Qzl_Float32* resp1data) {
    float volts = 0;
    Qzl_Happening hap = withDriver(handle_hwManager, "displayThermVoltage",
                                   [&](FPanelDrvInst_t* d) { return d->displayThermVoltage(d, &volts); });
    if (hap == hap_OK) *resp1data = volts;
    return hap;
}

Qzl_Happening diag_fpan_lvds_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::enableLvds, "enableLvds",
                  &FPanelDrvInst_Tag::disableLvds, "disableLvds");
}

Qzl_Happening diag_fpan_therm_vcc_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::lcdVccOn, "lcdVccOn", &FPanelDrvInst_Tag::lcdVccOff,
                  "lcdVccOff");
}

Qzl_Happening diag_fpan_self_test_q(HardwareManager* handle_hwManager, Qzl_Block* resp1data) {
    FP_DRV_SELF_TEST_INFO info{};
    Qzl_Happening hap =
        withDriver(handle_hwManager, "selfTest", [&](FPanelDrvInst_t* d) { return d->selfTest(d, &info); });
    if (hap != hap_OK) return hap;
    const bool matrixPassed = info.keypadMatrix.pass != 0;
    const int failingKeys = fieldLength(info.keypadMatrix.matrix, sizeof info.keypadMatrix.matrix);
    const int n = std::snprintf(
        tmp_scpi_buff, TMP_SCPI_BUFF_SIZE,
        "csum = 0x%04X, supply voltage = %2.3fV, A2D ref voltage = %1.3fV, keypad matrix%s = %.*s, "
        "keypad int logic = %s, lvds GP0 = %d",
        unsigned(info.flashChecksum), double(info.supplyVoltage), double(info.adRefVoltage),
        matrixPassed ? "" : " (FAILED)", matrixPassed ? 4 : failingKeys,
        matrixPassed ? "PASS" : info.keypadMatrix.matrix, info.keypadIntLogic == 1 ? "PASS" : "FAILED",
        int(info.lvdsGP0));
    answerText(resp1data, n);
    return hap_OK;
}

Qzl_Happening diag_fpan_error_q(HardwareManager* handle_hwManager, Qzl_UInt8* resp1data) {
    uint8_t status = 0;
    Qzl_Happening hap =
        withDriver(handle_hwManager, "errorStatus", [&](FPanelDrvInst_t* d) { return d->errorStatus(d, &status); });
    if (hap == hap_OK) *resp1data = status;
    return hap;
}

Qzl_Happening diag_fpan_update_c(HardwareManager* handle_hwManager, char* par1data, Qzl_GenericEnum par2data) {
    if (par2data != UPDATE_NORMAL && par2data != UPDATE_RECOVERY) return hap_illegalParmValue;
    if (panelDriver(handle_hwManager) == nullptr) return HAP_HARDWARE_MISSING;
    if (!diag_onFlashVolume(handle_hwManager, par1data)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "fwUpdateFromFile", [&](FPanelDrvInst_t* d) {
        return d->fwUpdateFromFile(d, par1data, static_cast<FP_DRV_UPD_TYPE>(par2data));
    });
}

Qzl_Happening diag_fpan_backlight_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    return twoWay(handle_hwManager, par1data, &FPanelDrvInst_Tag::backlightOn, "backlightOn",
                  &FPanelDrvInst_Tag::backlightOff, "backlightOff");
}

Qzl_Happening diag_fpan_on_time_q(HardwareManager* handle_hwManager, Qzl_Block* resp1data) {
    FP_DRV_ON_TIME_INFO t{};
    Qzl_Happening hap = withDriver(handle_hwManager, "onTime", [&](FPanelDrvInst_t* d) { return d->onTime(d, &t); });
    if (hap != hap_OK) return hap;
    answerText(resp1data, std::snprintf(tmp_scpi_buff, TMP_SCPI_BUFF_SIZE, "%5d %2d %2d", int(t.days), int(t.hours),
                                        int(t.minutes)));
    return hap_OK;
}

Qzl_Happening diag_fpan_on_time_clear_c(HardwareManager* handle_hwManager) {
    return withDriver(handle_hwManager, "clearOnTime", [](FPanelDrvInst_t* d) { return d->clearOnTime(d); });
}

Qzl_Happening dfcod_diag_fpan_info_q(HardwareManager* handle_hwManager, Qzl_Block* resp1data) {
    FP_DRV_ID_INFO id{};
    Qzl_Happening hap = withDriver(handle_hwManager, "readInfo", [&](FPanelDrvInst_t* d) { return d->readInfo(d, &id); });
    if (hap != hap_OK) return hap;
    answerText(resp1data,
               std::snprintf(tmp_scpi_buff, TMP_SCPI_BUFF_SIZE, "%.*s,%.*s,%.*s,%.*s",
                             fieldLength(id.assyName, sizeof id.assyName), id.assyName,
                             fieldLength(id.partNumber, sizeof id.partNumber), id.partNumber,
                             fieldLength(id.serialNumber, sizeof id.serialNumber), id.serialNumber,
                             fieldLength(id.fwRevision, sizeof id.fwRevision), id.fwRevision));
    return hap_OK;
}

Qzl_Happening fcod_diag_fpan_serial_number_c(HardwareManager* handle_hwManager, char* par1data) {
    return withDriver(handle_hwManager, "setSerialNumber",
                      [&](FPanelDrvInst_t* d) { return d->setSerialNumber(d, par1data != nullptr ? par1data : ""); });
}

Qzl_Happening diag_fpan_secure_erase_q(HardwareManager* handle_hwManager, Qzl_Boolean* resp1data) {
    uint8_t erased = 0;
    Qzl_Happening hap =
        withDriver(handle_hwManager, "secureErase", [&](FPanelDrvInst_t* d) { return d->secureErase(d, &erased); });
    if (hap == hap_OK) *resp1data = erased;
    return hap;
}

Qzl_Happening diag_fpan_averaging_c(HardwareManager* handle_hwManager, Qzl_UInt8 par1data) {
    if (!inRange(par1data, 1, 64)) return hap_illegalParmValue;
    return withDriver(handle_hwManager, "diagAveraging",
                      [&](FPanelDrvInst_t* d) { return d->diagAveraging(d, par1data); });
}

Qzl_Happening diag_fpan_temperature_q(HardwareManager* handle_hwManager, Qzl_Float32* resp1data) {
    float celsius = 0;
    Qzl_Happening hap = withDriver(handle_hwManager, "diagTemperature",
                                   [&](FPanelDrvInst_t* d) { return d->diagTemperature(d, &celsius); });
    if (hap == hap_OK) *resp1data = celsius;
    return hap;
}
