// The scaling and units engine: converts one value between two scaling-unit
// descriptors (type cast in, multiplier/offset, unit into the family's base
// form, unit out of it, multiplier/offset, type cast out).
//
//   Scum_Handle* h = scum_open(memMgr, inst_scum);
//   h->registerHandle(h, "istate", istateHandle);
//   h->convert(h, &out, &in, typeOut, sudOut, typeIn, sudIn);
//   h->close(h);
#pragma once

#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_module.h"
#include "qzl/core/qzl_types.h"

struct Is_IdStruct;   // a state-variable descriptor of the state vector
struct Is_HandleRec;  // the state vector (Is_Handle)
struct Scum_Handle;
struct Scum_MultOffsetStruct;
struct Scum_UnitStruct;

typedef Qzl_Int16 Scum_ScaleType;  // decimal exponent: an integer at scale s holds value * 10^s

enum Scum_Direction { SCUM_IN = 0, SCUM_OUT = 1 };

// Type codes of Qzl_Type.
enum : Qzl_Type {
    QZL_TYPE_I8 = 0, QZL_TYPE_I16 = 1, QZL_TYPE_I32 = 2, QZL_TYPE_I64 = 3,
    QZL_TYPE_U8 = 4, QZL_TYPE_U16 = 5, QZL_TYPE_U32 = 6, QZL_TYPE_U64 = 7,
    QZL_TYPE_BCD = 8, QZL_TYPE_F32 = 9, QZL_TYPE_F64 = 10, QZL_TYPE_C32 = 11,
    QZL_TYPE_C64 = 12, QZL_TYPE_BOOLEAN = 13, QZL_TYPE_ENUM = 14, QZL_TYPE_STRING = 15,
    QZL_TYPE_CHAR = 16, QZL_TYPE_I128 = 17, QZL_TYPE_U128 = 18, QZL_TYPE_EBCD = 19,
};

// A reference to a state-variable identifier (the address of an IST_ constant).
typedef const Is_IdStruct* const* Scum_IsidRef;

typedef Qzl_Happening (*Scum_CvtProc)(void* out, const void* in, Scum_ScaleType inScale,
                                      Scum_ScaleType outScale);
typedef Qzl_Happening (*Scum_MoffProc)(Scum_Handle* hand, void* out, const void* in, Scum_Direction dir,
                                       const Scum_MultOffsetStruct* mod, Scum_ScaleType rscale);
typedef Qzl_Happening (*Scum_UnitProc)(Scum_Handle* hand, void* out, const void* in,
                                       const Scum_UnitStruct* unit, Scum_ScaleType rscale);

struct Scum_TypeXlateStruct {
    Qzl_UInt8 maxArraySize;
    const Qzl_UInt8* translateArray;  // slot of td by type code; 255: not convertible
};

struct Scum_TypeStruct {
    Scum_CvtProc to;    // external type -> representation
    Scum_CvtProc from;  // representation -> external type
};

struct Scum_MultOffsetStruct {
    Scum_MoffProc moff;
    const Scum_IsidRef* moffIsids;  // the multiplier first, then the addend
    Qzl_Int16 maxIsids;
};

struct Scum_UnitStruct {
    Scum_UnitProc to;    // representation -> base form of the unit family
    Scum_UnitProc from;  // base form -> representation
    const Scum_IsidRef* unitIsids;
    Qzl_Int16 maxIsids;
};

struct Scum_ScalingUnitStruct {
    const Scum_TypeXlateStruct* xlate;
    const Scum_TypeStruct* td;  // 14 slots
    const Scum_MultOffsetStruct* mod;
    const Scum_UnitStruct* ud;
    Scum_ScaleType rscale;  // scale of the representation
    Scum_ScaleType pscale;  // scale of the external parameter
};

inline constexpr int SCUM_TD_SLOTS = 14;
inline constexpr Qzl_UInt8 SCUM_NO_SLOT = 255;

// The generated table header.
struct Scum_InfoData {
    QZL_TABLE_HEAD(Scum_InfoData)
    QZL_TABLE_TAIL
};

struct Scum_Handle {
    Qzl_Int32 (*getRev)(Scum_Handle* h);
    void (*close)(Scum_Handle* h);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    Qzl_Happening (*convert)(Scum_Handle* h, void* outParPtr, const void* inParPtr, Qzl_Type typeOut,
                             const Scum_ScalingUnitStruct* sudOut, Qzl_Type typeIn,
                             const Scum_ScalingUnitStruct* sudIn);
    void* (*getHandle)(Scum_Handle* h, const char* handleName);
    Qzl_Happening (*registerHandle)(Scum_Handle* h, const char* handleName, void* genericHandle);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;
    Is_HandleRec* isHandle;  // the state vector, null until "istate" is registered
    MemoryHandle memHandle;
    const Scum_InfoData* info;
};

extern const char scum_what_str[];

// Null when the memory manager cannot give the handle or the table is not of
// revision 4xx.
Scum_Handle* scum_open(MemoryHandle memoryHandle, const Scum_InfoData* info);
Qzl_Happening scum_convert(Scum_Handle* h, void* outParPtr, const void* inParPtr, Qzl_Type typeOut,
                           const Scum_ScalingUnitStruct* sudOut, Qzl_Type typeIn,
                           const Scum_ScalingUnitStruct* sudIn);

// Reads element 0 of the state variable at `pos` of an identifier list into dst
// as `type`: hap_OK, or hap_SCUMISReadFail when the list is shorter, the
// identifier is not linked, no state vector is registered or the read fails.
Qzl_Happening scum_readIsid(Scum_Handle* hand, const Scum_IsidRef* isids, Qzl_Int16 maxIsids, int pos,
                            void* dst, Qzl_Type type);
