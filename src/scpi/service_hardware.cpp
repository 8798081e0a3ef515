// SERVice hardware settings: the reference calibrator's two digital
// potentiometers, the warm start, the VGA output, the blank and the secure
// blank screen, the battery readings, the backlight, the fan, the default LAN
// host name and the secure erase of all user data.
#include <cstdint>
#include <cstring>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/core/scpi_status.h"
#include "src/display/display.h"
#include "src/display/secure_blank.h"
#include "src/display/secure_blank_password.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/meas/meas_state.h"
#include "src/utils/logging.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/lan_queries.h"
#include "src/scpi/scpi_services.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "bsp/nv_store.h"

namespace {

constexpr uint16_t POT_MAX = 1023;
enum Pot : uint16_t { COARSE = 0, FINE = 1 };
constexpr uint16_t POT_WRITE = 0xB0, POT_STORE = 0x20, POT_READ = 0x90;
constexpr int POT_STROBE_US = 1, POT_IDLE_US = 2;
constexpr double POT_SETTLE_SECONDS = 0.4;
constexpr int PASSWORD_STRING = 16;

MotherboardAssembly* motherboard(HardwareManager* hw) {
    return hw == nullptr ? nullptr
                         : static_cast<MotherboardAssembly*>(hw->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
}

void settle() { taskDelay(int(POT_SETTLE_SECONDS * sysClkRateGet())); }

// One register step of the potentiometer sequence: command, data, strobe.
void potStep(MotherboardAssembly* mb, uint16_t command, const uint16_t* data) {
    mb->GetRefCalPotHiDataHandle()->Write(command);
    if (data != nullptr) mb->GetRefCalPotMidLoDataHandle()->Write(*data);
    mb->GetRefCalPotAddHandle()->Write(uint16_t(0));
}

Qzl_Happening setPot(HardwareManager* hw, Pot pot, uint16_t value) {
    if (value > POT_MAX) return hap_OK;   // out of the wiper's range: nothing written
    MotherboardAssembly* mb = motherboard(hw);
    if (mb == nullptr) return hap_systemError;
    const uint16_t zero = 0;
    potStep(mb, POT_WRITE | pot, &value);
    micro_delay(POT_STROBE_US);
    potStep(mb, POT_STORE | pot, &zero);
    settle();
    potStep(mb, 0, nullptr);
    micro_delay(POT_IDLE_US);
    return hap_OK;
}

Qzl_Happening getPot(HardwareManager* hw, Pot pot, Qzl_UInt16* value) {
    MotherboardAssembly* mb = motherboard(hw);
    if (mb == nullptr) return hap_systemError;
    potStep(mb, POT_READ | pot, nullptr);
    settle();
    potStep(mb, 0, nullptr);
    micro_delay(POT_IDLE_US);
    uint16_t v = 0;
    mb->GetRefCalPotMidLoDataHandle()->Read(v);
    *value = v;
    return hap_OK;
}

MotherboardBatteryCtrl* battery(HardwareManager* hw) {
    MotherboardAssembly* mb = motherboard(hw);
    return mb != nullptr ? mb->GetBatteryCtrlHandle() : nullptr;
}

Qzl_Happening batteryReading(HardwareManager* hw, Qzl_Boolean (MotherboardBatteryCtrl::*get)(uint16_t&),
                             Qzl_UInt16* resp) {
    MotherboardBatteryCtrl* b = battery(hw);
    if (b == nullptr || !b->IsSelfTestOK()) return hap_systemError;
    uint16_t v = 0;
    (b->*get)(v);
    *resp = v;
    return hap_OK;
}

void keyboard(bool enable) {
    if (display == nullptr || display->keyboard == nullptr) return;
    fp_Keyboard* k = display->keyboard;
    if (enable && k->enable != nullptr) k->enable(k);
    if (!enable && k->disable != nullptr) k->disable(k);
}

void queue(Qzl_Happening hap, const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, "%s", text);
}

void clearPasswordStrings() {
    char empty[PASSWORD_STRING + 1] = {};
    for (const Is_IdStruct* item : {IST_secure_blank_act_passwd, IST_secure_blank_act_confirm_passwd,
                                    IST_secure_blank_deact_attempt_passwd, IST_secure_blank_act_passwd_store,
                                    IST_secure_blank_act_confirm_passwd_store})
        IstSafeWrite(item, empty, 0, QZL_TYPE_STRING);
}

}  // namespace

Qzl_Happening setRefCalPotFine(HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    return setPot(handle_hwManager, FINE, par1data);
}
Qzl_Happening getRefCalPotFine(HardwareManager* handle_hwManager, Qzl_UInt16* resp1data) {
    return getPot(handle_hwManager, FINE, resp1data);
}
Qzl_Happening setRefCalPotCourse(HardwareManager* handle_hwManager, Qzl_UInt16 par1data) {
    return setPot(handle_hwManager, COARSE, par1data);
}
Qzl_Happening getRefCalPotCourse(HardwareManager* handle_hwManager, Qzl_UInt16* resp1data) {
    return getPot(handle_hwManager, COARSE, resp1data);
}

Qzl_Happening serv_warm_start_c(HardwareManager* handle_hwManager, Qzl_Boolean par1data) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    if (mb == nullptr || !mb->GetNvRAMCtrlHandle()->SetWarmState(par1data != 0)) return hap_systemError;
    return hap_OK;
}
void serv_warm_start_q(HardwareManager* handle_hwManager, Qzl_Boolean* resp1data) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    *resp1data = mb != nullptr && mb->GetNvRAMCtrlHandle()->IsWarmStateEnabled() ? 1 : 0;
}

namespace {
HostHwOptionsCtrl* hostOptions() {
    auto* host = hwManager == nullptr ? nullptr
                                      : static_cast<HostProcessorAssembly*>(
                                            hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
    return host != nullptr ? host->GetHostHwOptionsCtrlHandle() : nullptr;
}
}  // namespace

Qzl_Happening serv_disp_vga_c(Qzl_Boolean par1data) {
    HostHwOptionsCtrl* options = hostOptions();
    if (options == nullptr) return hap_systemError;
    options->SetVgaOutputState(par1data != 0);
    return hap_OK;
}
void serv_disp_vga_q(Qzl_Boolean* resp1data) {
    HostHwOptionsCtrl* options = hostOptions();
    *resp1data = options != nullptr && options->IsVgaOutputStateEnabled() ? 1 : 0;
}

Qzl_Happening serv_disp_bscreen_c(Qzl_Boolean par1data) {
    if (display == nullptr) return hap_systemError;
    if (par1data == 1) {
        if (display->blank_scr_activated) return hap_OK;
        display_activateBlankScreen();
        display->blank_scr_request = true;
        keyboard(true);
        return hap_OK;
    }
    if (par1data != 0) return hap_illegalParmValue;
    display_deactivateBlankScreen();
    display->blank_scr_request = false;
    keyboard(false);
    return hap_OK;
}

// The password goes into the NV store as a salted digest alone.
Qzl_Happening serv_disp_bscr_sec_act_c(Is_Handle, char* par1data) {
    if (display == nullptr) return hap_systemError;
    if (display->sec_blank_scr_activated) return HAP_SETTINGS_CONFLICT;
    if (par1data == nullptr || std::strlen(par1data) != SECURE_BLANK_PASSWORD_LENGTH) {
        queue(hap_argOutOfRange, "password is not 6 digits;please try again");
        return hap_OK;
    }
    if (!secureBlank_storePassword(par1data)) return hap_systemError;
    display_activateSecureBlankScreen();
    display->sec_blank_scr_request = true;
    keyboard(true);
    char state[2] = "1";
    kmcbNvSecureBlankStateWrite(state, 1);
    return hap_OK;
}

Qzl_Happening serv_disp_bscr_sec_deact_c(Is_Handle, char* par1data) {
    if (display == nullptr) return hap_systemError;
    if (!display->sec_blank_scr_activated) return HAP_SETTINGS_CONFLICT;
    // A lock-out that has run out ends here too, so that a remote client
    // alone can unlock after it.
    if (display->sec_blank_timer_activated && display_secBlankCheckDeactTimer())
        display->sec_blank_timer_activated = false;
    if (display->sec_blank_timer_activated) {
        queue(hap_fail, "number of attempts exceeded; please try again later");
        return hap_OK;
    }
    const int tries = secureBlank_failedAttempts();
    if (tries > 2) {
        queue(hap_fail, "number of attempts exceeded; please try again later");
        display_secBlankStartLockout();
        if (display_secBlankCheckDeactTimer()) display->sec_blank_timer_activated = false;
        return hap_OK;
    }
    if (!secureBlank_passwordMatches(par1data)) {
        secureBlank_setFailedAttempts(tries + 1);
        queue(hap_numericDataError, "password is incorrect;please try again");
        return hap_OK;
    }
    display_deactivateSecureBlankScreen();
    restorePopUpArea();
    keyboard(false);
    secureBlank_setFailedAttempts(0);
    clearPasswordStrings();
    return hap_OK;
}

Qzl_Happening serv_batt_temp_q(HardwareManager* handle_hwManager, Qzl_UInt16* resp1data) {
    return batteryReading(handle_hwManager, &MotherboardBatteryCtrl::getCurrentTemperature, resp1data);
}
Qzl_Happening serv_batt_remaining_time_q(HardwareManager* handle_hwManager, Qzl_UInt16* resp1data) {
    return batteryReading(handle_hwManager, &MotherboardBatteryCtrl::getRunTime, resp1data);
}
Qzl_Happening serv_batt_remaining_charge_q(HardwareManager* handle_hwManager, Qzl_UInt16* resp1data) {
    return batteryReading(handle_hwManager, &MotherboardBatteryCtrl::getCurrentCharge, resp1data);
}
Qzl_Happening serv_batt_remaining_capacity_q(HardwareManager* handle_hwManager, Qzl_UInt16* resp1data) {
    return batteryReading(handle_hwManager, &MotherboardBatteryCtrl::getCurrentCapacity, resp1data);
}

// The backlight mode is the user's only while the meter runs on its battery.
Qzl_Happening serv_back_mode_c(HardwareManager* handle_hwManager, Qzl_Int8 par1data) {
    MotherboardBatteryCtrl* b = battery(handle_hwManager);
    if (display == nullptr || b == nullptr || b->IsACPresent()) return hap_systemError;
    if (par1data < BACKLIGHT_ON || par1data > BACKLIGHT_TIMED) return hap_argOutOfRange;
    display->backlightModeSet(display, backlight_mode_t(par1data));
    display->backlightUpdate(display);
    return hap_OK;
}
void serv_back_mode_q(Qzl_Int8* resp1data) {
    *resp1data = display != nullptr ? Qzl_Int8(display->backlightModeGet(display)) : Qzl_Int8(BACKLIGHT_ON);
}

Qzl_Happening serv_back_brigthness_c(Qzl_UInt8 par1data) {
    if (display == nullptr || !display->backlightIsOn(display)) return hap_systemError;
    return display->backlightIntensitySet(display, par1data) ? hap_OK : hap_argOutOfRange;
}
void serv_back_brigthness_q(Qzl_UInt8* resp1data) {
    *resp1data = display != nullptr ? display->backlightIntensityGet(display) : 0;
}

Qzl_Happening serv_fan_full_c(HardwareManager* handle_hwManager, Is_Handle, Qzl_Boolean par1data) {
    MotherboardAssembly* mb = motherboard(handle_hwManager);
    if (mb != nullptr && mb->GetFanDrvHandle() != nullptr) {
        if (par1data == 1) mb->GetFanDrvHandle()->EnableFan();
        else mb->GetFanDrvHandle()->DisableFan();
    }
    IstSafeWriteBool(IST_fanDriveCtrl, par1data, 0);
    return hap_OK;
}
void serv_fan_full_q(Qzl_Boolean ist_fanDriveCtrl, Qzl_Boolean* resp1data) { *resp1data = ist_fanDriveCtrl; }

// The LAN host name goes back to its default form (scpi_services.h).
Qzl_Happening serv_lan_preset_hostname() {
    if (scpi_services.presetHostname == nullptr) return hap_systemError;
    scpi_services.presetHostname();
    return hap_OK;
}

Qzl_Happening serv_secure_erase() {
    SecureEraseRequest();
    return hap_OK;
}
