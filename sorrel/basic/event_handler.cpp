#include "sorrel/basic/event_handler.h"

IEventHandler* pCurrentEventHandler = nullptr;

void CEventHandler::handleEvent(tSorrelEvent e) {
    tSorrelEvent r = onEvent(e);
    if (r != 0 && pParentEventHandler != nullptr) pParentEventHandler->handleEvent(r);
}

void callEventHandler(tSorrelEvent e) {
    if (pCurrentEventHandler != nullptr) pCurrentEventHandler->handleEvent(e);
}
