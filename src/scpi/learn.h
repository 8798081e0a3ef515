// The learn block: *LRN? answers the non-volatile instrument state as one
// binary block (the firmware version text, then the state region, then the
// stream's checksum); SYSTem:SET takes such a block back.  A block is taken
// only from the same firmware version and only at exactly the expected size.
#pragma once

#include "qzl/core/qzl_types.h"

Qzl_Happening lrn_q(Qzl_Block* resp1data);
Qzl_Happening syst_set_c(Qzl_Block* par1data);

Qzl_UInt32 lrn_calculateBufferSize();
Qzl_Happening lrn_readStates(Qzl_UInt8* buffer, Qzl_UInt32 count);
Qzl_Happening lrn_writeStates(const Qzl_UInt8* buffer, Qzl_UInt32 count);
