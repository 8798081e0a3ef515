// The semaphores, queues and flags by which start-up and the processes it
// starts signal one another.  Start-up (src/main) creates them before it
// starts the first process; the processes and the remote objects only use
// them, so they live here, below both.
#pragma once

#include "platform/kernel.h"

// Set by the boot-time secure erase while the hardware model is built, long
// before the display exists; read and cleared by the power-up state values.
extern bool memory_erase_pwrup;

extern SEM_ID processReadySemaphore;  // each process gives it once it is ready
extern SEM_ID scpiGuardSemaphore;
extern SEM_ID resetSemaphore;
extern MSG_Q_ID legacy_mess_avail;
extern SEM_ID remote_mess_avail;
extern SEM_ID remote_mess_processed;
extern SEM_ID TADS_received_sem;
extern SEM_ID command_processed_sem;
extern SEM_ID LanguageSwitchSemaphore;
extern SEM_ID SCPIParserDataSending;
extern SEM_ID Parser65xInit;
extern SEM_ID lock65xToScpiParser;

constexpr int LEGACY_MESS_MAX = 8;
constexpr int LEGACY_MESS_LEN = 150;
