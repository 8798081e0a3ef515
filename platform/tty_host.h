// The host's side of a serial channel (platform/tty.h): the master end of
// its pseudo-terminal, for the model of the device at the other end of the
// cable.  One device per name and kernel session: a new session (a test's
// next kernelInit, a restart) gets a fresh pseudo-terminal.
#pragma once

#include <cstddef>
#include <string>

struct TtyMaster;

// The firmware's open of a channel (through ioOpen): a descriptor of its
// slave end, or ERROR.
int ttyOpen(const char* name);

// The master end of the channel `name` ("/tyCo/1"); created with the
// channel.  Null when the host has no pseudo-terminals.
TtyMaster* ttyMasterGet(const char* name);
// Reads one line (up to and with its line feed, or `maxBytes` bytes) as the
// firmware's reads in line mode do; waits in the kernel.  ERROR when
// cancelled.
int ttyMasterReadLine(TtyMaster* master, char* buffer, size_t maxBytes);
int ttyMasterWrite(TtyMaster* master, const char* buffer, size_t nBytes);
// Bytes the master end wrote that the firmware has not read yet.
size_t ttyMasterUnread(TtyMaster* master);
// Ends a read of the master end that waits.
void ttyMasterCancel(TtyMaster* master);
// Path of the slave end on the host (for the record; the firmware opens the
// channel by its name).
std::string ttyMasterSlavePath(TtyMaster* master);
