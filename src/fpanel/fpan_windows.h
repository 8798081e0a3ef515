// The windows and text items the front-panel task makes in the display's
// root window before it reads keys: the screens of the menus show and hide
// them.  0 before they are made.
#pragma once

#include "src/display/velloch/display.h"

extern DsWindow intGatesTraceWindow, inputSettingsWindow, textualGatesSetupWindow, offsetWindow,
    acqTraceSetupWindow, measSelectWindow, stringEditWindow, systemRemoteInterfacesWindow,
    systemRemoteInterfacesDhcpWindow, systemRemoteInterfacesAutoIpWindow, systemRemoteInterfacesManualWindow,
    systemRemoteInterfacesUsbWindow, measSetupWindow, measConfigWindow, sorrelWindow, commsSorrelWindow,
    graphSorrelWindow, fullWidthSingleGraphWindow, gateControlWindow, traceControlWindow, triggerControlWindow,
    terminationWindow, timeTerminationWindow;
// "Enter" in terminationWindow; "ms", "us" and "" in timeTerminationWindow.
extern Item enter, my_s, ms, us;

// Makes them all, in their order, as children of the root window.
void fpan_createWindows(DsWindow root);
