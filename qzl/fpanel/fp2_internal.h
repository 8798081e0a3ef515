// What the engine's modules share among themselves and not with the rest of
// the instrument.
#pragma once

#include "qzl/fpanel/fp2.h"

// The key-action interpreter (the control handle's retValKeyAction).
Qzl_Happening fp2_retValKeyAction(Fp2_Handle h, Fp2_KeyActionPtr chain, Fp2_MenuHandle thisMenu,
                                  std::ptrdiff_t* result);
// The action a chain goes on with after the branches at its head, their
// conditions evaluated; null where a branch ends it.
inline Fp2_KeyActionPtr fp2_takeBranches(Fp2_Handle h, Fp2_KeyActionPtr a, Fp2_MenuHandle thisMenu) {
    while (a != nullptr && a->actionType == FP2_KEY_BRANCH) {
        const auto* b = reinterpret_cast<const Fp2_KeyActionBranch*>(a);
        a = fp2_callRetVal(h, thisMenu, b->condition) != 0 ? b->trueAction : b->falseAction;
    }
    return a;
}
// True for a label chain that reads nothing: plain labels with constant
// fields only, whose record is the same in the same language.
bool fp2_constantLabel(Fp2_KeyActionPtr chain);
// The setting of a label chain that is one underline label with constant
// fields, whose record is the same for the same value in the same language;
// null for any other chain.
Fp2_AFPtr fp2_underlineSetting(Fp2_KeyActionPtr chain);

#include "qzl/core/mcat.h"

// A message's text in the catalogue's current language.
inline const char* fp2_message(Mcat_Handle* mcat, Mcat_Message message) {
    return mcat->getMessage(mcat, message);
}

// Every spare slot of an engine handle answers hap_systemError.
template <typename Handle>
void fp2_fillSpares(Handle& r) {
    for (Qzl_SpareFunction* slot : {&r._pOlYsPaRe1_, &r._pOlYsPaRe2_, &r._pOlYsPaRe3_, &r._pOlYsPaRe4_,
                                    &r._mOdUlEsPaRe1_, &r._mOdUlEsPaRe2_, &r._mOdUlEsPaRe3_, &r._mOdUlEsPaRe4_,
                                    &r._mOdUlEsPaRe5_, &r._mOdUlEsPaRe6_, &r._mOdUlEsPaRe7_, &r._mOdUlEsPaRe8_})
        *slot = qzl_spareSlot;
}
