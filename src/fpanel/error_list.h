// The error-list screen that the System and Errors menus work: the SCPI
// error queue shown one error at a time over the measurement windows.  Task
// FPAN (the menu actions, the key-press callout); errorListAllDone also the
// task that removes every full screen (a preset's, the display's).
#pragma once

#include <cstddef>

#include "qzl/core/qzl_types.h"

void initErrorList();
void fetchErrorMessage();
void clearErrorList();
void errorListAllDone();
// The next line of `text` from `*position` into `line` (width + 1 bytes),
// broken at a space, ";" or ":"; `*position` moves past it.  True when more
// text follows.
Qzl_Boolean getLine(const char* text, std::size_t* position, char* line, std::size_t width);
constexpr std::size_t ERROR_LINE_WIDTH = 30;
