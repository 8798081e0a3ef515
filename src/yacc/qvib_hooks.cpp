// The GPIB driver's view of the language switching: the flags it reads and
// the bus layer it calls in its old-model modes.
#include "qzl/qvib/qvib_language.h"
#include "src/65x/wrappers_65x.h"
#include "src/yacc/language.h"

namespace {
std::int32_t hookCurrentLang() { return languageState().currentLang; }
bool hookNotScpiCmdSend() { return languageState().FNotScpiCMDSend != 0; }
bool hookGpibInit() { return languageState().Gpib_Init != 0; }
bool hookParserExit() { return languageState().parser_exit == 1; }
bool hookF651() { return languageState().F651_OK; }
bool hookF65x() { return languageState().F652_OK || languageState().F653_OK; }
bool hookParseComplete() { return languageState().stat_65xParseComplete == 2; }
bool hookScpiString() { return languageState().FNotScpiString != 0; }
bool hookIntsOff() { return languageState().stat_ti9914_ints_off != 0; }
void hookClearIntsOff() { languageState().stat_ti9914_ints_off = 0; }
bool hookAsciiTransfer() { return legacyBus().AsciiTransfer != 0; }
bool hookReceivingData() { return legacyBus().receivingData != 0; }
std::int32_t hookChannelMode() { return languageState().Channel_Mode_65x; }
void hookClearLocalToRemote() { languageState().Flcl_to_rmt = 0; }
bool hookZeroing() { return languageState().state_zeroing == 1; }
bool hookTimeout651() { return legacyBus().stat_timeout != 0; }
}  // namespace

const Qvib_LanguageHooks language_qvibHooks = {
    hookCurrentLang,         hookNotScpiCmdSend,     hookGpibInit,        hookParserExit,
    hookF651,                hookF65x,               hookParseComplete,   hookScpiString,
    hookIntsOff,             hookClearIntsOff,       hookAsciiTransfer,   hookReceivingData,
    hookChannelMode,         hookClearLocalToRemote, qv651_zero_mode,     hookZeroing,
    hookTimeout651,          wLangSwitchSem,         bus_srvc_651_DCAS,   bus_srvc_651_IFC,
    bus_srvc_65x_DCAS,       bus_srvc_65x_GET,       bus_srvc_65x_SPAS,   bus_srvc_65x_UNC,
    dacRelease,              Give_TADS_received_sem, local_to_remote_65x, rlc_651_to_remote,
    rlc_65x_to_local,        qvib_int_651_BI,        qvib_int_651_BO,     qvib_int_651_BO_End,
    qvib_int_65X_BI,         qvib_int_65X_BI_last,   qvib_int_65X_BI_cmd_rcv, qvib_int_65X_Bin_Buf_Len,
    qvib_int_65X_BO,         qvib_int_65X_BO_Empty,  qvib_output_clear,   qvib_output_clear_65x,
    qvib_output_load_check,  qvib_output_load_check_65x, legacyBus().cmd_legacy_isr_buff,
};
