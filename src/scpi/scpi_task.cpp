// The SCPI task: which command language GPIB speaks.  It starts the GPIB
// remote object that fits the language, runs an old-model parser loop for
// as long as that language stays selected, tears the emulation down and
// starts over.  LAN, USB and the front panel always speak SCPI.
#include "src/scpi/scpi_task.h"

#include <cstdio>
#include <cstring>

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/qvib/qvib.h"
#include "src/common/process_signals.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/scpi/bus_events.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

const ScpiOldModelLanguages* scpi_oldModelLanguages = nullptr;

namespace {

constexpr int HAND_OVER_TICKS = 30000;
constexpr int START_HAND_OVER_TICKS = 20000;

Qzl_GenericEnum readLanguage() {
    Qzl_GenericEnum lang = 0;
    if (Is_Handle is = istateHandle) is->safeRead(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
    return lang;
}

void writeLanguage(Qzl_GenericEnum lang) {
    if (Is_Handle is = istateHandle) is->safeWrite(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
}

void clearEmulationFlags() {
    LanguageState& state = languageState();
    if (state.Channel_Mode_65x == 1) state.F651_OK = state.F652_OK = false;
    else state.F653_OK = false;
}

void gpibRemoteStart() {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->GpibRemoteStart();
}

void gpibRemoteStop65x() {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->GpibRemoteStop65x();
}

void closeDriver65x() {
    auto* h = reinterpret_cast<Qvib_Handle*>(qvibHandle65x);
    if (qvib_isOpen(h)) qvib_close(h);
    qvibHandle65x = nullptr;
}

// Starts the old-model GPIB remote and waits for its driver; false when the
// driver did not open in time.
bool startRemote65x() {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->GpibRemoteStart65x();
    taskDelay(5);
    if (semTake(Parser65xInit, PARSER_65X_INIT_TICKS) == OK) return true;
    vantor1_printf(logLevelFault, "SCPI task: the old-model GPIB driver did not open; GPIB speaks SCPI.\n");
    gpibRemoteStop65x();
    languageState().stat_65xInit = 0;
    writeLanguage(0);
    return false;
}

void runScpi() {
    LanguageState& state = languageState();
    state.statLang = 0;
    state.currentLang = 0;
    semGive(processReadySemaphore);
    state.FNotScpiCMDSend = 0;
    state.parser_exit = 0;
    clearEmulationFlags();
    if (state.Gpib_Init == 0) {
        gpibRemoteStart();
        taskDelay(2);
    }
    state.Gpib_Init = 0;
    semTake(LanguageSwitchSemaphore, WAIT_FOREVER);
    KMCB_int_cfg_Disconnect();
    taskDelay(5);
    state.stat_ti9914_ints_off = 0;
}

// The 651 language: its parser loop until another language is selected.
// Unlike the 652/653 branch it leaves the interface remote and closes the
// driver without locking preemption.
void run651() {
    LanguageState& state = languageState();
    state.stat_65xInit = 1;
    state.statLang = 0;
    state.currentLang = 1;
    state.Gpib_Init = 0;
    if (!startRemote65x()) {
        state.currentLang = 0;
        return;
    }
    vantor1_printf(logLevelFault, "SCPI task: old-model GPIB remote started for language 1.\n");
    scpi_oldModelLanguages->open651();
    semGive(processReadySemaphore);
    state.F651_OK = true;
    state.F652_OK = false;
    scpi_oldModelLanguages->parse651();
    closeDriver65x();
    gpibRemoteStop65x();
    state.stat_65xParseComplete = 0;
    KMCB_int_cfg_Disconnect_651();
    taskDelay(5);
    state.stat_ti9914_ints_off = 0;
}

void run65x() {
    LanguageState& state = languageState();
    state.stat_65xInit = 1;
    state.statLang = 0;
    scpi_oldModelLanguages->setChopRate();
    state.currentLang = state.Channel_Mode_65x == 1 ? 2 : 4;
    state.Gpib_Init = 0;
    if (!startRemote65x()) {
        state.currentLang = 0;
        return;
    }
    vantor1_printf(logLevelFault, "SCPI task: old-model GPIB remote started for language %d.\n",
                   int(state.currentLang));
    scpi_oldModelLanguages->open65x();
    scpi_oldModelLanguages->greet65x();
    semGive(processReadySemaphore);
    if (state.Channel_Mode_65x == 1) {
        state.F651_OK = false;
        state.F652_OK = true;
    } else {
        state.F653_OK = true;
    }
    scpi_oldModelLanguages->parse65x();
    qvib_returnToLocal();
    taskLock();
    closeDriver65x();
    gpibRemoteStop65x();
    taskUnlock();
    state.stat_65xParseComplete = 0;
    KMCB_int_cfg_Disconnect_65x();
    taskDelay(5);
    state.stat_ti9914_ints_off = 0;
}

}  // namespace

void scpi_process() {
    const Qzl_GenericEnum pon_language = readLanguage();
    if (scpi_oldModelLanguages != nullptr) scpi_oldModelLanguages->setUp(pon_language);
    languageState().Gpib_Init = 1;
    languageState().stat_scpi_init = 0;
    if (pon_language != 0) {
        semGive(processReadySemaphore);
        KMCB_int_cfg_Disconnect();
        taskDelay(100);
    }
    for (;;) {
        Qzl_GenericEnum lang = readLanguage();
        if (lang == 0 || scpi_oldModelLanguages == nullptr) {
            runScpi();
        } else if (lang == 1) {
            run651();
        } else if (lang >= 2 && lang <= 5) {
            run65x();
        } else {
            std::fprintf(stderr, "Parser spawn failed!!! \n");
            handle_assert_error("QZL_FALSE", "src/scpi/scpi_task", __LINE__);
        }
    }
}

int sender(const char* cmd) {
    LanguageState& state = languageState();
    // No string driver: logged at start.
    if (scpi_oldModelLanguages == nullptr || !scpi_oldModelLanguages->loadCommand(cmd)) return -1;
    state.FNotScpiString = 1;
    state.FNotScpiCMDSend = 1;
    semTake(lock65xToScpiParser, WAIT_FOREVER);
    STATUS waited = ERROR;
    if (!state.stat_enter65xParser && !state.stat_65xInit) {
        if (qvibHandleScpi != nullptr) vSignalString(qvibHandleScpi);
        waited = semTake(SCPIParserDataSending, HAND_OVER_TICKS);
    } else {
        // A connection of its own parses the string.  At power-on in an
        // old-model language the framework's one still waits for bus input:
        // it is woken as for a string that follows a parsed one.
        if (qvibHandleScpi != nullptr) {
            state.stat_65xParseComplete = 2;
            vSignalString(qvibHandleScpi);
        } else {
            gpibRemoteStart();
        }
        waited = semTake(SCPIParserDataSending, START_HAND_OVER_TICKS);
        state.stat_enter65xParser = 0;
    }
    semGive(lock65xToScpiParser);
    state.FNotScpiCMDSend = 0;
    state.FNotScpiString = 0;
    if (waited != OK) {
        vantor1_printf(logLevelFault, "SCPI task: no answer in time to the old-model command \"%.40s\".\n", cmd);
        scpi_oldModelLanguages->keepResult(false);
        return -1;
    }
    scpi_oldModelLanguages->keepResult(true);
    return 0;
}
