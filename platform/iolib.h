// I/O services of the host kernel that logging relies on: the log task
// (logMsg), the null device and standard-I/O redirection per task or for the
// whole system.
#pragma once

#include "platform/kernel.h"

// ---- log task ------------------------------------------------------------------
// Queues a message for the log task "tLogTask", which prints it to the log
// descriptor prefixed by "0x<task id> (<task name>): " ("interrupt: " from an
// interrupt handler).  The format and any %s argument are kept by pointer
// until the log task prints them, so they must stay valid meanwhile.  Up to six
// arguments (integers or pointers cast to long; no floating point).  Callable
// from interrupt context.  Returns the number of bytes of the format, or ERROR
// when the queue (256 messages) is full and the message is lost.  The log task
// writes a line at once, holding the CPU, when the descriptor takes it without
// waiting (so in a test the line is there once the log task has run); else it
// waits in host I/O for the descriptor.
int logMsg(const char* fmt, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0, long a6 = 0);
STATUS logFdSet(int fd);      // where the log task prints (standard error at start)
int logFdGet();
int logLostCount();           // messages dropped on a full queue
// Called in the log task when the log descriptor is a stream connection whose
// peer has gone (closed its end or reset it), before a line is written to
// it; also when such a write fails.  The handler moves the log elsewhere
// (logFdSet), and the line is written to the descriptor in force then.
using LogFdLostHandler = void (*)(int fd);
void logFdLostHandlerSet(LogFdLostHandler handler);   // nullptr: none (the start)

// ---- devices --------------------------------------------------------------------
constexpr const char* NULL_DEVICE_NAME = "/null";
// Opens a device or host file: NULL_DEVICE_NAME is the null device (writes
// vanish, reads give end of file); a name on a mounted flash volume
// ("/tffs/...", platform/tffs_fs.h) is a file of that volume; any other name
// is a host path.  A host
// descriptor, or ERROR.
int ioOpen(const char* name, int flags, int mode = 0);

// ---- standard I/O redirection -------------------------------------------------------
// Standard descriptors 0, 1, 2 of the system (start: the host's 0, 1, 2) and of
// single tasks (a task without its own uses the system's).  The process's own
// stdout and stderr are not touched: code that prints through the redirected
// standard I/O uses stdPrintf/ioTaskStdGet.
STATUS ioGlobalStdSet(int stdFd, int fd);
int ioGlobalStdGet(int stdFd);
STATUS ioTaskStdSet(TASK_ID tid, int stdFd, int fd);   // tid 0: the caller; fd -1: back to the system's
int ioTaskStdGet(TASK_ID tid, int stdFd);              // tid 0: the caller

// Formatted output to a descriptor (one write) and to the caller's standard
// output or error.  The number of bytes written, or ERROR.
int fdprintf(int fd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int stdPrintf(int stdFd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
