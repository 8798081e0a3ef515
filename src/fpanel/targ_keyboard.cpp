// The keyboard object, its remote companion and the driver's key callback:
// the three producers of the keyboard stream's one-byte keycode fifo.
#include <atomic>
#include <new>

#include "platform/kernel.h"
#include "src/common/language_state.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"

namespace {

constexpr int kKeyPress = 165;
constexpr int kKeyRepeat = 166;
constexpr int kFullFifoRetryTicks = 2;
constexpr int kRemoteKeyBufferSize = 10;
constexpr uint8_t kDutyCycle = 80;
constexpr uint16_t kKeyRepeatRateMs = 100;
constexpr char kLocalKey = 'A';
constexpr char kPresetKey = 'b';
constexpr char kFirstKey = 'A', kLastKey = 'b';   // the front-panel keys
constexpr uint8_t kArrowKeys[] = {'a', '`', ']', '^'};

std::atomic<uint8_t> lastKeyCode{0};

fifo_buffer* keycodeFifo(fp_Keyboard* kb) { return kb->kbd != nullptr ? kb->kbd->keycode_fifo : nullptr; }

// --- the keyboard's operations

void keyboard_initialise(fp_Keyboard* kb) {
    kb->processId = 0;
    kb->key_state = 0;
    kb->lastkeyPressed = 0;
    if (kb->remoteKbd != nullptr) kb->remoteKbd->initialise(kb->remoteKbd);
    kb->autoRepeat = false;
}
void keyboard_clearFifo(fp_Keyboard* kb) {
    if (fifo_buffer* fifo = keycodeFifo(kb)) fifo->clear(fifo);
}
void keyboard_disable(fp_Keyboard* kb) { kb->disabled = true; }

// Remote as the preset request sees it: an old-model language by its own
// flag, else any interface holding the instrument.
bool instrumentRemote() {
    if (languageState().emulationRuns()) return languageState().Flcl_to_rmt != 0;
    return display_panelServices.interfaceRemote != nullptr && display_panelServices.interfaceRemote();
}

bool blankScreenPending(const DisplayInst_t* d) {
    return d != nullptr &&
           (d->blank_scr_activated || d->blank_scr_request || d->sec_blank_scr_activated || d->sec_blank_scr_request);
}

// The remote-state handlers disable the keyboard only on the change to
// remote, so an enable by a key's action, a zeroing's end or an unlock
// under remote keeps the keys off: the keyboard's enable follows the remote
// state.  A blank screen keeps them on, for the key that takes it down.
void keyboard_enable(fp_Keyboard* kb) { kb->disabled = instrumentRemote() && !blankScreenPending(display); }
void keyboard_disablePreset(fp_Keyboard* kb) { kb->presetDisabled = true; }
void keyboard_enablePreset(fp_Keyboard* kb) { kb->presetDisabled = false; }

// --- remote keys

// Puts the key; 'A' and 'b' displace a key still waiting, a key command's
// too, and leave `waiting` as the key command's key in its place (the key
// itself from the key command, 0 from the web panel).  The key-press status
// event is reported either way.
bool putRemoteKey(Kbd_Handle* kbd, char code, char waiting) {
    fifo_buffer* fifo = kbd->keycode_fifo;
    bool stored = fifo->putIn(fifo, code) == 1;
    if (fpanel_services.statusReport != nullptr) fpanel_services.statusReport(STATUS_KEY_PRESSED);
    if (!stored && (code == kPresetKey || code == kLocalKey)) {
        std::atomic_ref<char>(kbd->commandKey).store(waiting);
        fifo->clear(fifo);
        stored = fifo->putIn(fifo, code) == 1;
    }
    return stored;
}

// The reader did not come back for the next key in time.  When it has not
// taken the signal, the key is still in the fifo and is taken back with it.
// A cleared flag means the reader came back meanwhile (its release follows
// at once) or a web key cleared it (no release comes).
Qzl_Happening remoteKeyNotHandled(Kbd_Handle* kbd, char code) {
    if (!std::atomic_ref<Qzl_Boolean>(kbd->notifyWhenDone).exchange(0))
        return semTake(kbd->keypressDone, sysClkRateGet()) == OK ? hap_OK : hap_execGenError;
    if (semTake(kbd->keycodeBuffer_sem, NO_WAIT) == OK) {
        char taken = 0;
        kbd->keycode_fifo->takeOut(kbd->keycode_fifo, &taken);
        std::atomic_ref<char>(kbd->commandKey).store(0);
        vantor1_printf(logLevelFault, "remoteKbd_saveKeycode: key %d not read, taken back\n", int(code));
    } else {
        vantor1_printf(logLevelFault, "remoteKbd_saveKeycode: key %d not handled in time\n", int(code));
    }
    return hap_execGenError;
}

Qzl_Happening remoteKbd_saveKeycode(RemoteKbd_Tag* r, char code) {
    Kbd_Handle* kbd = r->aggregator->kbd;
    // Set before the put, so that the key is never in the fifo without it.
    std::atomic_ref<char>(kbd->commandKey).store(code);
    if (!putRemoteKey(kbd, code, code)) {
        std::atomic_ref<char>(kbd->commandKey).store(0);
        vantor1_printf(logLevelFault, "remoteKbd_saveKeycode: ERROR - keycode_fifo full, keypress lost = %d\n",
                       int(code));
        return hap_execGenError;
    }
    std::atomic_ref<Qzl_Boolean>(kbd->notifyWhenDone).store(1);
    semGive(kbd->keycodeBuffer_sem);
    if (semTake(kbd->keypressDone, kRemoteKeyWaitSeconds * sysClkRateGet()) == OK) return hap_OK;
    return remoteKeyNotHandled(kbd, code);
}

// The web panel's key.  While the keyboard is disabled it is refused at
// once, Local but, as the bench panel's are: a key left in the one-place
// fifo unsignalled would block every key after it.
void remoteKbd_saveKeycodeNoWait(RemoteKbd_Tag* r, char code) {
    fp_Keyboard* kb = r->aggregator;
    if (kb->disabled && code != kLocalKey) {
        if (fpanel_services.statusReport != nullptr) fpanel_services.statusReport(STATUS_KEY_PRESSED);
        vantor1_printf(logLevelFault, "remoteKbd_saveKeycodeNoWait: KEYBOARD DISABLED, key %d refused\n", int(code));
        return;
    }
    if (!putRemoteKey(kb->kbd, code, 0)) {
        vantor1_printf(logLevelFault,
                       "remoteKbd_saveKeycodeNoWait: ERROR - keycode_fifo full, keypress lost = %d\n", int(code));
        return;
    }
    std::atomic_ref<Qzl_Boolean>(kb->kbd->notifyWhenDone).store(0);
    semGive(kb->kbd->keycodeBuffer_sem);
}

void remoteKbd_initialise(RemoteKbd_Tag* r) {
    if (r->keyBuffer != nullptr) r->keyBuffer->close(r->keyBuffer);
    r->keyBuffer = fifo_open(r->aggregator->kbd->memMgrHandle, kRemoteKeyBufferSize);
}

// --- the panel

FPanelDrvInst_t* frontPanelDriver() {
    if (hwManager == nullptr) return nullptr;
    auto* fp = static_cast<FrontPanelIfaceAssembly*>(hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    return fp == nullptr ? nullptr : fp->GetFPDrvHandle();
}

void checked(int result, const char* failure, const char* success = nullptr) {
    if (result != 0)
        vantor1_printf(logLevelFault, "%s", failure);
    else if (success != nullptr)
        vantor1_printf(logLevelInfo, "%s", success);
}

// The knob is left off: its events would be dropped by the key callback.
void setUpPanel() {
    FPanelDrvInst_t* drv = frontPanelDriver();
    if (drv == nullptr) return;
    drv->registerKeyRPGClbk(drv, fpanelDrvKeyEvent);
    checked(drv->lcdVccOn(drv), "fpanelDrv->lcdVccOn() failed\n");
    checked(drv->enableLvds(drv), "fpanelDrv->enableLvds() failed\n");
    checked(drv->displayDutyCycle(drv, kDutyCycle), "fpanelDrv->displayDutyCycle() failed\n");
    checked(drv->backlightOn(drv), "fpanelDrv->backlightOn() failed\n");
    uint8_t powerOnKey = 0;
    if (drv->powerOnKey(drv, &powerOnKey) != 0)
        vantor1_printf(logLevelFault, "fpanelDrv->powerOnKey() failed\n");
    else
        vantor1_printf(logLevelInfo, "Power on key = %d\n", int(powerOnKey));
    checked(drv->enableAllKeys(drv), "fpanelDrv->enableAllKeys() failed\n", "All keys enabled\n");
    checked(drv->enableKeyClicks(drv), "fpanelDrv->enableKeyClicks() failed\n", "Key clicks enabled\n");
    checked(drv->enableKeyRepeat(drv, kArrowKeys, int(sizeof kArrowKeys)), "fpanelDrv->enableKeyRepeat() failed\n",
            "Key repeat enabled on Ravelle arrow keys\n");
    drv->keyRepeatRate(drv, kKeyRepeatRateMs);
}

}  // namespace

FpanelServices fpanel_services;

RemoteKbd_Tag* remoteKbd_create(fp_Keyboard* owner) {
    auto* r = new (std::nothrow) RemoteKbd_Tag{nullptr, nullptr, remoteKbd_initialise, remoteKbd_saveKeycode,
                                              remoteKbd_saveKeycodeNoWait};
    if (r != nullptr) r->aggregator = owner;
    return r;
}

void remoteKbd_delete(RemoteKbd_Tag* r) {
    if (r == nullptr) return;
    if (r->keyBuffer != nullptr) r->keyBuffer->close(r->keyBuffer);
    delete r;
}

fp_Keyboard* keyboard_create(MemoryHandle memMgr) {
    Kbd_Handle* kbd = kbd_open(memMgr);
    if (kbd == nullptr) return nullptr;
    kbd->keycode_fifo = fifo_open(memMgr, 1);
    auto* kb = new (std::nothrow) fp_Keyboard;
    if (kb == nullptr || kbd->keycode_fifo == nullptr) {
        delete kb;
        if (kbd->keycode_fifo != nullptr) kbd->keycode_fifo->close(kbd->keycode_fifo);
        kbd_close(kbd);
        return nullptr;
    }
    kb->kbd = kbd;
    kb->remoteKbd = remoteKbd_create(kb);
    kb->initialise = keyboard_initialise;
    kb->clearFifo = keyboard_clearFifo;
    kb->disable = keyboard_disable;
    kb->enable = keyboard_enable;
    kb->disablePreset = keyboard_disablePreset;
    kb->enablePreset = keyboard_enablePreset;
    kb->disabled = true;
    kb->presetDisabled = true;
    setUpPanel();
    return kb;
}

void keyboard_delete(fp_Keyboard* kb) {
    if (kb == nullptr) return;
    remoteKbd_delete(kb->remoteKbd);
    kb->kbd->keycode_fifo->close(kb->kbd->keycode_fifo);
    kbd_close(kb->kbd);
    delete kb;
}

void fpanelDrvKeyEvent(int event, int value) {
    if (event != kKeyPress && event != kKeyRepeat) {
        vantor1_printf(logLevelFault, "fpanelDrvKeyEvent: event not key press %d %d\n", event, value);
        return;
    }
    lastKeyCode.store(uint8_t(value));
    if (fpanel_services.statusReport != nullptr) fpanel_services.statusReport(STATUS_KEY_PRESSED);
    DisplayInst_t* const d = display;
    if (d != nullptr) {
        if (display_Keypress(d)) return;           // it only woke the display
        // The key takes the plain blank down, nothing more; under the secure
        // blank it goes on to the lock's own handling (the unlock entry).
        if (d->blank_scr_activated && !d->sec_blank_scr_activated) {
            display_deactivateBlankScreen();
            return;
        }
    }
    fp_Keyboard* kb = d != nullptr ? d->keyboard : nullptr;
    if (kb == nullptr || kb->kbd == nullptr) return;
    const char code = char(value);
    kb->lastkeyPressed = uint8_t(code);
    if (kb->disabled && code != kLocalKey) {
        vantor1_printf(logLevelFault, "KEYBOARD DISABLED\n");
        return;
    }
    kb->autoRepeat = event == kKeyRepeat;
    fifo_buffer* fifo = kb->kbd->keycode_fifo;
    if (fifo->putIn(fifo, code) == 0) {
        taskDelay(kFullFifoRetryTicks);
        if (fifo->putIn(fifo, code) == 0)
            vantor1_printf(logLevelFault, "REMOTE_KEYPRESS_EVENT: Keycode fifo full, keypress lost = %d\n", value);
    }
    semGive(kb->kbd->keycodeBuffer_sem);
}

uint8_t fpanel_lastKeyCode() { return lastKeyCode.load(); }

bool fpanel_instrumentRemote() { return instrumentRemote(); }

void RemoteKbdSaveKeycodeNoWait(char code) {
    if (display == nullptr || display->keyboard == nullptr || display->keyboard->remoteKbd == nullptr) {
        vantor1_printf(logLevelFault, "RemoteKbdSaveKeycodeNoWait: ERROR - display pointer is NULL\n");
        return;
    }
    if (code < kFirstKey || code > kLastKey) {
        vantor1_printf(logLevelFault, "RemoteKbdSaveKeycodeNoWait: key code %d is no front-panel key, dropped\n",
                       int(static_cast<unsigned char>(code)));
        return;
    }
    RemoteKbd_Tag* r = display->keyboard->remoteKbd;
    r->saveKeycodeNoWait(r, code);
}
