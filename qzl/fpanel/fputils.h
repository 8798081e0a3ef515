// What the active-function module, the accessors and the disciplines share:
// the sub-operation selector taken apart, evaluator requests built from an
// active function or a special function, enumeration texts and the memory
// pools the disciplines live in.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>

#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2.h"

inline constexpr int FP2_MAX_SUBOPS = 10;

// A selector with the arguments that followed it, read once at the entry of
// a variadic operation so that it can be handed on.
struct Fp2_Sopc {
    Fp2_SopcType type{};
    Qzl_Int32 count = 0;                   // FP2_USE_SOPC
    const Qzl_IntAlign* array = nullptr;   // FP2_USE_ARRAY_PTR
    Qzl_Int32 values[FP2_MAX_SUBOPS] = {};  // FP2_USE_SOPC, at most FP2_MAX_SUBOPS read
};
Fp2_Sopc fp2u_takeSopc(const Fp2_SopcType* sopc, va_list args);
#define FP2_TAKE_SOPC(name, sopc)                 \
    Fp2_Sopc name;                                \
    {                                             \
        va_list sopcArgs_;                        \
        va_start(sopcArgs_, sopc);                \
        name = fp2u_takeSopc(sopc, sopcArgs_);    \
        va_end(sopcArgs_);                        \
    }
inline const Fp2_Sopc fp2u_tables{{FP2_USE_TABLES}};
inline constexpr Fp2_SopcType fp2_useArrayPtr{FP2_USE_ARRAY_PTR};
inline Fp2_Sopc fp2u_arrayPtr(const Qzl_IntAlign* array) {
    Fp2_Sopc s{{FP2_USE_ARRAY_PTR}};
    s.array = array;
    return s;
}

// Calls a variadic operation f(a..., selector, its arguments).
template <typename F, typename... A>
auto fp2u_forward(const Fp2_Sopc& s, F f, A... a) {
    const Qzl_Int32* v = s.values;
    switch (s.type.kind) {
        case FP2_USE_ARRAY_PTR: return f(a..., &s.type, s.array);
        case FP2_USE_SOPC:
            return f(a..., &s.type, s.count, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
        default: return f(a..., &s.type);
    }
}

Qzl_Boolean fp2u_isEnumAF(Fp2_AFHandle h, Fp2_AFPtr af);
// The indices of a chain into `array` (FP2_MAX_SUBOPS entries); *out is the
// array the request names, *count how many there are.
Qzl_Happening fp2u_genericGetSubops(const Qzl_IntAlign** out, Qzl_UInt16* count, Fp2_SubopcodePtr chain,
                                    Qzl_UInt16 expected, Fp2_AFHandle h, Qzl_IntAlign* array, const Fp2_Sopc& sopc);
Qzl_Happening fp2u_buildAFFOP(Se_Fop* fop, Fp2_AFPtr af, Fp2_AFHandle h, Se_Operation op, Se_ParmOp* parm,
                              Qzl_IntAlign* array, const Fp2_Sopc& sopc);
Qzl_Happening fp2u_buildSfunFOP(Se_Fop* fop, const Fp2_SfunData* sfun, Fp2_AFHandle h, Qzl_IntAlign* array,
                                const Fp2_Sopc& sopc);
// A command takes *data as its value; a query answers into *data.
Qzl_Happening fp2u_semEvaluate(Fp2_AFHandle h, Fp2_AFPtr af, Se_Operation op, Se_ParmOp** data, const Fp2_Sopc& sopc);
Qzl_Happening fp2u_iFormat(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format* format, char* buffer, std::size_t size,
                           const Fp2_Sopc& sopc);
Qzl_Happening fp2u_enumValToStr(Mcat_Handle* mcat, Qzl_GenericEnum value, Fp2_AFPtr af, char* buffer,
                                std::size_t size);
void* fp2u_getValuePtr(Se_ParmOp* parm);
const Fp2_DisciplineData* fp2u_descriptor(Fp2_AFPtr af);

// ---- memory pools: a discipline takes one, allocates from it in order and
// gives the whole pool back ----
struct Fp2_MemoryPool {
    Qzl_Boolean available;
    Fp2_MemoryPool* next;
    char* free;
    char* max;  // last usable byte
};
Qzl_Happening fpa_memInitPools(Fp2_AFHandle h, Qzl_Int8 pools, Qzl_Int16 size);
Fp2_MemoryPool* fpa_memGetPool(Fp2_AFHandle h);
void fpa_memReturnPool(Fp2_AFHandle h, Fp2_MemoryPool* pool);
// Sizes are rounded up to the grain, a multiple of 4 that keeps every
// allocation aligned for the pointers, doubles and 64-bit words the
// disciplines' records hold: 8 on this 64-bit host.
inline constexpr std::size_t FPA_POOL_GRAIN =
    std::max({std::size_t{4}, alignof(void*), alignof(double), alignof(long long)});
char* fpa_memAlloc(Fp2_MemoryPool* pool, std::size_t size);
char* fpa_memMark(Fp2_MemoryPool* pool);
void fpa_memRelease(char* mark, Fp2_MemoryPool* pool);
void fpa_memClosePools(Fp2_AFHandle h);

// ---- what the disciplines use of the active-function module ----
const Fp2_SuffixData* fpa_getAFDefaultSuff(Fp2_AFHandle h, Fp2_AFPtr af);
Qzl_Int8* fpa_getAFCurrCursorPtr(Fp2_AFHandle h, Fp2_AFPtr af);
const Fp2_Units* fpa_units(Fp2_AFPtr af);
