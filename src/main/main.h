// The application's start-up: the start-up task tMAIN, the processes it
// starts and the globals, semaphores and message queues it creates.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/common/process_signals.h"
#include "src/meas/calibrator.h"
#include "src/saveRecall/save_recall.h"

class Splash;
class PMManager;
class CfTable;
struct Pit_Tag;

// ---- objects built by start-up ----------------------------------------------------
extern Splash* splash;
extern PMManager* PmManager;
extern Pit_Tag* pit;

// How far start-up has come: the web server started once, and every
// process started.
struct StartUpProgress {
    int32_t webServerStarted = 0;
    uint8_t initialisationComplete = 0;
};
StartUpProgress& startUpProgress();

// ---- task ids ---------------------------------------------------------------------------
extern TASK_ID fplp_process_pid;
extern TASK_ID measurement_init_process_pid;
extern TASK_ID scpi_process_pid;
extern TASK_ID TADS_process_pid;
extern TASK_ID LEGACY_process_pid;

// ---- operations ---------------------------------------------------------------------------
void usrAppInit();
int starttheapp();
int go();
void mainAppStart();
int execute_process(const char* name, int priority, int stackSize, void (*entry)(), TASK_ID* pid);
void set_IStates_to_power_up_values();
// Calls restart until it accepts, at most 4 times, 500 ticks apart; the calls made.
int powerUp_restartNetwork(bool (*restart)(void* context), void* context);
// A log line of the widget library into the instrument's log (what start-up
// hands the library).
enum class SorrelLogLevel;
void logSorrelLine(SorrelLogLevel level, const char* line);
void setup_colour_logging();
void messOn();
void messOff();

// What start-up goes through that a test replaces: the spawn of its
// processes (taskSpawn).
struct MainServices {
    TASK_ID (*spawn)(const char* name, int priority, int options, int stackSize, TASK_ENTRY entry, long arg);
};
extern MainServices main_services;
