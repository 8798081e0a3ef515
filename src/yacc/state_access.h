// The emulation's reads and writes of the instrument state: a value of
// the state vector by identifier and index (zero when there is no state yet).
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"

template <class T>
T readState(const Is_IdStruct* id, int index, Qzl_Type type) {
    T value{};
    if (Is_Handle is = istateHandle) is->safeRead(is, id, &value, Is_Index(index), type);
    return value;
}

template <class T>
void writeState(const Is_IdStruct* id, int index, T value, Qzl_Type type) {
    if (Is_Handle is = istateHandle) is->safeWrite(is, id, &value, Is_Index(index), type);
}
