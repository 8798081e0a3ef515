// The SCPI task: the command language GPIB speaks, and the hand-over of the
// old-model emulation's SCPI text to the GPIB SCPI parser.
#pragma once

#include <cstdint>

// The bound on the wait for an old-model GPIB driver to open (chosen): past
// it the task logs it and GPIB speaks SCPI again.
inline constexpr int PARSER_65X_INIT_TICKS = 3000;

// The old-model command languages GPIB may speak, which live above the task
// (the emulation of src/yacc, the wrappers of src/65x): handed over at
// start-up by src/main, before the task starts.  Without them GPIB speaks
// SCPI whatever the language selected, and sender() fails.
struct ScpiOldModelLanguages {
    void (*setUp)(int32_t powerOnLanguage);  // the bridge's buffers and string driver, at the task's start
    void (*setChopRate)();                   // the CW chopper, as a 652/653 run starts
    void (*open651)();                       // the 651 driver record
    void (*parse651)();                      // the 651 parser loop, until another language is selected
    void (*open65x)();                       // the 652/653 driver record
    void (*greet65x)();                      // the 652/653 announcement
    void (*parse65x)();                      // the 652/653 parser loop, until another language is selected
    bool (*loadCommand)(const char* cmd);    // sender(): the text into the string driver; false without one
    void (*keepResult)(bool answered);       // sender(): the response text kept for the caller, or none
};
extern const ScpiOldModelLanguages* scpi_oldModelLanguages;

// Task SCPI; never returns.
void scpi_process();
// Runs `cmd` (a program message ending in a line feed, at most 1499
// characters) on the GPIB SCPI parser and waits for it: 0 with its response
// text in outBuf65x (empty for none), -1 when the parser did not finish in
// time (the response then empty, the time-out logged) or the bridge has no
// string driver.
int sender(const char* cmd);
