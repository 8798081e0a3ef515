// The front-panel task and its keyboard as far as start-up uses them, until
// the front-panel engine arrives.
#pragma once

#include <atomic>

#include "qzl/core/memmgr.h"
#include "src/fpanel/fifo.h"
#include "src/fpanel/keyboard/kbd_drv.h"

struct fp_Keyboard_Tag;
typedef struct fp_Keyboard_Tag fp_Keyboard;
struct fp_Keyboard_Tag {
    void (*clearFifo)(fp_Keyboard* keyboard);
    void (*enable)(fp_Keyboard* keyboard);
    void (*enablePreset)(fp_Keyboard* keyboard);
    void (*disable)(fp_Keyboard* keyboard);
    void (*disablePreset)(fp_Keyboard* keyboard);
    Kbd_Handle* kbd;             // the keyboard stream the task FPAN reads
    // Set by any task (identification, self test, sensors on both inputs),
    // read by task FPAN for each key.
    std::atomic<bool> disabled{false};       // every key ignored
    std::atomic<bool> presetDisabled{false}; // the preset key ignored
    uint8_t lastkeyPressed = 0;
    bool keyRepeat = false;      // the last key passed on was an auto-repeat
};

// Opens the keyboard stream with a one-entry key-code fifo, registers the
// key callback with the front panel's driver and switches the LCD supply,
// LVDS, duty cycle, backlight and all keys on.  Null without memory.
fp_Keyboard* keyboard_create(MemoryHandle memMgr);
// The key callback of the front panel's driver (runs in its receive task):
// a key press (165) or repeat (166) is reported as a status event, offered to
// the display, dropped while the front panel is locked (all but the Local
// key, 65) and otherwise put into the keyboard stream.
void fpanelDrvKeyEvent(int event, int value);
// Where the key's status event goes: the status reporting of src/scpi
// (status_report), which src/main hands down at start-up; none before.
extern void (*fpanel_statusReport)(Qzl_Happening hap);
// The code of the last key press or repeat the panel's processor sent, 0 when
// none came yet.
uint8_t fpanel_lastKeyCode();
void fplp_process();  // task FPAN

// The 651 language's zero and filter modes, applied from IST_zeroMode_651
// and IST_filterMode_651.
void zero_modes_651();
void filter_modes_651();
