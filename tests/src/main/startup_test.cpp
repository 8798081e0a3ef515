// Start-up on the virtual clock: the orders and hand-shakes between tMAIN and
// the processes it starts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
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
#include "qzl/fpanel/fp2.h"
#include "qzl/qvib/qvib_language.h"
#include "qzl/scpi/scpi.h"
#include "src/common/status_65x.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/language_switch.h"
#include "src/display/panel_services.h"
#include "src/meas/meas_services.h"
#include "src/saveRecall/register_store.h"
#include "src/saveRecall/table_services.h"
#include "src/scpi/scpi_services.h"
#include "src/web/web_services.h"
#include "src/yacc_tabs/translation_653.h"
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
#include "src/fpanel/fpanel.h"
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
#include "tests/src/main/boot_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// Position of a milestone in the trace; fails the test when it is missing.
size_t at(const Trace& trace, const std::string& milestone) {
    auto it = std::find(trace.begin(), trace.end(), milestone);
    EXPECT_NE(it, trace.end()) << "missing milestone \"" << milestone << "\"";
    return size_t(it - trace.begin());
}


// Captures what the log task prints while it lives.
class LogCapture {
public:
    LogCapture() {
        path_ = std::filesystem::temp_directory_path() / ("duo-log-" + std::to_string(getpid()));
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        saved_ = logFdGet();
        logFdSet(fd_);
    }
    ~LogCapture() {
        logFdSet(saved_);
        ::close(fd_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    std::string text() {
        kernelRunUntilIdle();  // the log task prints when nothing else runs
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        std::string out;
        for (char c : s.str())
            if (c != '\r') out += c;
        return out;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    int saved_ = -1;
};

const char* failName = nullptr;
int displayPriority = 0;  // 0: as start-up asks

// Start-up's spawns in a test: one of them may fail, and DISP may run above
// tMAIN so that it reacts the moment its start event is sent.
// The language IST_lang_mode holds when the SCPI task starts (-1: as stored).
Qzl_Int32 powerOnLanguage = -1;
// The SCPI task starts on a single-channel meter: the configuration value
// and the 651 object as start-up makes them there.
bool singleChannel = false;
// The averaging count IST holds when the SCPI task starts (-1: as stored).
Qzl_Int32 powerOnAverageCount = -1;
// Channel A's head and the selected sensor table when the SCPI task starts
// (a head series of NO_SENSOR and -1: as they are).
sensor_t powerOnHead = NO_SENSOR_ID;
Qzl_Int32 powerOnTable = -1;
void stateWrite(const Is_IdStruct* d, int index, Qzl_Int32 value);

TASK_ID spawnForTest(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry, long arg) {
    if (failName != nullptr && std::string(name) == failName) return ERROR;
    if (powerOnLanguage >= 0 && std::string(name) == "SCPI") stateWrite(IST_lang_mode, 0, powerOnLanguage);
    if (powerOnAverageCount >= 0 && std::string(name) == "SCPI")
        stateWrite(IST_sense_average_count, 0, powerOnAverageCount);
    if (powerOnTable >= 0 && std::string(name) == "SCPI") stateWrite(IST_sense_corr_cset_sel, 0, powerOnTable);
    if (powerOnHead.series != NO_SENSOR && std::string(name) == "SCPI") channels[0]->sensor->type = powerOnHead;
    if (singleChannel && std::string(name) == "SCPI") {
        languageState().Channel_Mode_65x = 1;
        qv651_lang_create();
    }
    // FPAN is ready when INIT is spawned, SCPI comes after the keyboard was
    // released to the user: what they did is noted in the call trace in order.
    if (std::string(name) == "INIT" && timeTerminationWindow != 0) {
        if (sorrelDisplays != nullptr) callTrace_note("SorrelDisplays made");
        callTrace_note("FPAN ready");
    }
    if (std::string(name) == "SCPI" && display != nullptr && display->keyboard != nullptr &&
        !display->keyboard->disabled && !display->keyboard->presetDisabled)
        callTrace_note("keyboard enabled");
    callTrace_note(std::string("spawn ") + name);   // the order in the call trace
    // FPAN has made the display by now: its condition requests are recorded too.
    if (std::string(name) == "INIT" && display != nullptr) recordConditionRequests(display);
    if (displayPriority != 0 && std::string(name) == "DISP") priority = displayPriority;
    return taskSpawn(name, priority, options, stackSize, entry, arg);
}

// The state variables the power-up values touch, read and written as 32-bit
// integers whatever their own type.
Qzl_Int32 stateRead(const Is_IdStruct* d, int index) {
    Qzl_Type type = istateHandle->getType(istateHandle, d);
    Qzl_Numeric v{};
    istateHandle->safeRead(istateHandle, d, &v, index, type);
    switch (type) {
    case QZL_TYPE_BOOLEAN: return v.u8;
    case QZL_TYPE_U16: return v.u16;
    default: return v.i32;
    }
}

void stateWrite(const Is_IdStruct* d, int index, Qzl_Int32 value) {
    Qzl_Type type = istateHandle->getType(istateHandle, d);
    Qzl_Numeric v{};
    if (type == QZL_TYPE_BOOLEAN) v.u8 = static_cast<Qzl_UInt8>(value);
    else if (type == QZL_TYPE_U16) v.u16 = static_cast<Qzl_UInt16>(value);
    else v.i32 = value;
    ASSERT_EQ(istateHandle->safeWrite(istateHandle, d, &v, index, type), hap_OK);
}

class StartupTest : public BootFixture {
protected:
    void SetUp() override {
        powerOnLanguage = -1;
        singleChannel = false;
        powerOnAverageCount = -1;
        powerOnHead = NO_SENSOR_ID;
        powerOnTable = -1;
        failName = nullptr;
        displayPriority = 0;
        BootFixture::SetUp();
        main_services.spawn = spawnForTest;
    }
};

TEST_F(StartupTest, StartsTheProcessesInOrder) {
    displayPriority = 60;
    TASK_ID main = boot();
    ASSERT_NE(main, ERROR);
    EXPECT_EQ(taskIdVerify(main), OK);  // waits for SCPI's next readiness
    EXPECT_EQ(startUpProgress().initialisationComplete, 1);
    EXPECT_EQ(languageState().Channel_Mode_65x, 2);
    EXPECT_EQ(startUpProgress().webServerStarted, 1);
    EXPECT_EQ(sysClkRateGet(), 100);

    Trace t = callTrace_take();
    // Objects first, then the processes one after the other.
    // The splash screen, then the hardware model with the host board's file
    // system.
    EXPECT_NE(splash, nullptr);
    auto* host = static_cast<HostProcessorAssembly*>(
        hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->Tffs(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stateDir_ + "/tffs.format"));   // the blank flash was formatted
    EXPECT_EQ(host->GetHardwareStatus(), HostProcessorAssembly::HW_STATUS_OKAY);
    EXPECT_NE(lanManager, nullptr);
    EXPECT_NE(qzlManager, nullptr);
    ASSERT_NE(cfTable, nullptr);   // the correction tables, their folders on the flash
    ASSERT_NE(fdoTable, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(stateDir_ + "/tffs/save/cfTables"));
    EXPECT_TRUE(std::filesystem::is_directory(stateDir_ + "/tffs/save/fdoTables"));
    ASSERT_NE(calibrator, nullptr);   // the power reference, off as stored
    EXPECT_FALSE(calibrator->isOn);
    ASSERT_NE(recorders[0], nullptr);   // both recorder outputs, at code 0
    ASSERT_NE(recorders[1], nullptr);
    EXPECT_EQ(recorders[1]->recorderType, RECORDER_2);
    EXPECT_EQ(motherboardRecorderOut(1), 0);
    EXPECT_NE(display_process_pid, 0);   // DISP is started before FPAN, which makes the display
    // The measurement's start removed the self-test window's notice items
    // from the display FPAN had made (made after it, they would be there).
    EXPECT_EQ(listWindows.protoMsg1, 0);
    EXPECT_EQ(listWindows.protoMsg2, 0);
    EXPECT_NE(queryClass(listWindows.selfTestWindow), UNDEFINED_C);
    // The calculation object's windows are initialised again after INIT,
    // before the display attaches its observer.
    ASSERT_NE(calculate, nullptr);
    const size_t initialised = at(t, "FPAN ready");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(calculate->observers[CALC_NEW_MEASUREMENT_TOPIC], &display->observer);

    // The four window positions show "sensor not connected" before CALC runs.
    size_t previous = initialised;
    for (int position = 0; position < 4; ++position) {
        size_t p = at(t, "setCondition 17 " + std::to_string(position));
        EXPECT_LT(previous, p);
        previous = p;
    }
    EXPECT_NE(taskNameToId("CALC"), ERROR);

    // DISP gets its start signal only after CALC runs and the tick started.
    ASSERT_NE(pit, nullptr);
    EXPECT_EQ(pit->mode, PIT_RUNNING);
    EXPECT_GT(pit->intCount1, 0u);
    EXPECT_NE(taskNameToId("10Hz proc"), ERROR);
    // DISP lays the screen out at its start event, after FPAN made the
    // display: the upper window's object connected into its slot.
    ASSERT_NE(display->meas_window[UPPER_WINDOW], nullptr);
    EXPECT_NE(display->meas_window[UPPER_WINDOW]->windowType, WND_DUMMY);
    EXPECT_EQ(display->meas_window[UPPER_WINDOW]->whichWindow, UPPER_WINDOW);
    EXPECT_LT(at(t, "keyboard enabled"), at(t, "spawn SCPI"));
    // FPAN made its screens, their parameter models opened, before it was ready.
    EXPECT_NE(testNameScreen, nullptr);
    EXPECT_NE(triggerParameters, nullptr);
    EXPECT_NE(triggerControlForm, nullptr);
    EXPECT_LT(at(t, "SorrelDisplays made"), at(t, "FPAN ready"));
    EXPECT_NE(sorrelDisplays, nullptr);
    // FPAN initialised the keyboard it made: the remote keyboard's buffer is open.
    ASSERT_NE(display->keyboard, nullptr);
    EXPECT_NE(display->keyboard->remoteKbd->keyBuffer, nullptr);

    for (const char* name : {"DISP", "FPAN", "INIT", "CALC", "SCPI", "TADS", "tWebStart"})
        EXPECT_NE(taskNameToId(name), ERROR) << name;
}

TEST_F(StartupTest, TasksHaveTheirPrioritiesAndTheSharedObjectsExist) {
    boot();
    const struct {
        const char* name;
        int priority;
    } tasks[] = {{"tMAIN", 70}, {"DISP", 160}, {"FPAN", 140}, {"INIT", 110}, {"CALC", 130},
                 {"SCPI", 127}, {"TADS", 135}, {"tWebStart", 200}};
    for (const auto& task : tasks) {
        int priority = -1;
        EXPECT_EQ(taskPriorityGet(taskNameToId(task.name), &priority), OK) << task.name;
        EXPECT_EQ(priority, task.priority) << task.name;
    }
    for (SEM_ID s : {processReadySemaphore, scpiGuardSemaphore, resetSemaphore, remote_mess_avail,
                     remote_mess_processed, TADS_received_sem, command_processed_sem, LanguageSwitchSemaphore,
                     SCPIParserDataSending, Parser65xInit, lock65xToScpiParser})
        EXPECT_NE(s, nullptr);
    ASSERT_NE(legacy_mess_avail, nullptr);
    char message[LEGACY_MESS_LEN] = "x";
    EXPECT_EQ(msgQSend(legacy_mess_avail, message, LEGACY_MESS_LEN, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQSend(legacy_mess_avail, message, LEGACY_MESS_LEN + 1, NO_WAIT, MSG_PRI_NORMAL), ERROR);
    EXPECT_EQ(display_process_pid, taskNameToId("DISP"));
    EXPECT_EQ(scpi_process_pid, taskNameToId("SCPI"));

    // The heap check was set up over the RAM the heap really lives in.
    void* block = memPartAlloc(memSysPartId(), 64);
    taskSpawn("tCheck", 50, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
        memCheck(__FILE__, __LINE__);
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(memCheckCounters().errors, 0u);
    EXPECT_GT(memCheckCounters().totalFreeNodes, 0u);
    memPartFree(memSysPartId(), block);
}

// Start-up hands the front-panel board the driver of the panel's processor
// (the board is usable) and registers the application's callouts with the
// framework's modules, each under the name and with the type its module
// calls.
TEST_F(StartupTest, TheBoardGetsItsPanelAndTheFrameworkTheCallouts) {
    boot();
    auto* board = static_cast<FrontPanelIfaceAssembly*>(
        hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetHardwareStatus(), FrontPanelIfaceAssembly::HW_STATUS_OKAY);
    EXPECT_NE(board->GetFPDrvHandle(), nullptr);

    void* parm = nullptr;
    Fp2_Handle fp = qzlManager->GetFrontPanelHandle();
    EXPECT_EQ(fp->getFunction(fp, "keyPress", &parm).get<decltype(&keyPressCallback)>(), &keyPressCallback);
    EXPECT_EQ(fp->getFunction(fp, "KeyDisplay", &parm).get<decltype(&keyDisplayCallback)>(), &keyDisplayCallback);
    EXPECT_EQ(fp->getFunction(fp, "MenuTitle", &parm).get<decltype(&menuTitleCallback)>(), &menuTitleCallback);
    EXPECT_EQ(fp->getFunction(fp, "MenuDone", &parm).get<decltype(&menuDoneCallback)>(), &menuDoneCallback);
    Fp2_MenuHandle menu = qzlManager->GetSoftkeyMenuHandle();
    EXPECT_EQ(menu->getFunction(menu, "KeyDisplay", &parm).get<decltype(&keyDisplayCallback)>(), &keyDisplayCallback);
    Fp2_AFHandle af = qzlManager->GetAfunHandle();
    EXPECT_EQ(af->getFunction(af, "AFDisplay", &parm).get<decltype(&AFDisplayCallback)>(), &AFDisplayCallback);
    EXPECT_EQ(af->getFunction(af, "EntryRoom", &parm).get<decltype(&entryRoomCallback)>(), &entryRoomCallback);
    Hihr_Handle* hihr = qzlManager->GetHrStatusHandle();
    EXPECT_EQ(hihr->getFunction(hihr, "update", &parm).get<decltype(&displayHIHRUpdate)>(), &displayHIHRUpdate);
}

// A correction table switched on, off or reset sets its channel through the
// SENSe handlers start-up hands the tables (no end-to-end client sees a
// missing one: the state item is written either way).
TEST_F(StartupTest, TheTablesSetTheirChannelsThroughTheSenseHandlers) {
    boot();
    EXPECT_EQ(tables_services.frequency, &scpi_sense_freq);
    EXPECT_EQ(tables_services.tableState, &scpi_sense_corr_cset_state);
}

// The positions of the slots left null in a services record, a record of
// pointers only.
using Slot = void (*)();
template <class Record>
std::vector<size_t> nullSlots(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % sizeof(Slot) == 0);
    std::array<std::uintptr_t, sizeof(Record) / sizeof(Slot)> words{};
    std::memcpy(words.data(), &record, sizeof record);
    std::vector<size_t> empty;
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == 0) empty.push_back(i);
    return empty;
}

// Each library's hooks are the slots of its services record, and start-up
// hands every one of them over: once the instrument is up no slot is left
// null (one left out is a service that silently does nothing).  With them
// the records the modules hand over as they start (the framework manager
// the registers' store, FPAN the small CCDF screen, the measurement the
// CCDF windows' questions) and the tables start-up names by pointer.
TEST_F(StartupTest, EveryServicesSlotIsHandedOverAtStartUp) {
    boot();
    ASSERT_NE(scpi_oldModelHooks, nullptr);
    ASSERT_NE(scpi_oldModelLanguages, nullptr);
    EXPECT_EQ(qvib_languageHooks, &language_qvibHooks);
    const struct {
        const char* record;
        std::vector<size_t> nullSlots;
    } records[] = {
        {"display_panelServices", nullSlots(display_panelServices)},
        {"display_languageServices", nullSlots(display_languageServices)},
        {"fpanel_services", nullSlots(fpanel_services)},
        {"meas_services", nullSlots(meas_services)},
        {"tables_services", nullSlots(tables_services)},
        {"scpi_services", nullSlots(scpi_services)},
        {"fp2_services", nullSlots(fp2_services)},
        {"status65x_services", nullSlots(status65x_services)},
        {"translation653_services", nullSlots(translation653_services)},
        {"remote_driverOpens", nullSlots(remote_driverOpens)},
        {"webInstrument", nullSlots(webInstrument)},
        {"lanManagerServices", nullSlots(lanManagerServices)},
        {"main_services", nullSlots(main_services)},
        {"saveRecall_store", nullSlots(saveRecall_store)},
        {"ccdfSmallScreen", nullSlots(ccdfSmallScreen)},
        {"ccdfMeasurement", nullSlots(ccdfMeasurement)},
        {"qvib_languageHooks", nullSlots(*qvib_languageHooks)},
        {"scpi_oldModelHooks", nullSlots(*scpi_oldModelHooks)},
        {"scpi_oldModelLanguages", nullSlots(*scpi_oldModelLanguages)},
    };
    for (const auto& r : records) EXPECT_EQ(r.nullSlots, std::vector<size_t>{}) << r.record << ": the slots left null";
}

// A watt entry's multiplier key has the front panel's helpers keep the
// edited pair of scale ends or limits apart, as a dBm entry does.
TEST_F(StartupTest, AWattEntryKeepsItsPairApartThroughTheFrontPanel) {
    boot();
    EXPECT_EQ(display_panelServices.adjustMaxMin, &fpanel_adjustMaxMin);
}

// Switches GPIB into the 653 language as SYSTem:LANGuage does: the new
// language, then the GPIB SCPI remote stopped, whose connection's end
// hands GPIB to the SCPI task.
void switchTo653(Qzl_Int32 lang = 4) {
    stateWrite(IST_lang_mode, 0, lang);
    taskSpawn("tStop", 50, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
        qzlRemoteControl->GpibRemoteStop();
        return 0;
    });
    kernelAdvance(1000);
}

double offsetOf(int channel) {
    Qzl_Float64 v = 0;
    istateHandle->safeRead(istateHandle, IST_sense_corr_gain2_mag, &v, channel, QZL_TYPE_F64);
    return v;
}

TEST_F(StartupTest, WithScpiAtPowerOnTheOldModelTaskWaitsForTheNextLanguage) {
    TASK_ID main = boot();
    EXPECT_EQ(taskNameToId("65x Management"), ERROR);
    EXPECT_EQ(LEGACY_process_pid, 0);
    EXPECT_FALSE(taskIsSuspended(main));  // still waiting on the readiness of SCPI
    EXPECT_EQ(startUpProgress().initialisationComplete, 1);

    switchTo653();
    EXPECT_NE(taskNameToId("65x Management"), ERROR);
    EXPECT_EQ(LEGACY_process_pid, taskNameToId("65x Management"));
    EXPECT_TRUE(taskIsSuspended(main));
    EXPECT_EQ(languageState().currentLang, 4);
    EXPECT_TRUE(languageState().F653_OK);
    EXPECT_EQ(languageState().stat_65xInit, 0) << "the parser loop runs";
}

// Each of the old-model values 2 to 5 runs the 653 personality on this
// dual-channel meter, and each run's end gives GPIB back to SCPI.
TEST_F(StartupTest, EveryOldModelValueRunsThe653) {
    boot();
    for (Qzl_Int32 lang : {2, 3, 4, 5}) {
        SCOPED_TRACE(lang);
        switchTo653(lang);
        EXPECT_EQ(languageState().currentLang, 4);
        EXPECT_TRUE(languageState().F653_OK);
        stateWrite(IST_lang_mode, 0, 0);
        languageState().parser_exit = 1;
        semGive(remote_mess_avail);
        kernelAdvance(1000);
        EXPECT_EQ(languageState().currentLang, 0);
        EXPECT_FALSE(languageState().F653_OK);
    }
}

// A channel offset of almost 1 is no offset to the 653: its run switches it
// off; 1.0001 is an offset.
TEST_F(StartupTest, The653RunSwitchesAnOffsetOfAlmostOneOff) {
    boot();
    const double magnitudes[] = {1.00005, 1.0001};
    for (int channel = 0; channel < 2; ++channel) {
        stateWrite(IST_sense_corr_gain2_state, channel, 1);
        Qzl_Float64 v = magnitudes[channel];
        istateHandle->safeWrite(istateHandle, IST_sense_corr_gain2_mag, &v, channel, QZL_TYPE_F64);
    }
    switchTo653();
    ASSERT_EQ(languageState().currentLang, 4);
    EXPECT_EQ(stateRead(IST_sense_corr_gain2_state, 0), 0);
    EXPECT_EQ(stateRead(IST_sense_corr_gain2_state, 1), 1);
    EXPECT_DOUBLE_EQ(offsetOf(1), 1.0001);
}

// A FETCH (capitals only) on a channel locked out until zeroed and
// calibrated answers the lock-out's error reading while the channel lacks
// either; one that has both is passed on to the meter.
TEST_F(StartupTest, TheFetchGuardAnswersForALockedOutChannel) {
    boot();
    switchTo653();
    ASSERT_NE(qv65x, nullptr);
    struct Case {
        const char* cmd;
        meas_modes_t mode;
        int channel;
        Qzl_Boolean zeroed, calibrated;
        const char* answer;   // null: passed on
        unsigned conditionsA = 0;  // the emulated condition bits of channel A
    };
    static const Case cases[] = {
        {"FETCH?\n", measure_A, 0, 0, 1, "+9.0037E+40\n"},
        {"FETCH?\n", measure_A, 0, 1, 0, "+9.0037E+40\n"},
        {"FETCH1?\n", ratio_A_over_B, 0, 0, 0, "+9.0037E+40\n"},
        {"FETCH?\n", measure_B, 1, 0, 1, "+9.0038E+40\n"},
        {"FETCH2?\n", diff_B_minus_A, 1, 1, 0, "+9.0038E+40\n"},
        {"FETCH?\n", measure_A, 0, 1, 1, nullptr},
        {"fetch?\n", measure_A, 0, 0, 0, nullptr},
        {"FETCH?\n", measure_A, 0, 1, 1, "+9.0031E+40\n", 0x0080},  // the device status first: no sensor on A
    };
    static std::vector<std::string> answers;
    answers.clear();
    taskSpawn("tFetch", 120, 0, 16384, [](long, long, long, long, long, long, long, long, long, long) {
        for (const Case& c : cases) {
            Channel* ch = channels[c.channel];
            ch->locked = 1;
            ch->haveZeroed = c.zeroed;
            ch->haveCalibrated = c.calibrated;
            qv65x->measMode = c.mode;
            qv65x->tracking_reg[0] = c.conditionsA;
            qv65x->tracking_reg[1] = 0;
            std::snprintf(bridge65x().outBuf65x, BRIDGE_BUFF_SIZE, "previous");
            send_command(c.cmd);
            answers.emplace_back(bridge65x().outBuf65x);
            ch->locked = 0;
        }
        return 0;
    });
    kernelAdvance(5000);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].cmd);
        if (cases[i].answer != nullptr)
            EXPECT_EQ(answers[i], cases[i].answer);
        else
            EXPECT_TRUE(answers[i] != "previous" && answers[i].rfind("+9.003", 0) != 0) << answers[i];
    }
}

// Leaving the 653 language tears its driver down and GPIB speaks SCPI on
// the connection the emulation kept.
TEST_F(StartupTest, Leaving653ReturnsGpibToScpi) {
    boot();
    switchTo653();
    ASSERT_TRUE(languageState().F653_OK);
    EXPECT_NE(qvibHandle65x, nullptr);
    stateWrite(IST_lang_mode, 0, 0);
    languageState().parser_exit = 1;
    semGive(remote_mess_avail);
    kernelAdvance(1000);
    EXPECT_EQ(languageState().currentLang, 0);
    EXPECT_FALSE(languageState().F653_OK);
    EXPECT_EQ(qvibHandle65x, nullptr);
    EXPECT_EQ(qvibHandleLatest, nullptr);
    EXPECT_NE(qvibHandleScpi, nullptr);
}

// An old-model driver that never opens does not silence GPIB: after the
// bounded wait the task logs it and GPIB speaks SCPI again.
TEST_F(StartupTest, AnOldModelDriverThatNeverOpensFallsBackToScpi) {
    SetV1PrintfLogThresholdLevel(logLevelFault);
    LogCapture console;
    boot();
    Remote_GpibOpen kept = remote_driverOpens.gpib65x;
    remote_driverOpens.gpib65x = nullptr;
    switchTo653();
    EXPECT_EQ(languageState().currentLang, 4) << "still waiting for the driver";
    kernelAdvance(PARSER_65X_INIT_TICKS * 10);
    EXPECT_EQ(languageState().currentLang, 0);
    EXPECT_EQ(stateRead(IST_lang_mode, 0), 0);
    EXPECT_FALSE(languageState().F653_OK);
    EXPECT_NE(qvibHandleScpi, nullptr) << "the GPIB SCPI connection runs again";
    EXPECT_NE(console.text().find("the old-model GPIB driver did not open; GPIB speaks SCPI."), std::string::npos);
    EXPECT_NE(taskNameToId("65x Management"), ERROR);
    remote_driverOpens.gpib65x = kept;
}

// The SCPI task reports itself ready at its start and at its branch's
// start: start-up spawns both remaining tasks and ends.
TEST_F(StartupTest, WithAnOldModelLanguageAtPowerOnStartUpRunsThrough) {
    powerOnLanguage = 4;
    TASK_ID main = boot();
    EXPECT_EQ(bridge65x().pon_language, 4);
    EXPECT_NE(taskNameToId("TADS"), ERROR);
    // No GPIB chip here: the branch gives its readiness once GPIB speaks SCPI again.
    kernelAdvance((PARSER_65X_INIT_TICKS + 200) * 10);
    EXPECT_NE(taskNameToId("65x Management"), ERROR);
    EXPECT_TRUE(taskIsSuspended(main));
}

// Powered on in the 653 language, the run's first hand-overs reach the
// meter's parser (the framework's GPIB connection, still waiting for bus
// input, parses them): the greeting clamps the averaging count.
TEST_F(StartupTest, PoweredOnIn653TheGreetingReachesTheMeter) {
    powerOnLanguage = 4;
    powerOnAverageCount = 1024;
    LogCapture console;
    gpibBusInstall();
    boot();
    for (int i = 0; i < 100 && stateRead(IST_sense_average_count, 0) != 512; ++i) kernelAdvance(100);
    ASSERT_EQ(languageState().currentLang, 4);
    EXPECT_EQ(stateRead(IST_sense_average_count, 0), 512);
    EXPECT_EQ(console.text().find("no answer in time"), std::string::npos);
}

// A single-channel meter powered on in the 651 language, driven by a
// controller: the language query is answered at the next talk, and the
// language command gives GPIB back to SCPI.
TEST_F(StartupTest, The651LanguageOnASingleChannelMeter) {
    singleChannel = true;
    powerOnLanguage = 1;   // the 651 language
    LogCapture console;
    gpibBusInstall();
    boot();
    for (int i = 0; i < 100 && !languageState().stat_enter65xParser; ++i) kernelAdvance(100);
    ASSERT_EQ(languageState().currentLang, 1);
    EXPECT_TRUE(languageState().F651_OK);
    EXPECT_FALSE(languageState().F652_OK);
    EXPECT_EQ(languageState().stat_enter65xParser, 1) << "the parser loop runs";
    GpibController bus;
    std::vector<int> at = bus.listeners();
    ASSERT_EQ(at.size(), 1u);
    const int a = at[0];
    // "S", then the rest of the query, then its line feed.
    ASSERT_TRUE(bus.write(a, "S", false)) << bus.error();
    ASSERT_TRUE(bus.write(a, "YST:LANG?", false)) << bus.error();
    ASSERT_TRUE(bus.write(a, "\n")) << bus.error();
    GpibRead r = bus.read(a, 100, 5000);
    EXPECT_EQ(r.data, "QV651A\n");
    EXPECT_EQ(r.end, GpibEnd::End);

    // A frequency is set only for a head that takes one.
    struct sensor* head = channels[0]->sensor;
    ASSERT_NE(head, nullptr);
    const sensor_t kept = head->type;
    struct Head {
        sensor_t type;
        const char* codes;
        double frequency;
    };
    const Head heads[] = {{{T_SERIES, KESTO, STD, 0}, "FR1.5GZ\n", 1.5e9},
                          {{T_SERIES, D_TYPE, STD, 0}, "FR2.5GZ\n", 1.5e9}};
    for (const Head& h : heads) {
        SCOPED_TRACE(h.codes);
        head->type = h.type;
        ASSERT_TRUE(bus.write(a, h.codes)) << bus.error();
        kernelAdvance(100);
        Qzl_Float64 f = 0;
        istateHandle->safeRead(istateHandle, IST_conf_frequency, &f, 0, QZL_TYPE_F64);
        EXPECT_DOUBLE_EQ(f, h.frequency);
    }
    head->type = kept;

    // Free running with settling, the response waits 1 s on range 1 and
    // 0.1 s on range 3 (at 100 ticks a second).
    struct Settling {
        const char* codes;
        char range;
        uint32_t least, below;
    };
    const Settling settling[] = {{"V1\n", 'I', 100, 150}, {"3\n", 'K', 10, 60}};
    for (const Settling& c : settling) {
        SCOPED_TRACE(c.codes);
        ASSERT_TRUE(bus.write(a, c.codes)) << bus.error();
        kernelAdvance(100);
        const uint32_t start = tickGet();
        r = bus.read(a, 100, 5000);
        const uint32_t took = tickGet() - start;
        ASSERT_GE(r.data.size(), 3u);
        EXPECT_EQ(r.data[1], c.range) << r.data;
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.below);
    }

    ASSERT_TRUE(bus.write(a, "SYSTEM:LANGUAGE SCPI\n")) << bus.error();
    kernelAdvance(1000);
    EXPECT_EQ(languageState().currentLang, 0);
    EXPECT_FALSE(languageState().F651_OK);
    EXPECT_EQ(stateRead(IST_lang_mode, 0), 0);
    ASSERT_TRUE(bus.write(a, "*IDN?\n")) << bus.error();
    r = bus.read(a, 200, 5000);
    EXPECT_EQ(r.end, GpibEnd::End);
    EXPECT_NE(r.data.find(','), std::string::npos) << r.data;
    EXPECT_EQ(console.text().find("no answer in time"), std::string::npos) << "every hand-over answered";
}

// The 652 greeting with a head the old model did not know shows the
// not-supported pop-up; when the greeting has already reported the sensor
// table (none selected) the pop-up adds no error of its own.
struct Greeting652 {
    Qzl_Int32 table;
    bool popUpError;
};

class StartupGreeting652 : public StartupTest, public ::testing::WithParamInterface<Greeting652> {};

TEST_P(StartupGreeting652, ThePopUpAddsNoSecondError) {
    singleChannel = true;
    powerOnLanguage = 2;   // the 652 language
    powerOnHead = sensor_t{Y_SERIES, X_TYPE, STD, 0};
    powerOnTable = GetParam().table;
    gpibBusInstall();
    boot();
    kernelAdvance(1500);   // the run's start, its greeting and the pop-up's five seconds
    ASSERT_EQ(languageState().currentLang, 2);
    HrScpiHandle* shr = qzlManager->GetGlobalHrScpiHandle();
    int popUpErrors = 0;
    for (;;) {
        Qzl_Int16 number = 0;
        char text[256] = {};
        shr->readQueue(shr, sizeof text, &number, text, nullptr);
        if (number == 0) break;
        popUpErrors += std::string(text).find("<Err>") != std::string::npos;
    }
    EXPECT_EQ(popUpErrors, GetParam().popUpError ? 1 : 0);
    EXPECT_EQ(stat652OKCheck, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, StartupGreeting652,
                         ::testing::Values(Greeting652{0, false}, Greeting652{3, true}));

TEST_F(StartupTest, FailedSpawnOfInitEndsStartUpWhileDisplayAndFrontPanelRun) {
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    failName = "INIT";
    LogCapture console;
    TASK_ID main = boot();
    EXPECT_TRUE(kernelRunUntil([&] { return taskExitStatus(main) != -1; }));
    std::string out = console.text();
    EXPECT_NE(out.find("Spawn INIT process failed! \n"), std::string::npos) << out;
    EXPECT_EQ(taskIdVerify(main), ERROR);
    EXPECT_EQ(taskExitStatus(main), 1);
    for (TASK_ID running : {display_process_pid, fplp_process_pid}) {
        EXPECT_EQ(taskIdVerify(running), OK);
        EXPECT_FALSE(taskIsSuspended(running));
    }
    EXPECT_EQ(taskNameToId("CALC"), ERROR);
    EXPECT_EQ(startUpProgress().initialisationComplete, 0);
    EXPECT_TRUE(display == nullptr || display->meas_window[UPPER_WINDOW] == nullptr ||
                display->meas_window[UPPER_WINDOW]->windowType == WND_DUMMY);
}

TEST_F(StartupTest, SpawnFailureIsQuietBelowTheWarningThreshold) {
    failName = "FPAN";
    LogCapture console;
    TASK_ID main = boot();
    // Its last steps may wait in host I/O (the log), which the clock does not wait for.
    EXPECT_TRUE(kernelRunUntil([&] { return taskExitStatus(main) != -1; }));
    EXPECT_EQ(console.text().find("Spawn"), std::string::npos);
    EXPECT_EQ(taskExitStatus(main), 1);
    EXPECT_EQ(taskNameToId("INIT"), ERROR);
}

TEST_F(StartupTest, MaintenanceBootStartsNoApplication) {
    hostSetBootFlags(0x1000);
    usrAppInit();
    kernelRunUntilIdle();
    kernelAdvance(300);
    EXPECT_EQ(taskNameToId("tMAIN"), ERROR);
    EXPECT_EQ(taskNameToId("DISP"), ERROR);
    EXPECT_EQ(GetV1PrintfLogThresholdLevel(), 3);
    EXPECT_EQ(sysClkRateGet(), 100);
    EXPECT_TRUE(callTrace_take().empty());
    // The shell's file commands find the blank flash formatted and mounted.
    EXPECT_TRUE(std::filesystem::exists(stateDir_ + "/tffs.format"));
    EXPECT_EQ(TFFS::Create("/tffs")->CreateDirectory("/m"), OK);
    EXPECT_TRUE(std::filesystem::is_directory(stateDir_ + "/tffs/m"));
}

TEST_F(StartupTest, LogThresholdShellCommands) {
    messOn();
    EXPECT_EQ(GetV1PrintfLogThresholdLevel(), 3);
    messOff();
    EXPECT_EQ(GetV1PrintfLogThresholdLevel(), 1);
}

// ---- power-up values --------------------------------------------------------------------

// A network restart that refuses a number of times, recording the tick of each call.
struct ScriptedRestart {
    int refusals;
    std::vector<uint32_t> calls;
    static bool call(void* context) {
        auto* self = static_cast<ScriptedRestart*>(context);
        self->calls.push_back(tickGet());
        return int(self->calls.size()) > self->refusals;
    }
};

TEST_F(StartupTest, NetworkRestartIsTriedAtMostFourTimesFiveSecondsApart) {
    struct Case {
        int refusals;
        std::vector<uint32_t> ticks;  // of the calls, from the first
    };
    const Case cases[] = {
        {0, {0}},
        {2, {0, 500, 1000}},
        {3, {0, 500, 1000, 1500}},
        {10, {0, 500, 1000, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        static ScriptedRestart restart;
        static int made;
        restart = ScriptedRestart{c.refusals, {}};
        made = 0;
        taskSpawn("tPower", 70, 0, 35000, [](long, long, long, long, long, long, long, long, long, long) {
            made = powerUp_restartNetwork(ScriptedRestart::call, &restart);
            return 0;
        });
        kernelRunUntilIdle();
        kernelAdvance(3000);
        ASSERT_FALSE(restart.calls.empty());
        std::vector<uint32_t> ticks;
        for (uint32_t t : restart.calls) ticks.push_back(t - restart.calls.front());
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(made, int(c.ticks.size()));
    }
}

TEST_F(StartupTest, OnlyTheFirstPowerUpOfAnErasedInstrumentCounts) {
    HardwareInit();
    QzlInit();
    stateWrite(IST_subOp2, 0, 0);  // what an uninitialised NV RAM may hold
    set_IStates_to_power_up_values();  // no LAN manager here: the network is left alone
    EXPECT_EQ(powerUpSeeds().firstTimePowerUp, 1);
    EXPECT_EQ(powerUpSeeds().powerUpAfterDownload, 0);
    EXPECT_EQ(stateRead(IST_subOp2, 0), 1);  // the whole state starts from its defaults
    stateWrite(IST_subOp2, 0, 0);
    set_IStates_to_power_up_values();
    EXPECT_EQ(powerUpSeeds().firstTimePowerUp, 0);
    EXPECT_EQ(stateRead(IST_subOp2, 0), 0);  // a later power-up keeps the state
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    ASSERT_TRUE(mb->GetNvRAMCtrlHandle()->SecureErase(nullptr));  // erased again
    set_IStates_to_power_up_values();
    EXPECT_EQ(powerUpSeeds().firstTimePowerUp, 1);
}

TEST_F(StartupTest, SingleTriggerAcquisitionBecomesContinuous) {
    struct Case {
        Qzl_Int32 mode, source;
        Qzl_Int32 newMode, newSource, continuous;
    };
    // Modes: 0 single, 1 continuous trigger, 2 free run.  Sources: 0 INT1,
    // 1 INT2, 2 EXT, 3 and 4 others, 5 IMMEDIATE, 6 INT.
    const Case cases[] = {
        {0, 0, 1, 0, 1}, {0, 1, 1, 1, 1}, {0, 2, 1, 2, 1}, {0, 6, 1, 6, 1},
        {0, 3, 2, 5, 1}, {0, 4, 2, 5, 1}, {0, 5, 2, 5, 1},
        {1, 3, 1, 3, 0}, {2, 0, 2, 0, 0},
    };
    HardwareInit();
    QzlInit();
    set_IStates_to_power_up_values();  // first power-up out of the way (no LAN manager)
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " source " << c.source);
        for (int ch = 0; ch < 4; ++ch) {
            stateWrite(IST_acquisitionMode, ch, c.mode);
            stateWrite(IST_trig_source, ch, c.source);
            stateWrite(IST_init_continuous, ch, 0);
        }
        set_IStates_to_power_up_values();
        for (int ch = 0; ch < 4; ++ch) {
            Qzl_Int32 mode = -1, source = -1, continuous = -1;
            mode = stateRead(IST_acquisitionMode, ch);
            source = stateRead(IST_trig_source, ch);
            continuous = stateRead(IST_init_continuous, ch);
            EXPECT_EQ(mode, c.newMode);
            EXPECT_EQ(source, c.newSource);
            EXPECT_EQ(continuous, c.continuous);
        }
    }
}

TEST_F(StartupTest, OtherPowerUpValues) {
    HardwareInit();
    QzlInit();
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    mb->GetNvRAMCtrlHandle()->BootInit();  // the first power-up is over: the state below is kept
    for (int i = 0; i < 2; ++i) {
        stateWrite(IST_sense_speed, i, 2);
        stateWrite(IST_trig_count, i, 9);
    }
    stateWrite(IST_fanDriveCtrl, 0, 0);
    qzlManager->SetGpibAddress(7);
    set_IStates_to_power_up_values();
    Qzl_Int32 v = -1;
    v = stateRead(IST_trig_runStop, 0);
    EXPECT_EQ(v, 1);
    for (int i = 0; i < 2; ++i) {
        v = stateRead(IST_sense_speed, i);
        EXPECT_EQ(v, 0);
        v = stateRead(IST_trig_count, i);
        EXPECT_EQ(v, 1);
    }
    v = stateRead(IST_diag_zero_drift_check, 0);
    EXPECT_EQ(v, 1);
    v = stateRead(IST_qvibAddress, 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(busRead16(MB_WINDOW + mbreg::GENERAL_CTRL) & MB_GC_FAN_DRIVE, 0);
    stateWrite(IST_fanDriveCtrl, 0, 1);
    set_IStates_to_power_up_values();
    EXPECT_EQ(busRead16(MB_WINDOW + mbreg::GENERAL_CTRL) & MB_GC_FAN_DRIVE, MB_GC_FAN_DRIVE);
}

// The VGA output follows the stored state at power-up; switching it stores
// the new state.
TEST_F(StartupTest, TheVgaOutputFollowsItsStoredState) {
    HardwareInit();
    QzlInit();
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    auto* host = static_cast<HostProcessorAssembly*>(hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
    ASSERT_NE(host, nullptr);
    mb->GetNvRAMCtrlHandle()->BootInit();
    HostHwOptionsCtrl* vga = host->GetHostHwOptionsCtrlHandle();
    for (int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        stateWrite(IST_vga_state, 0, stored);
        set_IStates_to_power_up_values();
        EXPECT_EQ((busRead16(MB_WINDOW + mbreg::GENERAL_CTRL) & MB_GC_VGA) != 0, stored == 1);
        EXPECT_EQ(vga->IsVgaOutputStateEnabled(), stored == 1);
    }
    EXPECT_TRUE(vga->SetVgaOutputState(true));
    EXPECT_TRUE((busRead16(MB_WINDOW + mbreg::GENERAL_CTRL) & MB_GC_VGA) != 0);
    EXPECT_EQ(stateRead(IST_vga_state, 0), 1);
}

// The secure erase runs while the hardware model is built, before any display
// object exists; its flag survives until the power-up values clear it.  The
// window defaults (both halves dual numeric) are written without warm start
// (the NV RAM's flag) or after an erase.
TEST_F(StartupTest, MemoryErasedAtPowerUpResetsTheWindowSettings) {
    struct Case {
        bool erase, warmStart, reset;
    };
    const Case cases[] = {{false, true, false}, {true, true, true}, {false, false, true}, {true, false, true}};
    FrontPanelOnBoard frontPanel;   // the panel asks for the erase
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "erase " << c.erase << " warm start " << c.warmStart);
        releaseBoot();
        panelSimSetSecureErase(c.erase);
        HardwareInit();
        EXPECT_EQ(memory_erase_pwrup, c.erase);
        QzlInit();
        auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
        ASSERT_TRUE(mb->GetNvRAMCtrlHandle()->SetWarmState(c.warmStart));
        for (int half : {0, 1}) stateWrite(IST_disp_wind_form, half, SINGLE_NUMERIC);
        set_IStates_to_power_up_values();
        for (int half : {0, 1})
            EXPECT_EQ(stateRead(IST_disp_wind_form, half), c.reset ? DUAL_NUMERIC : SINGLE_NUMERIC) << half;
        EXPECT_FALSE(memory_erase_pwrup);
    }
}

}  // namespace
