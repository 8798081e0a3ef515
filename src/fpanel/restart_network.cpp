// The settings screens' network restart: the LAN manager's, which runs the
// restart in a task of its own.
#include "src/fpanel/fpan_screens.h"
#include "src/lan/lan_manager.h"

void SorrelDisplays::RestartNetwork() { LanManagerRestartNetwork(); }
