// The 651 language's bus hooks until the 651 language is built: the
// single-channel meter that runs it is not configured (Channel_Mode_65x is
// 2), so they only record that they were called; nothing is received and
// nothing is ever loaded for output.
#include <string>

#include "src/common/standin_trace.h"
#include "src/yacc/language.h"

volatile uint8_t stat_timeout = 0;

void bus_srvc_651_DCAS(Qvib_Handle*) { standin_trace("651 DCAS"); }
void bus_srvc_651_IFC() { standin_trace("651 IFC"); }
void rlc_651_to_remote() { Flcl_to_rmt = 1; }
void qvib_int_651_BI(Qvib_Handle*, uint8_t byte) { standin_trace("651 byte " + std::to_string(byte)); }
uint8_t qvib_int_651_BO() { return 0; }
bool qvib_int_651_BO_End() { return false; }
void qvib_output_clear() {}
bool qvib_output_load_check() { return false; }
bool qv651_zero_mode() { return false; }
