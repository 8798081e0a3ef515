/*
 * Carries key codes from the front panel's driver to the display task. The driver calls
 * fpanelDrvKeyEvent, which holds back keys while the display is blanked or the panel is locked,
 * puts the others in the keyboard's fifo and gives its semaphore. fplp_process creates the display
 * and the keyboard, whose creation registers that callback, and then reads the codes in a loop and
 * applies the keyboard's disable flags. Both sides share the display, its keyboard and
 * keyboardStream, so the stream is set before the callback is registered.
 */
#include "src/fpanel/fp2proc.h"

#include <atomic>

#include "platform/kernel.h"
#include "src/common/standin_trace.h"
#include "src/display/backlight.h"
#include "src/display/display.h"
#include "src/common/process_signals.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/system_cmds.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/utils/logging.h"
#include "src/scpi/status_report.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"

namespace {

constexpr int kKeyPress = 165;
constexpr int kKeyRepeat = 166;
// One short wait gives the reading task a chance to make room before a key is given up.
constexpr int kFullFifoRetryTicks = 2;
constexpr uint8_t kDutyCycle = 80;
constexpr LEX_CHAR kNoKey = 255;
constexpr LEX_CHAR kPresetKey = 0x62;
constexpr int kLocalKey = 65;   // the one key that works while the front panel is locked

Kbd_Handle* keyboardStream = nullptr;   // where the key callback puts its codes
std::atomic<uint8_t> lastKeyCode{0};    // the last key the panel's processor sent, 0 none

// The keys waiting in the keyboard stream are dropped.
void keyboard_clearFifo(fp_Keyboard* kb) {
    standin_trace("keyboard clearFifo");
    fifo_buffer* fifo = kb->kbd != nullptr ? kb->kbd->keycode_fifo : nullptr;
    if (fifo != nullptr) fifo->clear(fifo);
}
void keyboard_enable(fp_Keyboard* kb) {
    standin_trace("keyboard enable");
    kb->disabled = false;
}
void keyboard_enablePreset(fp_Keyboard* kb) {
    standin_trace("keyboard enablePreset");
    kb->presetDisabled = false;
}
void keyboard_disable(fp_Keyboard* kb) {
    standin_trace("keyboard disable");
    kb->disabled = true;
}
void keyboard_disablePreset(fp_Keyboard* kb) {
    standin_trace("keyboard disablePreset");
    kb->presetDisabled = true;
}

// Locked: the instrument is in a remote state (chosen: any front-panel state
// other than local).
bool keyboardLocked() {
    Is_Handle is = istateHandle;
    if (is == nullptr) return false;
    // Starts as local, so a read that leaves it untouched counts as not locked.
    Qzl_GenericEnum state = FP_LOCAL;
    is->safeRead(is, IST_fp_state, &state, 0, QZL_TYPE_ENUM);
    return state != FP_LOCAL;
}

// Null without a hardware manager or a front panel assembly; the keyboard is then created without
// a driver to feed it.
FPanelDrvInst_t* frontPanelDriver() {
    if (hwManager == nullptr) return nullptr;
    auto* fp = static_cast<FrontPanelIfaceAssembly*>(hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    return fp == nullptr ? nullptr : fp->GetFPDrvHandle();
}

}  // namespace

// Null until a receiver is set. It is called for each press and repeat, also for keys that are
// then held back.
void (*fpanel_statusReport)(Qzl_Happening hap) = nullptr;

// Runs on the driver's receive task, so time spent here also holds up the replies that task has to
// read.
void fpanelDrvKeyEvent(int event, int value) {
    if (event != kKeyPress && event != kKeyRepeat) {
        vantor1_printf(logLevelFault, "fpanelDrvKeyEvent: event not key press %d %d\n", event, value);
        return;
    }
    // Stored before the checks below, so a key that only wakes the display or meets the lock is
    // still remembered.
    lastKeyCode.store(uint8_t(value));
    if (fpanel_statusReport != nullptr) fpanel_statusReport(STATUS_KEY_PRESSED);
    if (display != nullptr) {
        if (display_Keypress(display)) return;           // it only woke the display
        if (display->sec_blank_scr_activated) return;    // the unlock entry needs the engine
        if (display->blank_scr_activated) {              // the key takes the blank down, nothing more
            display_deactivateBlankScreen();
            return;
        }
    }
    if (keyboardLocked() && value != kLocalKey) {
        vantor1_printf(logLevelFault, "KEYBOARD DISABLED\n");
        return;
    }
    if (display != nullptr && display->keyboard != nullptr) display->keyboard->keyRepeat = event == kKeyRepeat;
    Kbd_Handle* kbd = keyboardStream;
    if (kbd == nullptr || kbd->keycode_fifo == nullptr) return;
    fifo_buffer* fifo = kbd->keycode_fifo;
    // A result of 0 means the fifo took nothing. The key is tried once more after two ticks and
    // then lost, with a log entry.
    if (fifo->putIn(fifo, char(value)) == 0) {
        taskDelay(kFullFifoRetryTicks);
        if (fifo->putIn(fifo, char(value)) == 0) {
            vantor1_printf(logLevelFault, "REMOTE_KEYPRESS_EVENT: Keycode fifo full, keypress lost = %d\n", value);
            return;
        }
    }
    // Given only after the code is in the fifo, so the woken reader finds it there.
    semGive(kbd->keycodeBuffer_sem);
}

uint8_t fpanel_lastKeyCode() { return lastKeyCode.load(); }

fp_Keyboard* keyboard_create(MemoryHandle memMgr) {
    Kbd_Handle* kbd = kbd_open(memMgr);
    if (kbd == nullptr) return nullptr;
    kbd->keycode_fifo = fifo_open(memMgr, 1);
    // Set once the fifo is attached and before the callback is registered, because a key may
    // arrive at once.
    keyboardStream = kbd;
    if (FPanelDrvInst_t* drv = frontPanelDriver()) {
        drv->registerKeyRPGClbk(drv, fpanelDrvKeyEvent);
        // The panel gets its supply, then its signal, and its backlight only after both. The keys
        // come last, when the callback is already in place.
        drv->lcdVccOn(drv);
        drv->enableLvds(drv);
        drv->displayDutyCycle(drv, kDutyCycle);
        drv->backlightOn(drv);
        drv->enableAllKeys(drv);
    }
    return new fp_Keyboard{keyboard_clearFifo, keyboard_enable, keyboard_enablePreset, keyboard_disable,
                           keyboard_disablePreset, kbd};
}

void fplp_process() {
    display = display_create();
    // The shared memory manager is used when there is one, else one is opened here.
    MemoryHandle memMgr = memMgrHandle != nullptr ? memMgrHandle : os_memMgrOpen(nullptr, nullptr, 0, 0);
    display->keyboard = keyboard_create(memMgr);
    display_initBacklight(display);
    standin_trace("FPAN ready");
    // Given after the display, keyboard and backlight are set up, so whoever waits for this task
    // may use them.
    semGive(processReadySemaphore);
    Kbd_Handle* kbd = display->keyboard != nullptr ? display->keyboard->kbd : nullptr;
    uint32_t got = 0;
    // Without a key stream the task stays alive and sleeps instead of returning.
    if (kbd == nullptr)
        for (;;) eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
    for (;;) {
        LEX_CHAR code = kbd->getChar(reinterpret_cast<STREAM*>(kbd));
        if (code == kNoKey) continue;
        fp_Keyboard* kb = display->keyboard;
        // Recorded before the disable flags are looked at, so a suppressed key shows here as well.
        kb->lastkeyPressed = uint8_t(code);
        // The general flag stops all keys, the preset flag just code 0x62.
        if (kb->disabled || (kb->presetDisabled && code == kPresetKey)) continue;
        vantor1_printf(logLevelWarning, "FPAN: key code %d\n", int(code));
    }
}

// The front panel's own limit functions, which value blocks of the front-panel
// function codes name.  The entry engine that computes them is not built: a
// request that needs one fails, and no front-panel request is made yet.
Qzl_Happening fpanel_float64LowerLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_float64UpperLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_linearUpperLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_measModeLimitLow(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_measModeLimitUp(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
