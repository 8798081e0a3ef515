/*
 * Defines the shared "current" pointers; the window check compares addresses only and never
 * follows them.
 */
#include "sorrel/display/display_globals.h"

AtomicPointer<CVellochBaseWindow> pCurrentWindow;
AtomicPointer<CFormKeyHandler> pCurrentFormDisplay;
AtomicPointer<CSimpleStringObj> pCurrentStringObj;
AtomicPointer<CFormKeyHandler> pCurrentEnumPopup;

bool isCurrentWindow(const CVellochBaseWindow* w) { return w == pCurrentWindow; }
