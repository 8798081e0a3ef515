// The plain and the secure blank screens: a window over the whole screen in
// pen 9, made when the blank starts and destroyed when it ends; the one made
// later lies on top.
#include <cstring>

#include "bsp/nv_store.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/secure_blank_password.h"
#include "src/display/velloch.h"

namespace {

constexpr DcUnits SCREEN_WIDTH = 320, SCREEN_HEIGHT = 240;
constexpr PenId BLANK_PEN = 9;   // grey 160, 160, 160

DsWindow showBlankWindow() {
    const DsWindow w = velloch_createWindow(fpWindows.rootWindow, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    velloch_show(w);
    velloch_background(w, BLANK_PEN);
    return w;
}

void removeBlankWindow(DsWindow& w) {
    velloch_hide(w);
    velloch_destroyObject(w);
    w = 0;
}

}  // namespace

void display_activateBlankScreen() {
    if (display == nullptr || display->blank_scr_activated) return;
    display->blankScreenWnd = showBlankWindow();
    display->blank_scr_activated = true;
}

void display_deactivateBlankScreen() {
    if (display == nullptr || !display->blank_scr_activated) return;
    display->blank_scr_activated = false;
    removeBlankWindow(display->blankScreenWnd);
}

void display_activateSecureBlankScreen() {
    if (display == nullptr || display->sec_blank_scr_activated) return;
    display->secBlankScreenWnd = showBlankWindow();
    display->sec_blank_scr_activated = true;
    // Recorded once the lock is on, not when its password was confirmed:
    // a power cycle in between comes up unlocked.
    const char locked[1] = {'1'};
    kmcbNvSecureBlankStateWrite(locked, 1);
}

// No password entry stays open, and a later lock needs a new password.
void display_deactivateSecureBlankScreen() {
    if (display == nullptr || !display->sec_blank_scr_activated) return;
    display->sec_blank_scr_activated = false;
    removeBlankWindow(display->secBlankScreenWnd);
    if (afHandle != nullptr && afHandle->clearAFStack != nullptr) afHandle->clearAFStack(afHandle);
    const char unlocked[1] = {'0'};
    kmcbNvSecureBlankStateWrite(unlocked, 1);
    secureBlank_clearPassword();
}
