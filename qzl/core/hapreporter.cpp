// The variadic write slots shared by every reporter kind.
#include "qzl/core/hapreporter.h"

// Both functions turn their variadic arguments into a va_list for the reporter's own v slot, so a
// reporter kind implements only that one. A null reporter returns 1, the failure flag.
Qzl_Boolean hr_writeString(HrHandle* hr, Qzl_Happening hap, const char* format, ...) {
    if (hr == nullptr) return 1;
    va_list args;
    va_start(args, format);
    Qzl_Boolean result = hr->vWriteString(hr, hap, format, args);
    va_end(args);
    return result;
}

Qzl_Boolean hr_writeMcatString(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, ...) {
    if (hr == nullptr) return 1;
    va_list args;
    va_start(args, message);
    Qzl_Boolean result = hr->vWriteMcatString(hr, hap, message, args);
    va_end(args);
    return result;
}
