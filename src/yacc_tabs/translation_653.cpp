// The 652/653 setting commands translated one-to-one into SCPI text for the
// meter's own parser, the simple queries, the language commands, the
// diagnostic commands and the emulated actions without effect.
#include <cstdio>

#include "include/meas_types.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/language_state.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

Translation653Services translation653_services{send_command};

namespace {
// IST_lang_mode's value for SCPI.
constexpr Qzl_GenericEnum LANG_MODE_SCPI = 0;

int entryChannel() { return qv65x != nullptr ? qv65x->entry_channel : 0; }
bool entryIsKesto() { return sensorIsKesto_653(entryChannel()); }

void valueCommand() {
    if (qv65x != nullptr) qv65x->last_pram = 0;
}

// The diagnostic query's reply, answered with a line feed.
void diagQuery(const char* cmd) {
    if (languageState().statDiagMode != 1) return;
    sendScpi_653(cmd);
    char text[BRIDGE_BUFF_SIZE];
    std::snprintf(text, sizeof text, "%s\n", bridge65x().outBuf65x != nullptr ? bridge65x().outBuf65x : "");
    answer(text);
    languageState().statDiag = 1;
}

void diagSend(const char* cmd) {
    if (languageState().statDiagMode == 1) sendScpi_653(cmd);
}
}  // namespace

bool sensorIsKesto_653(int channel) {
    sensor_t s = NO_SENSOR_ID;
    wChannel_sensorQ(&s, channel);
    return sensorPresent(s) && s.type == KESTO;
}

int activeWindow_653() { return int(istReadEnum(IST_active_window, 0)); }

void waitForZeroCalDone() {
    if (conditionSet_653(0, cond_a::ZERO_CAL_RUNNING)) sendScpi_653("*OPC?\n");
}

void answer(const char* text) {
    if (qv65x != nullptr) {
        if (qv65x->op_xfer == 1) {
            qv65x->op_xfer = 0;
            killOutput();
        }
        qv65x->query = 2;
    }
    output_qvib(text);
}

void F02_653(double calFactor) {
    valueCommand();
    if (entryIsKesto()) return cmd_error_65x(syntax_valid);
    if (calFactor < 1.0 || calFactor > 150.0) return cmd_error_65x(cf);
    waitForZeroCalDone();
    int n = entryChannel() + 1;
    if (istReadBool(IST_sense_corr_cset_state, entryChannel())) sendFormatted_653("SENSE%1d:CORR:CSET:STAT 0\n", n);
    sendFormatted_653("SENSE%1d:CORR:GAIN1 %.2f\n", n, calFactor);
}

void F09_653(double hertz) {
    valueCommand();
    if (!entryIsKesto()) return cmd_error_65x(syntax_valid);
    if (hertz < 100000.0 || hertz > 999999900000.0) return cmd_error_65x(fr);
    waitForZeroCalDone();
    sendFormatted_653("SENSE%d:FREQ %.2f\n", entryChannel() + 1, hertz);
}

void F11_653() {
    waitForZeroCalDone();
    for (int w = 1; w <= 4; ++w) sendFormatted_653("UNIT%d:POW W\n", w);
}

void F12_653() {
    waitForZeroCalDone();
    for (int w = 1; w <= 4; ++w) sendFormatted_653("UNIT%d:POW DBM\n", w);
}

void F13_653(int32_t oscillator) {
    valueCommand();
    if (oscillator != 0 && oscillator != 1) return cmd_error_65x(p_ref);
    waitForZeroCalDone();
    sendScpi_653(oscillator == 0 ? "OUTP:ROSC 0\n" : "OUTP:ROSC 1\n");
}

void F62_653() { sendScpi_653("DISP:ENABLE ON\n"); }
void F63_653() { sendScpi_653("DISP:ENABLE OFF\n"); }

void F35_653() {
    waitForZeroCalDone();
    sendScpi_653(entryChannel() == 0 ? "SENSE:AVER:COUNT:AUTO ON\n" : "SENSE2:AVER:COUNT:AUTO ON\n");
}

void F37_653() {
    waitForZeroCalDone();
    sendScpi_653(entryChannel() == 0 ? "SENSE:AVER:COUNT:AUTO OFF\n" : "SENSE2:AVER:COUNT:AUTO OFF\n");
}

void F36_653(int32_t filter) {
    valueCommand();
    if (filter > 9) return cmd_error_65x(fl_avg);
    waitForZeroCalDone();
    sendFormatted_653("SENSE%1d:AVER:COUNT %d\n", entryChannel() + 1, 1 << filter);
}

void F41_653(double offsetDb) {
    valueCommand();
    if (offsetDb < -99.99 || offsetDb > 99.99) return cmd_error_65x(offset);
    waitForZeroCalDone();
    int n = entryChannel() + 1;
    sendFormatted_653("SENSE%1d:CORR:GAIN2 %.2f\n", n, offsetDb);
    if (offsetDb == 0.0) sendFormatted_653("SENSE%1d:CORR:GAIN2:STAT OFF\n", n);
}

void setAutoRange_653() {
    if (entryIsKesto()) sendFormatted_653("SENS%d:POW:AC:RANG:AUTO 1\n", entryChannel() + 1);
}

void setRangeHold_653() {
    if (entryIsKesto()) sendFormatted_653("SENS%d:POW:AC:RANG:AUTO 0\n", entryChannel() + 1);
}

void F31_653(int32_t rangeNumber) {
    valueCommand();
    if (rangeNumber < 1 || rangeNumber > 5) return cmd_error_65x(range);
    waitForZeroCalDone();
    if (!entryIsKesto()) return;
    sendFormatted_653("SENS%d:POW:AC:RANG %1d\n", entryChannel() + 1, (rangeNumber > 2 ? 2 : rangeNumber) - 1);
}

void F44_653(int32_t relativeMode) {
    valueCommand();
    waitForZeroCalDone();
    if (relativeMode != 0 && relativeMode != 1) return cmd_error_65x(relative);
    int calc = activeWindow_653() == 0 ? 1 : 2;
    if (relativeMode == 0) return sendFormatted_653("CALC%d:REL:STAT OFF\n", calc);
    sendFormatted_653("CALC%d:REL:MAGN:AUTO ONCE\n", calc);
    sendFormatted_653("CALC%d:REL:STAT ON\n", calc);
}

void sensor_speed_653(int32_t speed) {
    valueCommand();
    if (speed != 20 && speed != 40) return cmd_error_65x(syntax_valid);
    sendFormatted_653("SENSE1:SPEED %d\n", speed);
    sendFormatted_653("SENSE2:SPEED %d\n", speed);
}

void enterX() { waitForZeroCalDone(); }
void F58_653() { std::fprintf(stderr, "DA : specific QV653A cmd\n"); }
void set_one_window() { wDisplay_setDisplayFormat(0, 1); }
void set_two_windows() { wDisplay_setDisplayFormat(0, 0); }

void F32_653() { answer("QV653\n"); }

void F33_653() {
    LanguageState& state = languageState();
    if (!state.SoftKeyEntered) {
        state.parser_exit = 1;
        istWriteEnum(IST_lang_mode, 0, LANG_MODE_SCPI);
        sendScpi_653("SYST:LANG SCPI\n");
    }
    state.SoftKeyEntered = 0;
}

void F34_653() {
    LanguageState& state = languageState();
    if (!state.SoftKeyEntered && wSelectedQvibInterfaceCheck()) state.lastLang = int32_t(istReadEnum(IST_lang_mode, 0));
    state.SoftKeyEntered = 0;
}

void diag_d1() { languageState().statDiagMode = 1; }
void diag_d0() { languageState().statDiag = languageState().statDiagMode = 0; }
void diag_idn() { diagQuery("*IDN?\n"); }
void diag_serv_sen1_type() { diagQuery("SERV:SENS1:TYPE?\n"); }
void diag_serv_sen2_type() { diagQuery("SERV:SENS2:TYPE?\n"); }
void diag_hw_host_reboot() { diagSend("DIAG:HW:HOST:REBOOT\n"); }
void diag_out_rec1_lim_auto_on() { diagSend("OUTP:REC1:LIMit:AUTO 1\n"); }
void diag_out_rec1_lim_auto_off() { diagSend("OUTP:REC1:LIMit:AUTO 0\n"); }
void diag_out_rec2_lim_auto_on() { diagSend("OUTP:REC2:LIMit:AUTO 1\n"); }
void diag_out_rec2_lim_auto_off() { diagSend("OUTP:REC2:LIMit:AUTO 0\n"); }

void diag_memory_show_q_653() {
    char text[24];
    std::snprintf(text, sizeof text, "%lu\n", memFindMax());
    answer(text);
}

// Nothing to do in this meter: the 652 greeting's sensor-table report and
// going to local.
void F25_65x(int) {}
void F49_65x() {}
