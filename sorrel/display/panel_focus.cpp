/*
 * Carries out the front panel's focus and key requests on whichever window, field, list or string
 * is current. Each action takes the screens lock before it loads a current pointer and holds it
 * through the call, so the target stays guarded while in use. With nothing current, an action does
 * nothing or returns false.
 */
#include "sorrel/display/panel_focus.h"

#include "sorrel/basic/simple_string_obj.h"
#include "sorrel/display/base_form_window.h"
#include "sorrel/display/base_window.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/screens_lock.h"

namespace {

// Set by start-up before the front-panel task runs.
CVellochBaseWindow* (*findSmallTraceSetup)() = nullptr;

class WidgetScreenFocus final : public ScreenFocus {
public:
    // This query and the next need no lock: they only test an atomically loaded pointer for null
    // and never follow it.
    bool hasField() const override { return pCurrentFormDisplay != nullptr; }
    bool listOpen() const override { return pCurrentEnumPopup != nullptr; }
    void navigate(FormKey key) override {
        ScreensLock held;
        CFormKeyHandler* f = pCurrentFormDisplay;
        if (f == nullptr) return;
        switch (key) {
            case FormKey::Up: f->onNavUpKeyPress(); break;
            case FormKey::Left: f->onNavLeftKeyPress(); break;
            case FormKey::Right: f->onNavRightKeyPress(); break;
            case FormKey::Down: f->onNavDownKeyPress(); break;
            case FormKey::Home: f->onNavHomeKeyPress(); break;
        }
    }
    void select() override {
        ScreensLock held;
        if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onSelectKeyPress();
    }
    bool windowPassesSelect() override {
        ScreensLock held;
        CVellochBaseWindow* w = pCurrentWindow;
        // An event handler returns 0 for an event it has consumed, so nonzero means the window
        // left select unused.
        return w != nullptr && static_cast<CEventHandler*>(w)->onEvent(FORM_EVENT_SELECT) != 0;
    }
    void focusField() override {
        ScreensLock held;
        if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->setFocus();
    }
    void closeWindow() override {
        ScreensLock held;
        if (pCurrentWindow != nullptr) pCurrentWindow->close();
    }
    bool closeList() override {
        ScreensLock held;
        if (pCurrentEnumPopup == nullptr) return false;
        // Home goes to the focused field, or to the list itself when no field is current. True
        // says that a list was open on entry, not that it has closed.
        CFormKeyHandler* f = pCurrentFormDisplay != nullptr ? pCurrentFormDisplay : pCurrentEnumPopup;
        f->onNavHomeKeyPress();
        return true;
    }
    void fieldTakesFocus() override {
        ScreensLock held;
        // Unlike focusField(), this calls the field's hook directly, without making it the current
        // event handler or setting its parent.
        if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onGetFocus();
    }
    void fieldLosesFocus() override {
        ScreensLock held;
        if (pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onLoseFocus();
    }
    void forgetField() override {
        ScreensLock held;
        // Only the pointer is cleared; the field is not told that it lost the focus.
        pCurrentFormDisplay = nullptr;
    }
    void smallTraceSetupDefault() override {
        ScreensLock held;
        CVellochBaseWindow* w = findSmallTraceSetup != nullptr ? findSmallTraceSetup() : nullptr;
        // The cast yields null for a missing window and for one that is not a form window, so both
        // are skipped.
        if (auto* s = dynamic_cast<CVellochBaseFormWindow*>(w)) s->setDefaultFormObject();
    }
    void editedTextBackspace() override {
        ScreensLock held;
        if (pCurrentStringObj != nullptr) pCurrentStringObj->backSpace();
    }
};

}  // namespace

ScreenFocus& widgetScreenFocus() {
    static WidgetScreenFocus focus;
    return focus;
}

// Keeps the lookup function rather than a window, so the screen is found anew at each use.
void setSmallTraceSetupScreen(CVellochBaseWindow* (*find)()) { findSmallTraceSetup = find; }
