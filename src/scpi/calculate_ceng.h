// The CALCulate routines that other parts of the system call directly: the
// math expressions of the window functions and their catalog.
#pragma once

#include <cstddef>

#include "include/channel.h"
#include "qzl/core/qzl_types.h"
#include "src/meas/calculate.h"

// The function an expression names (blanks ignored, case kept, at most 15
// characters), or hap_illegalParmValue.
Qzl_Happening calc_math_expr(const char* text, function_t* function);
// The function's expression text into `text` (room for 16 characters).
void calc_math_expr_forFunction(function_t function, char* text);
// Stores the function's expression text as the window's; other codes are ignored.
void calc_math_expr_update_forFunction(function_t function, window_t window);
// The catalog "(SENS1)","(SENS2)",... into `text`; its length.
std::size_t calc_math_expr_cat(char* text);
