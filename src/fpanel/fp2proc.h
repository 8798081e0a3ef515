// The front-panel task FPAN and its keyboard: the keyboard object over the
// keyboard stream, its remote companion for the SCPI key command and the web
// panel, and the front panel driver's key callback.
#pragma once

#include <atomic>

#include "qzl/core/memmgr.h"
#include "src/fpanel/fifo.h"
#include "src/fpanel/keyboard/kbd_drv.h"

struct fp_Keyboard_Tag;
typedef struct fp_Keyboard_Tag fp_Keyboard;
struct RemoteKbd_Tag;

// Keys from the SCPI key command and the web panel.  Each operation takes
// the record first; the fifo they fill is the keyboard stream's keycode fifo.
struct RemoteKbd_Tag {
    fp_Keyboard* aggregator;
    fifo_buffer* keyBuffer;   // opened by initialise; no key passes through it
    void (*initialise)(RemoteKbd_Tag* r);
    // Puts the key and waits until the front-panel task asks for the next
    // one, at most kRemoteKeyWaitSeconds: then a key still waiting is taken
    // back.  hap_OK when handled, hap_execGenError when lost or not handled.
    Qzl_Happening (*saveKeycode)(RemoteKbd_Tag* r, char code);
    // Puts the key and returns; signalled only while the keyboard is enabled.
    void (*saveKeycodeNoWait)(RemoteKbd_Tag* r, char code);
};

// Chosen: long enough for any key's action, short enough for a client's
// time-out.
inline constexpr int kRemoteKeyWaitSeconds = 10;

RemoteKbd_Tag* remoteKbd_create(fp_Keyboard* owner);   // null without memory
void remoteKbd_delete(RemoteKbd_Tag* r);

// Made by keyboard_create (disabled, its preset key too); the operations
// come first.
struct fp_Keyboard_Tag {
    void (*clearFifo)(fp_Keyboard* keyboard) = nullptr;
    void (*enable)(fp_Keyboard* keyboard) = nullptr;
    void (*enablePreset)(fp_Keyboard* keyboard) = nullptr;
    void (*disable)(fp_Keyboard* keyboard) = nullptr;
    void (*disablePreset)(fp_Keyboard* keyboard) = nullptr;
    Kbd_Handle* kbd = nullptr;   // the keyboard stream FPAN reads
    void (*initialise)(fp_Keyboard* keyboard) = nullptr;
    RemoteKbd_Tag* remoteKbd = nullptr;
    int processId = 0;           // no keyboard task runs
    uint8_t key_state = 0;
    // Set by the driver's key callback, read by the front-panel task.
    std::atomic<bool> autoRepeat{false};    // the last driver key was a repeat
    std::atomic<uint8_t> lastkeyPressed{0}; // the last code the driver sent
    // Set by any task (remote state, identification, zero and cal, self
    // test), read by the key sources.
    std::atomic<bool> disabled{false};      // driver keys but 'A' dropped, web keys not signalled
    std::atomic<bool> presetDisabled{false};
};

// Opens the keyboard stream with its one-byte keycode fifo and the remote
// keyboard, and sets up the panel: the key callback registered, LCD supply,
// LVDS, duty cycle 80, backlight, the power-on key, all keys, key clicks and
// repeat on the four arrow keys at 100 ms; the knob stays off.  Without the
// panel's driver the set-up is skipped.  Null without memory.  The keyboard
// starts disabled, its preset key too.
fp_Keyboard* keyboard_create(MemoryHandle memMgr);
void keyboard_delete(fp_Keyboard* keyboard);
// The key callback of the front panel's driver (its receive task): presses
// (165) and repeats (166) are reported as the key-press status event,
// offered to the display, and put into the keyboard stream unless the
// keyboard is disabled ('A', Local, passes).  A full fifo is tried again
// after 2 ticks; the stream's semaphore is given also when the key is lost.
// Other events (the knob's 167 and 168) are dropped.
void fpanelDrvKeyEvent(int event, int value);
// The code of the last key press or repeat the panel's processor sent, also
// one that only woke the display; 0 when none came yet.
uint8_t fpanel_lastKeyCode();
// The web panel's keys: codes of the front-panel keys (65 to 98) only.
// While the keyboard is disabled (the meter remote) a key is refused at
// once, as the bench panel's is, and Local ('A') goes through as the bench
// panel's does.
void RemoteKbdSaveKeycodeNoWait(char code);
// Whether the meter is remote (an old-model language by its own flag, else
// any interface holding it): the panels then take only their Local key.
bool fpanel_instrumentRemote();
// What the front panel calls of the layers above it, handed down by src/main
// at start-up, one slot each (null: nothing is done): where the key's status
// event goes, the status reporting of src/scpi (status_report).
struct FpanelServices {
    void (*statusReport)(Qzl_Happening hap) = nullptr;
};
extern FpanelServices fpanel_services;
void fplp_process();  // task FPAN

// The 651 language's zero and filter modes, applied from IST_zeroMode_651
// and IST_filterMode_651.
void zero_modes_651();
void filter_modes_651();
