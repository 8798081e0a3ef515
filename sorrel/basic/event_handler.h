// The key-event chain of responsibility: a handler consumes an event
// (returns 0) or passes a code on to its parent.
#pragma once

#include "sorrel/basic/interfaces.h"
#include "sorrel/basic/atomic_pointer.h"

class CEventHandler : public IEventHandler {
public:
    tSorrelEvent onEvent(tSorrelEvent e) override = 0;
    void setpParentEventHandler(IEventHandler* parent) override { pParentEventHandler = parent; }
    // The parent sees the code this handler's onEvent returned.
    void handleEvent(tSorrelEvent e) override;
    bool setFocus() override = 0;
    bool onGetFocus() override = 0;
    void onLoseFocus() override = 0;

protected:
    ~CEventHandler() = default;
};

// The handler that receives events first; set by the focused form widget
// in the front-panel task, read by the tasks that redraw the screens.
extern AtomicPointer<IEventHandler> pCurrentEventHandler;

// Hands an event to the current handler, if any.
void callEventHandler(tSorrelEvent e);
