// Error numbers and operation numbers of the stream drivers.  An error value
// is negative once it has been reported; its number is the absolute value.
#pragma once

#include <cstdint>

enum DRVR_ERR : std::int32_t {
    DRVR_ERR_NONE = 0,
    DRVR_ERR_SYNTAX = 1,
    DRVR_ERR_DISCONNECT = 2,
    DRVR_ERR_NOT_ACCESSIBLE = 3,
    DRVR_ERR_INVALID_LINK = 4,
    DRVR_ERR_PARAMETER = 5,
    DRVR_ERR_NO_CHANNEL = 6,
    DRVR_ERR_INVALID_HANDLE = 7,
    DRVR_ERR_NOT_SUPPORTED = 8,
    DRVR_ERR_OUT_OF_RESOURCES = 9,
    DRVR_ERR_LOCKED_OTHER_LINK = 11,
    DRVR_ERR_NO_LOCK = 12,
    DRVR_ERR_IO_TIMEOUT = 15,
    DRVR_ERR_IO_ERROR = 17,
    DRVR_ERR_INVALID_ADDRESS = 21,
    DRVR_ERR_ABORT_RESET = 23,
    DRVR_ERR_ABORT_EOF = 24,
    DRVR_ERR_CHANNEL_ESTABLISHED = 29,
    DRVR_ERR_SYSTEM = 30,
    DRVR_ERR_NOT_FOUND = 31,
    DRVR_ERR_DEVICE_CLEAR = 32,
    DRVR_ERR_DEADLOCK = 33,
    DRVR_ERR_UNTERMINATED = 34,
    DRVR_ERR_INTERRUPTED = 35,
    DRVR_ERR_NOTHING_TO_DO = 36,
    DRVR_ERR_LAST_ERROR = 40,
};

inline constexpr std::int32_t DRVR_ERR_NUM(std::int32_t e) { return e < 0 ? -e : e; }

enum DRVROP : std::int32_t {
    DRVROP_NONE = 0,
    DRVROP_OPEN = 1,
    DRVROP_CLOSE = 2,
    DRVROP_DISCONNECT = 3,
    DRVROP_DEVCLR_REPORT = 4,
    DRVROP_DEVCLR_RELEASE = 5,
    DRVROP_SYSTEM_UTILITY = 6,
    DRVROP_REGISTERHANDLE = 8,
    DRVROP_GETHANDLE = 9,
    DRVROP_REGISTERFUNCTION = 10,
    DRVROP_GETFUNCTION = 11,
    DRVROP_GETCHAR = 14,
    DRVROP_UNGETCHAR = 15,
    DRVROP_GETBLOCK = 16,
    DRVROP_PUTCHAR = 20,
    DRVROP_PUTBLOCK = 21,
    DRVROP_PUTBLOCKUNBUFF = 22,
    DRVROP_PUTCALL = 23,
    DRVROP_PUTWAIT = 24,
    DRVROP_CONTROL = 30,
    DRVROP_IOC_FIRST = 31,        // + control request code
    DRVROP_IOC_EOF_TERMINATE = 41,
    DRVROP_IOC_RESET_DRIVER = 43,
    DRVROP_IOC_EXTENSION = 59,
    DRVROP_STATUS = 60,
    DRVROP_IOS_FIRST = 61,        // + status request code
    DRVROP_IOS_DRIVER_STATUS = 68,
    DRVROP_IOS_EXTENSION = 89,
    DRVROP_SPOLLSET = 90,
    DRVROP_SPOLLCLEAR = 91,
    DRVROP_SPOLLREAD = 92,
    DRVROP_SPOLLENSET = 93,
    DRVROP_SPOLLENREAD = 94,
    DRVROP_MEPE_DEADLOCKED = 97,
    DRVROP_MEPE_UNTERMINATED = 98,
    DRVROP_MEPE_INTERRUPTED = 99,
    DRVROP_DRIVER_ROUTINE = 100,
    DRVROP_LAST = 111,
};

inline constexpr bool drvrop_isRead(std::int32_t op) { return op >= 14 && op <= 16; }
inline constexpr bool drvrop_isWrite(std::int32_t op) { return op >= 20 && op <= 24; }
inline constexpr bool drvrop_isStatCtrl(std::int32_t op) { return op >= 30 && op <= 94; }

// Text of an error number; usbTexts selects the USB build's wording.
const char* drvr_errText(std::int32_t error, bool usbTexts = false);
// Name of an operation, or nullptr when it has none.
const char* drvr_opName(std::int32_t op);

// The low-priority errors of the merge rule.
bool drvr_isLowPriorityError(std::int32_t error);
// The merge of a new error into the first error of an operation; returns the
// (possibly updated) first error.
std::int32_t drvr_returnPriorityError(std::int32_t currentError, std::int32_t firstError);
