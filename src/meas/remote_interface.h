// Which remote interface drives the parser now (IST_remote_interface).  Each
// connection records its interface before it runs a message; the measurement
// side and the command-language switch ask whether GPIB is the one.
#pragma once

#include "qzl/core/qzl_types.h"

enum interface_t : Qzl_Int32 { GPIB = 0, USB = 1, VXI11 = 2, SOCKET = 3, TELNET = 4, QVIB = 5 };

// Records the interface; while an old-model language runs, a non-GPIB
// interface makes the old-model management task show its GPIB-only notice.
// Does nothing while the SCPI task starts up.
void set_interface(Qzl_Int32 ist_remote_interface);
// The calling task's message has read the error queue (SYSTem:ERRor?): its
// end queues no GPIB-only error, whatever its interface.
void note_error_queue_read();
// 1 when GPIB is the recorded interface, else 0.
Qzl_Int32 selected_qvib_interface();
