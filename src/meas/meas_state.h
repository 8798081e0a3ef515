// Reads and writes of per-channel instrument-state variables for the
// measurement code: a variable that cannot be read leaves the given default.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"

// The type tag must match T, since the read stores through an untyped pointer: QZL_TYPE_F64 needs
// an eight-byte T. The read's status is not passed on, so a caller cannot tell a fallback from a
// stored value that equals it.
template <typename T>
T istRead(const Is_IdStruct* d, int index, Qzl_Type type, T fallback) {
    T value = fallback;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, d, &value, index, type);
    return value;
}
inline Qzl_GenericEnum istReadEnum(const Is_IdStruct* d, int index, Qzl_GenericEnum fallback = 0) {
    return istRead<Qzl_GenericEnum>(d, index, QZL_TYPE_ENUM, fallback);
}
inline Qzl_Int32 istReadI32(const Is_IdStruct* d, int index, Qzl_Int32 fallback = 0) {
    return istRead<Qzl_Int32>(d, index, QZL_TYPE_I32, fallback);
}
inline Qzl_UInt16 istReadU16(const Is_IdStruct* d, int index, Qzl_UInt16 fallback = 0) {
    return istRead<Qzl_UInt16>(d, index, QZL_TYPE_U16, fallback);
}
inline Qzl_Boolean istReadBool(const Is_IdStruct* d, int index, Qzl_Boolean fallback = 0) {
    return istRead<Qzl_Boolean>(d, index, QZL_TYPE_BOOLEAN, fallback);
}
inline Qzl_Float64 istReadF64(const Is_IdStruct* d, int index, Qzl_Float64 fallback = 0) {
    return istRead<Qzl_Float64>(d, index, QZL_TYPE_F64, fallback);
}
// Goes through safeReadAtomic instead of safeRead, and so cannot share istRead; the fallback works
// the same way.
inline Qzl_Float64 istReadF64Atomic(const Is_IdStruct* d, int index, Qzl_Float64 fallback = 0) {
    Qzl_Float64 value = fallback;
    if (istateHandle != nullptr) istateHandle->safeReadAtomic(istateHandle, d, &value, index, QZL_TYPE_F64);
    return value;
}
// Without a state handle the write is dropped silently, and a failed write is not reported either.
// The handle receives the address of the local copy, so the tag must fit the parameter's type.
inline void istWriteEnum(const Is_IdStruct* d, int index, Qzl_GenericEnum value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_ENUM);
}
inline void istWriteU8(const Is_IdStruct* d, int index, Qzl_UInt8 value) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, d, &value, index, QZL_TYPE_U8);
}
