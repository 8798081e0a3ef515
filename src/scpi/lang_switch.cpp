// SYSTem:LANGuage: whether the requested command language may be entered
// now.  A switch into the 653 language stops the GPIB SCPI connection, whose
// end hands the bus to the SCPI task (LanguageSwitchSemaphore); an old-model
// parser returns to SCPI through here with parser_exit set.
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/display/display.h"
#include "src/meas/remote_interface.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/scpi/status_report.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_haps.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/common/language_state.h"
#include "src/yacc_tabs/grammar_65x.h"

namespace {

enum language_t : Qzl_GenericEnum {
    LANG_SCPI = 0,
    LANG_QV651A = 1,
    LANG_QV652 = 2,
    LANG_QV652B = 3,
    LANG_QV653 = 4,
    LANG_QV653A = 5,
};

void writeLangMode(Qzl_GenericEnum lang) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
}

Qzl_Happening revert(Qzl_Happening hap) {
    LanguageState& state = languageState();
    state.lastLang = state.currentLang;
    writeLangMode(state.currentLang);
    return hap;
}

bool limitsOn() {
    Qzl_Boolean on[2] = {};
    if (istateHandle == nullptr) return false;
    for (int c = 0; c < 2; ++c) istateHandle->safeRead(istateHandle, IST_sense_lim_state, &on[c], c, QZL_TYPE_BOOLEAN);
    return on[0] || on[1];
}

// The limit indicators of both channels go, on the display and in the
// old-model statuses.
void clearLimitIndicators() {
    for (int position : {0, 1}) {
        DisplayClearCondition(UNDER_LIMIT, position);
        DisplayClearCondition(OVER_LIMIT, position);
    }
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        status_report_channel(STATUS_UNDER_LIMIT_CLR, c);
        status_report_channel(STATUS_OVER_LIMIT_CLR, c);
    }
}

bool allowedNow(Qzl_GenericEnum lang) {
    if (lang == LANG_SCPI) return true;
    if (languageState().Channel_Mode_65x == 1) return lang == LANG_QV651A || lang == LANG_QV652 || lang == LANG_QV652B;
    return lang == LANG_QV653 || lang == LANG_QV653A;
}

// The GPIB SCPI connection stops; the language task then starts the
// old-model language `lang` in its place.  The single-channel meter's 651
// and 652 are entered here as the 653 is, not only from the panel: a
// language the command offers is one a controller can select.
Qzl_Happening enterOldModel(Qzl_GenericEnum lang) {
    LanguageState& state = languageState();
    state.currentLang = lang;
    writeLangMode(lang);
    state.parser_exit = 1;
    if (qzlRemoteControl != nullptr) qzlRemoteControl->GpibRemoteStop();
    state.stat_languageSwitch = 1;
    return hap_languageSwitch;
}

}  // namespace

Qzl_Happening lang_switch(Qzl_GenericEnum ist_lang_mode) {
    LanguageState& state = languageState();
    if (ist_lang_mode == LANG_SCPI && limitsOn()) clearLimitIndicators();
    if (selected_qvib_interface() == 0) return revert(hap_stringInvalid);
    state.lastLang = ist_lang_mode;
    if (state.parser_exit == 1 && state.currentLang != LANG_SCPI) {
        state.currentLang = state.lastLang;
        writeLangMode(state.currentLang);
        state.stat_languageSwitch = 1;
        return hap_languageSwitch;
    }
    if (!allowedNow(ist_lang_mode)) return revert(hap_illegalParmValue);
    switch (ist_lang_mode) {
        case LANG_SCPI:
            state.currentLang = LANG_SCPI;
            state.lastLang = LANG_SCPI;
            writeLangMode(LANG_SCPI);
            return hap_OK;
        case LANG_QV653:
        case LANG_QV653A: return enterOldModel(LANG_QV653);
        case LANG_QV651A: return enterOldModel(LANG_QV651A);
        default: return enterOldModel(LANG_QV652);   // 652 and 652B, on the single-channel meter
    }
}
