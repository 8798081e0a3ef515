// The 652/653 reading format.
#pragma once

#include <cstdint>

// Writes the reading `value` (watts or dBm by the active window's units) in
// the old meters' output format into buffer: 0, or -1 with buffer unchanged
// when it cannot be written (or is a 0 dBm reading to fetch again).
int formatOutput_653(double value, char* buffer);
