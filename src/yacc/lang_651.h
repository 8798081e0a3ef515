// The emulated 651 meter: a single-channel meter whose GPIB language is a
// stream of one-character program codes, each translated into SCPI text run
// through the bridge (send_651).  The object exists only on the
// single-channel meter (start-up makes it when Channel_Mode_65x is 1).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"
#include "qzl/qvib/qvib_language.h"
#include "src/common/language_state.h"

enum qv651ParserMode_t { normal = 0, sys_extension = 1, freq_extension = 2, speed_extension = 3, diag_extension = 4 };
enum qv651FreqState_t { r_char = 0, numeric = 1, multiplier = 2, hertz = 3 };
enum qv651MessType_t { instrument_cmd = 0, tads = 1, device_clear = 2, remote_to_local = 3 };
enum qv651Mode_t { watts_units = 0, dB_rel_units = 1, dBm_units = 3, sensor_auto_zero = 4 };
enum qv651TrigState_t {
    free_run_max_rate = 0, free_run_with_settling_time = 1, trigger_immediately = 2, trigger_with_settling_time = 3,
    trigger_hold = 4,
};
static_assert(dB_ref_units == 2, "the dB reference mode sits between dB relative and dBm");

// The status letters of the talk response.
struct status_651 {
    char condition;   // "P" valid, "T" zeroing on range 1 or autorange, "U" zeroing on ranges 2 to 5
    char range;       // "I" autorange or range 1, "J" to "M" ranges 2 to 5
    char mode;        // "A" watts, "B" dB relative, "C" dB reference, "D" dBm
    char power[12];
};

struct lang_qv651;
using Qv651Routine = void (*)(lang_qv651* lang, char c);

// The settings the measurement and the front panel read and set
// (filter_mode, mode, zero_mode) are the base's.
struct lang_qv651 : Qv651Language {
    qv651ParserMode_t parser_mode = normal;
    qv651FreqState_t freq_state = r_char;
    int retest = 0;      // 1 the system extension again, 2 the same character in the new parser_mode
    int bo_flag = 4;     // 5 a response is loaded, 4 none
    int query = 2;       // 2 a talk address is awaited, 3 answered
    int cmd_state = 0;   // 1 while a received command is pending
    char freq[30] = {};
    double freq_mult = 1.0;
    char buff[100] = {};
    char* ptr = buff;
    status_651 status{'P', 'I', 'A', {}};
    int index = 0;
    int mode_change = 0;
    qv651MessType_t mess_type = instrument_cmd;
    qv651TrigState_t trig_state = free_run_max_rate;
    int lcl_to_rmt = 0;
    double fp_cal_factor = 1.0;
    int triggered = 1;
    int zeroing_state = 0;
    int sensor_connected = 1;
    int first_hold = 0;
    char first_hold_message[20] = {};
    uint8_t errRecovery651 = 0;   // readings of 0.0 retried in a row (the third gives up)
    // Set while the parser loop takes hand-overs, from the end of its start
    // (its defaults set, an earlier run's leftovers drained) to its exit;
    // parser_started is given as it is set, for a hand-over waiting on it.
    std::atomic<bool> parser_running{false};
    SEM_ID parser_started = nullptr;
    void (*status_output)(lang_qv651* lang) = nullptr;
    Qv651Routine parse = nullptr, freq_cmd = nullptr, syst_cmd = nullptr, std_cmd = nullptr,
                 speed_cmd = nullptr, diag_cmd = nullptr;
};

// The 651 object, or null (the same object as qv651).
lang_qv651* qv651Object();
lang_qv651* create_qv651();
void qv651_lang_create();
// The bus state's reset before each 651 run, and the 651 defaults.
void init_qv651_dvr();
void init_qv651_lang();

// The parser loop (in the SCPI task; returns when parser_exit is set), and
// the display's way to end it.
void parser_qv651();
void close_qv651_lang();
// Whether the parser loop takes hand-overs, waiting up to `ticks` for one
// that is still starting: a message the bus took at the switch into the
// 651 waits for the loop rather than being handed to none.
bool parser651Running(lang_qv651* l, int ticks);
// The message the management task handed over, and its count.
inline constexpr int CMD_CHAR_SIZE = 147;
struct Parser651Input {
    char cmd_char[CMD_CHAR_SIZE] = {};
    uint8_t cmd_cnt = 0;
};
Parser651Input& parser651();

void qv651_parse(lang_qv651* lang, char c);
void qv651_std_cmd(lang_qv651* lang, char c);
void qv651_syst_cmd(lang_qv651* lang, char c);
void qv651_freq_cmd(lang_qv651* lang, char c);
void qv651_speed_cmd(lang_qv651* lang, char c);
void qv651_diag_cmd(lang_qv651* lang, char c);

// The two codes that open the diagnostic codes (chosen: "#" arms, "%" enables).
inline constexpr char DIAG_ARM_CODE = '#';
inline constexpr char DIAG_ENABLE_CODE = '%';

// ---- output ---------------------------------------------------------------------------------------
void qv651_status_output(lang_qv651* lang);
void format_status(lang_qv651* lang, char* buffer, double value);
void bad_fetch(lang_qv651* lang, char* buffer, int over);
double get_measured_power(lang_qv651* lang);
void output_651(lang_qv651* lang, const char* text);
void wait_651(int n);
double pow_10(int n);
void change_mode(lang_qv651* lang);
// The units of the front panel: relative, watts or dBm.
void qv651_follow_front_panel(lang_qv651* lang);
void set_recorder_651(lang_qv651* lang);
