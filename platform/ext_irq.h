// External interrupt lines of the host processor.  A board model raises a
// line; the routine connected to it runs as an interrupt handler (intRaise,
// platform/kernel.h).  The motherboard's FPGA interrupt arrives on line 31.
#pragma once

#include "platform/kernel.h"

constexpr int EXT_IRQ_LINES = 32;
constexpr int EXT_IRQ_MOTHERBOARD_FPGA = 31;
constexpr int EXT_IRQ_CHAIN = 4;

using ExtIrqHandler = void (*)(long);

// Up to EXT_IRQ_CHAIN routines per line, run in the order connected.  ERROR
// for a line out of range, a null routine or a full line.
STATUS extIrqConnect(int line, ExtIrqHandler handler, long arg);
// Removes every routine of the line.
void extIrqDisconnect(int line);
bool extIrqConnected(int line);
// Runs the line's routine as an interrupt; false when nothing is connected.
// Never call it holding the bus lock (BusCycleLock).
bool extIrqRaise(int line);
