// Levelled logging.  Every source file logs through vantor1_printf or its own
// copy of the pell_printf inline; both hand their text to LoggingPrintf, which
// builds whole lines in a ring of line buffers, aligns them after the log
// task's prefix, colours them per task when colour logging is on, and passes
// each finished line to the log task.  LogCtrl switches the log device between
// the console, the null device and one TCP client on port 1234.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "qzl/core/qzl_types.h"

enum aLogLevel {
    logLevelFatal = 0,
    logLevelFault = 1,
    logLevelWarning = 2,
    logLevelInfo = 3,
    logLevelDebug = 4,
    logLevelOFF = 0,
    logLevelON = 4,
};

// Happenings of the logging calls.
inline constexpr Qzl_Happening errLoggingOpFailed = 211;
inline constexpr Qzl_Happening errLoggingBadFd = 212;

// A message of level L prints when L <= the threshold (1 at load time).
extern int32_t v1printfLogThresholdLevel;

constexpr int LOG_LINE_MAX = 238;     // characters of a line before its ending
constexpr int LOG_RING_LINES = 256;

#define LOG_PRINTF_CHECK(f, a) __attribute__((format(printf, f, a)))

Qzl_Happening vantor1_printf(int level, const char* format, ...) LOG_PRINTF_CHECK(2, 3);
Qzl_Happening SetV1PrintfLogThresholdLevel(int32_t level);
int32_t GetV1PrintfLogThresholdLevel();
Qzl_Happening SetLogFd(int fd);
int timestampStr(char* text);
// Writes indent times three spaces, then the formatted text, to fd; the text
// is cut to the 200-byte buffer.
int miprintf(int fd, int indent, const char* format, ...) LOG_PRINTF_CHECK(3, 4);

// The back end: builds lines and hands them to the log task.  Returns the
// number of characters formatted, or -1 (interrupt level, formatting error,
// line cut at LOG_LINE_MAX characters).
int LoggingPrintf(int indent, const char* format, va_list args);
// Appends up to `length` characters of text to the line buffer so that it
// never holds more than LOG_LINE_MAX; -1 when it was cut or is now full.
int AppendStr(const char* text, int length, char* buffer);

// The logging inline every source file carries: prints when the threshold is
// at least logLevelWarning.
static inline int pell_printf(const char* format, ...) LOG_PRINTF_CHECK(1, 2);
static inline int pell_printf(const char* format, ...) {
    if (v1printfLogThresholdLevel < logLevelWarning) return 0;
    va_list args;
    va_start(args, format);
    int result = LoggingPrintf(0, format, args);
    va_end(args);
    return result == -1 ? 0x30011 : 0;
}

// ---- task colours -----------------------------------------------------------------
struct TaskColour {
    int32_t tid;          // -1: free
    uint32_t attrib;      // bit 0: bold foreground
    char colour[12];      // ESC [ bold ; 3 fg ; 4 bg m
};
constexpr int TASK_COLOURS = 9;       // the last one ends the table
extern TaskColour tCol[TASK_COLOURS];
extern int32_t colourLoggingOn;
extern const char* const colourName[8];
extern const char defaultColours[];

int ColourLogging(int on);
int ParseColour(const char* name, bool* bold);
int SetTaskColour(long tid, const char* foreground, const char* background);
int UnsetTaskColour(long tid);
TaskColour* GetTaskColour(long tid);
TaskColour* GetFreeEntry();
void FixLogColours();
void ShowColours();
void ShowTaskColours();

// ---- log device ---------------------------------------------------------------------
class LogCtrl {
public:
    static void Init();            // opens the null device, spawns tLogCtrl
    static void LogToLan();
    static void LogToConsole();
    static void LogToNull();
    static bool LoggingToConsole();
    static int GetLanLogFd();
    static void SetLanLogFd(int fd);
    static int GetActiveFd();
    static void WaitForConnection();  // body of tLogCtrl
    // Ends tLogCtrl (program exit, tests): the listening socket is closed and
    // logging goes back to the console.
    static void Stop();

private:
    static void SwitchTo(int fd);
};
void LogToSerial();
bool CLoggingToConsole();

// ---- time base: 25 MHz, 40 ns a tick ------------------------------------------------------
enum tb_resolution { tb_ns = 0, tb_us = 1, tb_ms = 2, tb_s = 3 };
void tb_get(uint64_t* time);
void tb_show_duration(uint64_t ticks, tb_resolution resolution, int level);
void micro_delay(uint32_t microseconds);
