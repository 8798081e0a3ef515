// The shown settings screen as the menu actions reach it: the focused form
// field, the open enumeration list and the screen's window.  The widgets
// live above the menu actions, so start-up hands them the widget library's
// (sorrel/display/panel_focus.h); until then no screen is shown: no field
// has the focus and the keys reach nothing.  Front-panel task only.
#pragma once

// A navigation key as a form field takes it.
enum class FormKey { Up, Left, Right, Down, Home };

class ScreenFocus {
public:
    // A form field has the focus.
    virtual bool hasField() const = 0;
    // An enumeration list of a field is open.
    virtual bool listOpen() const = 0;
    // The key to the focused field (nothing without one).
    virtual void navigate(FormKey key) = 0;
    // Select to the focused field.
    virtual void select() = 0;
    // Select to the shown window first: true when the window hands it on to
    // the field (false without a window).
    virtual bool windowPassesSelect() = 0;
    // The focus to the field the screen made current (its default field).
    virtual void focusField() = 0;
    // The shown screen window closed.
    virtual void closeWindow() = 0;
    // An open enumeration list closed by the home key through its field (or
    // itself, with no field focused); the screen stays.  False with none open.
    virtual bool closeList() = 0;
    // The focused field told it has taken the focus, told it loses it, and
    // forgotten (no field focused).
    virtual void fieldTakesFocus() = 0;
    virtual void fieldLosesFocus() = 0;
    virtual void forgetField() = 0;
    // The small trace set-up screen's default field made the focused one.
    virtual void smallTraceSetupDefault() = 0;
    // The text the on-screen name editor edits loses its last character.
    virtual void editedTextBackspace() = 0;

protected:
    ~ScreenFocus() = default;
};

// Set once by start-up, never freed; null in a program without screens.
extern ScreenFocus* screenFocus;
