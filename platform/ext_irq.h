// External interrupt lines of the host processor.  A board model raises a
// line; the routine connected to it runs as an interrupt handler (intRaise,
// platform/kernel.h).  The motherboard's FPGA interrupt arrives on line 31.
#pragma once

#include "platform/kernel.h"

constexpr int EXT_IRQ_LINES = 32;
constexpr int EXT_IRQ_MOTHERBOARD_FPGA = 31;

using ExtIrqHandler = void (*)(long);

// One routine per line; a second connect replaces the first.  ERROR for a
// line out of range or a null routine.
STATUS extIrqConnect(int line, ExtIrqHandler handler, long arg);
void extIrqDisconnect(int line);
bool extIrqConnected(int line);
// Runs the line's routine as an interrupt; false when nothing is connected.
// Never call it holding the bus lock (BusCycleLock).
bool extIrqRaise(int line);
