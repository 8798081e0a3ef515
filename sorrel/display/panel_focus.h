// The front panel's way into the shown settings screen: the focused form
// field, the open enumeration list and the screen's window, as the menu
// actions reach them (the front panel holds the one start-up hands it).  The
// widgets' own works on the current field, list and window of
// display_globals; each call holds the screens lock (screens_lock.h).
// Front-panel task only.
#pragma once

class CVellochBaseWindow;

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

// The widgets' one instance, which start-up hands to the menu actions.
ScreenFocus& widgetScreenFocus();
// The small trace set-up screen the focus sets the default field of, as
// start-up finds it (null: none shown, which is also the case before this
// is handed over).
void setSmallTraceSetupScreen(CVellochBaseWindow* (*find)());
