// What the MEMory list commands of the meter's tables and of the USB
// sensors' tables share: taking the numbers of a list request and checking
// them whole before anything is stored or sent.
#pragma once

#include <cstdint>

#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/semeval.h"

// The numeric values of the request's first `slots` parameters, in order and
// without gaps (MIN, MAX and absent parameters give none).
uint16_t memoryListValues(const Se_Fop* fop, uint16_t slots, double* values);
// The outcome of checking a list: whether it may be stored, and the
// handler's answer (a range failure; success when only the order failed,
// its error being already queued).
struct MemoryListCheck {
    bool store;
    Qzl_Happening answer;
};
// Frequencies within the frequency limits and strictly ascending (else the
// order error is queued).  Every value is examined.
MemoryListCheck memoryCheckFrequencies(const double* hz, uint16_t n);
// Values within [min, max].
MemoryListCheck memoryCheckValues(const double* values, uint16_t n, const Is_IdStruct* min, const Is_IdStruct* max);
