// What the engine tests' generated table (data/) takes from the tests: its
// messages and the operations of its discipline descriptor.
#pragma once

#include <cstddef>

#include "qzl/core/mcat.h"
#include "qzl/fpanel/fp2.h"

namespace enginetest {

extern const Mcat_Message MESS_one;      // "One"
extern const Mcat_Message MESS_two;      // "Two"
extern const Mcat_Message MESS_title;    // "Title A"
extern const Mcat_Message MESS_percent;  // "50%% %s"
extern const Mcat_Message MESS_long;     // 81 characters
extern const Mcat_Message MESS_power;    // "Power"
extern const Mcat_Message MESS_fmtWatts; // "%s%sW"
extern const Mcat_Message MESS_fmtDbm;   // "%s dBm"
extern const Mcat_Message MESS_fmtPlain; // "%s"
extern const Mcat_Message MESS_fmtHz;    // "%s%sHz"
extern const Mcat_Message MESS_off;      // "Off"
extern const Mcat_Message MESS_on;       // "On"
extern const Mcat_Message MESS_auto;     // "Auto"

// The test discipline: each operation records its name and fails.
Fp2_DiscHandleRec* testOpen(const Fp2_DisciplineData*, Fp2_AFHandle, const Fp2_AF*, Qzl_IntAlign*);
Qzl_Happening testExternalFormat(Fp2_AFHandle, const Fp2_AF*, char*, std::size_t, Fp2_Formats, const Fp2_SopcType*,
                                 ...);
Qzl_Happening testGetCommon(Fp2_AFHandle, const Fp2_AF*, void*, std::size_t, Fp2_CommonValues, const Fp2_SopcType*,
                            ...);
Qzl_Happening testSetCommon(Fp2_AFHandle, const Fp2_AF*, const void*, Fp2_CommonValues, const Fp2_SuffixData*,
                            const Fp2_SopcType*, ...);
Qzl_Happening testGetSpecified(Fp2_AFHandle, const Fp2_AF*, Se_ParmOp*, const Fp2_SopcType*, ...);
Qzl_Happening testSetSpecified(Fp2_AFHandle, const Fp2_AF*, Se_ParmOp*, const Fp2_SuffixData*, const Fp2_SopcType*,
                               ...);
Qzl_Happening testInternalFormat(Fp2_AFHandle, const Fp2_AF*, const Fp2_Format*, char*, std::size_t,
                                 const Fp2_SopcType*, ...);
Qzl_Happening testIncrement(Fp2_AFHandle, const Fp2_AF*, Qzl_Float64, const Fp2_SopcType*, ...);

}  // namespace enginetest
