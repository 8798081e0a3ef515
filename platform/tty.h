// Serial channels of the host processor board.  "/tyCo/1", the channel to
// the front-panel processor, is a pseudo-terminal: the firmware opens its
// slave end through ioOpen and the panel's model (platform/panel_sim.h)
// holds the master end.
//
// The channel starts in raw mode.  FIOSETOPTIONS with OPT_LINE gives the
// line mode the panel link uses: a read returns at the first line feed (or
// when the caller's buffer is full) and no byte other than the line feed
// ends a line; with OPT_TANDEM the bytes XON (0x11) and XOFF (0x13) are the
// flow control of the channel's output and are not delivered.  Nothing else
// is special: no echo, no CR/LF translation, every other byte is data.
//
// A read waits in the kernel until the other end has written; so a task
// reading the channel waits on the kernel's clock like any task pending on a
// semaphore, and on the virtual clock a test sees every exchange in order,
// at the tick it happens.  FIOCANCEL ends a read that waits (it returns
// ERROR).  Writes on the channel, reads and ioctl go through ioRead,
// ioWrite and ioIoctl; other descriptors pass through to the host.
#pragma once

#include <cstddef>

#include "platform/kernel.h"

constexpr int FIOFLUSH = 2;
constexpr int FIOBAUDRATE = 4;
constexpr int FIOSETOPTIONS = 3;
constexpr int FIOGETOPTIONS = 19;
constexpr int FIOCANCEL = 21;

constexpr int OPT_ECHO = 0x01;
constexpr int OPT_CRMOD = 0x02;
constexpr int OPT_TANDEM = 0x04;
constexpr int OPT_7_BIT = 0x08;
constexpr int OPT_MON_TRAP = 0x10;
constexpr int OPT_ABORT = 0x20;
constexpr int OPT_LINE = 0x40;
constexpr int OPT_RAW = 0;

constexpr const char* PANEL_TTY_NAME = "/tyCo/1";

// Bytes read (0 only for a zero count), or ERROR.
int ioRead(int fd, char* buffer, size_t maxBytes);
// Bytes written, or ERROR.
int ioWrite(int fd, const char* buffer, size_t nBytes);
// FIOSETOPTIONS (options), FIOGETOPTIONS, FIOBAUDRATE (50 .. 115200),
// FIOFLUSH, FIOCANCEL on a serial channel; ERROR for others.
int ioIoctl(int fd, int function, long arg);
STATUS ioClose(int fd);
