/*
 * Turns error and operation numbers into text, and decides which of two errors an operation keeps.
 * Error values may come in plain or negated, so text lookup, priority test and merge all work on
 * the absolute value, while the merge hands back the value with its sign. The tables are constant
 * and nothing else is stored, so the calls need no order.
 */
#include "qzl/drivers/drvr_errors.h"

namespace {

// Indexed by error number, so a new text must replace the entry at its own number; inserting one
// would shift all later texts.
const char* const DRVR_ERR_DESCRIPTIONS[DRVR_ERR_LAST_ERROR + 1] = {
    "",                                // 0
    "syntax error",                    // 1
    "disconnect error",                // 2
    "device not accessible",           // 3
    "invalid link identifier",         // 4
    "parameter error",                 // 5
    "channel not established",         // 6
    "invalid driver handle",           // 7
    "operation not supported",         // 8
    "out of resources",                // 9
    "",                                // 10
    "device locked by different link", // 11
    "no lock this link",               // 12
    "", "",                            // 13, 14
    "I/O timeout",                     // 15
    "",                                // 16
    "I/O error",                       // 17
    "", "", "",                        // 18..20
    "invalid address",                 // 21
    "",                                // 22
    "I/O aborted, driver reset",       // 23
    "I/O aborted, EOF terminate",      // 24
    "", "", "", "",                    // 25..28
    "channel already established",     // 29
    "system error",                    // 30
    "driver not found",                // 31
    "device clear occurred",           // 32
    "deadlock error",                  // 33
    "unterminated error",              // 34
    "interrupted error",               // 35
    "",                                // 36: nothing to do, never reported
    "", "", "", "",                    // 37..40
};

struct OpName {
    int op;
    const char* name;
};

// Searched by number, so gaps and order do not matter. Control and status names sit at the base
// plus the request code: control code 12 is 31 + 12 = 43, ioc_reset_driver.
const OpName DRVROP_NAMES[] = {
    {1, "open"}, {2, "close"}, {3, "disconnect"}, {4, "device clear report"}, {5, "device clear release"},
    {6, "system utility"}, {8, "registerHandle"}, {9, "getHandle"}, {10, "registerFunction"},
    {11, "getFunction"}, {14, "getChar"}, {15, "ungetChar"}, {16, "getBlock"}, {20, "putChar"},
    {21, "putBlock"}, {22, "putBlockUnbuff"}, {23, "putCall"}, {24, "putWait"}, {30, "control"},
    {31, "ioc_clear_input"}, {32, "ioc_clear_output"}, {33, "ioc_return_to_local"}, {34, "ioc_set_address"},
    {35, "ioc_set_input_dwell"}, {36, "ioc_set_output_dwell"}, {37, "ioc_release_error"},
    {38, "ioc_eom_parsed"}, {39, "ioc_valid_query"}, {40, "ioc_mepe_off"}, {41, "ioc_eof_terminate"},
    {42, "ioc_set_userptr"}, {43, "ioc_reset_driver"}, {44, "ioc_telnet_prompt"},
    {45, "ioc_telnet_echo_mode"}, {46, "ioc_device_clear"}, {47, "ioc_flush_output"},
    {59, "ioc_cmd_extension"}, {60, "status"}, {61, "ios_inbuff_count"}, {62, "ios_get_input_dwell"},
    {63, "ios_get_output_dwell"}, {64, "ios_get_address"}, {65, "ios_address_status"},
    {66, "ios_connection_type"}, {67, "ios_get_userptr"}, {68, "ios_driver_status"}, {69, "ios_hostname"},
    {70, "ios_ipaddr"}, {71, "ios_sockets_portno"}, {72, "ios_telnet_prompt"}, {73, "ios_telnet_echo_mode"},
    {89, "ios_cmd_extension"}, {90, "spollSet"}, {91, "spollClear"}, {92, "spollRead"}, {93, "spollEnSet"},
    {94, "spollEnRead"}, {97, "mepe_deadlocked"}, {98, "mepe_unterminated"}, {99, "mepe_interrupted"},
    {100, "driver routine"},
};

}  // namespace

const char* drvr_errText(std::int32_t error, bool usbTexts) {
    std::int32_t n = DRVR_ERR_NUM(error);
    // The range test must come first, as it guards the table index: -15 finds "I/O timeout", 41
    // stops here.
    if (n > DRVR_ERR_LAST_ERROR || DRVR_ERR_DESCRIPTIONS[n][0] == '\0') return "unknown critical error";
    if (usbTexts && n == DRVR_ERR_ABORT_EOF) return "I/0 aborted, EOF terminate";
    return DRVR_ERR_DESCRIPTIONS[n];
}

const char* drvr_opName(std::int32_t op) {
    if (op <= 0 || op > DRVROP_LAST) return nullptr;
    for (const OpName& o : DRVROP_NAMES)
        if (o.op == op) return o.name;
    // A number within range can still lack a name, 12 for example, so callers must expect nullptr.
    return nullptr;
}

bool drvr_isLowPriorityError(std::int32_t error) {
    switch (DRVR_ERR_NUM(error)) {
    // Zero counts as low, so a call without error cannot displace an earlier one. Numbers not
    // listed rank high.
    case 0: case 1: case 5: case 6: case 8: case 11: case 12: case 21: case 29:
    case 32: case 33: case 34: case 35: case 36:
        return true;
    default:
        return false;
    }
}

std::int32_t drvr_returnPriorityError(std::int32_t currentError, std::int32_t firstError) {
    std::int32_t f = DRVR_ERR_NUM(firstError);
    // Nothing-to-do holds no place: with first 36 and current 0 the result is 0.
    if (f == 0 || f == DRVR_ERR_NOTHING_TO_DO) return currentError;
    // Only a high error over a low one replaces the first: first 5 and current -17 give -17, but
    // first 5 and current 32 stay 5, and first 17 survives a later 2.
    if (!drvr_isLowPriorityError(currentError) && drvr_isLowPriorityError(firstError)) return currentError;
    return firstError;
}
