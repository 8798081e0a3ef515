/*
 * Defines the one instance of each shared handle and flag; the handles are null until start-up has
 * created their objects, so no process may use them earlier.
 */
#include "src/common/process_signals.h"

bool memory_erase_pwrup = false;

SEM_ID processReadySemaphore = nullptr;
SEM_ID scpiGuardSemaphore = nullptr;
SEM_ID resetSemaphore = nullptr;
MSG_Q_ID legacy_mess_avail = nullptr;
std::atomic<bool> legacy_notice_pending{false};
SEM_ID remote_mess_avail = nullptr;
SEM_ID remote_mess_processed = nullptr;
SEM_ID TADS_received_sem = nullptr;
SEM_ID command_processed_sem = nullptr;
SEM_ID LanguageSwitchSemaphore = nullptr;
SEM_ID SCPIParserDataSending = nullptr;
SEM_ID Parser65xInit = nullptr;
SEM_ID lock65xToScpiParser = nullptr;
