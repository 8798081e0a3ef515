// Every service function of the firmware that the target shell can call.
#include "src/init/shell_functions.h"

#include "bsp/board_support.h"
#include "bsp/boot_table.h"
#include "bsp/image_loader.h"
#include "platform/shell.h"
#include "platform/sys_lib.h"
#include "qzl/usb_dr/usb_hist.h"
#include "src/bist/confidence_check.h"
#include "src/bist/memory_tests.h"
#include "src/display/display.h"
#include "src/display/display_lock.h"
#include "src/display/velloch/display.h"
#include "src/display/window_items.h"
#include "src/drivers/display_drv.h"
#include "src/fpanel/splash/Splash.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/hardware/hardware_shell.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardFlashCtrl.h"
#include "src/lan/lan_manager.h"
#include "src/main/main.h"
#include "src/meas/usbTmc488UtilsTool.h"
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
    // flash images
    shellAdd("bootromLoad", bootromLoad);
    shellAdd("flashLoadFromFile", flashLoadFromFile);
    // acquisition boards: messages to the DSP, its images and DMA
    shellAdd("DAPHostToDSPCtrlTestTxMsg", DAPHostToDSPCtrlTestTxMsg);
    shellAdd("DAPHostToDSPCtrlTestRxMsg", DAPHostToDSPCtrlTestRxMsg);
    // the peek's reply is printed and freed: the shell would only show its address
    shellAdd("DAPHostToDSPCtrlBlockMsgPeek", DAPHostToDSPCtrlBlockMsgPeekShow);
    shellAdd("DAPHostToDSPCtrlBlockMsgPoke", DAPHostToDSPCtrlBlockMsgPoke);
    shellAdd("DAPHostToDSPCtrlBlockMsgWrite", DAPHostToDSPCtrlBlockMsgWrite);
    shellAdd("DAPHostToDSPCtrlBlockMsgRead", DAPHostToDSPCtrlBlockMsgRead);
    shellAdd("DAPHostToDSPCtrlBlockMsgTest", DAPHostToDSPCtrlBlockMsgTest);
    shellAdd("DAPHostToDSPCtrlEnableInterrupt", DAPHostToDSPCtrlEnableInterrupt);
    shellAdd("DAPHostToDSPCtrlDisableInterrupt", DAPHostToDSPCtrlDisableInterrupt);
    shellAdd("DAPHostToDSPCtrlCopyImageToFlash", DAPHostToDSPCtrlCopyImageToFlash);
    shellAdd("DAPHostToDSPCtrlLoadImageFromFlash", DAPHostToDSPCtrlLoadImageFromFlash);
    shellAdd("DAPShowDMAInfo", DAPShowDMAInfo);
    shellAdd("DAPShowDMAErrors", DAPShowDMAErrors);
    // the display's direct drawing (into the frame being drawn) and its screen bitmap
    shellAdd("display_drawLine", +[](int x1, int y1, int x2, int y2, int pen) {
        DisplayListLock lock("display_drawLine");
        display_drawLine(display, x1, y1, x2, y2, pen);
        return 0;
    });
    shellAdd("drawBox", +[](int x1, int y1, int x2, int y2) {
        DisplayListLock lock("drawBox");
        drawBox(display, x1, y1, x2, y2);
        return 0;
    });
    shellAdd("eraseBox", +[](int x1, int y1, int x2, int y2) {
        DisplayListLock lock("eraseBox");
        eraseBox(display, x1, y1, x2, y2);
        return 0;
    });
    shellAdd("getDisplayBmp", getDisplayBmpFile);
    // the frequency indicator's six layouts in the active window
    shellAdd("freqInfoTest", +[](int which) {
        freqInfoTest(which);
        return 0;
    });
    shellAdd("DsTaskShow", DsTaskShow);
    // flash file system
    shellAdd("tffs_initialise", tffs_initialise);
    shellAdd("tffs_secureErase", tffs_secureErase);
    shellAdd("tffs_delete", tffs_delete);
    shellAdd("tffs_mkdir", tffs_mkdir);
    shellAdd("tffs_rmdir", tffs_rmdir);
    shellAdd("tffs_mkfile", tffs_mkfile);
    shellAdd("tffs_rm", tffs_rm);
    shellAdd("tffs_rename", tffs_rename);
    shellAdd("tffs_cpfile", tffs_cpfile);
    shellAdd("tffs_attrib", tffs_attrib);
    shellAdd("tffs_attribShow", tffs_attribShow);
    shellAdd("tffs_showFreeSpace", tffs_showFreeSpace);
    shellAdd("tffs_showVolLabel", tffs_showVolLabel);
    shellAdd("tffs_setVolLabel", tffs_setVolLabel);
    shellAdd("tffs_format", tffs_format);
    shellAdd("tffs_ls", tffs_ls);
    shellAdd("tffs_showInfo", tffs_showInfo);
    shellAdd("tffs_help", tffs_help);
    // service tests: the confidence check and the memory tests
    shellAdd("confidenceCheck", confidenceCheck);
    shellAdd("confidenceCheckB", confidenceCheckB);
    shellAdd("RAM_test", RAM_test);
    shellAdd("RAM_read_write_test", RAM_read_write_test);
    shellAdd("displayRAM_read_write_test", displayRAM_read_write_test);
    shellAdd("ROM_test", ROM_test);
    // splash screen
    shellAdd("TestDrawStr", TestDrawStr);
    // hardware model
    shellAdd("HardwareManagerShowVersions", HardwareManagerShowVersions);
    shellAdd("HardwareManagerShowInfo", HardwareManagerShowInfo);
    shellAdd("BatteryShowInfo", BatteryShowInfo);
    shellAdd("nvResetDataToDefaults", nvResetDataToDefaults);
    shellAdd("nvFactoryResetDataDefaults", nvFactoryResetDataDefaults);
    shellAdd("EraseNvRAM", EraseNvRAM);
    shellAdd("dumpB9461Eeprom", dumpB9461Eeprom);
    shellAdd("HwMBUpdate", HwMBUpdate);
    // LAN
    // the motherboard FPGA's configuration flash
    shellAdd("MBFlashUpdate", MBFlashUpdate);
    shellAdd("MBFlashTest", MBFlashTest);
    shellAdd("MBDumpImage", MBDumpImage);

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
    // USB sensors: the exerciser and the sensor clients by channel
    usbTmc488ShellFunctionsAdd();
    shellAdd("UsbRemoteShowInfo", UsbRemoteShowInfo);
    shellAdd("UsbRemoteShowStats", UsbRemoteShowStats);
    // the USB device driver's trace (a host cannot ask for it); the print
    // always returns
    shellAdd("hist_print", static_cast<void (*)()>([] { hist_print(false); }));
    // log colours
    shellAdd("ColourLogging", ColourLogging);
    shellAdd("ShowColours", ShowColours);
    shellAdd("ShowTaskColours", ShowTaskColours);
    shellAdd("SetTaskColour", SetTaskColour);
    shellAdd("UnsetTaskColour", UnsetTaskColour);
    // the system
    shellAdd("reboot", reboot);
}
