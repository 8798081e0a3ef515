#include "src/yacc/language.h"

#include <string>

#include "platform/kernel.h"
#include "src/common/standin_trace.h"
#include "src/common/process_signals.h"

int32_t currentLang = 0;
int32_t languagePowerOn = 0;
int32_t languageRequested = 0;

namespace {
void language_enter(int32_t lang) {
    currentLang = lang;
    standin_trace("SCPI language " + std::to_string(lang));
    semGive(processReadySemaphore);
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
        language_enter(languageRequested);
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
