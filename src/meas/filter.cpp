/*
 * Keeps a moving average over a power-of-two ring, with a running sum so that each step costs one
 * addition and at most one subtraction whatever the length. The creator allocates the filter and
 * its ring and installs the step, zero, clear and length functions as pointers in the struct. The
 * element type picks integer or double arithmetic in the small helpers, so sum and ring must
 * always be handled as the same type. Nothing here locks.
 */
#include "src/meas/filter.h"

#include <cstdlib>

#include "qzl/core/int64.h"
#include "src/utils/assert_error.h"

namespace {

// Masking replaces a modulo and holds only because the ring size is a power of two: with 8 slots,
// index 8 becomes 0.
Qzl_UInt16 wrap(const filter_t* f, unsigned index) { return static_cast<Qzl_UInt16>(index & (f->ma_buffer_size - 1u)); }

f64_i64_t zeroElement(const filter_t* f) {
    f64_i64_t z;
    if (f->filter_type == FILTER_FLOAT64)
        z.f64 = 0.0;
    else
        z.i64 = ltoint64(0);
    return z;
}

void addTo(const filter_t* f, f64_i64_t& sum, f64_i64_t x) {
    if (f->filter_type == FILTER_FLOAT64)
        sum.f64 += x.f64;
    else
        sum.i64 = add64(sum.i64, x.i64);
}

void takeFrom(const filter_t* f, f64_i64_t& sum, f64_i64_t x) {
    if (f->filter_type == FILTER_FLOAT64)
        sum.f64 -= x.f64;
    else
        sum.i64 = sub64(sum.i64, x.i64);
}

}  // namespace

filter_t* filter_create_MA64(Qzl_UInt16 buffer_size, Qzl_UInt16 length) {
    auto* f = static_cast<filter_t*>(std::calloc(1, sizeof(filter_t)));
    if (f == nullptr) handle_assert_error("filter != NULL", "src/meas/filter", __LINE__);
    f->filter_type = FILTER_INT64;
    f->ma_length = f->ma_count = f->ma_oldest = f->ma_newest = 0;
    f->ma_running_sum.i64 = ltoint64(0);
    f->filter64 = filter_MA64;
    f->zero = filter_zero_MA64;
    f->clear = filter_clear_MA64;
    f->change_length = filter_change_length_MA64;
    filter_create_buffer_MA64(f, buffer_size);
    filter_zero_MA64(f);
    filter_change_length_MA64(f, length);
    return f;
}

void filter_create_buffer_MA64(filter_t* f, Qzl_UInt16 max_length) {
    unsigned size = 1;
    while (size < max_length) size <<= 1;
    // The ring's size is a 16-bit count: above 32768 the largest power of two.
    if (size > 32768) size = 32768;
    auto* history = static_cast<f64_i64_t*>(std::calloc(size, sizeof(f64_i64_t)));
    if (history == nullptr) handle_assert_error("new_history_ptr != NULL", "src/meas/filter", __LINE__);
    f->ma_buffer_size = static_cast<Qzl_UInt16>(size);
    f->ma_history_ptr = history;
}

Qzl_Int64 filter_MA64(filter_t* f, f64_i64_t x) {
    if (f->ma_count < f->ma_length) {
        ++f->ma_count;
    } else {
        // The oldest reading must leave the sum before the new one is stored: when the length
        // equals the ring size both share one slot.
        takeFrom(f, f->ma_running_sum, f->ma_history_ptr[f->ma_oldest]);
        f->ma_oldest = wrap(f, f->ma_oldest + 1u);
    }
    addTo(f, f->ma_running_sum, x);
    f->ma_history_ptr[f->ma_newest] = x;
    f->ma_newest = wrap(f, f->ma_newest + 1u);

    f64_i64_t mean;
    if (f->filter_type == FILTER_FLOAT64) {
        mean.f64 = f->ma_running_sum.f64 / f->ma_count;
    } else if (f->ma_do_shift && f->ma_count == f->ma_length) {
        // The shift equals division by ma_length, so it is valid only once the average is full;
        // until then the sum is divided by the actual count.
        mean.i64 = right64(f->ma_running_sum.i64, f->ma_shifts);
    } else {
        mean.i64 = div64(f->ma_running_sum.i64, ltoint64(f->ma_count));
    }
    return mean.i64;
}

void filter_zero_MA64(filter_t* f) {
    f->ma_count = 0;
    for (unsigned i = 0; i < f->ma_buffer_size; ++i) f->ma_history_ptr[i] = zeroElement(f);
    f->ma_running_sum = zeroElement(f);
}

// Old readings stay in the slots. With the count and both indexes at 0, a slot is rewritten before
// it is read again.
void filter_clear_MA64(filter_t* f) {
    f->ma_count = f->ma_oldest = f->ma_newest = 0;
    f->ma_running_sum = zeroElement(f);
}

void filter_change_length_MA64(filter_t* f, Qzl_UInt16 length) {
    // A length beyond the ring would average slots that hold no readings.
    if (length > f->ma_buffer_size) length = f->ma_buffer_size;
    if (length == f->ma_length) return;
    Qzl_UInt16 shifts = 0;
    for (unsigned v = length; v > 1; v >>= 1) ++shifts;
    f->ma_shifts = shifts;
    // Length 8 gives 3 shifts and may shift; length 10 also gives 3, but 8 is not 10, so it
    // divides.
    f->ma_do_shift = (1u << shifts) == length;
    if (length < f->ma_length && length < f->ma_count) {
        // Shrinking keeps the newest readings and sums them afresh. With 8 readings from slot 0
        // and a new length of 3, the oldest becomes slot 5 and slots 5 to 7 are added.
        f->ma_oldest = wrap(f, unsigned(f->ma_oldest) + f->ma_count - length);
        f64_i64_t sum = zeroElement(f);
        for (unsigned i = 0; i < length; ++i) addTo(f, sum, f->ma_history_ptr[wrap(f, f->ma_oldest + i)]);
        f->ma_running_sum = sum;
        f->ma_length = f->ma_count = length;
    } else {
        // The readings held all still fit, so sum and indexes stand and the count climbs to the
        // new length.
        f->ma_length = length;
    }
}
