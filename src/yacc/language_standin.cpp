#include "src/yacc/language.h"

#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/qvib/qvib.h"
#include "qzl/qvib/qvib_language.h"
#include "src/common/process_signals.h"
#include "src/common/standin_trace.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

int32_t currentLang = 0;
void (*language_gpibRemoteStart)() = nullptr;
int32_t languagePowerOn = 0;
int32_t lastLang = 0;
volatile int16_t parser_exit = 0;
volatile uint8_t stat_languageSwitch = 0;
volatile int32_t stat_scpi_init = 0;
int32_t Channel_Mode_65x = 0;
bool F651_OK = false, F652_OK = false, F653_OK = false;
Qv651Language qv651;
uint8_t cmd_legacy_isr_buff[CMD_LEGACY_ISR_BUFF_SIZE] = {};

// ---- the GPIB driver's hooks ------------------------------------------------------------------
// The least the old-model bus layer must do, each call recorded: the flags
// read as they stand, no old-model response is ever loaded, and the DAC
// holdoff is released where the bus layer would release it.
namespace {
void record(const char* what) { standin_trace(std::string("65x bus ") + what); }

std::int32_t hookCurrentLang() { return currentLang; }
bool hookParserExit() { return parser_exit == 1; }
bool hookF651() { return F651_OK; }
bool hookF65x() { return F652_OK || F653_OK; }
std::int32_t hookChannelMode() { return Channel_Mode_65x; }
bool hookNo() { return false; }
std::int32_t hookZero() { return 0; }
std::uint8_t hookNoByte() { return 0; }
void hookNothing() {}
void hookSemWith(int) {}
void releaseDac() {
    record("DAC release");
    if (qvibHandleLatest != nullptr) qvib_auxCommand(qvibHandleLatest, 0x01);
}
void dcas651(Qvib_Handle*) { record("651 DCAS"); }
void ifc651() { record("651 IFC"); }
void dcas65x() {
    record("DCAS");
    if (qvibHandleLatest != nullptr) qvib_auxCommand(qvibHandleLatest, 0x01);
}
void get65x() { record("GET"); }
void spas65x() { record("SPAS"); }
void unc65x() { record("UNC"); }
void tads() { record("TADS"); }
void toRemote65x() { record("to remote"); }
void toRemote651() { record("651 to remote"); }
void toLocal65x() { record("to local"); }
void byteIn(Qvib_Handle*, std::uint8_t) {}
void commandReceived() { record("message received"); }
}  // namespace

// The language globals the driver reads; FNotScpiCMDSend
// and Gpib_Init are the remote interfaces' (0 while no bridge runs).
const Qvib_LanguageHooks language_qvibHooks = {
    hookCurrentLang, hookNo,      hookNo,          hookParserExit, hookF651,  hookF65x,       hookNo,
    hookNo,          hookNo,      hookNothing,     hookNo,         hookNo,    hookChannelMode, hookNothing,
    hookNo,          hookNo,      hookNo,          hookSemWith,    dcas651,   ifc651,         dcas65x,
    get65x,          spas65x,     unc65x,          releaseDac,     tads,      toRemote65x,    toRemote651,
    toLocal65x,      byteIn,      hookNoByte,      hookNo,         byteIn,    commandReceived, hookNothing,
    hookZero,        hookNoByte,  hookNo,          hookNothing,    hookNothing, hookNo,       hookNo,
    cmd_legacy_isr_buff,
};

void vMSG_Q_Request() {
    standin_trace("65x request " + std::to_string(cmd_legacy_isr_buff[0]));
    if (legacy_mess_avail != nullptr)
        msgQSend(legacy_mess_avail, reinterpret_cast<char*>(cmd_legacy_isr_buff), CMD_LEGACY_ISR_BUFF_SIZE, NO_WAIT,
                 MSG_PRI_NORMAL);
}

namespace {
void language_enter(int32_t lang) {
    currentLang = lang;
    standin_trace("SCPI language " + std::to_string(lang));
    semGive(processReadySemaphore);
}

// The old-model languages are not built: a switch into one returns to SCPI
// at once and the GPIB SCPI connection starts again, so that a switch never
// leaves the instrument without GPIB.
void language_handOver() {
    Is_Handle is = istateHandle;
    Qzl_GenericEnum requested = 0;
    if (is != nullptr) is->safeRead(is, IST_lang_mode, &requested, 0, QZL_TYPE_ENUM);
    language_enter(requested);
    // A GPIB connection that ended in SCPI (one without a bus driver ends at
    // once) is not started again: that would loop.
    if (requested == 0) return;
    vantor1_printf(logLevelWarning, "Command language %d is not available; SCPI stays.\n", int(requested));
    standin_trace("language " + std::to_string(requested) + " not available");
    Qzl_GenericEnum scpi = 0;
    currentLang = 0;
    lastLang = 0;
    parser_exit = 0;
    if (is != nullptr) is->safeWrite(is, IST_lang_mode, &scpi, 0, QZL_TYPE_ENUM);
    if (language_gpibRemoteStart != nullptr) language_gpibRemoteStart();
}
}  // namespace

void scpi_process() {
    language_enter(languagePowerOn);
    if (languagePowerOn != 0) semGive(processReadySemaphore);
    for (;;) {
        if (semTake(LanguageSwitchSemaphore, WAIT_FOREVER) != OK) {
            taskSuspend(0);
            continue;
        }
        language_handOver();
    }
}

void TADS_process() {
    for (;;)
        if (semTake(TADS_received_sem, WAIT_FOREVER) != OK) taskSuspend(0);
}

void LEGACY_process() {
    standin_trace("65x Management running");
    char message[LEGACY_MESS_LEN];
    for (;;)
        if (msgQReceive(legacy_mess_avail, message, sizeof message, WAIT_FOREVER) == ERROR) taskSuspend(0);
}
