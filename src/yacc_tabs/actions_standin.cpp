// The 652/653 action routines until they are built: every call is recorded
// with its value ("65x <routine> <value>"), nothing is sent to the SCPI
// parser, and the device status has no error.
#include <cstdio>
#include <string>

#include "src/common/standin_trace.h"
#include "src/utils/logging.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"

namespace {
void record(const std::string& call) {
    standin_trace(call);
    vantor1_printf(logLevelFault, "65x action stand-in: %s\n", call.c_str());
}
void record(const char* routine) { record(std::string("65x ") + routine); }
void record(const char* routine, int32_t value) { record(std::string("65x ") + routine + " " + std::to_string(value)); }
void record(const char* routine, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "65x %s %.10g", routine, value);
    record(std::string(text));
}
}  // namespace

void cmd_error_65x(int errorClass) { record("cmd_error_65x", errorClass); }
void F02_653(double calFactor) { record("F02_653", calFactor); }
void F09_653(double hertz) { record("F09_653", hertz); }
void F11_653() { record("F11_653"); }
void F12_653() { record("F12_653"); }
void F13_653(int32_t oscillator) { record("F13_653", oscillator); }
void F62_653() { record("F62_653"); }
void F63_653() { record("F63_653"); }
void F35_653() { record("F35_653"); }
void F37_653() { record("F37_653"); }
void F36_653(int32_t filter) { record("F36_653", filter); }
void F41_653(double offsetDb) { record("F41_653", offsetDb); }
void setAutoRange_653() { record("setAutoRange_653"); }
void setRangeHold_653() { record("setRangeHold_653"); }
void F31_653(int32_t range) { record("F31_653", range); }
void F44_653(int32_t relative) { record("F44_653", relative); }
void sensor_speed_653(int32_t speed) { record("sensor_speed_653", speed); }
void enterX() { record("enterX"); }
void F58_653() { record("F58_653"); }
void set_one_window() { record("set_one_window"); }
void set_two_windows() { record("set_two_windows"); }
void F32_653() { record("F32_653"); }
void F33_653() { record("F33_653"); }
void F34_653() { record("F34_653"); }
void diag_d1() { record("diag_d1"); }
void diag_d0() { record("diag_d0"); }
void diag_idn() { record("diag_idn"); }
void diag_serv_sen1_type() { record("diag_serv_sen1_type"); }
void diag_serv_sen2_type() { record("diag_serv_sen2_type"); }
void diag_hw_host_reboot() { record("diag_hw_host_reboot"); }
void diag_out_rec1_lim_auto_on() { record("diag_out_rec1_lim_auto_on"); }
void diag_out_rec1_lim_auto_off() { record("diag_out_rec1_lim_auto_off"); }
void diag_out_rec2_lim_auto_on() { record("diag_out_rec2_lim_auto_on"); }
void diag_out_rec2_lim_auto_off() { record("diag_out_rec2_lim_auto_off"); }
void diag_memory_show_q_653() { record("diag_memory_show_q_653"); }
void F01_653(double referenceCalFactor) { record("F01_653", referenceCalFactor); }
void F04_653() { record("F04_653"); }
void F05_653() { record("F05_653"); }
void F42_653() { record("F42_653"); }
void F45_653() { record("F45_653"); }
void F46_653() { record("F46_653"); }
void F47_653(double lowLimit) { record("F47_653", lowLimit); }
void F48_653(double highLimit) { record("F48_653", highLimit); }
void F30_653(int32_t groupTrigger) { record("F30_653", groupTrigger); }
void F54_653(int32_t store) { record("F54_653", store); }
void F55_653(int32_t recall) { record("F55_653", recall); }
void preset_653() { record("preset_653"); }
void meas_A() { record("meas_A"); }
void meas_B() { record("meas_B"); }
void meas_A_over_B() { record("meas_A_over_B"); }
void meas_B_over_A() { record("meas_B_over_A"); }
void meas_A_minus_B() { record("meas_A_minus_B"); }
void meas_B_minus_A() { record("meas_B_minus_A"); }
void set_A_parameters() { record("set_A_parameters"); }
void set_B_parameters() { record("set_B_parameters"); }
void F08_653() { record("F08_653"); }
void F14_653() { record("F14_653"); }
void F17_653() { record("F17_653"); }
void F18_653(int32_t mask) { record("F18_653", mask); }
void F22_653() { record("F22_653"); }
void F28_653(char mask) { record("F28_653", int32_t(static_cast<unsigned char>(mask))); }
void F29_653() { record("F29_653"); }
void F51_653() { record("F51_653"); }
void F52_653() { record("F52_653"); }
void F53_653(char* learnRecord) { record("F53_653", int32_t(learnRecord != nullptr)); }
void fetch_result_653() { record("fetch_result_653"); }

int deviceStatus() { return 0; }
void triggerMode_65x(int mode) { record("triggerMode_65x", int32_t(mode)); }
void checkTrigMode() { record("checkTrigMode"); }
void checkTrigger() { record("checkTrigger"); }
void F25_65x(int value) { record("F25_65x", int32_t(value)); }
void F49_65x() { record("F49_65x"); }
void initialiseStatusMessage() { record("initialiseStatusMessage"); }
