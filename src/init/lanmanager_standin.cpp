#include "src/init/lanmanager_standin.h"

#include <string>

#include "src/common/standin_trace.h"

LanManager* lanManager = nullptr;
int lanManagerRestartRefusals = 0;

void LanManager::DefaultLanInfo() { standin_trace("DefaultLanInfo"); }

bool LanManager::RestartNetwork() {
    bool accepted = lanManagerRestartRefusals <= 0;
    if (!accepted) lanManagerRestartRefusals--;
    standin_trace("RestartNetwork " + std::to_string(tickGet()) + (accepted ? " accepted" : " refused"));
    return accepted;
}

void LanManager::ProcessStoredEvents() { standin_trace("ProcessStoredEvents"); }

void NetInit() {
    if (lanManager == nullptr) lanManager = new LanManager;
    standin_trace("NetInit");
}
