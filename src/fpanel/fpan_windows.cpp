/*
 * Builds the front panel's set of display windows from one constant table and publishes each
 * handle in a global variable. A single pass over the table creates a window under the given root,
 * stores its handle, applies the row's visibility, background and anchor, and then adds the texts
 * that belong to it. Table order is therefore also stacking order, and the globals hold usable
 * handles only once that pass has run.
 */
#include "src/fpanel/fpan_windows.h"

#include "src/display/velloch.h"

DsWindow intGatesTraceWindow = 0, inputSettingsWindow = 0, textualGatesSetupWindow = 0, offsetWindow = 0,
         acqTraceSetupWindow = 0, measSelectWindow = 0, stringEditWindow = 0, systemRemoteInterfacesWindow = 0,
         systemRemoteInterfacesDhcpWindow = 0, systemRemoteInterfacesAutoIpWindow = 0,
         systemRemoteInterfacesManualWindow = 0, systemRemoteInterfacesUsbWindow = 0, measSetupWindow = 0,
         measConfigWindow = 0, sorrelWindow = 0, commsSorrelWindow = 0, graphSorrelWindow = 0,
         fullWidthSingleGraphWindow = 0, gateControlWindow = 0, traceControlWindow = 0, triggerControlWindow = 0,
         terminationWindow = 0, timeTerminationWindow = 0;
Item enter = 0, my_s = 0, ms = 0, us = 0;

namespace {

// Marks a row whose background call is skipped altogether, so it is never passed on as a pen.
constexpr PenId kNoBackground = -1;
constexpr bool kHidden = true, kShown = false;
constexpr bool kAnchored = true;
constexpr FontId kTextFont = 2;
constexpr PenId kTextPen = 1;

struct WindowSpec {
    // Address of the global handle, not its value: the table is constant and the handle is filled
    // in only when the window is made.
    DsWindow* id;
    // Rows are filled by position, so this order matters. The termination windows, for example,
    // start at x 243 with width 75 and so end at 318.
    DcUnits x, y, width, height;
    bool hidden;
    PenId background;   // kNoBackground: left as made
    bool anchored;      // anchor point LEFT_TOP
};

// In the order they are made (later ones lie above earlier ones).
const WindowSpec kWindows[] = {
    {&intGatesTraceWindow, 0, 0, 320, 240, kHidden, 17, kAnchored},
    {&inputSettingsWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&textualGatesSetupWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&offsetWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&acqTraceSetupWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&measSelectWindow, 0, 0, 320, 240, kHidden, 17, kAnchored},
    {&stringEditWindow, 0, 0, 320, 240, kHidden, 16, kAnchored},
    {&systemRemoteInterfacesWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&systemRemoteInterfacesDhcpWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&systemRemoteInterfacesAutoIpWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&systemRemoteInterfacesManualWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&systemRemoteInterfacesUsbWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&measSetupWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&measConfigWindow, 1, 16, 236, 208, kHidden, 16, kAnchored},
    {&sorrelWindow, 0, 0, 244, 240, kShown, kNoBackground, false},
    {&commsSorrelWindow, 0, -40, 244, 240, kShown, kNoBackground, kAnchored},
    {&graphSorrelWindow, 0, 110, 244, 110, kHidden, 1, kAnchored},
    {&fullWidthSingleGraphWindow, 0, 110, 320, 110, kHidden, 1, kAnchored},
    {&gateControlWindow, 0, 110, 320, 110, kHidden, 1, kAnchored},
    {&traceControlWindow, 0, 110, 320, 110, kHidden, 1, kAnchored},
    {&triggerControlWindow, 0, 110, 320, 110, kHidden, 1, kAnchored},
    {&terminationWindow, 243, 1, 75, 238, kHidden, 8, kAnchored},
    {&timeTerminationWindow, 243, 1, 75, 238, kHidden, 8, kAnchored},
};

// Gives the texts one column (x 40), font and pen, so callers choose only the height. The window
// must already exist, since its handle is passed on at once.
Item text(DsWindow window, UserUnits y, const char* s) {
    Item item = velloch_drawTextFont(window, 40, y, s, LEFT_TOP, LEFT_TOP, kTextFont);
    velloch_pen(item, kTextPen);
    return item;
}

// The texts that go with a window, made right after it.
void addTexts(DsWindow* id) {
    // Compares addresses of the globals, not window handles, so the match does not depend on what
    // handles the display gives out.
    if (id == &terminationWindow) {
        enter = text(terminationWindow, 45, "Enter");
    } else if (id == &timeTerminationWindow) {
        my_s = text(timeTerminationWindow, 45, "ms");
        ms = text(timeTerminationWindow, 85, "us");
        us = text(timeTerminationWindow, 125, "");
    }
}

}  // namespace

// Each call makes a new set of windows and overwrites the stored handles, so a second call would
// lose track of the first set.
void fpan_createWindows(DsWindow root) {
    for (const WindowSpec& w : kWindows) {
        *w.id = velloch_createWindow(root, w.x, w.y, w.width, w.height);
        if (w.hidden) velloch_hide(*w.id);
        if (w.background != kNoBackground) velloch_background(*w.id, w.background);
        if (w.anchored) velloch_setAnchor(*w.id, LEFT_TOP);
        // Has to follow the assignment above: the texts are drawn through the global handle, which
        // is still 0 before it.
        addTexts(w.id);
    }
}
