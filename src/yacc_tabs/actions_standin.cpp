// The 652/653 action routines until they are built: every call is recorded
// with its value ("65x <routine> <value>"), nothing is sent to the SCPI
// parser, and the device status has no error.
#include <cstdio>
#include <string>

#include "src/common/language_state.h"
#include "src/common/standin_trace.h"
#include "src/utils/logging.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"

namespace {
// The other overloads all end here, so a call reaches the trace and the log with the same text.
// The text is an argument of "%s" and not the format, so a percent sign in it stays plain text.
void record(const std::string& call) {
    standin_trace(call);
    vantor1_printf(logLevelFault, "65x action stand-in: %s\n", call.c_str());
}
// A string literal picks this overload ahead of the std::string one, because it needs no class
// conversion. The prefix is added here, and the text built is a std::string, so the next call goes
// to the overload that adds nothing.
void record(const char* routine) { record(std::string("65x ") + routine); }
void record(const char* routine, int32_t value) { record(std::string("65x ") + routine + " " + std::to_string(value)); }
// Up to ten significant digits without trailing zeroes: 98.5 is recorded as "65x F01_653 98.5". A
// text longer than the buffer would be cut, not overrun it.
void record(const char* routine, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "65x %s %.10g", routine, value);
    record(std::string(text));
}
}  // namespace

// The SCPI error queue calls it for every error: recorded only while a
// 652/653 language runs.
void cmd_error_65x(int errorClass) {
    if (currentLang == 2 || currentLang == 4) record("cmd_error_65x", errorClass);
}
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
void F08_653() { record("F08_653"); }
void F14_653() { record("F14_653"); }
void F17_653() { record("F17_653"); }
void F18_653(int32_t mask) { record("F18_653", mask); }
void F22_653() { record("F22_653"); }
// The step through unsigned char keeps the recorded mask between 0 and 255 where char is signed: a
// byte 0xFF is recorded as 255, not -1.
void F28_653(char mask) { record("F28_653", int32_t(static_cast<unsigned char>(mask))); }
void F29_653() { record("F29_653"); }
void F51_653() { record("F51_653"); }
void F52_653() { record("F52_653"); }
// Records 1 for a pointer and 0 for null. The bytes behind the pointer are not read, so the trace
// says nothing about the record's content.
void F53_653(char* learnRecord) { record("F53_653", int32_t(learnRecord != nullptr)); }
void fetch_result_653() { record("fetch_result_653"); }

int deviceStatus() { return 0; }
void triggerMode_65x(int mode) { record("triggerMode_65x", int32_t(mode)); }
void checkTrigMode() { record("checkTrigMode"); }
void checkTrigger() { record("checkTrigger"); }
void F25_65x(int value) { record("F25_65x", int32_t(value)); }
void F49_65x() { record("F49_65x"); }
void initialiseStatusMessage() { record("initialiseStatusMessage"); }
