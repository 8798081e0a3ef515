/*
 * Answers the secure-erase question from a global flag, without any panel access, and lists the
 * board's name as its only identity entry.
 */
#include "src/common/standin_trace.h"
#include "src/hardware/frontpanel_assembly.h"

bool hardwareSecureEraseRequested = false;

bool FrontPanelDrv::GetSecureEraseRequest(uint8_t* flag) {
    *flag = hardwareSecureEraseRequested ? 1 : 0;
    return true;
}

FrontPanelIfaceAssembly::FrontPanelIfaceAssembly() {
    // Set before ReadInfo, which copies it into the list.
    infoValName = "Front Panel Interface Assembly";
    ReadInfo();
}

bool FrontPanelIfaceAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    return true;
}
