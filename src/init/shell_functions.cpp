// Every service function of the firmware that the target shell can call.
#include "src/init/shell_functions.h"

#include "bsp/board_support.h"
#include "bsp/boot_table.h"
#include "platform/shell.h"
#include "platform/sys_lib.h"
#include "src/lan/lan_manager.h"
#include "src/main/main.h"
#include "src/qzl/qzl_remote.h"
#include "src/utils/logging.h"

void shellFunctionsRegister() {
    // log threshold
    shellAdd("messOn", messOn);
    shellAdd("messOff", messOff);
    // boot table and board
    shellAdd("updShowAll", updShowAll);
    shellAdd("updTableShow", updTableShow);
    shellAdd("updImageShow", updImageShow);
    shellAdd("sysInfoShow", sysInfoShow);
    // LAN
    shellAdd("LanManagerShowInfo", LanManagerShowInfo);
    shellAdd("LanManagerShowStats", LanManagerShowStats);
    shellAdd("LanManagerRestartNetwork", LanManagerRestartNetwork);
    // remote interfaces
    shellAdd("GpibRemoteGoToLocal", GpibRemoteGoToLocal);
    shellAdd("GpibRemoteIsRemote", GpibRemoteIsRemote);
    shellAdd("SocketsRemoteGoToLocal", SocketsRemoteGoToLocal);
    shellAdd("SocketsRemoteIsRemote", SocketsRemoteIsRemote);
    shellAdd("TelnetRemoteGoToLocal", TelnetRemoteGoToLocal);
    shellAdd("TelnetRemoteIsRemote", TelnetRemoteIsRemote);
    shellAdd("Vxi11RemoteGoToLocal", Vxi11RemoteGoToLocal);
    shellAdd("Vxi11RemoteIsRemote", Vxi11RemoteIsRemote);
    shellAdd("UsbRemoteGoToLocal", UsbRemoteGoToLocal);
    shellAdd("UsbRemoteIsRemote", UsbRemoteIsRemote);
    shellAdd("UsbRemoteShowInfo", UsbRemoteShowInfo);
    shellAdd("UsbRemoteShowStats", UsbRemoteShowStats);
    // log colours
    shellAdd("ColourLogging", ColourLogging);
    shellAdd("ShowColours", ShowColours);
    shellAdd("ShowTaskColours", ShowTaskColours);
    shellAdd("SetTaskColour", SetTaskColour);
    shellAdd("UnsetTaskColour", UnsetTaskColour);
    // the system
    shellAdd("reboot", reboot);
}
