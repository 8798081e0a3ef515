// Output of the board support code: BSP_PRINT goes to the caller's standard
// output (operator listings), BSP_PRINT_ERR to its error stream.  Messages
// for the system log use logMsg (platform/iolib.h).
#pragma once

#include "platform/iolib.h"

#define BSP_PRINT(...) stdPrintf(1, __VA_ARGS__)
#define BSP_PRINT_ERR(...) stdPrintf(2, __VA_ARGS__)
