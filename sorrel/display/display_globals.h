// The module-wide "current" pointers through which the front panel and the
// screens find the window, form field, pop-up list and string that receive
// keys (pCurrentEventHandler lives with the event chain).  Plain globals of
// the front-panel task, without a lock.
#pragma once

#include "sorrel/basic/event_handler.h"

class CVellochBaseWindow;
class CFormKeyHandler;
class CSimpleStringObj;
class CVellochBaseView;  // views are not built: pCurrentView stays null

constexpr int CVellochBaseView_maxWindows = 8;

extern CVellochBaseView* pCurrentView;
extern CVellochBaseWindow* pCurrentWindow;
extern CFormKeyHandler* pCurrentFormDisplay;
extern CSimpleStringObj* pCurrentStringObj;
extern CFormKeyHandler* pCurrentEnumPopup;

// True when w is the current window (for null: when no window is current).
bool isCurrentWindow(const CVellochBaseWindow* w);
