// The key handler every focusable form field shares: the navigation events
// move the focus along the neighbours the screen wired (skipping fields
// that refuse it), select reaches the field, anything else goes up.
#pragma once

#include "sorrel/basic/event_handler.h"
#include "sorrel/display/draw_types.h"

enum tFormDirection : int { FORM_RIGHT = 0, FORM_LEFT = 1, FORM_UP = 2, FORM_DOWN = 3, FORM_HOME = 4 };

// Events of the front panel's form keys.
constexpr tSorrelEvent FORM_EVENT_RIGHT = 3;
constexpr tSorrelEvent FORM_EVENT_LEFT = 4;
constexpr tSorrelEvent FORM_EVENT_UP = 5;
constexpr tSorrelEvent FORM_EVENT_DOWN = 6;
constexpr tSorrelEvent FORM_EVENT_SELECT = 7;

// The longest walk a navigation key makes past fields that refuse the
// focus: a window holds 64 fields (chosen: the bound for a circular chain
// that never comes back to its start).
constexpr int FORM_MAX_WALK = 64;

class CFormKeyHandler : public CEventHandler {
public:
    tSorrelEvent onEvent(tSorrelEvent e) override;
    bool setFocus() override;
    bool onGetFocus() override = 0;
    void onLoseFocus() override = 0;
    virtual void onNavRightKeyPress() { onNavKeyPress(FORM_RIGHT); }
    virtual void onNavLeftKeyPress() { onNavKeyPress(FORM_LEFT); }
    virtual void onNavUpKeyPress() { onNavKeyPress(FORM_UP); }
    virtual void onNavDownKeyPress() { onNavKeyPress(FORM_DOWN); }
    virtual void onNavHomeKeyPress() { onNavKeyPress(FORM_HOME); }
    virtual void onSelectKeyPress() = 0;
    virtual void onNavKeyPress(int direction);
    virtual void setRightDisplay(CFormKeyHandler* h) { pNextDisplay[FORM_RIGHT] = h; }
    virtual void setLeftDisplay(CFormKeyHandler* h) { pNextDisplay[FORM_LEFT] = h; }
    virtual void setUpDisplay(CFormKeyHandler* h) { pNextDisplay[FORM_UP] = h; }
    virtual void setDownDisplay(CFormKeyHandler* h) { pNextDisplay[FORM_DOWN] = h; }
    virtual void setHomeDisplay(CFormKeyHandler* h) { pNextDisplay[FORM_HOME] = h; }

    bool inFocus() const { return m_infocus; }

protected:
    ~CFormKeyHandler() = default;

    // A field's look: painted in a pen (its box's or value's background) and
    // drawn again; a field without one ignores both.
    virtual void paintLook(PenId) {}
    virtual void drawLook() {}
    // Takes (true) or gives up (false) the focused look: the flag, the look
    // in the focused or the plain pen, and the field drawn again.
    void showFocusLook(bool focused) {
        m_infocus = focused;
        paintLook(focused ? m_hiColor : m_loColor);
        drawLook();
    }
    // The look's pen as a redraw shows it: light grey while the field is
    // disabled, else by the focus.
    PenId lookPen(bool disabled) const { return disabled ? PenId(PEN_LIGHT_GREY) : m_infocus ? m_hiColor : m_loColor; }

    CFormKeyHandler* pNextDisplay[5] = {};  // neighbours by direction, not owned
    bool m_infocus = false;                 // the field shows its focused look
    PenId m_loColor = PEN_WHITE;            // the look without the focus
    PenId m_hiColor = PEN_YELLOW;           // the focused look
};
