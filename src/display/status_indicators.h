// The bus annunciators of the status line.
#pragma once

#include <cstdint>

enum statusLineIndicators { LCL = 0, RMT = 1, LSN = 2, TLK = 3, SRQ = 4, ERR = 5 };
// Mode 1 on, any other off (LCL and RMT: each shows itself and hides the other).
void update_fpIndicators(statusLineIndicators indicator, int16_t mode);
