// The LAN manager as far as start-up uses it, until the LAN manager arrives.
#pragma once

#include "src/common/lan_subject.h"

class LanManager : public LanSubject {
public:
    void DefaultLanInfo();
    bool RestartNetwork();
    void ProcessStoredEvents();
};

extern LanManager* lanManager;
// Restarts refused (link not ready) before one is accepted.
extern int lanManagerRestartRefusals;

void NetInit();
