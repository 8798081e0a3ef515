/*
 * Turns a changed language selection into flags, a semaphore give and service calls that make the
 * running parser stop. The switches compare the selection with currentLang, then use lastLang,
 * stored beforehand by saveLastLang, to pick the way to stop it. currentLang is only read here.
 */
#include "src/display/language_switch.h"

#include <cstdio>

#include "platform/kernel.h"
#include "src/common/language_state.h"
#include "src/common/process_signals.h"
#include "src/meas/meas_state.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

// All null until filled in; a null service is skipped, yet the flags and semaphore around it still
// act.
DisplayLanguageServices display_languageServices = {};

namespace {

// currentLang's numbers of the older languages.
constexpr int32_t RUNS_651 = 1, RUNS_652 = 2, RUNS_653 = 4;
constexpr char SCPI_COMMAND[] = "syst:lang scpi\n";

Qzl_GenericEnum selected() { return istReadEnum(IST_lang_mode, 0, LANG_SCPI); }

void call(void (*service)()) {
    if (service != nullptr) service();
}

void wakeParser() {
    // Set before the give, so a task woken by it already finds the request.
    languageState().parser_exit = 1;
    if (remote_mess_avail != nullptr) semGive(remote_mess_avail);
}

void stopGpibRemote() {
    languageState().stat_languageSwitch = 1;
    call(display_languageServices.gpibRemoteStop);
}

// From another older language: the running parser ends or switches itself.
void endOlderParser(void (*close)()) {
    LanguageState& state = languageState();
    call(close);
    state.parser_exit = 1;
    state.SoftKeyEntered = 1;
    if (remote_mess_avail != nullptr) semGive(remote_mess_avail);
    state.statLang = 1;
}

void queueScpiLanguageCommand() {
    if (display_languageServices.queueMessage != nullptr) display_languageServices.queueMessage(SCPI_COMMAND);
    wakeParser();
}

}  // namespace

// Must run before IST_lang_mode is rewritten, because it stores the selection still held there.
void saveLastLang(Qzl_GenericEnum requested) {
    if (int32_t(requested) != languageState().currentLang) languageState().lastLang = int32_t(selected());
}

// For example, with Channel_Mode_65x 0 and both currentLang and lastLang 1, selecting LANG_QV652
// calls close651 and sets statLang, so further calls return until it is 0 again.
void switchTo65X_Lang() {
    LanguageState& state = languageState();
    if (state.statLang != 0) return;   // a switch is still under way
    const Qzl_GenericEnum lang = selected();
    const bool fromScpi = state.lastLang == LANG_SCPI;
    if (state.Channel_Mode_65x == 2) {
        if (lang == LANG_QV653 && state.currentLang != RUNS_653 && fromScpi) stopGpibRemote();
        return;
    }
    if (lang == LANG_QV652 && state.currentLang != RUNS_652) {
        fromScpi ? stopGpibRemote() : endOlderParser(display_languageServices.close651);
    } else if (lang == LANG_QV651A && state.currentLang != RUNS_651) {
        std::fputs("Switching to QV651A language\n", stderr);
        fromScpi ? stopGpibRemote() : endOlderParser(display_languageServices.close652);
    }
}

void switchBackToSCPI_Lang() {
    LanguageState& state = languageState();
    if (state.Channel_Mode_65x != 1) {
        queueScpiLanguageCommand();
        return;
    }
    // A lastLang other than these two leaves the parser running.
    if (state.lastLang == LANG_QV652) queueScpiLanguageCommand();
    else if (state.lastLang == LANG_QV651A) wakeParser();
}

void switchToSCPI_Lang() { vantor1_printf(logLevelDebug, "Switching to SCPI language set\n"); }
