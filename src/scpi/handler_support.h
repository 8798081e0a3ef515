// What the measurement handlers share: the channel or window a header suffix
// selects, and the answer of a query that takes an optional MIN or MAX.
#pragma once

#include "qzl/core/semeval.h"
#include "src/scpi/scpi_utils.h"

// The first (level 0) or a later header suffix, counted from 0: the channel or
// window it selects.  A request without sub-operations (the front panel's
// active functions that have none) selects the first, as a header without a
// suffix does.
inline int scpi_suffixIndex(const Qzl_IntAlignStruct* subop, int level = 0) {
    return subop != nullptr ? subop->levelValues[level] - 1 : 0;
}
inline bool scpi_isChannel(int index) { return index >= CHANNEL_A && index <= CHANNEL_D; }
inline bool scpi_isWindow(int index) { return index >= UPPER_WINDOW && index <= LOWER_BOTTOM_WINDOW; }

// The kind of the request's first parameter: SE_DATA_MIN or SE_DATA_MAX for a
// query of a limit, SE_DATA_DEFAULT when the query has no parameter.
inline Se_DataType scpi_queryKind(const Se_Fop* fop) {
    return fop != nullptr && fop->nparms > 0 ? fop->parmPtr[0]->dataType : SE_DATA_DEFAULT;
}

// A query's answer: the present value, or the minimum or maximum companion.
template <class T>
T scpi_valueOrLimit(Se_DataType kind, T value, T min, T max) {
    switch (kind) {
        case SE_DATA_MIN: return min;
        case SE_DATA_MAX: return max;
        default: return value;
    }
}
template <class T>
T scpi_valueOrLimit(const Se_Fop* fop, T value, T min, T max) {
    return scpi_valueOrLimit(scpi_queryKind(fop), value, min, max);
}
