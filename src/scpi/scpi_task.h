// The SCPI task: the command language GPIB speaks, and the hand-over of the
// old-model emulation's SCPI text to the GPIB SCPI parser.
#pragma once

#include <cstdint>

// The bound on the wait for an old-model GPIB driver to open (chosen): past
// it the task logs it and GPIB speaks SCPI again.
inline constexpr int PARSER_65X_INIT_TICKS = 3000;

// Task SCPI; never returns.
void scpi_process();
// Runs `cmd` (a program message ending in a line feed, at most 1499
// characters) on the GPIB SCPI parser and waits for it: 0 with its response
// text in outBuf65x (empty for none), -1 when the parser did not finish in
// time (the response then empty, the time-out logged) or the bridge has no
// string driver.
int sender(const char* cmd);
