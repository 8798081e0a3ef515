#include "sorrel/display/display_globals.h"

CVellochBaseView* pCurrentView = nullptr;
CVellochBaseWindow* pCurrentWindow = nullptr;
CFormKeyHandler* pCurrentFormDisplay = nullptr;
CSimpleStringObj* pCurrentStringObj = nullptr;
CFormKeyHandler* pCurrentEnumPopup = nullptr;

bool isCurrentWindow(const CVellochBaseWindow* w) { return w == pCurrentWindow; }
