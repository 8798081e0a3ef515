// The display object and the display task as far as start-up uses them,
// until the display core arrives.
#pragma once

#include <cstdint>
#include <vector>

#include "src/meas/channel.h"

struct fp_Keyboard_Tag;

enum { CHA_OR_UPPER = 0, CHB_OR_LOWER = 1, NO_CH_UPPER_BOTTOM = 2, NO_CH_LOWER_BOTTOM = 3 };

struct Display_Tag;
typedef struct Display_Tag DisplayInst_t;
struct Display_Tag {
    void (*initialiseObserver)(DisplayInst_t* display);
    void (*setCondition)(DisplayInst_t* display, condition_t condition, int position);
    fp_Keyboard_Tag* keyboard;
    uint8_t backlight_mode_override;
};

extern DisplayInst_t* display;
DisplayInst_t* display_create();

void display_process();   // task DISP
void display_initSecureBlank();
bool display_isWarmStartEnabled();
void display_initWindowCalcSettings2USBPowerUpStates();
void SecureEraseBoot();

extern bool displayWarmStartEnabled;  // the warm-start setting of the NV RAM

// Pop-ups and the shut-down screen.
enum PopUpTitle_Tag { BATTERY_WARNING_ATTENTION_TITLE = 7 };
void ShutdownDispRequest();
void requestPopUp(PopUpTitle_Tag title, const char* message);  // returns at once
void restorePopUpArea();
