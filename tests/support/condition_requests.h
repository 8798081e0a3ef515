// The display's condition requests recorded for tests: the display object's
// setCondition and clearCondition slots note each request as the line
// "setCondition <condition> <position>" (or clearCondition) in the call
// trace (tests/support/call_trace.h), so that its order
// against them shows, and then hand it to the display's own entry point.
#pragma once

#include <string>

#include "tests/support/call_trace.h"
#include "src/display/display.h"

inline void recordConditionRequests(DisplayInst_t* d) {
    d->setCondition = [](DisplayInst_t* self, condition_t c, int position) {
        callTrace_note("setCondition " + std::to_string(c) + " " + std::to_string(position));
        display_setCondition(self, c, position);
    };
    d->clearCondition = [](DisplayInst_t* self, condition_t c, int position) {
        callTrace_note("clearCondition " + std::to_string(c) + " " + std::to_string(position));
        display_clearCondition(self, c, position);
    };
}

// A display object of the condition slots only, for a test without the
// display: the requests are recorded and go to the entry points.  Of the
// rest it keeps the trigger icons' and the menu stack's slots of the
// display and only the backlight's and the display's modes, which the
// battery sets each minute.
inline DisplayInst_t* conditionRecordingDisplay() {
    static DisplayInst_t recording{};
    recordConditionRequests(&recording);
    recording.changeTriggerIcon = display_changeTriggerIcon;
    recording.animateTriggerIcon = display_animateTriggerIcon;
    recording.clearMenuStack = display_clearMenuStack;
    recording.backlightModeGet = [](DisplayInst_t* d) { return d->backlightMode; };
    recording.backlightModeSet = [](DisplayInst_t* d, backlight_mode_t mode) { d->backlightMode = mode; };
    recording.displayModeGet = [](DisplayInst_t* d) { return d->displayMode; };
    recording.displayModeSet = [](DisplayInst_t* d, int mode) { d->displayMode = mode; };
    recording.backlightUpdate = [](DisplayInst_t*) {};
    recording.displayModeUpdate = [](DisplayInst_t*) {};
    return &recording;
}
