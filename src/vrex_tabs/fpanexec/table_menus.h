#pragma once
// What the frequency, save/recall, table and table-editor menus share: the
// linearity choice of a channel's sensor, and the refusal of a duplicate
// name with the entry started again.
#include <cstdint>

#include "qzl/fpanel/fp2.h"

// The channel's sensor takes the linearity choice: a QV622X of type A, or
// a T-Series SOLBAN whose EEPROM header's minor revision is neither '2' nor
// '3'.
bool fpanexec_linearityChoice(int channel);
// " Duplicate name " shown for 12 waits of stepMs with the keys held, the
// name's menu left, then key `key` of `keyMenu` pressed to start the entry
// again, the keys pressed meanwhile thrown away.
void fpanexec_duplicateName(Fp2_MenuHandle menu, uint32_t stepMs, Qzl_Int16 key, const Fp2_MenuData* keyMenu);
