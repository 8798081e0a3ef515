#include "sorrel/basic/event_handler.h"

AtomicPointer<IEventHandler> pCurrentEventHandler;

void CEventHandler::handleEvent(tSorrelEvent e) {
    tSorrelEvent r = onEvent(e);
    if (r != 0 && pParentEventHandler != nullptr) pParentEventHandler->handleEvent(r);
}

void callEventHandler(tSorrelEvent e) {
    if (IEventHandler* h = pCurrentEventHandler) h->handleEvent(e);
}
