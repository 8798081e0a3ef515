// The state the 652/653 action routines share, and their common steps.
#pragma once

#include <cstdint>

#include "src/common/language_state.h"

// Work buffer for formatted SCPI strings.
inline constexpr int SCPI_BUFF_SIZE = 80;
extern char scpi_buff[SCPI_BUFF_SIZE];

// How the action routines send SCPI text: send_command (the bridge); a test
// may record in its place.
extern int (*sendScpi_653)(const char* cmd);

// Waits for a running zero or calibration to end ("*OPC?").
void waitForZeroCalDone();
// Loads `text` as the answer to the controller's next talk address.
void answer(const char* text);
