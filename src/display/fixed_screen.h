// The fixed parts of the screen, made once with the display tree in this
// order (later ones lie above earlier ones): the softkey column with the
// channel summary sharing it, the status line with the bus annunciators and
// the condition text, the second status line (the battery's condition
// text) and the side panels of the full-screen formats.  Their tags go to
// fpWindows; afterwards the status lines and the summary are shown and the
// rest hidden until a display format shows it.
#pragma once

#include "src/display/velloch.h"

// One softkey: a 3-D button box with its label.
struct button {
    DsWindow buttonBox;   // 0 when the box could not be made (nothing else is then)
    Item frameTopLeftLines, frameBottomRightLines;
    DcUnits frameTopLeft[10], frameBottomRight[10];
    Item label;
    int displayed;
};

void display_createSoftkeyWindow();
void display_createStatusWindow();
void display_createSecondStatusWindow();
void display_createStatusSideWindows();

// Softkey 1 to 4 (null for any other number).
button* getButton(int key);

// The menu engine's softkey operations (also the display's animateKey,
// removeKey and restoreKey slots); keys other than 1 to 4 are ignored.
// The press animation draws the button pressed (the frame's pens swapped)
// for 17 ticks, blocking the caller, then raised again.
void display_animateKey(int key);
void display_removeKey(int key);
void display_restoreKey(int key);

// The pen of the title area's border.
void display_menuTitleBorderPen(PenId pen);
// The older display-side label items: key 1 to 4 the plain items sky1 to
// sky4 (pen and text), 5 the page item (its text); other keys are ignored.
void display_drawPlainLabel(int key, PenId pen, const char* text);
