// Happening reporters: the common interface of every reporter kind (SCPI
// status reporter, display-message reporter, tee).  Code that detects an
// error, event or status change hands its 16-bit happening code, optionally
// with an explanatory text, to whatever reporter it holds through these slots.
//
// The write operations return a flag, not a happening: false means handled
// (also when the reporter's table does not list the code), true means that
// something was dropped or went wrong.  Reporting is synchronous and any task
// may report at any time; every reporter serialises itself with its own lock.
#pragma once

#include <cstdarg>

#include "qzl/core/qzl_module.h"

struct Mcat_MessageNode;
typedef const Mcat_MessageNode* Mcat_Message;  // a message-catalogue entry

struct HrHandle;

// Every reporter handle begins with these slots, in this order; a reporter
// kind appends its own slots and data after them.
struct HrHandle {
    Qzl_Int32 (*getRev)(HrHandle* hr);
    void (*close)(HrHandle* hr);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;

    Qzl_Boolean (*write)(HrHandle* hr, Qzl_Happening hap);
    Qzl_Boolean (*writeString)(HrHandle* hr, Qzl_Happening hap, const char* format, ...);
    Qzl_Boolean (*vWriteString)(HrHandle* hr, Qzl_Happening hap, const char* format, va_list args);
    // The format is a catalogue message, resolved to the current language's text.
    Qzl_Boolean (*writeMcatString)(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, ...);
    Qzl_Boolean (*vWriteMcatString)(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, va_list args);

    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;
};

// The variadic slots of every reporter: package the arguments and call the
// reporter's own vWriteString / vWriteMcatString slot.
Qzl_Boolean hr_writeString(HrHandle* hr, Qzl_Happening hap, const char* format, ...);
Qzl_Boolean hr_writeMcatString(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, ...);

// Happening lookup of the table-driven reporters: binary search over rows
// sorted by ascending code (each row has `happening` and `action`).  The
// row's index, or -1 when the code is not listed.
template <class Row>
int hr_findRow(const Row* const* rows, Qzl_UInt16 count, Qzl_Happening hap) {
    if (rows == nullptr) return -1;
    int lower = 0;
    int upper = count - 1;
    while (lower <= upper) {
        int middle = (lower + upper) / 2;
        Qzl_Int16 diff = static_cast<Qzl_Int16>(hap - rows[middle]->happening);
        if (diff == 0) return middle;
        if (diff > 0)
            lower = middle + 1;
        else
            upper = middle - 1;
    }
    return -1;
}

// The first action of the code's row, or null when the code is not listed.
template <class Row>
auto hr_findAction(const Row* const* rows, Qzl_UInt16 count, Qzl_Happening hap) -> decltype(rows[0]->action) {
    int row = hr_findRow(rows, count, hap);
    return row < 0 ? nullptr : rows[row]->action;
}
