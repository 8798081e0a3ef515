// What the engine's modules share among themselves and not with the rest of
// the instrument.
#pragma once

#include "qzl/fpanel/fp2.h"

// The key-action interpreter (the control handle's retValKeyAction).
Qzl_Happening fp2_retValKeyAction(Fp2_Handle h, Fp2_KeyActionPtr chain, Fp2_MenuHandle thisMenu,
                                  std::ptrdiff_t* result);

#include "qzl/core/mcat.h"

// A message's text in the catalogue's current language.
inline const char* fp2_message(Mcat_Handle* mcat, Mcat_Message message) {
    return mcat->getMessage(mcat, message);
}
