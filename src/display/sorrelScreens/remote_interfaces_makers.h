// The makers of the five remote-interface screens, handed to the front
// panel's manager at start-up: each screen is made once, in task FPAN after
// the remote interfaces' collection, on that collection and its window.
#pragma once

void remoteInterfacesScreens_install();
