// tMAIN: builds the instrument's global objects in a fixed order, creates the
// semaphores and queues the processes share, starts the processes one after
// the other (each reports itself ready on processReadySemaphore) and then
// suspends itself for good.
#include "src/main/main.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel_mempart.h"
#include "platform/usb/usbd.h"
#include "bsp/usb/usrUsbTmc488Init.h"
#include "src/utils/assert_error.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/language_switch.h"
#include "src/display/panel_services.h"
#include "src/display/widget_driver.h"
#include "src/display/window_items.h"
#include "src/meas/meas_state.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/fpanel/error_list.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpanel_dataentry.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "src/hardware/pit.h"
#include "src/fpanel/splash/Splash.h"
#include "src/65x/wrappers_65x.h"
#include "src/lan/lan_manager.h"
#include "src/bist/self_test.h"
#include "src/main/pm_manager.h"
#include "src/main/reporter.h"
#include "src/meas/measureproc.h"
#include "src/meas/mp.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/meas_services.h"
#include "src/meas/reset.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/saveRecall/table_services.h"
#include "src/saveRecall/table_state.h"
#include "src/scpi/calculate_ceng.h"
#include "src/scpi/channel_events.h"
#include "src/fpanel/fpan_screens.h"
#include "src/scpi/scpi_services.h"
#include "src/scpi/status_report.h"
#include "src/vrex_tabs/status_table.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/basic/sorrel_log.h"
#include "src/display/sorrelScreens/gates_ccdf_makers.h"
#include "src/display/sorrelScreens/graphical_screens.h"
#include "src/display/sorrelScreens/input_settings_makers.h"
#include "src/display/sorrelScreens/meas_config_screen.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/display/sorrelScreens/power_app_params.h"
#include "src/display/sorrelScreens/remote_interfaces_makers.h"
#include "src/display/sorrelScreens/sorrel_displays.h"
#include "src/display/sorrelScreens/system_remote_interfaces_params.h"
#include "src/display/sorrelScreens/trace_setup_makers.h"
#include "sorrel/display/panel_focus.h"
#include "src/fpanel/screen_focus.h"
#include "src/utils/logging.h"
#include "src/utils/memcheck.h"
#include "src/utils/version.h"
#include "src/web/config/web_settings.h"
#include "src/web/web_services.h"
#include "src/web/web_start.h"
#include "src/display/identify_indicator.h"
#include "src/display/measwnd.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/splash/BMP.h"
#include "qzl/fpanel/fp2.h"
#include "src/fpanel/fpanel_refresh.h"
#include "qzl/qvib/qvib_language.h"
#include "qzl/scpi/scpi.h"
#include "src/meas/remote_interface.h"
#include "src/qzl/qzl_remote.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_task.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/display_services.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/scpi/trigger_support.h"
#include "src/common/status_65x.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"

PMManager* PmManager = nullptr;

StartUpProgress& startUpProgress() {
    static StartUpProgress progress;
    return progress;
}

TASK_ID fplp_process_pid = 0;
TASK_ID measurement_init_process_pid = 0;
TASK_ID scpi_process_pid = 0;
TASK_ID TADS_process_pid = 0;
TASK_ID LEGACY_process_pid = 0;

void logSorrelLine(SorrelLogLevel level, const char* line) {
    vantor1_printf(level == SorrelLogLevel::Debug ? logLevelDebug : logLevelWarning, "%s", line);
}

namespace {

TASK_ID spawnTask(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry, long arg) {
    return taskSpawn(name, priority, options, stackSize, entry, arg);
}

// Task entry of a process: the entry routine handed over as the argument,
// the bits of its pointer, taken out as the same type.
int processEntry(long entry, long, long, long, long, long, long, long, long, long) {
    std::bit_cast<void (*)()>(entry)();
    return 0;
}

void showOnSplash(const char* text) {
    if (splash != nullptr) splash->UpdateStatusLine(text);
}

int mainEntry(long, long, long, long, long, long, long, long, long, long) {
    mainAppStart();
    return 0;
}

int webEntry(long, long, long, long, long, long, long, long, long, long) {
    WebStart();
    return 0;
}

constexpr int MAIN_PRIORITY = 70, MAIN_STACK = 35000;
constexpr int WEB_PRIORITY = 200, WEB_STACK = 20000;
constexpr int DISP_PRIORITY = 160, DISP_STACK = 22000;
constexpr int FPAN_PRIORITY = 140, FPAN_STACK = 25000;
constexpr int INIT_PRIORITY = 110, INIT_STACK = 6000;
constexpr int CALC_PRIORITY = 130, CALC_STACK = 4000;
constexpr int SCPI_PRIORITY = 127, SCPI_STACK = 7000;
constexpr int TADS_PRIORITY = 135, TADS_STACK = 3000;
constexpr int LEGACY_PRIORITY = 128, LEGACY_STACK = 3000;


// Spawns a process and waits until it reports itself ready; ends start-up
// when the spawn fails.
void startProcess(const char* name, int priority, int stackSize, void (*entry)(), TASK_ID* pid) {
    if (execute_process(name, priority, stackSize, entry, pid) != 0) taskExit(1);
    semTake(processReadySemaphore, WAIT_FOREVER);
}

void createSharedSemaphores() {
    processReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    scpiGuardSemaphore = semMCreate(SEM_Q_FIFO);
    resetSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    legacy_mess_avail = msgQCreate(LEGACY_MESS_MAX, LEGACY_MESS_LEN, MSG_Q_FIFO);
    if (legacy_mess_avail == nullptr) handle_assert_error("0", "src/main/main", 608);
    remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    remote_mess_processed = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
}

void createLanguageSemaphores() {
    TADS_received_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    command_processed_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    LanguageSwitchSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    SCPIParserDataSending = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Parser65xInit = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    lock65xToScpiParser = semMCreate(SEM_Q_FIFO);
}

// The instrument's objects built here and by what this calls (the hardware
// model of HardwareInit, the framework of QzlInit, the CW processing,
// interpolation and channels of the measurement start-up, the calculation)
// are made once and live for the program's life: the tasks that use them run
// until the program ends and are never stopped before it (a reboot replaces
// the whole program), so nothing could free them safely and nothing does.
// They are reached through plain pointers.
ChannelAB* channelAB(channel_t c) {
    return c >= 0 && c < NUMBER_OF_CHANNELS ? dynamic_cast<ChannelAB*>(channels[c]) : nullptr;
}

// What the display does through the measurement, the handlers, the remote
// side, the front panel, the screens, the tables and the splash screen.
void handDownDisplayServices() {
    DisplayPanelServices& s = display_panelServices;
    s.operationPending = [](Channel* channel, bool pending) { scpi_operationPending(channel, pending); };
    s.usbSensorCommand = [](int channel, const char* command) { return scpi_usb_sensor_send(channel, command, 0); };
    s.usbSensorQueryInt16 = [](int channel, const char* command, uint32_t timeoutMs, Qzl_Int16* answer) {
        return scpi_usb_sensor_send(channel, command, 1, timeoutMs, USB_QZL_INT16, answer);
    };
    s.usbSensorQueryFloat64 = [](int channel, const char* command, uint32_t timeoutMs, Qzl_Float64* answer) {
        return scpi_usb_sensor_send(channel, command, 1, timeoutMs, USB_QZL_FLOAT64, answer);
    };
    s.fpPreset = [](int setup) { fpPreset(commsPresets_t(setup)); };
    s.isRemote = [] { return qzlRemoteControl != nullptr && qzlRemoteControl->isRemote(); };
    s.returnToLocal = [] {
        if (qzlRemoteControl != nullptr) qzlRemoteControl->returnToLocal();
    };
    s.autoGateOnce = [](channel_t c, int gate) {
        ChannelAB* ab = channelAB(c);
        return ab != nullptr && ab->channel_autoGateOnce(int16_t(gate));
    };
    s.togglePerpetualGating = [](channel_t c, int gate, bool on) {
        if (ChannelAB* ab = channelAB(c)) ab->channel_togglePerpetualGating(on, int16_t(gate));
    };
    s.trigDelay = trig_delay_c;
    s.trigHoldoff = trig_holdoff_c;
    s.sampleCounts = ccdf_sampleCounts_c;
    s.traceOffsetTime = sens_trac_offs_time_c;
    s.traceTime = sens_trac_time_c;
    s.gatingStart = sense_timeGatingStart_c;
    s.gatingLength = sense_timeGatingLength_c;
    s.senseFrequency = scpi_sense_freq;
    s.senseOffset = scpi_sense_corr_gain2_mag_fp;
    fpanel_handDownDataEntryServices(s);
    s.traceParamsChange = [](channel_t c, int32_t width, int32_t height) {
        if (channels[c] != nullptr) (void)channels[c]->displayTraceParamsChange(width, height);
    };
    s.traceCursorMove = [](channel_t c, int16_t gate, int16_t cursor) {
        if (channels[c] != nullptr) channels[c]->DisplayTraceCursorMove(gate, cursor);
    };
    // The boot-time secure erase shows on the splash screen.
    s.splashStatusLine1 = [](const char* text) {
        if (splash != nullptr) splash->UpdateStatusLine1(text);
    };
    s.hideSplash = [] {
        if (splash != nullptr) splash->Hide();
    };
    // What the running secure erase makes anew of the stored data.
    s.resetStoredData = [] {
        const bool folders = SavRcl::RestoreDirs();
        if (saveRecall != nullptr) saveRecall->Initialise();
        if (cfTable != nullptr) cfTable->Initialise();
        if (fdoTable != nullptr) fdoTable->Initialise();
        return folders;
    };
    // The annunciators: remote while any interface holds the instrument; the
    // measurement's local mode; the error queue's entry.
    s.interfaceRemote = [] {
        if (qzlManager == nullptr) return false;
        for (QzlRemote* r : {qzlManager->GetGpibRemoteHandle(), qzlManager->GetTelnetRemoteHandle(),
                             qzlManager->GetSocketRemoteHandle(), qzlManager->Getvxi11RemoteHandle(),
                             qzlManager->GetUsbRemoteHandle()})
            if (r != nullptr && r->IsRemote()) return true;
        return false;
    };
    s.initialiseLocalMode = scpi_initialiseLocalMode;
    s.interfaceError = [] { return busEvents().interface_error != 0; };
    // The status events of the display's conditions.
    s.statusReportChannel = status_report_channel;
    s.statusReportWindow = status_report_window;
    // Chosen: the USB sensor option counts as fitted wherever the USB host
    // board is, so sensors on C and D are measured.
    s.checkUSBOptionSupport = [] {
        return hwManager != nullptr && hwManager->GetHardwarePresent(HardwareManager::HW_USB_HOST_ASSEMBLY);
    };
    s.mathExpressionForFunction = calc_math_expr_update_forFunction;
    s.resetInProgress = [] { return resetInProgress == 1; };
    s.unitsKeyPressed = [](fpUnits_t units, window_t window) {
        fpanel_unitsKeyPressed(units, afHandle, AFUN_fpUnits, AFUN_anaMax, window);
    };
    s.sendEventToChannelAndWait = scpi_sendEventToChannelAndWait;
    s.windowFormatCommand = [](int window, windowFormat_t format) {
        Qzl_IntAlignStruct subop{{Qzl_Int16(window)}};
        return disp_wind_form(&subop, istateHandle, format);
    };
    s.closeListScreens = [](ListScreens_t screens) {
        switch (screens) {
        case CF_TABLE_SCREENS: if (cfTable != nullptr) cfTable->allDone(); return;
        case FDO_TABLE_SCREENS: if (fdoTable != nullptr) fdoTable->allDone(); return;
        case SAVE_RECALL_SCREENS: if (saveRecall != nullptr) saveRecall->allDone(); return;
        case ERROR_LIST_SCREEN: errorListAllDone(); return;
        case SELF_TEST_SCREEN: SelfTestDone(); return;
        }
    };
    s.smallCcdfWindow = [](bool shown) {
        if (sorrelDisplays == nullptr) return;
        if (shown) sorrelDisplays->showSmallCCDFWindow();
        else sorrelDisplays->hideSmallCCDFWindow();
    };
    s.applyResolution = [](window_t w) {
        disp_wind_res_uint16_c_utils(w, &istateHandle, istReadU16(IST_disp_wind_res_uint16, w, 3));
    };
    s.usbSensorIdentity = [](int c) {
        UsbSensorIdentity id;
        const auto* cd = static_cast<const ChannelCD*>(display_channel(c));
        if (cd == nullptr || cd->sensor == nullptr || cd->sensor->type.series == NO_SENSOR) return id;
        // The fields are filled to their sizes, not always terminated.
        const auto field = [](const auto& f) { return std::string(f, strnlen(f, sizeof f)); };
        id.present = true;
        id.modelNumber = field(cd->usbSensorInfo.modelNumber);
        id.serialNumber = field(cd->usbSensorInfo.serialNumber);
        id.fwRevision = field(cd->usbSensorInfo.fwRevision);
        return id;
    };
}

// What the command handlers do through the reporter, the emulation and the
// remote interfaces' collection (DIAGnostic:SCPI:DEBug's switch is the
// framework manager's, the free-run range note the input-settings screen's).
void handDownScpiServices() {
    ScpiServices& s = scpi_services;
    s.internalHappeningsSwitch = [](bool show) {
        if (show) reporter->EnableInternalHappenings();
        else reporter->DisableInternalHappenings();
    };
    // The limits going off end the 653 emulation's limit checking.
    s.clearLimitState653 = [] {
        if (qv65x != nullptr) qv65x->limits_checking = 0;
    };
    // SERVice:LAN:PHOStname presets the host name through the remote
    // interfaces' collection.
    s.presetHostname = [] {
        if (systemComms != nullptr) systemComms->PresetHostname();
    };
}

// What the measurement does through the self test, the status reporting and
// the emulation (the range bookkeeping's clearing is the input-settings
// screen's).
void handDownMeasServices() {
    MeasServices& s = meas_services;
    // The self tests the measurement calls: the end of a shown self test at
    // a reset, the clock battery's check at power-on.
    s.selfTestDone = SelfTestDone;
    s.rtcBatteryPowerOnCheck = status_rtcBatteryPowerOnCheck;
    // A sensor connected while an old-model language runs is checked by the
    // emulation.
    s.oldModelSensorCheck = w65xSensorCheck;
}

void buildObjects() {
    // The remote interfaces open below, long before the objects their
    // commands reach (the display, the channels, the calculation): their
    // commands wait until startLanguageProcesses admits them.
    remoteCommandsHold();
    // The heap check covers the RAM the heap lives in: on this host the
    // system partition's pool.
    PART_ID system = memSysPartId();
    memCheckSetup(system, system->pool, system->pool + system->poolSize - 1);
    memoryInit();
    // Drivers report from the building of the hardware model on; what they
    // report before the framework is up is stored.
    reporter = new Reporter;
    handDownScpiServices();
    splash = new Splash;
    // The flash file system's format progress shows on the splash screen.
    TFFS::SetStatusLineHook(showOnSplash);
    // The motherboard's interrupts of channels A and B go to the channels,
    // and the display observes the calculation and the channels, once made.
    measurement_connectMotherboardInterrupts();
    display_setMeasurement(&calculate, channels);
    handDownMeasServices();
    // What the front panel's language switch stops or wakes.
    display_languageServices = {
        [] {
            if (qzlRemoteControl != nullptr) qzlRemoteControl->GpibRemoteStop();
        },
        close_qv651_lang, close_qv652_lang,
        [](const char* text) {
            if (qv65x == nullptr) return;
            std::snprintf(qv65x->dvr_buffIn, sizeof qv65x->dvr_buffIn, "%s", text);
            parserQueueAdd(1);
        }};
    handDownDisplayServices();
    // The status events of the front panel's keys and of the battery.
    fpanel_services.statusReport = status_report;
    MotherboardBatteryCtrl::statusReportChannel = status_report_channel;
    // The menus of the battery's warnings.
    MotherboardBatteryCtrl::warningMenu = &MENU_batteryWarningTerminationMenu;
    MotherboardBatteryCtrl::presetMenu = &MENU_presetTerminationMenu;
    // What the reset and the handlers ask the front panel about.
    fpanelCells = FpanelCells{{&MENU_SelfTestTermMenu, &MENU_SelfTestTermMenu2}, &AFUN_videoAvgCount, &AFUN_anaMax,
                              {&SUFF_dbm, &SUFF_watt, &SUFF_db, &SUFF_percent}};
    // The GPIB driver's view of the language switching.
    qvib_languageHooks = &language_qvibHooks;
    // The parser of a GPIB connection records GPIB before each message unit,
    // so that SYSTem:LANGuage and the measurement see the interface that
    // sent it, and reads the old-model emulation's injected strings.
    scpi_oldModelHooks = &language_parserHooks;
    // The old-model languages the SCPI task runs on GPIB.
    static const ScpiOldModelLanguages oldModelLanguages = {
        [](int32_t powerOnLanguage) {
            init_65X_qzl();
            bridge65x().pon_language = powerOnLanguage;
        },
        wCWSetChopRate, init_qv651_dvr, parser_qv651, init_65X_dvr, lang_65X_qzl, parser_65X, language_loadCommand,
        language_keepResult};
    scpi_oldModelLanguages = &oldModelLanguages;
    // The channels' and the calculation's status events reach the 652/653
    // emulation's status.
    status65x_services.report = reportStatus_65x;
    // A change of a front-panel group's variable notifies the screens'
    // objects bound to it, in the task that made it.
    fp2_services.istateCoupling = doIstateCoupling;
    setSorrelLog(logSorrelLine);
    // FPAN makes the graphical screens and their models.
    graphicalScreens_install();
    gatesCcdfScreens_install();
    traceSetupScreens_install();
    inputSettingsScreens_install();
    // The settings screens and their collections, made by the front panel at
    // its start: the application's parameters (the remote interfaces'
    // collection among them, which ties the LAN's addressing choices in the
    // state to the LAN manager's stored settings), then the manager.
    FpanMade<PowerAppParams>::maker = powerAppParams_create;
    FpanMade<SorrelDisplays>::maker = sorrelDisplays_create;
    FpanMade<MeasSetupParameters>::maker = measSetupParams_create;
    FpanMade<IMeasSetupScreen>::maker = measSetupScreen_create;
    FpanMade<MeasConfigParameters>::maker = measConfigParams_create;
    FpanMade<IMeasConfigScreen>::maker = measConfigScreen_create;
    FpanMade<OffsetParamCollection>::maker = offsetParams_create;
    FpanMade<IOffsetScreen>::maker = offsetScreen_create;
    // The collections report their settings conflicts through the reporter.
    CQzlParamCollection::reportHappening = [](Qzl_Happening happening, const char* text) {
        if (reporter != nullptr) reporter->ReportHappening(happening, "%s", text);
    };
    // The front panel's manager makes the remote-interface screens on it.
    remoteInterfacesScreens_install();
    // The menu actions reach the shown screen's focused field and window.
    screenFocus = &widgetScreenFocus();
    setSmallTraceSetupScreen(
        [] { return sorrelDisplays != nullptr ? sorrelDisplays->smallTraceSetupScreen() : nullptr; });
    // The widgets draw on the display's windowing layer.
    setDisplayDriver(&widgetDisplayDriver());
    // The front-panel board drives the panel's processor through the
    // keyboard's driver and puts the splash screen up as the hardware starts.
    FrontPanelIfaceAssembly::makeDriver = fpanelDrv_create;
    FrontPanelIfaceAssembly::showSplash = showSplashWithStatus;
    HardwareInit();
    usbHostAttachOhci();
    usbHostAttachEhci();
    // A table switched on, off or reset sets its channel as the SENSe
    // commands do; a points screen presses its hidden menu's keys.
    const auto pushHiddenMenuKey = [](int16_t key, TableHiddenMenu menu) {
        const Fp2_MenuData* hidden = menu == CF_TABLE_HIDDEN_MENU      ? MENU_hiddenMenu
                                     : menu == FDO_SENSOR_HIDDEN_MENU ? MENU_EditFDOTableMenu_Hidden
                                                                      : MENU_EditFDOTableNewMenu_Hidden;
        if (menuHandle != nullptr) menuHandle->pushKey(menuHandle, key, hidden);
    };
    tables_services = {scpi_sense_freq, scpi_sense_corr_cset_state, pushHiddenMenuKey};
    LogCtrl::Init();
    webConfigInstall();
    webInstrument.captureScreen = [](uint8_t* image, size_t size) {
        BMP bmp;
        return size >= WEB_SCREEN_BMP_BYTES && bmp.Get(image, 0, 0, 320, 240);
    };
    webInstrument.queueKey = RemoteKbdSaveKeycodeNoWait;
    webInstrument.remote = fpanel_instrumentRemote;
    webInstrument.reading = [](int w, char* text, size_t size) { wnd_getMeasurementReading(window_t(w), text, size); };
    webInstrument.identifyOn = display_identificationIndicatorOn;
    webInstrument.identifyOff = display_identificationIndicatorOff;
    webInstrument.identifyState = getLxiIdentifyState;
    webInstrument.usbAddress = [] {
        char address[128] = {};
        return getUsbAddress(address, sizeof address) ? std::string(address) : std::string();
    };
    // A first power-up's factory LAN settings are the ones the network starts
    // with, so that the power-up values find them in place and leave it running.
    lanManagerServices.firstPowerUp = [] {
        auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        return mb != nullptr && mb->GetNvRAMCtrlHandle() != nullptr && !mb->GetNvRAMCtrlHandle()->HoldsState();
    };
    NetInit();
    pell_printf("VERSION: %s..\n", "3.32");
    char stamp[16];
    version_getDate(stamp);
    pell_printf("FW_DATE: %s..\n", stamp);
    version_getTime(stamp);
    pell_printf("FW_TIME: %s..\n", stamp);
    pell_printf("-----------------------------------------\n");
    QzlInit();
    // The front panel's engine and the error queue's reporter call the
    // application's callouts by name.
    if (qzlManager != nullptr) registerFrontPanelCallouts(*qzlManager);
    // The registers are there before the first client can ask for them.
    saveRecall = new SaveRecall;
    if (qzlManager != nullptr) qzlManager->OpenRemoteInterfaces();
    reporter->ReportStoredHappenings();
    status_report(HAP_POWER_ON);
    taskDelay(2 * sysClkRateGet());
    if (startUpProgress().webServerStarted == 0) {
        main_services.spawn("tWebStart", WEB_PRIORITY, 0, WEB_STACK, webEntry, 0);
        startUpProgress().webServerStarted = 1;
    }
    languageState().Channel_Mode_65x = language_configuredChannelMode();
    // The 651 language's settings exist only on the single-channel meter.
    if (languageState().Channel_Mode_65x == 1) qv651_lang_create();
    createSharedSemaphores();
    PmManager = new PMManager;
    cfTable = new CfTable;
    fdoTable = new FdoTable;
    calibrator = new CalibratorInst;
    recorders[0] = recorder_create(RECORDER_1);
    recorders[0]->initialise(recorders[0]);
    recorders[1] = recorder_create(RECORDER_2);
    recorders[1]->initialise(recorders[1]);
    pit = pit_create();
    pit->initialise(pit);
    usbTmc448ClientThreadStart(USBHostTmc488DevAttachmentNotify);
    createLanguageSemaphores();
}

void startMeasurementProcesses() {
    pell_printf("root_process: Starting display process\n");
    startProcess("DISP", DISP_PRIORITY, DISP_STACK, display_process, &display_process_pid);
    pell_printf("root_process: Starting fpanel process\n");
    startProcess("FPAN", FPAN_PRIORITY, FPAN_STACK, fplp_process, &fplp_process_pid);

    calculate = calc_create();
    if (calculate == nullptr) taskExit(1);

    pell_printf("root_process: Starting measurement initialisation process\n");
    startProcess("INIT", INIT_PRIORITY, INIT_STACK, measurement_init_process, &measurement_init_process_pid);

    pell_printf("root_process: Starting calculate initialisation process\n");
    calculate->initialise(calculate);
    display->initialiseObserver(display);
    display_initSecureBlank();
    for (int position : {CHA_OR_UPPER, CHB_OR_LOWER, NO_CH_UPPER_BOTTOM, NO_CH_LOWER_BOTTOM})
        display->setCondition(display, SENSOR_NOT_CONNECTED, position);

    ProcessInst_t* calc = calculate->process;
    if (calc->spawn(calc, "CALC", CALC_PRIORITY, CALC_STACK, calculate) != 0) taskExit(1);
    semTake(processReadySemaphore, WAIT_FOREVER);
    pit->start(pit);
    pell_printf("root_process: all processes started\n");
}

void releaseUserInterface() {
    eventSend(display_process_pid, DISPLAY_START_EVENT);
    display->keyboard->clearFifo(display->keyboard);
    display->keyboard->enable(display->keyboard);
    display->keyboard->enablePreset(display->keyboard);
    if (lanManager != nullptr) lanManager->ProcessStoredEvents();
    setup_colour_logging();
    startUpProgress().initialisationComplete = 1;
}

void startLanguageProcesses() {
    startProcess("SCPI", SCPI_PRIORITY, SCPI_STACK, scpi_process, &scpi_process_pid);
    // Every object a command reaches is made now, the command-language
    // task included (the TADS wait below may last until a language change).
    remoteCommandsAdmit();
    // TADS never reports itself ready: the wait ends at the next readiness of
    // SCPI, which comes at once only when the power-on language is not SCPI.
    startProcess("TADS", TADS_PRIORITY, TADS_STACK, TADS_process, &TADS_process_pid);
    if (execute_process("65x Management", LEGACY_PRIORITY, LEGACY_STACK, LEGACY_process, &LEGACY_process_pid) != 0)
        taskExit(1);
}

}  // namespace

MainServices main_services{spawnTask};

int execute_process(const char* name, int priority, int stackSize, void (*entry)(), TASK_ID* pid) {
    TASK_ID tid = main_services.spawn(name, priority, 0, stackSize, processEntry, std::bit_cast<long>(entry));
    if (tid == 0 || tid == ERROR) {
        pell_printf("Spawn %s process failed! \n", name);
        return 1;
    }
    *pid = tid;
    return 0;
}

int starttheapp() {
    TASK_ID tid = main_services.spawn("tMAIN", MAIN_PRIORITY, 0, MAIN_STACK, mainEntry, 0);
    return (tid == 0 || tid == ERROR) ? -1 : 0;
}

int go() { return starttheapp(); }

void mainAppStart() {
    buildObjects();
    startMeasurementProcesses();
    releaseUserInterface();
    startLanguageProcesses();
    for (;;) taskSuspend(0);
}

void setup_colour_logging() {
    ColourLogging(1);
    if (channelA != nullptr) SetTaskColour(channelA->pid, "green", "black");
    if (channelB != nullptr) SetTaskColour(channelB->pid, "blue", "white");
    SetTaskColour(display_process_pid, "red", "black");
    SetTaskColour(fplp_process_pid, "yellow", "black");
    SetTaskColour(measurement_init_process_pid, "magenta", "black");
}

void messOn() { SetV1PrintfLogThresholdLevel(logLevelInfo); }
void messOff() { SetV1PrintfLogThresholdLevel(logLevelFault); }
