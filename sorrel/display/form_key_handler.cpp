#include "sorrel/display/form_key_handler.h"

#include "sorrel/display/base_window.h"
#include "sorrel/display/display_globals.h"

tSorrelEvent CFormKeyHandler::onEvent(tSorrelEvent e) {
    switch (e) {
    case FORM_EVENT_RIGHT: onNavRightKeyPress(); return 0;
    case FORM_EVENT_LEFT: onNavLeftKeyPress(); return 0;
    case FORM_EVENT_UP: onNavUpKeyPress(); return 0;
    case FORM_EVENT_DOWN: onNavDownKeyPress(); return 0;
    case FORM_EVENT_SELECT: onSelectKeyPress(); return 0;
    default: return e;
    }
}

bool CFormKeyHandler::setFocus() {
    if (pCurrentFormDisplay != nullptr && pCurrentFormDisplay != this) pCurrentFormDisplay->onLoseFocus();
    pCurrentFormDisplay = this;
    pCurrentEventHandler = this;
    const bool accepted = onGetFocus();
    setpParentEventHandler(pCurrentWindow);
    return accepted;
}

// A chain whose fields all refuse the focus may close on itself: the walk
// ends back at its start, or after FORM_MAX_WALK fields.  When none took
// the focus it stays on this field, which shows it again.
void CFormKeyHandler::onNavKeyPress(int direction) {
    if (direction < FORM_RIGHT || direction > FORM_HOME) return;
    CFormKeyHandler* n = pNextDisplay[direction];
    bool walked = false;
    for (int step = 0; n != nullptr && n != this && step < FORM_MAX_WALK; ++step) {
        walked = true;
        if (n->setFocus()) return;
        n = n->pNextDisplay[direction];
    }
    if (!walked) return;
    pCurrentFormDisplay = this;
    pCurrentEventHandler = this;
    showFocusLook(true);
}
