/*
 * Shows notices that end by themselves and empties the keyboard's queue.
 */
#include "src/fpanel/fpanel_popup.h"

#include "src/display/display.h"
#include "src/display/panel_hold.h"
#include "src/fpanel/fp2proc.h"

void fpanel_clearKeys() {
    fp_Keyboard* kb = display != nullptr ? display->keyboard : nullptr;
    if (kb != nullptr && kb->clearFifo != nullptr) kb->clearFifo(kb);
}

void fpanel_timedPopUp(PopUpTitle_Tag title, const char* text, int steps, uint32_t stepMs, bool clearKeys) {
    requestPopUp(title, text);
    display_noticeWait(steps, stepMs);
    restorePopUpArea();
    // The keys are dropped last, so that those typed during the wait go too.
    if (clearKeys) fpanel_clearKeys();
}
