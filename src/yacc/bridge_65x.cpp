// The old-model side of the bridge: the buffers and the string driver through
// which translated SCPI text reaches the GPIB parser, the two entries the
// old-model parsers call, the greeting of a 652/653 run, the loading of a
// 652/653 response and the emulated status byte with its poll responses.
#include <cstdio>
#include <cstring>

#include "qzl/core/istate.h"
#include "qzl/core/scpi_debug.h"
#include "qzl/core/scum.h"
#include "qzl/qvib/qvib.h"
#include "qzl/scpi/scpi.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/process_signals.h"
#include "src/display/old_model_services.h"
#include "src/meas/calculate.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_utils.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc/state_access.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/status_653.h"

// The object is made at the first call, so code that runs while globals are being constructed can
// use it too.
Bridge65x& bridge65x() {
    static Bridge65x bridge;
    return bridge;
}

namespace {

char* inBuf = nullptr;   // the SCPI message being injected
Strdrv_Handle* strdrHandle = nullptr;

// The GPIB parser's input stream (the traffic filter), recorded by the
// parser as it starts, and where its Float64 responses also go.
STREAM* scpiDebugGpibBak = nullptr;
char parserResult[SCPI_NR3_TEXT] = {};

STREAMVectors stringVectors;  // the string driver's table with the emulation's getChar and ungetChar
// Static because sdbg_oldModelBridge keeps its address.
Sdbg_OldModelBridge filterBridge;

Qvib_Handle* chip() { return qvibHandleLatest; }

// A locked-out channel that lacks its zero or its calibration.
bool unusable(int channel) {
    // Zero and calibration count only while the channel is locked out: an unlocked channel is
    // usable without either.
    bool zeroed = channel == 0 ? wChannelAhaveZeroedCheck() : wChannelBhaveZeroedCheck();
    bool calibrated = channel == 0 ? wChannelAhaveCalibratedCheck() : wChannelBhaveCalibratedCheck();
    return wChannelABLockedCheck(channel) && (!zeroed || !calibrated);
}

// The channel a 653 FETCH reads first by the measurement mode.
int fetchChannel(meas_modes_t mode) {
    return mode == measure_B || mode == ratio_B_over_A || mode == diff_B_minus_A ? 1 : 0;
}

// Only the first operand counts: A over B measures channel 0, not channel 1.
bool measures(int function, int channel) {
    if (channel == 0) return function == FUNCTION_A || function == FUNCTION_A_OVER_B || function == FUNCTION_A_MINUS_B;
    return function == FUNCTION_B || function == FUNCTION_B_OVER_A || function == FUNCTION_B_MINUS_A;
}

// A channel offset of (almost) 1 is no offset: switched off, and the
// offset indicator hidden on the windows that show it without an offset of
// their own.
void settleChannelOffset(int channel) {
    // While the offset is off its magnitude is forced to 1.0, so an old value cannot come back
    // when the offset is switched on again.
    if (!readState<Qzl_Boolean>(IST_sense_corr_gain2_state, channel, QZL_TYPE_BOOLEAN)) {
        writeState<Qzl_Float64>(IST_sense_corr_gain2_mag, channel, 1.0, QZL_TYPE_F64);
        return;
    }
    double mag = readState<Qzl_Float64>(IST_sense_corr_gain2_mag, channel, QZL_TYPE_F64);
    // Both bounds are exclusive: 1.00005 switches the offset off, while 1.0002 keeps it. The
    // magnitude itself is not rewritten here; the next call finds the offset off and sets it to
    // 1.0.
    if (!(mag > 0.9999 && mag < 1.0001)) return;
    writeState<Qzl_Boolean>(IST_sense_corr_gain2_state, channel, 0, QZL_TYPE_BOOLEAN);
    for (int window = 0; window < 2; ++window) {
        int function = readState<Qzl_GenericEnum>(IST_function, window, QZL_TYPE_ENUM);
        if (measures(function, channel) && !readState<Qzl_Boolean>(IST_calc_gain_state, window, QZL_TYPE_BOOLEAN))
            display_hideOffsetIndicator(window);
    }
}

}  // namespace

// ---- buffers and the string driver -------------------------------------------------------------------
void init_65X_qzl() {
    // Must run before language_loadCommand, which refuses commands as long as strdrHandle is null.
    MemoryHandle mem = qzlManager != nullptr ? qzlManager->GetMemMgrHandle() : nullptr;
    inBuf = mem != nullptr ? static_cast<char*>(mem->calloc(mem, 1, BRIDGE_BUFF_SIZE)) : nullptr;
    if (inBuf == nullptr) handle_assert_error("inBuf != 0", "src/yacc/bridge_65x", __LINE__);
    bridge65x().outBuf65x = static_cast<char*>(mem->calloc(mem, 1, BRIDGE_BUFF_SIZE));
    if (bridge65x().outBuf65x == nullptr) handle_assert_error("outBuf65x != 0", "src/yacc/bridge_65x", __LINE__);
    strdrHandle = strdrv_open(mem);
    if (strdrHandle == nullptr) {
        pell_printf("Error opening strdrv_open string driver\n");
        return;
    }
    // The driver's table is copied before two entries are replaced, so the table it came with
    // stays unchanged. The copy has static storage because the handle goes on pointing to it.
    stringVectors = *strdrHandle->vectors;
    stringVectors.getChar = strdrv_getChar;
    stringVectors.ungetChar = strdrv_ungetChar;
    strdrHandle->vectors = &stringVectors;
    strdrHandle->getChar = strdrv_getChar;
    LanguageState& state = languageState();
    filterBridge = Sdbg_OldModelBridge{&state.FNotScpiString, &state.stat_65xParseComplete, &state.stat_65xInit,
                                       reinterpret_cast<STREAM*>(strdrHandle), &scpiDebugGpibBak, &m_connTypeBak};
    sdbg_oldModelBridge = &filterBridge;
    // Created only once: a second run keeps the semaphore that tasks may already be waiting on. It
    // starts empty, so parser_65X waits until a request is signalled.
    if (remote_mess_avail == nullptr) remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
}

// The parse-complete flag goes up with the last byte, not with the end mark. For "ab" the second
// call returns 'b' and sets it, and the third returns LEX_EOF. The unsigned cast keeps bytes above
// 0x7F from turning negative.
LEX_CHAR strdrv_getChar(STREAM* s) {
    auto* h = reinterpret_cast<Strdrv_Handle*>(s);
    if (h->inLength <= 0) return LEX_EOF;
    auto c = static_cast<unsigned char>(*h->inPtr++);
    if (--h->inLength == 0) languageState().stat_65xParseComplete = 1;
    return LEX_CHAR(c);
}

// May only follow a strdrv_getChar that returned a byte, since one that returned LEX_EOF moved
// nothing. The parse-complete flag is left as it is; reading the last byte again sets it again.
void strdrv_ungetChar(STREAM* s) {
    auto* h = reinterpret_cast<Strdrv_Handle*>(s);
    --h->inPtr;
    ++h->inLength;
}

// The parser's view of the language state: the GPIB connection records its
// interface before each message unit and its input stream as it starts.
const Scpi_OldModelHooks language_parserHooks = {
    [] { return wGetConnType(); }, [](int type) { wSet_interface(type); }, &languageState().FNotScpiString,
    &languageState().stat_languageSwitch, &languageState().stat_65xInit, &languageState().stat_65xParseComplete,
    &scpiDebugGpibBak, parserResult,
};

const char* language_parserResult() { return parserResult; }
void language_clearParserResult() { parserResult[0] = 0; }

// Both result buffers are emptied first, so a command that answers nothing cannot show the
// previous answer. The text is copied because the driver reads it from inBuf after this call;
// anything beyond BRIDGE_BUFF_SIZE - 1 characters is cut.
bool language_loadCommand(const char* cmd) {
    if (strdrHandle == nullptr) return false;
    bridge65x().outBuf65x[0] = 0;
    language_clearParserResult();
    std::snprintf(inBuf, BRIDGE_BUFF_SIZE, "%s", cmd);
    strdrHandle->setInPtr(strdrHandle, inBuf);
    strdrHandle->setOutPtr(strdrHandle, bridge65x().outBuf65x, BRIDGE_BUFF_SIZE);
    return true;
}

// Without an answer the buffer is emptied, so its reader finds an empty string and not an earlier
// result.
void language_keepResult(bool answered) {
    if (answered) std::snprintf(bridge65x().outBuf65x, BRIDGE_BUFF_SIZE, "%s", language_parserResult());
    else bridge65x().outBuf65x[0] = 0;
}

// ---- the entries -------------------------------------------------------------------------------------
int send_command(const char* cmd) {
    // Matches by prefix and in upper case only: "FETCH1?" is checked here, "fetch?" goes straight
    // to the connection.
    if (std::strncmp(cmd, "FETCH", 5) == 0) {
        if (int status = deviceStatus(); status != 0) {
            if (qv65x != nullptr) qv65x->fetch = 5;
            // The device status becomes the last two digits of an error reading: status 5 gives
            // +9.0005E+40 and status 12 gives +9.0012E+40. The 0 returned means the command never
            // reaches the parser.
            std::snprintf(bridge65x().outBuf65x, BRIDGE_BUFF_SIZE, "+9.00%02dE+40\n", status);
            return 0;
        }
        // Single-channel mode, or no driver record yet, means channel 0; otherwise the measurement
        // mode kept by initMeasMode decides.
        int channel = languageState().Channel_Mode_65x == 1 || qv65x == nullptr ? 0 : fetchChannel(qv65x->measMode);
        if (unusable(channel)) {
            const char* reading = languageState().Channel_Mode_65x == 1 ? "+9.0036E+40\n"
                                  : channel == 0                         ? "+9.0037E+40\n"
                                                                         : "+9.0038E+40\n";
            std::snprintf(bridge65x().outBuf65x, BRIDGE_BUFF_SIZE, "%s", reading);
            return 0;
        }
    }
    return wHandle_Connection(cmd);
}

// Unlike send_command, this puts no error reading in place of a FETCH.
int send_651(const char* cmd) { return wHandle_Connection(cmd); }

void lang_65X_qzl() { send_command("syst:lang?\n"); }

// parser_65X runs this once before its request loop, so the state is settled before the first
// message is parsed.
void lang_65X_qzl_bak() {
    if (!wSelectedQvibInterfaceCheck()) init_65X_struct();
    stat652OKCheck = 0;
    if (languageState().Channel_Mode_65x == 1) {
        initialiseStatusMessage();
        sensor_t sensor{};
        wChannel_sensorQ(&sensor, 0);
        int table = readState<Qzl_UInt16>(IST_sense_corr_cset_sel, 0, QZL_TYPE_U16);
        // Tables 1 to 9 are kept, as is any table with a KESTO sensor. Table 0 or 10 with another
        // sensor takes the F25_65x path, the only one that sets stat652OKCheck.
        if (sensor.type != KESTO && (table == 0 || table > 9)) {
            F25_65x(0);
            stat652OKCheck = 1;
        } else {
            send_command("syst:lang?\n");
        }
        if (!wChannel_65xSingleSensorQ()) w65xSensorNotSupportPopUp();
    } else {
        send_command("syst:lang?\n");
        if (!wChannel_65xDualSensorQ(0) || !wChannel_65xDualSensorQ(1)) w65xSensorNotSupportPopUp();
    }
    // Caps the averaging count: 1024 becomes 512, while 512 or less sends nothing.
    if (readState<Qzl_Int32>(IST_sense_average_count, 0, QZL_TYPE_I32) > 512) send_command("SENSE:AVER:COUNT 512\n");
    wClassCftablesSetScreenTabPt(0);
}

// ---- the 652/653 response ---------------------------------------------------------------------------
void output_qvib(const char* text) { interface_output(text); }

// Loads one response for qvib_int_65X_BO to send byte by byte. The caller sets op_xfer first, and
// buffLen too for a binary response, because they choose between text and counted bytes.
void interface_output(const char* text) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    // Nothing of an earlier response that is not all out goes before it.
    killOutput();
    r->last_output = r->query == 2 ? 6 : 7;
    r->dvr_ptrOut = r->dvr_buffOut;
    legacyBus().AsciiTransfer = r->op_xfer == 0;
    if (r->op_xfer == 0) {
        std::snprintf(r->dvr_buffOut, sizeof r->dvr_buffOut, "%s", text);
    } else {
        int n = r->buffLen < 0 ? 0 : r->buffLen > DVR_BUFF_SIZE ? DVR_BUFF_SIZE : r->buffLen;
        std::memcpy(r->dvr_buffOut, text, size_t(n));
        // A one-byte binary response is its own last byte, so END is asked for before it is handed
        // out.
        if (r->buffLen == 1) set_EOI();
    }
    // Raised only after the buffer and its pointer are ready: the interrupt side hands out nothing
    // until bo_flag is 1.
    r->bo_flag = 1;
    if (r->param_query != 3) r->param_query = 3;
}

// ---- the emulated status byte -------------------------------------------------------------------------
void setStatusReg() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    if (languageState().Channel_Mode_65x == 1 && (r->event_reg & r->event_mask) != 0) r->status_reg |= 0x20;
    if ((r->status_reg & r->status_mask) != 0) r->status_reg |= 0x40;
    set_spoll_reg();
}

// Every change of status_reg that the controller should see has to come through here, as the chip
// holds its own copy of the poll byte. The parallel poll answer and the service request line both
// follow bit 0x40, so they are renewed along with it.
void set_spoll_reg() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    qvib_writeSerialPoll(chip(), Qzl_UInt8(r->status_reg & 0xFF));
    set_ppoll_reg();
    SRQCNotify((r->status_reg & 0x40) != 0 ? 1 : 0, nullptr);
}

void set_ppoll_reg() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    bool rqs = (r->status_reg & 0x40) != 0;
    // ppoll_sense holds the masked bit 0x08, not 1, so it is reduced to a truth value before
    // comparing. After a configure byte of 0x6A the sense is set and ppoll_bit is 1 << 2, so 0x04
    // is written while 0x40 is up and 0 otherwise.
    bool respond = r->ppoll_enable != 0 && rqs == (r->ppoll_sense != 0);
    qvib_writeParallelPoll(chip(), respond ? Qzl_UInt8(r->ppoll_bit) : 0);
}

void clear_RSV_bit() {
    if (qv65x == nullptr || wSelectedQvibInterfaceCheck()) return;
    // bus_srvc_65x_SPAS changes the same register under this guard, and an unguarded read and
    // write back could undo its change. Only the record changes; the chip's poll byte stays until
    // the next set_spoll_reg.
    StatusGuard guard;
    qv65x->status_reg &= ~0x40;
}

// ---- the measurement mode -----------------------------------------------------------------------------
void initMeasMode() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    int window = readState<Qzl_GenericEnum>(IST_active_window, 0, QZL_TYPE_ENUM);
    if (window < 0 || window > 2) window = 3;
    struct Mode {
        int function;
        meas_modes_t mode;
    };
    static const Mode modes[] = {{FUNCTION_A, measure_A},          {FUNCTION_B, measure_B},
                                 {FUNCTION_A_OVER_B, ratio_A_over_B}, {FUNCTION_B_OVER_A, ratio_B_over_A},
                                 {FUNCTION_A_MINUS_B, diff_A_minus_B}, {FUNCTION_B_MINUS_A, diff_B_minus_A}};
    int function = readState<Qzl_GenericEnum>(IST_function, window, QZL_TYPE_ENUM);
    // A function that is not in the table leaves the previous mode standing.
    for (const Mode& m : modes)
        if (m.function == function) {
            r->measMode = m.mode;
            r->status_message.operating_mode = int16_t(m.mode);
        }
    r->entry_channel = readState<Qzl_GenericEnum>(IST_active_entry_channel, 0, QZL_TYPE_ENUM);
    settleChannelOffset(0);
    settleChannelOffset(1);
    // One channel with limits on is enough to turn checking on. With both off, the four clear
    // events are reported so that no earlier limit failure stays in the status.
    if (readState<Qzl_Boolean>(IST_sense_lim_state, 0, QZL_TYPE_BOOLEAN) ||
        readState<Qzl_Boolean>(IST_sense_lim_state, 1, QZL_TYPE_BOOLEAN)) {
        r->limits_checking = 1;
    } else {
        r->limits_checking = 0;
        for (status_65x_t e : {QV65x_UNDER_LIMIT_CLR_A, QV65x_OVER_LIMIT_CLR_A, QV65x_UNDER_LIMIT_CLR_B,
                               QV65x_OVER_LIMIT_CLR_B})
            reportStatus_65x(e);
    }
    r->status_message.measurement_error_code = int16_t(deviceStatus());
}
