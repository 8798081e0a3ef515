// Sharing the host board FPGA's interrupt (external interrupt 31) among
// several routines.  The dispatcher calls every connected routine with its
// parameter, from the first connected to the last, at interrupt level; it
// neither tests nor clears a source: each routine asks its own device.
//
// A second, independent list (the "65x" functions) works the same way on the
// same interrupt.
#pragma once

#include "platform/kernel.h"

using FPGA_INT_ROUTINE = void (*)(long);

// Initialises the list once: 0; later calls return the current status (0).
int fpgaIntLibInit();
// Appends the routine; the first successful call connects the dispatcher.
// -1 when the list is not initialised, no memory is left or the interrupt
// cannot be connected (the routine is then not added).
int fpgaIntConnect(FPGA_INT_ROUTINE routine, long parameter);
// Removes every entry of the routine: 0, or -1 when there was none or the
// list is not initialised.
int fpgaIntDisconnect(FPGA_INT_ROUTINE routine);
// The dispatcher (interrupt level).
void fpgaInt();

int fpgaIntLibInit65x();
int fpgaIntConnect65x(FPGA_INT_ROUTINE routine, long parameter);
int fpgaIntDisconnect65x(FPGA_INT_ROUTINE routine);
void fpgaInt65x();

// Forgets both lists, as a power cycle does (the host layer's restart and
// tests); the interrupt connection itself belongs to the board.
void fpgaIntLibReset();
