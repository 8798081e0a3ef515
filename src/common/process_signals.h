// The semaphores, queues and flags by which start-up and the processes it
// starts signal one another.  Start-up (src/main) creates them before it
// starts the first process; the processes and the remote objects only use
// them, so they live here, below both.
#pragma once

#include <atomic>

#include "platform/kernel.h"

// Set by the boot-time secure erase while the hardware model is built, long
// before the display exists; read and cleared by the power-up state values.
extern bool memory_erase_pwrup;

// All but scpiGuardSemaphore and lock65xToScpiParser only signal.
extern SEM_ID processReadySemaphore;  // each process gives it once it is ready
extern SEM_ID scpiGuardSemaphore;     // the channels' event hand-shakes: one armed at a time (channel_events)
extern SEM_ID resetSemaphore;         // the calculation task's acknowledgement of a reset
extern MSG_Q_ID legacy_mess_avail;
extern SEM_ID remote_mess_avail;
extern SEM_ID remote_mess_processed;
extern SEM_ID TADS_received_sem;      // wakes the old-model languages' talker task
extern SEM_ID command_processed_sem;
extern SEM_ID LanguageSwitchSemaphore;   // the GPIB SCPI connection's end hands the bus to the language task
extern SEM_ID SCPIParserDataSending;     // the same hand-over while an old-model command is being sent
extern SEM_ID Parser65xInit;             // the old-model GPIB connection is set up
extern SEM_ID lock65xToScpiParser;       // the old-model parser's calls into the SCPI parser

// A GPIB-only notice is queued for the old-model management task or being
// shown: set_interface queues no other meanwhile, so that a burst of
// messages on another interface holds at most one of the queue's places
// and the task for at most one notice, and no GPIB request is dropped.
// Set by set_interface, cleared by the management task once it is done
// with the notice (or by set_interface when the queue refused it).
extern std::atomic<bool> legacy_notice_pending;

constexpr int LEGACY_MESS_MAX = 8;
constexpr int LEGACY_MESS_LEN = 150;
