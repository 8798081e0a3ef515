// The 652/653 action routines the grammar calls, one per recognised command,
// and the command errors they and the grammar report.
#pragma once

#include <cstdint>

// Command errors of the 652/653 personalities (the argument of cmd_error_65x;
// 0 to 3 are the classes the SCPI error queue passes).
enum error_type {
    que_err = 0, dev_err, exe_err, cmd_err, p_ref, rcf, cf, fr, s_mask, tr, fl_avg, s_rcf, get,
    syntax, pram_syn, range, zero_f, cal_f, relative, offset, learn_cs, store, recall, syntax_valid,
};
void cmd_error_65x(int errorClass);

// Translation of the setting commands and the simple queries.
void F02_653(double calFactor);
void F09_653(double hertz);
void F11_653();
void F12_653();
void F13_653(int32_t oscillator);
void F62_653();
void F63_653();
void F35_653();
void F37_653();
void F36_653(int32_t filter);
void F41_653(double offsetDb);
void setAutoRange_653();
void setRangeHold_653();
void F31_653(int32_t range);
void F44_653(int32_t relative);
void sensor_speed_653(int32_t speed);
void enterX();
void F58_653();
void set_one_window();
void set_two_windows();
void F32_653();
void F33_653();
void F34_653();
void diag_d1();
void diag_d0();
void diag_idn();
void diag_serv_sen1_type();
void diag_serv_sen2_type();
void diag_hw_host_reboot();
void diag_out_rec1_lim_auto_on();
void diag_out_rec1_lim_auto_off();
void diag_out_rec2_lim_auto_on();
void diag_out_rec2_lim_auto_off();
void diag_memory_show_q_653();

// Measurement set-ups, calibration and zero, limits, preset, save and recall
// (triggering: triggerMode_65x of grammar_65x.h).
void F01_653(double referenceCalFactor);
void F04_653();
void F05_653();
void F42_653();
void F45_653();
void F46_653();
void F47_653(double lowLimit);
void F48_653(double highLimit);
void F30_653(int32_t groupTrigger);
void F54_653(int32_t store);
void F55_653(int32_t recall);
void preset_653();
void meas_A();
void meas_B();
void meas_A_over_B();
void meas_B_over_A();
void meas_A_minus_B();
void meas_B_minus_A();
void set_A_parameters();
void set_B_parameters();

// Status and identity.
void F08_653();
void F14_653();
void F17_653();
void F18_653(int32_t mask);
void F22_653();
void F28_653(char mask);
void F29_653();

// Learn modes: the set-up as program codes, as a record, and a record restored.
void F51_653();
void F52_653();
void F53_653(char* record);

// The measurement answered at a talk request.
void fetch_result_653();
