// Moving-average filter of a channel's readings: a ring of the readings and
// a running sum, of 64-bit integers (the integer power scale) or doubles
// (watts), whose length may change while it runs.  Made by
// filter_create_MA64; stepped only by its channel task.
#pragma once

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"

enum filter_element_t { FILTER_INT64 = 0, FILTER_FLOAT64 = 1 };

struct filter;
typedef struct filter filter_t;
struct filter {
    filter_element_t filter_type;
    Qzl_UInt16 ma_buffer_size;      // history slots, a power of two
    f64_i64_t* ma_history_ptr;
    Qzl_UInt16 ma_length;           // averaging length
    Qzl_UInt16 ma_shifts;           // floor(log2(ma_length))
    Qzl_Boolean ma_do_shift;        // ma_length is a power of two
    Qzl_UInt16 ma_count;            // readings in the average
    Qzl_UInt16 ma_oldest;           // ring index of the oldest reading
    Qzl_UInt16 ma_newest;           // ring index of the next reading
    f64_i64_t ma_running_sum;
    Qzl_Int64 (*filter64)(filter_t* filter, f64_i64_t new_sample);
    void (*zero)(filter_t* filter);
    void (*clear)(filter_t* filter);
    void (*change_length)(filter_t* filter, Qzl_UInt16 length);
};

filter_t* filter_create_MA64(Qzl_UInt16 buffer_size, Qzl_UInt16 length);
void filter_create_buffer_MA64(filter_t* filter, Qzl_UInt16 max_length);
// The mean after adding the reading (for a FILTER_FLOAT64 filter the 8 bytes
// of a double).
Qzl_Int64 filter_MA64(filter_t* filter, f64_i64_t new_sample);
void filter_zero_MA64(filter_t* filter);
void filter_clear_MA64(filter_t* filter);
void filter_change_length_MA64(filter_t* filter, Qzl_UInt16 length);
