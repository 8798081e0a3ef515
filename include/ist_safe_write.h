// One-line writes of one element of an instrument-state variable through the
// state vector's safe write.  The index is the flat element index (for
// per-channel and per-window variables the channel or window number, from 0).
// The result is the state vector's; callers that do not care may ignore it.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"

inline Qzl_Happening IstSafeWrite(const Is_IdStruct* isid, void* value, Is_Index index, Qzl_Type type) {
    if (istateHandle == nullptr) return hap_systemError;
    return istateHandle->safeWrite(istateHandle, isid, value, index, type);
}

namespace ist_detail {
template <typename T>
Qzl_Happening write(const Is_IdStruct* isid, T value, Is_Index index, Qzl_Type type) {
    return IstSafeWrite(isid, &value, index, type);
}
}  // namespace ist_detail

inline Qzl_Happening IstSafeWriteBool(const Is_IdStruct* isid, Qzl_Boolean v, Is_Index i) {
    return ist_detail::write(isid, v, i, QZL_TYPE_BOOLEAN);
}
inline Qzl_Happening IstSafeWriteEnum(const Is_IdStruct* isid, Qzl_GenericEnum v, Is_Index i) {
    return ist_detail::write(isid, v, i, QZL_TYPE_ENUM);
}
inline Qzl_Happening IstSafeWriteFloat64(const Is_IdStruct* isid, Qzl_Float64 v, Is_Index i) {
    return ist_detail::write(isid, v, i, QZL_TYPE_F64);
}
inline Qzl_Happening IstSafeWriteInt32(const Is_IdStruct* isid, Qzl_Int32 v, Is_Index i) {
    return ist_detail::write(isid, v, i, QZL_TYPE_I32);
}
inline Qzl_Happening IstSafeWriteUint8(const Is_IdStruct* isid, Qzl_UInt8 v, Is_Index i) {
    return ist_detail::write(isid, v, i, QZL_TYPE_U8);
}
inline Qzl_Happening IstSafeWriteUint16(const Is_IdStruct* isid, Qzl_UInt16 v, Is_Index i) {
    return ist_detail::write(isid, v, i, QZL_TYPE_U16);
}
