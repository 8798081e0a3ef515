// The module-wide "current" pointers through which the front panel and the
// screens find the window, form field, pop-up list and string that receive
// keys (pCurrentEventHandler lives with the event chain).  The front-panel
// task sets them; the tasks that keep a shown screen in step with the state
// read them (and set them where a screen's draw does), so each is loaded and
// stored atomically; what they point to is guarded by the screens lock
// (screens_lock.h).
#pragma once

#include "sorrel/basic/event_handler.h"

class CVellochBaseWindow;
class CFormKeyHandler;
class CSimpleStringObj;

constexpr int CVellochBaseView_maxWindows = 8;

extern AtomicPointer<CVellochBaseWindow> pCurrentWindow;
extern AtomicPointer<CFormKeyHandler> pCurrentFormDisplay;
extern AtomicPointer<CSimpleStringObj> pCurrentStringObj;
extern AtomicPointer<CFormKeyHandler> pCurrentEnumPopup;

// True when w is the current window (for null: when no window is current).
bool isCurrentWindow(const CVellochBaseWindow* w);
