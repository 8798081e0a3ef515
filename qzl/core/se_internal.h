// Evaluator internals shared by its engines, coupling and parameter actions,
// and by the generated step routines that use numeric enumerations.
#pragma once

#include "qzl/core/semeval.h"

// ---- per-type access records of the common set and query routines -------------------

enum ParAccessType : Qzl_Int32 { ParUnknown = 0, ParStandard = 1 };
enum ClipType : Qzl_Int32 { ClipLo = 0, ClipHi = 1 };

struct ParAccessS {
    ParAccessType parType;
    Qzl_Type type;  // type code of the state-vector access
    void (*assign)(void* destination, const void* source);
    Qzl_Boolean (*isZero)(const void* value);
    int (*cmp)(const void* x, const void* y);  // -1, 0, 1
    Qzl_Happening (*validNum)(void* value);
    void (*getFopVal)(void* destination, const Se_Parm* parm);
    Qzl_Happening (*getBlockVal)(void* destination, Se_SubopIndex index, const Se_ValueBlock* block);
    Qzl_Happening (*doRound)(void* value, const void* resolution);
    Se_Direction (*doStep)(void* result, const void* old, const void* step, Qzl_Int16 steps,
                           Qzl_Boolean autoCycle);
    void (*setOverflows)(Qzl_Boolean* positive, Qzl_Boolean* negative, Se_Direction direction,
                         const void* result, const void* old);
};

extern const ParAccessS* const se_parI8;
extern const ParAccessS* const se_parI16;
extern const ParAccessS* const se_parI32;
extern const ParAccessS* const se_parU8;
extern const ParAccessS* const se_parU16;
extern const ParAccessS* const se_parU32;
extern const ParAccessS* const se_parF32;
extern const ParAccessS* const se_parF64;
extern const ParAccessS* const se_parEnum;
extern const ParAccessS* const se_parBool;

// Common set routine of every numeric, enumeration and boolean parameter.
Qzl_Happening se_doSet(Se_SetPdb* pdb, const ParAccessS* par);
// Replaces the new value by a limit, wraps it or keeps the present value, as
// the block's attributes say, and reports it when limErr is on.  Always hap_OK.
Qzl_Happening se_doClip(Se_SetPdb* pdb, ClipType side);
// Reads a value block (element masterOp when mask is 1, else 0) into destination.
Qzl_Happening se_readValueBlock(Se_SetPdb* pdb, const Se_ValueBlock* block, Se_SubopMask mask,
                                void* destination, const ParAccessS* par);
// State-vector element access of the actions, locked or plain as the evaluator says.
Qzl_Happening se_isRead(Se_SetPdb* pdb, const Is_IdStruct* d, void* destination, Se_SubopIndex index,
                        Qzl_Type type);
Qzl_Happening se_isWrite(Se_SetPdb* pdb, const Is_IdStruct* d, const void* source, Se_SubopIndex index,
                         Qzl_Type type);

// ---- numeric enumerations ------------------------------------------------------------------

struct NumAccessStruct {
    Se_LimStyle limStyle;
    const ParAccessS* const* parP;
    Qzl_Int32 (*getLastMemb)(const void* list);
    Qzl_Boolean (*underflow)(const void* value, const void* list, Qzl_Int32 index);
    const void* (*enumAddr)(const void* list, Qzl_Int32 index);
    Qzl_Boolean (*validMemb)(const void* value, const void* list, Qzl_Int32 index);
    Qzl_Boolean (*overflow)(const void* value, const void* list, Qzl_Int32 index);
};

Qzl_Happening se_numDoEnumNumeric(Se_SetPdb* pdb, Se_Direction* direction, const void* cargo);

// ---- engines ---------------------------------------------------------------------------------

Qzl_Happening se_setEngine(Se_Handle se, const Se_SetEngBody* body, const Se_Fop* fop, bool callStub,
                           Se_EngineAccess access);
Qzl_Happening se_queryEngine(Se_Handle se, const Se_SetEngBody* body, const Se_Fop* fop,
                             Se_Parm** answers, Se_EngineAccess access);

// Name of a valid code from its group's name list ("" when none, "null" for null).
const char* se_fcodeName(Se_Handle se, Se_Fcode fcode);
// Trace output through the registered "verbose" routine (nothing when none).
void se_trace(Se_Handle se, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline Is_Handle se_is(Se_Handle se) { return static_cast<Is_Handle>(*se->istateHandle); }
inline HrHandle* se_hr(Se_Handle se) { return static_cast<HrHandle*>(*se->hrHandle); }
