#include "sorrel/display/display_globals.h"

SharedPointer<CVellochBaseWindow> pCurrentWindow;
SharedPointer<CFormKeyHandler> pCurrentFormDisplay;
SharedPointer<CSimpleStringObj> pCurrentStringObj;
SharedPointer<CFormKeyHandler> pCurrentEnumPopup;

bool isCurrentWindow(const CVellochBaseWindow* w) { return w == pCurrentWindow; }
