// The framework manager's remote-interface control, as far as start-up and
// the power-up values use it, until the remote interfaces and connections
// arrive: no interface is started, LAN events change nothing, the GPIB
// address is kept here.
#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_manager.h"

void QzlManager::StartLanInterfaces() {}
void QzlManager::StartGpibInterface() {}
void QzlManager::StartUsbInterface() {}
void QzlManager::StopInterfaces() { remotes = Remotes{}; }
void QzlManager::Update(LanSubject*) {}

bool QzlManager::GetGpibAddress(Qzl_Int32* address) {
    *address = gpibAddress;
    return true;
}

bool QzlManager::SetGpibAddress(Qzl_Int32 address) {
    gpibAddress = address;
    return true;
}

LanSubject* QzlManager::lanManagerSubject() { return lanManager; }
