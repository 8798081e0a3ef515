// One-line reads of one element of an instrument-state variable through the
// state vector's safe read.  The typed forms return what their buffer holds
// whether or not the read succeeded: 0 when it did not.
#pragma once

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"

inline Qzl_Happening IstSafeRead(const Is_IdStruct* isid, void* value, Is_Index index, Qzl_Type type) {
    if (istateHandle == nullptr) return hap_systemError;
    return istateHandle->safeRead(istateHandle, isid, value, index, type);
}

namespace ist_detail {
template <typename T>
T read(const Is_IdStruct* isid, Is_Index index, Qzl_Type type) {
    T value{};
    IstSafeRead(isid, &value, index, type);
    return value;
}
}  // namespace ist_detail

inline Qzl_GenericEnum IstSafeReadEnum(const Is_IdStruct* isid, Is_Index i = 0) {
    return ist_detail::read<Qzl_GenericEnum>(isid, i, QZL_TYPE_ENUM);
}
inline Qzl_Float64 IstSafeReadFloat64(const Is_IdStruct* isid, Is_Index i) {
    return ist_detail::read<Qzl_Float64>(isid, i, QZL_TYPE_F64);
}
inline Qzl_Float32 IstSafeReadFloat32(const Is_IdStruct* isid, Is_Index i) {
    return ist_detail::read<Qzl_Float32>(isid, i, QZL_TYPE_F32);
}
inline Qzl_UInt8 IstSafeReadUint8(const Is_IdStruct* isid, Is_Index i) {
    return ist_detail::read<Qzl_UInt8>(isid, i, QZL_TYPE_U8);
}
inline Qzl_UInt16 IstSafeReadUint16(const Is_IdStruct* isid, Is_Index i) {
    return ist_detail::read<Qzl_UInt16>(isid, i, QZL_TYPE_U16);
}
inline Qzl_Boolean IstSafeReadBool(const Is_IdStruct* isid, Is_Index i) {
    return ist_detail::read<Qzl_Boolean>(isid, i, QZL_TYPE_BOOLEAN);
}
