// The key handler every focusable form field shares: the navigation events
// move the focus along the neighbours the screen wired (skipping fields
// that refuse it), select reaches the field, anything else goes up.
#pragma once

#include "sorrel/basic/event_handler.h"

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

    CFormKeyHandler* pNextDisplay[5] = {};  // neighbours by direction, not owned
    bool m_infocus = false;                 // the field shows its focused look
};
