// The instrument booted in the test's process as the operating system boots
// it, on the virtual clock, on a state folder of the test's own, and what a
// boot built freed again at the end (start-up never frees anything).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/board_support.h"
#include "bsp/tffs_socket.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/flash_amd.h"
#include "platform/fpga_host.h"
#include "platform/gpib_bus.h"
#include "platform/host_config.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/panel_sim.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"
#include "tests/support/call_trace.h"
#include "src/65x/wrappers_65x.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/display/velloch/display.h"
#include "src/display/sorrelScreens/input_settings_screen.h"
#include "src/display/sorrelScreens/meas_config_screen.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/display/sorrelScreens/system_remote_interfaces_params.h"
#include "src/display/measwnd.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/hardware/pit.h"
#include "src/fpanel/splash/Splash.h"
#include "src/lan/ftp_ctrl.h"
#include "src/lan/lan_manager.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/main/main.h"
#include "tests/support/condition_requests.h"
#include "tests/support/free_ports.h"
#include "tests/support/front_panel_board.h"
#include "tests/support/keep_hardware.h"
#include "src/main/pm_manager.h"
#include "src/main/reporter.h"
#include "src/meas/calculate.h"
#include "src/meas/measureproc.h"
#include "src/meas/sensor.h"
#include "tests/support/keep_channels.h"
#include "src/saveRecall/save_recall.h"
#include "src/saveRecall/table_state.h"
#include "qzl/core/hihr.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/utils/logging.h"
#include "src/utils/memcheck.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/scpi_task.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"
#include "tests/support/os_layers.h"
#include "tests/support/temp_dir.h"

namespace {

// The spawn function start-up was built with, which a test may replace.
const decltype(MainServices::spawn) builtSpawn = main_services.spawn;

template <typename T>
void release(T*& object) {
    delete object;
    object = nullptr;
}
template <typename T>
void release(AtomicPointer<T>& object) {
    delete object.get();
    object = nullptr;
}

// The graphical screens freed above: the next start makes them again.
template <class... Made>
void forgetMade() {
    (FpanMade<Made>::forget(), ...);
}

// A settings screen or collection FPAN made, bound to this boot's framework:
// freed (it leaves the couplings of the state) and made again by the next.
template <class Made, class Object>
void releaseBound() {
    delete dynamic_cast<Object*>(FpanMade<Made>::get());
    FpanMade<Made>::forget();
}

// The screen objects FPAN made.
void releaseScreens() {
    release(testNameScreen);
    release(sorrelGraph);
    release(fullWidthTrace);
    release(fwTraceParams);
    release(gateControlForm);
    release(gateParameters);
    release(traceControlForm);
    release(traceParameters);
    release(triggerControlForm);
    release(triggerParameters);
    release(powerAppParams);
    release(sorrelDisplays);
    forgetMade<IStringEditScreen, ISampleGraph, IFullWidthTraceParams, IFullWidthSampleGraph, IGateParams,
               IGateControlScreen, ITraceParams, ITraceControlScreen, ITriggerParams, ITriggerControlScreen,
               PowerAppParams, SorrelDisplays>();
    releaseBound<IMeasSetupScreen, SetupScreen>();
    releaseBound<IMeasConfigScreen, SetupScreen>();
    releaseBound<IOffsetScreen, SetupScreen>();
    measSetupScreen = nullptr;
    measConfigScreen = nullptr;
    offsetScreen = nullptr;
    releaseBound<IRemoteInterfacesSummaryScreen, SetupScreen>();
    releaseBound<IRemoteInterfacesManualScreen, SetupScreen>();
    releaseBound<IRemoteInterfacesAutoIpScreen, SetupScreen>();
    releaseBound<IRemoteInterfacesDhcpScreen, SetupScreen>();
    releaseBound<IRemoteInterfacesUsbScreen, SetupScreen>();
    releaseBound<MeasSetupParameters, CQzlParamCollection>();
    releaseBound<MeasConfigParameters, CQzlParamCollection>();
    releaseBound<OffsetParamCollection, CQzlParamCollection>();
    // The input settings screen and its collection, whose widgets watch
    // this boot's state: the next start makes them again.
    release(inputSettingsScreen);
    FpanMade<IInputSettingsScreen>::forget();
    releaseBound<InputSettingsParamCollection, CQzlParamCollection>();
    // The remote interfaces' collection, bound to this boot's framework (the
    // screens made on it draw nothing until they are shown).
    release(systemComms);
}

// Frees what a boot built (start-up never frees anything), while the kernel
// objects they hold still exist.
void releaseBoot() {
    release(PmManager);
    // The hardware model is never freed: it stays reachable.
    keepHardware();
    // The keyboard stream and its fifo, from the framework's memory manager,
    // which goes with the framework manager below; the panel's driver, which
    // put keys there, has ended.
    if (display != nullptr) {
        keyboard_delete(display->keyboard);
        display->keyboard = nullptr;
    }
    battery = nullptr;
    batteryEvents = nullptr;
    temperature = nullptr;
    temperatureEvents = nullptr;
    hwManager = nullptr;
    latchManager = nullptr;
    release(splash);
    delete TFFS::Create("/tffs");   // the file system object holds this kernel's semaphores
    release(ftpCtrl);
    release(lanManager);
    // Only in SCPI does the stop of the remote interfaces wait for the
    // connections' tasks to end (an old-model language may stop from a
    // connection's own task); tRoot is none, so it waits in any language.
    languageState().currentLang = 0;
    release(qzlManager);
    istateHandle = nullptr;
    semevalHandle = nullptr;
    fp2Handle = nullptr;
    menuHandle = nullptr;
    afHandle = nullptr;
    // The reporter is never destroyed (its destructor reports an assertion):
    // it stays reachable, and the next boot builds its own.
    static std::vector<Reporter*>& oldReporters = *new std::vector<Reporter*>;
    if (reporter != nullptr) oldReporters.push_back(reporter);
    reporter = nullptr;
    reporter_resetStore();
    release(saveRecall);
    release(cfTable);
    release(fdoTable);
    release(calibrator);
    for (auto& r : recorders) release(r);
    release(pit);
    calc_delete(calculate);   // with its windows, subject and observer
    calculate = nullptr;
    if (display != nullptr) {
        release(display->keyboard);
        display_deleteWindows(display);
    }
    release(display);
    releaseScreens();
    keepChannels();
    delete qv651Object();
    languageState().qv651 = nullptr;
}

class BootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir_ = makeTempDir("duo-startup");
        hostSetStateDir(stateDir_);
        hostSetBootFlags(0);
        SetV1PrintfLogThresholdLevel(logLevelFault);
        startUpProgress().webServerStarted = 0;
        startUpProgress().initialisationComplete = 0;
        memory_erase_pwrup = false;
        // The hand-over's flags as at load (an earlier boot's run may have left them).
        languageState().stat_65xInit = 0;
        languageState().stat_enter65xParser = 0;
        languageState().stat_65xParseComplete = 0;
        languageState().F651_OK = languageState().F652_OK = languageState().F653_OK = false;
        LEGACY_process_pid = 0;
        main_services.spawn = builtSpawn;
        // Start-up opens the instrument's servers, the web server among
        // them: under an offset this process holds, below the host's
        // ephemeral ports, so that no other test's connection takes one.
        hostSetPortOffset(freePortOffset({21, 23, 80, 5024, 5025}));
        ColourLogging(0);
        for (const TaskColour& c : tCol)
            if (c.tid != -1) UnsetTaskColour(c.tid);
        callTrace_take();
        kernelInit(KernelClock::Virtual);
        panelSimStart();
        motherboardInstall();
        // What the operating system's start-up does before the application hook.
        boardHostReset();
        sysHwInitReset();
        hostFlashInstall();
        hostFpgaInstall();
        sysHwInit();
        sysHwInit2();
        sysTffsInit();
    }
    void TearDown() override {
        // A network start or restart may outlive a short test; its tasks work
        // on the LAN manager's records, so they end before the records go.
        for (const char* name : {"tLanMgrRestart", "tLanMgrStart", "tNetStart"})
            for (TASK_ID t; (t = taskNameToId(name)) != ERROR && taskDelete(t) == OK;) {
            }
        releaseBoot();
        gpibBusRemove();
        flReset();
        hostFpgaRemove();
        hostFlashRemove();
        motherboardRemove();
        kernelShutdown();
        resetOsLayers();
        os_nvRamWindowClose();
        std::filesystem::remove_all(stateDir_);
    }

    // Boots as the operating system does and lets start-up run past its
    // two-second pause and the network restarts of a first power-up (at most
    // 15 s); returns tMAIN.
    TASK_ID boot() {
        usrAppInit();
        TASK_ID main = taskNameToId("tMAIN");
        kernelRunUntilIdle();
        kernelAdvance(2000);
        return main;
    }

    std::string stateDir_;
};

}  // namespace
