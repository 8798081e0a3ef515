// The 651 language: its object and the program codes, each translated into
// SCPI text for the meter.
#include "src/yacc/lang_651.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "include/meas_types.h"
#include "platform/kernel.h"
#include "src/65x/wrappers_65x.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/language.h"
#include "src/yacc/state_access.h"


namespace {

// Translates the one-character codes of the 651 language into SCPI text and keeps the emulated
// meter's state in one lang_qv651 object. Each received character enters qv651_parse, which hands
// it to the routine for the current parser_mode; ordinary codes act at once, while S, F, X and the
// diagnostic d open extensions that consume the characters after them. An extension that meets a
// foreign character can return it to the ordinary codes through retest. The object must be created
// before the two init routines, which do nothing without it, and before any parsing.
bool stateOn(const Is_IdStruct* id) { return readState<Qzl_Boolean>(id, 0, QZL_TYPE_BOOLEAN) != 0; }
int stateEnum(const Is_IdStruct* id) { return readState<Qzl_GenericEnum>(id, 0, QZL_TYPE_ENUM); }

constexpr int TRIGGER_SOURCE_BUS = 0; // IST_trig_source: bus

// Decides when a units code takes effect: in the two free-run states at once, in the triggered and
// hold states through mode_change.
bool freeRunning(const lang_qv651* l) {
    return l->trig_state == free_run_max_rate || l->trig_state == free_run_with_settling_time;
}

// Drops a response that is already loaded, so that a talk after a trigger, hold or zero code does
// not return the earlier reading. With no response loaded it does nothing.
void cancelOutput(lang_qv651* l) {
    if (l->bo_flag == 5) cancel_qvib_output();
}

// The factor is held as a ratio and sent as a percentage: 1.0 becomes "SENS:CORR:GAIN1 100.00",
// the same gain that the "+" code sets.
void sendCalFactor(const lang_qv651* l) {
    char text[40];
    std::snprintf(text, sizeof text, "SENS:CORR:GAIN1 %.2f\n", l->fp_cal_factor * 100.0);
    send_651(text);
}

// ---- the range and mode codes ----
void autorange(lang_qv651* l) {
    // Autorange and range 1 share the letter I. A zeroing in progress must change its condition
    // letter with the range, from U to T here; a valid P stays as it is.
    l->status.range = 'I';
    if (l->status.condition == 'U') l->status.condition = 'T';
}

void range(lang_qv651* l, char code) {
    if (code == '1') {
        if (l->status.range != 'I') autorange(l);
    } else if (l->status.range != char(code + 0x18)) {
        l->status.range = char(code + 0x18);
        if (l->status.condition == 'T') l->status.condition = 'U';
    }
    set_recorder_651(l);
}

bool relative(const lang_qv651* l) { return l->mode == dB_rel_units || l->mode == dB_ref_units; }

void zero(lang_qv651* l) {
    // Zero mode 3 is guarded by the object's own zeroing_state, the other modes by the shared
    // state_zeroing. A zero code that comes while the guard is set is ignored, so a zeroing is not
    // started twice.
    bool allowed = l->zero_mode == 3 ? l->zeroing_state == 0 : languageState().state_zeroing == 0;
    if (!allowed) return;
    if (relative(l)) send_651("CALC:REL:STAT OFF\n");
    l->mode = watts_units;
    send_651("UNIT:POW W\n");
    // In zero mode 3 no calibration command is sent and a loaded response is kept; only the units,
    // the status letters and zeroing_state change.
    if (l->zero_mode != 3) {
        cancelOutput(l);
        send_651("CAL:ZERO:AUTO ONCE\n");
        languageState().state_zeroing = 1;
    }
    l->status.condition = l->status.range == 'I' ? 'T' : 'U';
    l->status.mode = 'A';
    l->zeroing_state = 1;
}

void watts(lang_qv651* l) {
    // A repeated A sends nothing, but it still puts the condition back to P, even from the T or U
    // of a zeroing.
    if (l->mode == watts_units) {
        l->status.condition = 'P';
        return;
    }
    if (relative(l)) send_651("CALC:REL:STAT OFF\n");
    l->mode = watts_units;
    // Outside free run the new mode is recorded at once, but its unit command and status letters
    // wait. mode_change makes the next T or I, or a change into free run, call change_mode before
    // it sets up the trigger.
    if (!freeRunning(l)) {
        l->mode_change = 1;
        return;
    }
    send_651("UNIT:POW W\n");
    l->status.mode = 'A';
    l->status.condition = 'P';
}

// Sets the mode's letter when free running, else defers the change.
bool showNow(lang_qv651* l, char letter) {
    if (!freeRunning(l)) {
        l->mode_change = 1;
        return false;
    }
    l->status.mode = letter;
    l->status.condition = 'P';
    return true;
}

void dBRelative(lang_qv651* l) {
    if (l->mode == dB_rel_units) return;
    // This must test the old mode before it is overwritten. Coming from dB reference, a new
    // reference value is taken immediately, even if the rest of the change is deferred.
    if (l->mode == dB_ref_units) send_651("CALC:REL:MAGN:AUTO ONCE\n");
    l->mode = dB_rel_units;
    if (!freeRunning(l)) {
        l->mode_change = 1;
        return;
    }
    send_651("UNIT:POW DBM\n");
    send_651("CALC:REL:STAT ON\n");
    showNow(l, 'B');
}

void dBReference(lang_qv651* l) {
    if (l->mode == dB_ref_units) return;
    l->mode = dB_ref_units;
    if (!freeRunning(l)) {
        l->mode_change = 1;
        return;
    }
    send_651("UNIT:POW DBM\n");
    send_651("CALC:REL:MAGN:AUTO ONCE\n");
    showNow(l, 'C');
}

void dBm(lang_qv651* l) {
    if (l->mode == dBm_units) return;
    // Relative mode is switched off before the deferral test, so outside free run it ends now
    // while the change to dBm waits for the next trigger.
    if (relative(l) && stateOn(IST_calc_rel_state)) send_651("CALC:REL:STAT OFF\n");
    l->mode = dBm_units;
    if (!freeRunning(l)) {
        l->mode_change = 1;
        return;
    }
    if (stateEnum(IST_meas_units) == WATTS) send_651("UNIT:POW DBM\n");
    showNow(l, 'D');
}

// ---- the trigger codes ----
void hold(lang_qv651* l) {
    if (l->trig_state == trigger_hold) return;
    cancelOutput(l);
    // The reading is formatted into first_hold_message before the trigger source goes to HOLD, and
    // first_hold marks it as present. Without a trigger since the last hold, and outside free run,
    // there is no reading to keep. A repeated H returns earlier and leaves the stored message
    // alone.
    if (l->triggered || freeRunning(l)) {
        format_status(l, l->first_hold_message, get_measured_power(l));
        l->first_hold = 1;
    }
    send_651("TRIG:SOUR HOLD\n");
    l->trig_state = trigger_hold;
    l->triggered = 0;
}

void applyModeChange(lang_qv651* l) {
    if (l->mode_change) change_mode(l);
}

// Averaging is switched on only on entry to this state, but the trigger itself is sent for each T.
// Continuous initiation has to be off before INIT:IMM, which starts a single measurement cycle.
void triggerWithSettling(lang_qv651* l) {
    if (l->trig_state != trigger_with_settling_time) {
        send_651("SENS:AVER:STAT ON\n");
        l->trig_state = trigger_with_settling_time;
    }
    applyModeChange(l);
    if (stateOn(IST_init_continuous)) send_651("INIT:CONT OFF\n");
    send_651("TRIG:SOUR IMM\n");
    if (!stateOn(IST_trig_delay_auto)) send_651("TRIG:DEL:AUTO ON\n");
    send_651("INIT:IMM\n");
    l->triggered = 1;
    cancelOutput(l);
    l->first_hold = 0;
}

// The counterpart of T without averaging or automatic delay: the meter is kept continuously
// initiated with the bus as its trigger source, so that TRIG:IMM can fire it. Settings that
// already hold are not sent again.
void triggerImmediately(lang_qv651* l) {
    if (l->trig_state != trigger_immediately) {
        send_651("SENS:AVER:STAT OFF\n");
        l->trig_state = trigger_immediately;
    }
    applyModeChange(l);
    if (stateEnum(IST_trig_source) != TRIGGER_SOURCE_BUS) send_651("TRIG:SOUR BUS\n");
    if (stateOn(IST_trig_delay_auto)) send_651("TRIG:DEL:AUTO OFF\n");
    if (!stateOn(IST_init_continuous)) send_651("INIT:CONT ON\n");
    send_651("TRIG:IMM\n");
    l->triggered = 1;
    cancelOutput(l);
    l->first_hold = 0;
}

void freeRun(lang_qv651* l, qv651TrigState_t state) {
    // Repeating the current free-run code only drops a loaded response. A switch between R and V
    // counts as a change and goes through the whole setup, a deferred units change included.
    if (l->trig_state != state) {
        applyModeChange(l);
        l->trig_state = state;
        if (!stateOn(IST_sense_average_state)) send_651("SENS:AVER:STAT ON\n");
        send_651("TRIG:SOUR IMM\n");
        if (stateOn(IST_trig_delay_auto)) send_651("TRIG:DEL:AUTO OFF\n");
        if (!stateOn(IST_init_continuous)) send_651("INIT:CONT ON\n");
        l->triggered = 1;
        l->first_hold = 0;
    }
    cancelOutput(l);
}

// ---- the diagnostic codes ----
// A zero or filter mode, set as the front panel's 651A Modes menu sets it:
// its state variable, then the language object.  Not through keys: the
// menu has no key that leads to it, and the keys that were meant to reach
// it work other menus, the language's among them.
void setMode(const Is_IdStruct* id, int wanted, void (*apply)()) {
    writeState<Qzl_GenericEnum>(id, 0, wanted, QZL_TYPE_ENUM);
    apply();
}

// Tried before the ordinary codes while the diagnostic codes are enabled; false lets the character
// go on to them. Digits and letters become mode numbers by subtraction: "8" gives zero mode 2 and
// "b" gives filter mode 1.
bool diagnostic(lang_qv651* l, char c) {
    switch (c) {
    case '6': case '7': case '8': setMode(IST_zeroMode_651, c - '6', wZero_modes_651); return true;
    case 'a': case 'b': setMode(IST_filterMode_651, c - 'a', wFilter_modes_651); return true;
    case 'c': send_651("CAL:AUTO ONCE\n"); return true;
    case 'l': send_command("OUTP:ROSC 1\n"); return true;
    case 'm': send_command("OUTP:ROSC 0\n"); return true;
    case 'n': send_651("SERV:SENS1:TYPE?\n"); languageState().statDiag = 1; return true;
    case 'o': send_651("DIAG:HW:HOST:REBOOT\n"); return true;
    case 'p': send_651("SYST:PRES\n"); return true;
    case 'q': send_651("*IDN?\n"); languageState().statDiag = 1; return true;
    case 'r': send_command("OUTP:REC1:LIMit:AUTO 1\n"); return true;
    case 't': send_command("OUTP:REC1:LIMit:AUTO 0\n"); return true;
    case 'd': l->parser_mode = diag_extension; return true;
    default: return false;
    }
}

// The enabling sequence and "y"; true when the character was one of them.
bool diagnosticSwitch(char c) {
    LanguageState& state = languageState();
    if (c == DIAG_ARM_CODE) {
        state.statDiagMode1 = 1;
    } else if (c == DIAG_ENABLE_CODE) {
        // The enable code works only after the arm code, and it uses up the arming either way, so
        // enabling again needs both characters again.
        if (state.statDiagMode1) state.statDiagMode = 1;
        state.statDiagMode1 = 0;
    } else if (c == 'y') {
        state.statDiag = state.statDiagMode = 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

lang_qv651* qv651Object() { return static_cast<lang_qv651*>(languageState().qv651); }

// Creates the semaphore empty, so that a task waiting for the parser loop blocks until it is
// given, and fills in the routine pointers. qv651_parse calls through these pointers without
// testing them.
lang_qv651* create_qv651() {
    auto* l = new lang_qv651;
    l->parser_started = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    l->status_output = qv651_status_output;
    l->parse = qv651_parse;
    l->freq_cmd = qv651_freq_cmd;
    l->syst_cmd = qv651_syst_cmd;
    l->std_cmd = qv651_std_cmd;
    l->speed_cmd = qv651_speed_cmd;
    l->diag_cmd = qv651_diag_cmd;
    return l;
}

void qv651_lang_create() { languageState().qv651 = create_qv651(); }

// Resets the object alone and sends the meter nothing. triggered starts at 1 to match free run, in
// which readings are available without a trigger code.
void init_qv651_dvr() {
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    l->query = 2;
    l->bo_flag = 4;
    l->parser_mode = normal;
    l->cmd_state = 0;
    l->status.condition = 'P';
    l->status.range = 'I';
    l->status.mode = 'A';
    l->mode_change = 0;
    l->mess_type = instrument_cmd;
    l->mode = watts_units;
    l->trig_state = free_run_max_rate;
    l->lcl_to_rmt = 0;
    languageState().Flcl_to_rmt = 0;
    l->triggered = 1;
    l->zeroing_state = 0;
    l->first_hold = 0;
}

// Brings the meter itself to the 651 defaults. The calibration factor is read last and lcl_to_rmt
// cleared with it, so the first parsed character does not read it again.
void init_qv651_lang() {
    lang_qv651* l = qv651Object();
    if (l == nullptr) return;
    if (stateOn(IST_sense_corr_cset2_state)) send_651("SENS:CORR:CSET2:STAT OFF\n");
    if (stateOn(IST_sense_corr_cset_state)) send_651("SENS:CORR:CSET:STAT OFF\n");
    static const char* const defaults[] = {
        "DISP:WIND1:NUM:RES 3\n", "DISP:WIND2:NUM:RES 3\n", "SENS:CORR:GAIN2:STAT OFF\n", "CALC1:GAIN:STAT OFF\n",
        "CALC2:GAIN:STAT OFF\n",  "SENS:CORR:DCYC:STAT OFF\n", "SENS:SPEED 20\n",        "SENS:AVER:STAT ON\n",
        "SENS:AVER:COUNT:AUTO ON\n", "DISP:WIND1:FORM DIG\n", "DISP:WIND2:FORM ANAL\n",   "DISP:WIND1:SEL\n",
    };
    for (const char* text : defaults) send_651(text);
    wZero_modes_651();
    wFilter_modes_651();
    set_recorder_651(l);
    qv651_follow_front_panel(l);
    l->fp_cal_factor = readState<Qzl_Float64>(IST_sense_corr_gain1_mag, 0, QZL_TYPE_F64);
    l->lcl_to_rmt = 0;
}

void qv651_parse(lang_qv651* l, char c) {
    // The gain may have been changed at the front panel during local operation, so it is read
    // again before the first character is handled; a "-" code then restores the current value.
    if (l->lcl_to_rmt) {
        l->fp_cal_factor = readState<Qzl_Float64>(IST_sense_corr_gain1_mag, 0, QZL_TYPE_F64);
        std::fprintf(stderr, "qv651_parse()::local->remote: FP cal factor = %.2f\n", l->fp_cal_factor);
        l->lcl_to_rmt = 0;
    }
    do {
        switch (l->parser_mode) {
        case normal:
            // Only the extensions set retest, so it must be cleared here or the outer loop would
            // handle the same character forever. Example: in "X3" the speed extension rejects "3",
            // sets retest to 2 and normal mode, and the second pass selects range 3.
            l->retest = 0;
            l->std_cmd(l, c);
            break;
        case sys_extension:
            do l->syst_cmd(l, c);
            while (l->retest == 1);
            break;
        case freq_extension: l->freq_cmd(l, c); break;
        case speed_extension: l->speed_cmd(l, c); break;
        case diag_extension: l->diag_cmd(l, c); break;
        }
    } while (l->retest == 2);
}

void qv651_std_cmd(lang_qv651* l, char c) {
    if (languageState().statDiagMode && diagnostic(l, c)) return;
    if (diagnosticSwitch(c)) return;
    switch (c) {
    case '9': autorange(l); break;
    case '1': case '2': case '3': case '4': case '5': range(l, c); break;
    case 'Z': zero(l); break;
    case 'A': watts(l); break;
    case 'B': dBRelative(l); break;
    case 'C': dBReference(l); break;
    case 'D': dBm(l); break;
    case '+': if (!wKesto_connected()) send_651("SENS:CORR:GAIN1 100\n"); break;
    case '-': if (!wKesto_connected()) sendCalFactor(l); break;
    case 'H': hold(l); break;
    case 'T': triggerWithSettling(l); break;
    case 'I': triggerImmediately(l); break;
    case 'R': freeRun(l, free_run_max_rate); break;
    case 'V': freeRun(l, free_run_with_settling_time); break;
    case 'S': case 's':
        // The S has already been consumed, so matching starts at the second character of
        // SYST_TEXT.
        l->index = 1;
        l->parser_mode = sys_extension;
        break;
    case 'F': case 'f':
        l->parser_mode = freq_extension;
        l->freq[0] = 0;
        l->freq_state = r_char;
        break;
    case 'X': case 'x': l->parser_mode = speed_extension; break;
    default: l->parser_mode = normal; break;
    }
}

// ---- the system extension: SYSTEM:LANGUAGE ? / SCPI / QV652B / QV651A ----
namespace {

constexpr char SYST_TEXT[] = "SYSTEM:LANGUAGE ?\nSCPI\nQV652B\n1A\n";
constexpr int SYST_LEN = sizeof SYST_TEXT - 1;
static_assert(SYST_LEN == 33);
// Step on a match (negative: an action) and on a mismatch (negative: the end).
constexpr int8_t mess_t[SYST_LEN] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1,
                                     -1, 1, 1, 1, 1, -2, 1, 1, 1, 1, 1, 1, -3, 1, 1, -4};
// The steps skip optional letters and choose between alternatives. In "SYST:LANG?" the colon fails
// at E (index 4) and moves 2 on to the colon; "?" fails at U (11), moves 4 to the space, fails
// again and moves 1 to "?". For "QV651A", Q fails at S (18) and moves 5 to 23, and "1" fails at
// "2" (27) and moves 3 to 30. A change to the text shifts these indices, so both tables must
// change with it.
constexpr int8_t mess_f[SYST_LEN] = {-1, -1, -1, -1, 2, -1, -1, -1, -1, -1, -1, 4, -1, -1, -1, 1, -1,
                                     -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1};

// Records the new language and sets parser_exit, which ends the 651 parser loop, before passing
// the language command on.
void switchLanguage(Qzl_GenericEnum lang, const char* command) {
    writeState<Qzl_GenericEnum>(IST_lang_mode, 0, lang, QZL_TYPE_ENUM);
    languageState().parser_exit = 1;
    send_command(command);
}

void systAction(lang_qv651* l, int action) {
    switch (action) {
    case -1:
        std::fprintf(stderr, "QV651 language is selected! \n");
        output_651(l, "QV651A\n");
        // Marks the query as answered by the language name just loaded.
        l->query = 3;
        break;
    case -2: switchLanguage(0, "SYST:LANG SCPI\n"); break;
    case -3: switchLanguage(2, "SYST:LANG QV652B\n"); break;
    default: std::fprintf(stderr, "QV651A language is selected! \n"); break;
    }
    l->parser_mode = normal;
}

}  // namespace

void qv651_syst_cmd(lang_qv651* l, char c) {
    l->retest = 0;
    char u = char(std::toupper(static_cast<unsigned char>(c)));
    if (l->index < 0 || l->index >= SYST_LEN) {
        l->parser_mode = normal;
        l->retest = 2;
        return;
    }
    // The comparison uses the upper-case copy, but a rejected character is parsed again as it was
    // received. Characters matched earlier are lost: in "SYA" the S and Y do nothing and A selects
    // watts.
    if (u == SYST_TEXT[l->index]) {
        int step = mess_t[l->index];
        if (step >= 0) l->index += step;
        else systAction(l, step);
        return;
    }
    int step = mess_f[l->index];
    if (step >= 0) {
        l->index += step;
        // The same character is compared again at the new index, as often as the steps require;
        // each such step moves forward, so the repetition ends.
        l->retest = 1;
    } else {
        l->parser_mode = normal;
        l->retest = 2;
    }
}

// ---- the frequency extension: F R <number> K|M|G Z ----
void qv651_freq_cmd(lang_qv651* l, char c) {
    l->retest = 0;
    char u = char(std::toupper(static_cast<unsigned char>(c)));
    // Gives up the number and returns the current character to the ordinary codes; the characters
    // already taken are not replayed.
    auto breakOff = [l] {
        l->parser_mode = normal;
        l->freq[0] = 0;
        l->retest = 2;
    };
    switch (l->freq_state) {
    case r_char:
        if (u == 'R') l->freq_state = numeric;
        else breakOff();
        return;
    case numeric:
        if (std::isdigit(static_cast<unsigned char>(u)) || u == '.') {
            size_t n = std::strlen(l->freq);
            // Keeps room for the terminating 0: digits after the 29th are dropped without ending
            // the number.
            if (n < sizeof l->freq - 1) {
                l->freq[n] = u;
                l->freq[n + 1] = 0;
            }
        } else if (u == 'K' || u == 'M' || u == 'G') {
            l->freq_mult = u == 'K' ? 1000.0 : u == 'M' ? 1000000.0 : 1000000000.0;
            l->freq_state = hertz;
        } else if (u != ' ') {
            breakOff();
        }
        return;
    case multiplier:
    case hertz:
        if (u != 'Z') {
            breakOff();
            return;
        }
        // "FR50MZ" gives 50 * 1000000 and sends "SENS:FREQ 50000000.00". Without the connection
        // nothing is sent, but the sequence is still consumed. With no digits strtod yields 0.
        if (wKesto_connected()) {
            char text[60];
            std::snprintf(text, sizeof text, "SENS:FREQ %.2f\n", std::strtod(l->freq, nullptr) * l->freq_mult);
            send_651(text);
        }
        l->parser_mode = normal;
        return;
    }
}

// Takes exactly one character: 1 and 2 choose the speed, and anything else is handled again as an
// ordinary code.
void qv651_speed_cmd(lang_qv651* l, char c) {
    l->parser_mode = normal;
    l->retest = 0;
    if (c == '1') send_651("SENS:SPEED 20\n");
    else if (c == '2') send_651("SENS:SPEED 40\n");
    else l->retest = 2;
}

// ---- the diagnostic extension: d IAG: MEMORY:|MEM: SHOW? <line feed> ----
namespace {

struct DiagAutomaton {
    int state = 0;                     // 0 to 3 the levels matched so far, 4 no match
    // Level 1 starts at position 1 because the ordinary codes have already consumed the D of
    // "DIAG:". The positions must outlive a call, as each call brings one character.
    int level1 = 1, level2 = 0, level3 = 0;
};
DiagAutomaton diagAutomaton;           // only the SCPI task parses

// Matches c against a level's keyword(s); true when the level has ended with `end`.
int matchLevel(const char* const* words, int count, int& pos, char c, char end) {
    for (int i = 0; i < count; ++i) {
        const char* w = words[i];
        if (int(std::strlen(w)) > pos && w[pos] == c) {
            ++pos;
            return c == end ? 1 : 0;
        }
    }
    pos = 0;
    return -1;
}

}  // namespace

void qv651_diag_cmd(lang_qv651* l, char c) {
    DiagAutomaton& d = diagAutomaton;
    char u = char(std::toupper(static_cast<unsigned char>(c)));
    static const char* const diagWord[] = {"DIAG:"};
    static const char* const memWords[] = {"MEMORY:", "MEM:"};
    static const char* const showWord[] = {"SHOW?"};
    int matched = 0;
    switch (d.state) {
    case 0: matched = matchLevel(diagWord, 1, d.level1, u, ':'); break;
    case 1: matched = matchLevel(memWords, 2, d.level2, u, ':'); break;
    case 2: matched = matchLevel(showWord, 1, d.level3, u, '?'); break;
    case 3:
        if (u == '\n') {
            char text[24];
            // The answer is the size of the largest free memory block; 24 bytes hold even a 64-bit
            // number with its line feed and 0.
            std::snprintf(text, sizeof text, "%lu\n", memFindMax());
            output_651(l, text);
            l->query = 3;
            d.state = 0;
        } else {
            d.state = 4;
        }
        break;
    default:
        // After a mismatch the rest of the line is swallowed up to its line feed, so none of it is
        // taken for program codes.
        if (u == '\n') d.state = 0;
        break;
    }
    if (matched == 1) ++d.state;
    if (matched < 0) d.state = 4;
    if (u == '\n' && d.state == 0) {
        // A whole reset is needed, since the positions of completed levels are still at their
        // ends; without it the next diagnostic command would not match.
        d = DiagAutomaton{};
        l->parser_mode = normal;
    }
}
