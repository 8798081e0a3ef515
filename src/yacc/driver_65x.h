// The emulated 652/653 meter: its driver record, published in qv65x when a
// 652/653 run resets it.
#pragma once

#include <cstdint>

inline constexpr int DVR_BUFF_SIZE = 150;
inline constexpr int PARSER_LIST_SIZE = 20;
// Codes of the parser loop's request list.
inline constexpr int PARSER_MESSAGE = 1;  // a received message
inline constexpr int PARSER_TALK = 4;     // a talk event: the grammar sends a reading

enum trig_states_t { free_run = 0, std_by = 1, delay_off = 2, delay_on = 3 };
enum get_response_modes_t { ignore_get = 0, immediate = 1, delay = 2 };
enum meas_modes_t {
    measure_A = 0, measure_B = 1, ratio_A_over_B = 2, ratio_B_over_A = 3, diff_A_minus_B = 4, diff_B_minus_A = 5,
};

// The status message of the 652/653 personalities.
struct statusMessage {
    int16_t entry_error_code;
    int16_t measurement_error_code;
    int16_t operating_mode;
    int16_t trigger_mode;
    int16_t group_trigger_mode;
    int32_t limitsStatus_A;
    int32_t limitsStatus_B;
    int32_t limitsFlag;
};

struct lang_qv65x {
    char dvr_buffIn[DVR_BUFF_SIZE];
    char* dvr_ptrIn;
    char dvr_buffOut[DVR_BUFF_SIZE];
    char* dvr_ptrOut;
    char shadow_buff[DVR_BUFF_SIZE];
    char* shadow_ptr;
    char shadowBak_buff[DVR_BUFF_SIZE];
    char* shadowBak_ptr;
    int cmdIn;
    int query;      // 2 a query waits for its talk address, 3 answered or idle
    int fetch;      // 5 a reading is due at the next talk, 4 it has been asked for
    int op_xfer;    // 0 ASCII, else binary (buffLen bytes)
    int ip_xfer;    // a learn string is being received
    int buffLen;
    int bo_flag;    // 1 a response is armed
    unsigned int tracking_reg[2];
    int edit_table;
    unsigned short status_reg;
    unsigned short event_reg;
    unsigned short status_mask;
    unsigned short event_mask;
    statusMessage status_message;
    int parserProcessList[PARSER_LIST_SIZE];  // pending requests, 0-terminated (under the list's lock)
    int ppoll_enable, ppoll_sense, ppoll_bit, ppoll_flag;
    int param_query;
    int last_pram, last_pram_int;
    double last_pram_real;
    int last_output;  // 6 the loaded response answers a waiting query, 7 otherwise
    int get_received;
    int triggered_measurment_read;
    int triggered;
    trig_states_t trig_mode;
    trig_states_t trig_delay;
    get_response_modes_t get_mode;
    meas_modes_t measMode;
    int entry_channel;
    int limits_checking;
};

extern lang_qv65x* qv65x;  // null until a 652/653 run has reset the record

// Resets the record (and publishes it) at the start of a 652/653 run.
void init_65X_dvr();
void init_65X_struct();
// currentLang is 1, 2 or 4.
bool currentLang_QV651();
bool currentLang_QV652();
bool currentLang_QV653();
// The parser loop's request list (1 a received message, 4 a talk event),
// written by the management and talker tasks, the display and the loop.
void parserQueueAdd(int code);
void parserQueueRemove();
int parserQueueHead();
// The 652/653 parser loop, in the SCPI task; returns when parser_exit is set.
void parser_65X();
// The display's language switch: the language command of the other
// personality queued as a received message.
void close_qv652_lang();
void close_qv653_lang();
// A group execute trigger that came during a command.
void check_get();
// The trigger a group execute trigger asks for, by `get_mode`.
void triggerOnGet();
