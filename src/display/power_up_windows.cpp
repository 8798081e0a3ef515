// The windows' power-up settings over the four channels, the warm start kept
// by the motherboard's NV RAM, and the windows measuring a function.
#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Looked up afresh on each call. The result is null when there is no hardware manager or no
// motherboard assembly, so callers test it before use.
MotherboardNvRAMCtrl* nvRam() {
    auto* mb = hwManager == nullptr ? nullptr
               : static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    return mb != nullptr ? mb->GetNvRAMCtrlHandle() : nullptr;
}

}  // namespace

// Window w keeps its two feeds at indices 2 * w and 2 * w + 1: window 2 gets CHANNEL_C at index 4
// and CHANNEL_D at index 5.
void display_initWindowCalcSettings2USBPowerUpStates() {
    static const channel_t FEEDS[NUMBER_OF_WINDOWS][2] = {
        {CHANNEL_A, CHANNEL_B}, {CHANNEL_B, CHANNEL_A}, {CHANNEL_C, CHANNEL_D}, {CHANNEL_D, CHANNEL_C}};
    static const function_t FUNCTIONS[NUMBER_OF_WINDOWS] = {FUNCTION_A, FUNCTION_B, FUNCTION_C, FUNCTION_D};
    for (int feed = 0; feed < 2; ++feed)
        for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) IstSafeWriteEnum(IST_calc_feedChannel, FEEDS[w][feed], 2 * w + feed);
    IstSafeWriteEnum(IST_disp_traceFeed, TRACE_FEED_CHA, 0);
    IstSafeWriteEnum(IST_disp_traceFeed, TRACE_FEED_CHB, 1);
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) IstSafeWriteEnum(IST_function, FUNCTIONS[w], w);
    // The hook is optional; without it the functions are set but no expression is refreshed.
    if (const auto mathExpression = display_panelServices.mathExpressionForFunction)
        for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) mathExpression(FUNCTIONS[w], window_t(w));
    for (int half = 0; half < 2; ++half) IstSafeWriteEnum(IST_disp_wind_form, DUAL_NUMERIC, half);
}

// Asks only whether the NV RAM content is valid; whether a warm start is wanted is the separate
// flag read by display_isWarmStartEnabled. Without a controller both answer false.
bool display_checkWarmStartConditions() {
    const MotherboardNvRAMCtrl* nv = nvRam();
    return nv != nullptr && nv->IsNvRamValid();
}

bool display_isWarmStartEnabled() {
    MotherboardNvRAMCtrl* nv = nvRam();
    return nv != nullptr && nv->IsWarmStateEnabled();
}

// Sets the flag to the given state rather than flipping it, so repeating a call changes nothing.
void display_warmStartToggle(Qzl_Boolean on) {
    if (MotherboardNvRAMCtrl* nv = nvRam()) nv->SetWarmState(on != 0);
}

// Packs the matching window numbers at the front of display->meas_func_window and leaves 0xFF
// behind them: if windows 1 and 3 measure the function, the list starts 1, 3, 0xFF. Each call
// overwrites the previous list.
bool display_getAllMeasFuncWindows(function_t function) {
    if (display == nullptr) return false;
    int next = 0;
    for (uint8_t& w : display->meas_func_window) w = 0xFF;
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        if (function_t(istReadEnum(IST_function, w, -1)) == function) display->meas_func_window[next++] = uint8_t(w);
    return next > 0;
}
