// The state the 652/653 action routines share, and their common steps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "src/common/language_state.h"

// The longest formatted SCPI string.
inline constexpr int SCPI_BUFF_SIZE = 80;

// The action routines' services: how they send SCPI text, send_command (the
// bridge) from the start; a test may record in its place.
struct Translation653Services {
    int (*sendScpi)(const char* cmd);
};
extern Translation653Services translation653_services;
inline int sendScpi_653(const char* cmd) { return translation653_services.sendScpi(cmd); }

// Formats the SCPI text and sends it.
template <typename... Args>
void sendFormatted_653(const char* format, Args... args) {
    char scpi_buff[SCPI_BUFF_SIZE];
    std::snprintf(scpi_buff, sizeof scpi_buff, format, args...);
    sendScpi_653(scpi_buff);
}

// The channel (0 A, 1 B) has a Kesto head.
bool sensorIsKesto_653(int channel);
// The display's active window.
int activeWindow_653();

// Waits for a running zero or calibration to end ("*OPC?").
void waitForZeroCalDone();
// Loads `text` as the answer to the controller's next talk address.
void answer(const char* text);
