// Reading a status reporter's SCPI error queue in tests.
#pragma once

#include <vector>

#include "qzl/core/scpi_status.h"

// The error numbers queued so far, oldest first (the queue is emptied).
inline std::vector<int> drainErrorNumbers(HrScpiHandle* shr) {
    std::vector<int> e;
    for (;;) {
        Qzl_Int16 number = 0;
        char text[256];
        shr->readQueue(shr, sizeof text, &number, text, nullptr);
        if (number == 0) break;
        e.push_back(number);
    }
    return e;
}
