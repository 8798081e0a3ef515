// The handlers' working buffers: the text of a string answer, a block answer,
// the fast-mode hand-over to the result formatter and the upper-cased copy of
// a text parameter.  Each parser task (one per connection) and each other
// task that runs handlers has its own, so that two connections answering at
// once never overwrite or suppress one another's answer.
#pragma once

#include <cstddef>

#include "qzl/core/qzl_types.h"

constexpr std::size_t STANDARD_TMP_SCPI_BUFF_SIZE = 2096;
constexpr std::size_t TMP_SCPI_BUFF_SIZE = 8192;
constexpr Qzl_UInt16 SCPI_UPPER_MAX = 127;  // longest text scpi_stringToUpper converts

extern thread_local char standard_tmp_scpi_buff[STANDARD_TMP_SCPI_BUFF_SIZE];
// The task's standard_tmp_scpi_buff under the name the handlers use.  A name
// for the array itself, not a thread-local pointer to it: such a pointer is
// set by a per-thread initialiser, and a task reaching it first from another
// file could find it still null.
#define scpi_resp_str (&standard_tmp_scpi_buff[0])
extern thread_local char tmp_scpi_buff[TMP_SCPI_BUFF_SIZE];
// Set by the fast-mode readout once it has written a fetch's readings itself;
// the next formatted result of the same task clears it.
extern thread_local bool fastModeConversionDone;

// The first `length` characters of `in` in upper case, in the task's own
// buffer (valid until the task's next call); a longer text than
// SCPI_UPPER_MAX is logged and returned unchanged.
char* scpi_stringToUpper(const char* in, Qzl_UInt16 length);
