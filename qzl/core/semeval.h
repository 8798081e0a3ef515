// Semantic evaluator: carries out one request (a function code with its
// parameters, set or query) against the instrument state.  Callers (the SCPI
// parser of each connection, the front panel, handler support routines) build
// an Se_Fop with Se_Parm parameters and hand it to `evaluate`.  The evaluator
// locks the code's resources, runs the generated parameter description through
// the parameter actions, writes or reads the state vector, calls the generated
// binding stub and, at the end of a message, runs the coupling step.
//
// The function-code table (Se_Info) is generated ("semeval" table kind).
#pragma once

#include "qzl/core/qzl_module.h"
#include "qzl/core/memmgr.h"

struct Is_HandleRec;
typedef Is_HandleRec* Is_Handle;
struct Is_IdStruct;
struct Lock_Info;
struct HrHandle;
struct Scum_Handle;
struct Scum_ScalingUnitStruct;

#define SE_REVISION_TEXT "3.20"
inline constexpr Qzl_Int32 SE_REVISION = 320;

// ---- requests ------------------------------------------------------------------

enum Se_Operation : Qzl_Int32 { SE_COMMAND = 0, SE_QUERY = 1 };

enum Se_DataType : Qzl_Int32 {
    SE_DATA_BLOCK = 0,
    SE_DATA_STRING = 1,
    SE_DATA_EXPRESSION = 2,
    SE_DATA_RPG = 3,  // rotary-knob clicks
    SE_DATA_POINTER = 4,
    SE_DATA_CHARACTER = 5,
    SE_DATA_MIN = 6,
    SE_DATA_MAX = 7,
    SE_DATA_STEP = 8,  // UP/DOWN
    SE_DATA_DEFAULT = 9,
    SE_DATA_OBSOLETE = 10,
    SE_DATA_NUMERIC = 11,
    SE_DATA_ENUM = 12,
    SE_DATA_BOOLEAN = 13,
};

enum Se_TypeId : Qzl_Int32 {
    SE_INT8 = 0,
    SE_INT16 = 1,
    SE_INT32 = 2,
    SE_INT64 = 3,
    SE_UINT8 = 4,
    SE_UINT16 = 5,
    SE_UINT32 = 6,
    SE_UINT64 = 7,
    SE_BCD = 8,
    SE_FLOAT32 = 9,
    SE_FLOAT64 = 10,
    SE_COMPLEX32 = 11,
    SE_COMPLEX64 = 12,
    SE_INT128 = 17,
    SE_UINT128 = 18,
    SE_EBCD = 19,
};

typedef Qzl_Int16 Se_SuffixId;               // unit suffix of a number
typedef Qzl_IntAlignStruct Se_SubopcodeInfo;  // header suffixes, one per dimension, from 1
typedef Qzl_Int32 Se_SubopIndex;              // flat element index
typedef Qzl_Int32 Se_FcodeNumber;

// Scaling-unit descriptors of an UP/DOWN step (units engine).
struct Se_ScumInfo {
    Scum_Handle* scumHandle;
    const Scum_ScalingUnitStruct* user;
    const Scum_ScalingUnitStruct* istate;
    const Scum_ScalingUnitStruct* step;
};

// Every parameter variant starts with dataType.
struct Se_ParmOp {
    Se_DataType dataType;
    Se_TypeId numType;
};
struct Se_ParmOpBlock {
    Se_DataType dataType;
    Qzl_Block value;
};
struct Se_ParmOpString {
    Se_DataType dataType;
    Qzl_UInt16 count;  // characters
    Qzl_Char* value;
};
typedef Se_ParmOpString Se_ParmOpExpr;
typedef Se_ParmOpString Se_ParmOpCharacter;
struct Se_ParmOpRpg {
    Se_DataType dataType;
    Qzl_Rpg value;
};
struct Se_ParmOpPointer {
    Se_DataType dataType;
    Qzl_VoidPtr value;
};
struct Se_ParmOpMin {
    Se_DataType dataType;
};
typedef Se_ParmOpMin Se_ParmOpMax;
typedef Se_ParmOpMin Se_ParmOpDefault;
struct Se_ParmOpStep {
    Se_DataType dataType;
    Qzl_Step value;  // negative for DOWN
    Se_ScumInfo scumInfo;
};
struct Se_ParmOpEnum {
    Se_DataType dataType;
    Qzl_GenericEnum value;
};
struct Se_ParmOpQzl_Boolean {
    Se_DataType dataType;
    Qzl_Boolean value;
};

#define SE_PARM_VALUE(T)          \
    struct Se_ParmValueQzl_##T {  \
        Se_DataType dataType;     \
        Se_TypeId numType;        \
        Se_SuffixId suffix;       \
        Qzl_##T value;            \
    };
SE_PARM_VALUE(Int8)
SE_PARM_VALUE(UInt8)
SE_PARM_VALUE(Int16)
SE_PARM_VALUE(UInt16)
SE_PARM_VALUE(Int32)
SE_PARM_VALUE(UInt32)
SE_PARM_VALUE(Int64)
SE_PARM_VALUE(Int128)
SE_PARM_VALUE(UInt64)
SE_PARM_VALUE(UInt128)
SE_PARM_VALUE(Float32)
SE_PARM_VALUE(Float64)
SE_PARM_VALUE(Complex32)
SE_PARM_VALUE(Complex64)
SE_PARM_VALUE(BCD)
SE_PARM_VALUE(EBCD)
#undef SE_PARM_VALUE

union Se_Parm {
    Se_DataType dataType;
    Se_ParmOp op;
    Se_ParmOpBlock block;
    Se_ParmOpString string;
    Se_ParmOpExpr expr;
    Se_ParmOpCharacter character;
    Se_ParmOpRpg rpg;
    Se_ParmOpPointer pointer;
    Se_ParmOpMin min;
    Se_ParmOpMax max;
    Se_ParmOpDefault def;
    Se_ParmOpStep step;
    Se_ParmOpEnum enumeration;
    Se_ParmOpQzl_Boolean boolean;
    Se_ParmValueQzl_Int8 i8;
    Se_ParmValueQzl_UInt8 u8;
    Se_ParmValueQzl_Int16 i16;
    Se_ParmValueQzl_UInt16 u16;
    Se_ParmValueQzl_Int32 i32;
    Se_ParmValueQzl_UInt32 u32;
    Se_ParmValueQzl_Int64 i64;
    Se_ParmValueQzl_Int128 i128;
    Se_ParmValueQzl_UInt64 u64;
    Se_ParmValueQzl_UInt128 u128;
    Se_ParmValueQzl_Float32 f32;
    Se_ParmValueQzl_Float64 f64;
    Se_ParmValueQzl_Complex32 c32;
    Se_ParmValueQzl_Complex64 c64;
    Se_ParmValueQzl_BCD bcd;
    Se_ParmValueQzl_EBCD ebcd;
};

// A parameter pointer of a request (Se_ParmOp*) addresses a whole Se_Parm.
inline Se_Parm* se_parm(Se_ParmOp* p) { return reinterpret_cast<Se_Parm*>(p); }
inline const Se_Parm* se_parm(const Se_ParmOp* p) { return reinterpret_cast<const Se_Parm*>(p); }

struct Se_FcodeBodyS;
typedef Se_FcodeBodyS Se_FcodeBody;
typedef const Se_FcodeBodyS* Se_Fcode;

// The request record; parmPtr is an open array of nparms entries (Se_FopN
// below gives one with room for N).  The evaluator never frees a request.
struct Se_Fop {
    Se_Fcode functionCode;  // null: end-of-message-only call
    Se_Operation operation;
    const Se_SubopcodeInfo* subopcodes;
    Qzl_UInt16 nparms;
    Se_ParmOp* parmPtr[1];
};

// A request with room for N parameters; fop() is the Se_Fop to hand on.
template <unsigned N>
struct Se_FopN {
    Se_Fcode functionCode;
    Se_Operation operation;
    const Se_SubopcodeInfo* subopcodes;
    Qzl_UInt16 nparms;
    Se_ParmOp* parmPtr[N > 0 ? N : 1];
    Se_Fop* fop() { return reinterpret_cast<Se_Fop*>(this); }
};
static_assert(offsetof(Se_FopN<2>, parmPtr) == offsetof(Se_Fop, parmPtr), "Se_FopN must lay out as Se_Fop");

// ---- generated function-code descriptions ------------------------------------------

struct Se_SetPdb;

// Binding stub: (state vector, the evaluator's handle list, request, answer slots).
typedef Qzl_Happening (*Se_NaturalCEngine)(Is_Handle is, void** handleList, const Se_Fop* fop,
                                           Se_Parm** answers);
typedef Se_NaturalCEngine Se_EomRoutine;
typedef Se_NaturalCEngine Se_CouplingInfoDb;         // a coupling function
typedef const Se_CouplingInfoDb* Se_CouplingInfo;    // null-terminated list, or null

typedef Qzl_UInt32 Se_EngineAccess;
inline constexpr Se_EngineAccess SE_ENGINE_MASK = 15;
inline constexpr Se_EngineAccess SE_SET_ENGINE = 0;
inline constexpr Se_EngineAccess SE_NATC_ENGINE = 1;
inline constexpr Se_EngineAccess SE_UNUSED_ENGINE = 2;
inline constexpr Se_EngineAccess SE_QUERY_ENGINE = 3;
inline constexpr Se_EngineAccess SE_BACK_COMP_ENGINE = 4;
inline constexpr Se_EngineAccess SE_DO_VALID = 16;

// How a limit, MIN/MAX/DEF value, step size, resolution or validation answer
// is obtained.
enum Se_AccessMode : Qzl_Int32 {
    SE_VALUE = 0,         // constant array of the parameter's type (strings: of texts)
    SE_ISID = 1,          // another state variable, same element index
    SE_FUNCTION = 2,      // routine(result, present value, state vector, index)
    SE_UFUN_CENGINE = 3,  // routine(parameter block, result)
};
typedef Qzl_Happening (*Se_ValueBlockFunctionDef)(void* result, const void* present, Is_Handle is,
                                                  Se_SubopIndex index);
typedef Qzl_Happening (*Se_UfunCEngine)(Se_SetPdb* pdb, void* result);

struct Se_ValueBlock {
    Se_AccessMode access;
    union {
        const void* value;                    // SE_VALUE
        const Is_IdStruct* const* isid;       // SE_ISID
        Se_ValueBlockFunctionDef function;    // SE_FUNCTION
        Se_UfunCEngine ufun;                  // SE_UFUN_CENGINE
    } u;
};
typedef Qzl_UInt8 Se_SubopMask;  // 1: one value per element (indexed by masterOp)

typedef Qzl_UInt8 Se_Attributes;
inline constexpr Se_Attributes SE_ATTR_CLIP = 0x80;
inline constexpr Se_Attributes SE_ATTR_LIMERR = 0x40;
inline constexpr Se_Attributes SE_ATTR_AUTOCYCLE = 0x20;

enum Se_Direction : Qzl_Int32 { Se_DirDown = 0, Se_DirNone = 1, Se_DirUp = 2 };

typedef Qzl_Happening (*Se_Action)(Se_SetPdb* pdb);
typedef Qzl_Happening (*Se_LimitAction)(Se_SetPdb* pdb, Se_Direction direction);
typedef Qzl_Happening (*Se_QueryAction)(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);

struct Se_SetInfo {
    Se_Action action;
    const Se_Attributes* attributes;  // null: clip and limErr on, autoCycle off
};
struct Se_MinMaxDef {
    Se_Action action;
    const Se_ValueBlock* valueBlock;
    Se_SubopMask subopMask;
};
struct Se_StepRpg {
    Se_Action action;
    const Se_ValueBlock* valueBlock;  // the step size
    const Se_Attributes* attributes;
    Se_SubopMask subopMask;
};
struct Se_LimitInfo {
    Se_LimitAction action;
    const Se_ValueBlock* upperLimit;
    const Se_ValueBlock* lowerLimit;
    Se_SubopMask subopMask;
};
struct Se_ResVal {
    const Se_ValueBlock* valueBlock;
    Se_SubopMask subopMask;
};

// Tail of a parameter; any entry may be null (validOp is read only with SE_DO_VALID).
struct Se_ParTail {
    const Se_ResVal* resOp;
    const Se_LimitInfo* limOp;
    const Se_SetInfo* setOp;
    Se_QueryAction queryOp;
    const Se_MinMaxDef* minOp;
    const Se_MinMaxDef* maxOp;
    const Se_MinMaxDef* defOp;
    const Se_StepRpg* stepOp;
    const Se_StepRpg* rpgOp;
    const Se_ResVal* validOp;
};

struct Se_ParHead {
    const Is_IdStruct* const* isid;  // address of the IST_ variable
    const Se_ParTail* info;
};

struct Se_SetEngBody {
    Se_CouplingInfo coupling;
    Se_NaturalCEngine natCEngine;  // called after the parameters were set
    Qzl_UInt16 nparameters;
    const Se_ParHead* const* parameters;
};

struct Se_EngineBody {
    Se_EngineAccess access;
    union {
        const Se_SetEngBody* set;  // SE_SET_ENGINE
        Se_NaturalCEngine stub;    // SE_NATC_ENGINE
    } engine;
    const Lock_Info* lock;  // null: nothing locked
};

struct Se_FcodeBodyS {
    const Se_EngineBody* command;  // null: no command form
    const Se_EngineBody* query;    // null: no query form
    Se_FcodeNumber fcodeId;
};

struct Se_FcodeGroup {
    Se_FcodeNumber fSNumber;  // number of the first code
    Qzl_Int32 numFcodes;
    const char* const* seFcodeNames;  // or null
    const Se_Fcode* allFcodes;
    const Se_FcodeGroup* next;
};

struct Se_Info {
    QZL_TABLE_HEAD(Se_Info)
    Qzl_PrintFunction verboseMessage;
    Qzl_PrintFunction errorMessage;
    Qzl_Function ptpOpen;
    void* vParm;
    void* eParm;
    void* ptpParm;
    void* ptpHandle;
    Qzl_Function knitCommands;
    MemoryHandle memoryHandle;
    const Se_FcodeGroup* allGroups;
    Qzl_UInt16 seHandleId;
    Qzl_UInt16 istateHandleId;
    Qzl_UInt16 rLockHandleId;
    Qzl_UInt16 memHandleId;
    Qzl_UInt16 hrHandleId;
    Qzl_UInt16 scpiDebugHandleId;
    Se_EomRoutine eomRoutine;
    const char* const* se_handleNameTbl;
    Qzl_UInt16 maxHandles;
    QZL_TABLE_TAIL
};

// ---- the evaluator ---------------------------------------------------------------------

struct Se_HandleRec;
typedef Se_HandleRec* Se_Handle;
struct Se_CouplingHandle;
typedef Se_CouplingHandle* Se_CouplingHandleP;

enum Se_EvaluateHowMuch : Qzl_Int32 { SE_EVALUATE_SET_ISTATE_ONLY = 0, SE_EVALUATE_ALL = 1 };

typedef void (*Se_FcodeStartCallout)(void* parameter, Se_Handle se, Se_Fcode fcode,
                                     Se_EvaluateHowMuch howMuch, Qzl_Boolean eom, Se_Operation op);
typedef void (*Se_FcodeEndCallout)(void* parameter, Se_Handle se, Se_Fcode fcode,
                                   Se_EvaluateHowMuch howMuch, Qzl_Boolean eom, Se_Operation op,
                                   Qzl_Happening result);

struct Se_HandleRec {
    Qzl_Int32 (*getRev)(Se_Handle se);
    void (*close)(Se_Handle se);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;

    Qzl_Happening (*evaluate)(Se_Handle se, const Se_Fop* fop, Se_Parm** answers,
                              Qzl_Boolean* queryFlag, Qzl_Boolean eom);
    Qzl_Happening (*evaluateBumpedValues)(Se_Handle se, const Se_Fop* fop);
    Qzl_Happening (*registerHandle)(Se_Handle se, const char* name, void* handle);
    Qzl_Happening (*lockFunction)(Se_Handle se, Se_Fcode fcode, Se_Operation op);
    Qzl_Happening (*unlockFunction)(Se_Handle se, Se_Fcode fcode, Se_Operation op);
    Se_SubopIndex (*calcFlatSubopIndex)(Se_Handle se, const Is_IdStruct* d,
                                        const Se_SubopcodeInfo* subops);
    Qzl_Happening (*getHandle)(Se_Handle se, const char* name, void** handle);
    Qzl_Happening (*bumpFlagSet)(Se_Handle se, Se_Fcode fcode);
    Qzl_Happening (*bumpFlagClear)(Se_Handle se, Se_Fcode fcode);
    Qzl_Boolean (*bumpFlagQuery)(Se_Handle se, Se_Fcode fcode, Qzl_Happening* result);
    Qzl_Happening (*enableIstateLocking)(Se_Handle se, Qzl_Boolean on);
    Se_FcodeNumber (*getFcodeID)(Se_Handle se, Se_Fcode fcode);
    Qzl_Happening (*recall)(Se_Handle se, const Se_Fcode* const* list);
    Qzl_Boolean (*validFcode)(Se_Handle se, Se_Fcode fcode);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_,
        _mOdUlEsPaRe5_, _mOdUlEsPaRe6_;
    Qzl_Happening (*registerFunction)(Se_Handle se, const char* name, const Qzl_Callback& function,
                                      void* parameter);
    Qzl_Callback (*getFunction)(Se_Handle se, const char* name, void** parameter);
    const char* (*getFcodeName)(Se_Handle se, Se_Fcode fcode);
    Se_Fcode (*convertFcodeName)(Se_Handle se, const char* name);

    // data
    void** handleList;  // maxHandles entries, by the table's handle-name positions
    void** istateHandle;
    void** rLockHandle;
    void** memHandle;
    void** hrHandle;
    void** scpiDebugHandle;
    Se_CouplingHandleP coupling;
    const Se_Fcode* couplingQueue;  // while a coupling function runs
    Qzl_Int16 nCouplingQueueElements;
    Qzl_Boolean couplingBumpResult;
    Qzl_Boolean* queryFlag;
    Qzl_Boolean istateLock;  // true: locked state-vector access in the actions
    const Se_Info* seInfo;
    char* queryStrPtr;  // string-answer buffer
    Qzl_UInt32 queryStrSize;
    Qzl_PrintFunction verbose;
    void* vPar;
    Se_FcodeStartCallout startFcode;
    void* startFcodePar;
    Se_FcodeEndCallout endFcode;
    void* endFcodePar;
};

// A new evaluator over a generated function-code table of the 300s, or null.
Se_Handle se_open(MemoryHandle mgr, const Se_Info* table);

// The function code of the evaluator's table numbered `number` (the
// generated FCODN_ constants), for code that sets state from below the
// table; null for a number the table lacks.
Se_Fcode se_fcodeOfNumber(Se_Handle se, Se_FcodeNumber number);

// The front-panel evaluator (set by the framework manager).
extern Se_Handle semevalHandle;

// Reports a happening through the registered reporter (text null or empty:
// the plain code) and tells the SCPI debugger; hap_OK and hap_hapReported are
// not reported.
void se_writeHappening(Se_Handle se, Qzl_Happening hap, const char* text);

// ---- parameter blocks and actions ----------------------------------------------------

union Se_NumPtr {
    void* any;
    Qzl_Int8* I8;
    Qzl_UInt8* U8;
    Qzl_Int16* I16;
    Qzl_UInt16* U16;
    Qzl_Int32* I32;
    Qzl_UInt32* U32;
    Qzl_Int64* I64;
    Qzl_UInt64* U64;
    Qzl_UInt128* U128;
    Qzl_Float32* F32;
    Qzl_Float64* F64;
    Qzl_GenericEnum* Enum;
    Qzl_Boolean* Bool;
};

struct ParAccessS;
struct NumAccessStruct;
typedef const NumAccessStruct* NumAccess;

// Alternative set function (numeric enumerations): chooses the new value into newP.
typedef Qzl_Happening (*Se_AltSetFunction)(Se_SetPdb* pdb, Se_Direction* direction, const void* cargo);

struct Se_AttrV {
    Qzl_Boolean autoCycle;
    Qzl_Boolean limErr;
    Qzl_Boolean clip;
};

struct Se_Field {
    const Se_ValueBlock* desc;  // value block of the selected operation
    Se_SubopMask mask;
    Se_AttrV attrV;
    Qzl_Int16 steps;  // step or click count
};

// One per parameter, on the engine's stack.
struct Se_SetPdb {
    Se_Handle se;
    Is_Handle is;
    HrHandle* hr;
    const Se_Fop* fop;
    const Se_Parm* fopPar;  // null for a plain query
    const Se_ParHead* romPar;
    const Se_SubopcodeInfo* ops;
    Se_Field fld;
    Se_NumPtr oldP, newP, tmpP, hiP, loP;  // 16-byte buffers
    Qzl_Happening upperLimitHap;
    Qzl_Happening lowerLimitHap;
    Se_SubopIndex masterOp;
    Qzl_Boolean doValid;
    const void* enums;
    const ParAccessS* par;
    Se_AltSetFunction altFun;
    const void* altCargo;
};

// Set actions (setOp, minOp, maxOp, defOp, stepOp, rpgOp).
Qzl_Happening se_anySetI8(Se_SetPdb* pdb);
Qzl_Happening se_anySetI16(Se_SetPdb* pdb);
Qzl_Happening se_anySetI32(Se_SetPdb* pdb);
Qzl_Happening se_anySetU8(Se_SetPdb* pdb);
Qzl_Happening se_anySetU16(Se_SetPdb* pdb);
Qzl_Happening se_anySetU32(Se_SetPdb* pdb);
Qzl_Happening se_anySetF32(Se_SetPdb* pdb);
Qzl_Happening se_anySetF64(Se_SetPdb* pdb);
Qzl_Happening se_anySetEnum(Se_SetPdb* pdb);
Qzl_Happening se_anySetBool(Se_SetPdb* pdb);
Qzl_Happening se_actSetStringPtr(Se_SetPdb* pdb);
Qzl_Happening se_actSetExprPtr(Se_SetPdb* pdb);
Qzl_Happening se_actSetCharPtr(Se_SetPdb* pdb);
Qzl_Happening se_actDefStringPtr(Se_SetPdb* pdb);
Qzl_Happening se_actDefExprPtr(Se_SetPdb* pdb);
Qzl_Happening se_actDefCharPtr(Se_SetPdb* pdb);

// Query actions.
Qzl_Happening se_queryI8(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryI16(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryI32(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryU8(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryU16(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryU32(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryF32(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryF64(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryEnum(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryBool(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryStringPtr(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryExprPtr(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);
Qzl_Happening se_queryCharPtr(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer);

// Limit actions.
Qzl_Happening se_doLimit(Se_SetPdb* pdb, Se_Direction direction);
Qzl_Happening se_limActionNothing(Se_SetPdb* pdb, Se_Direction direction);

// ---- numeric enumerations --------------------------------------------------------------

enum Se_LimStyle : Qzl_Int32 { LimitsSpecified = 0, LimitsCalculated = 1 };

struct Se_EnumExplicitQzl_Float64 {
    Qzl_Float64 lowerLimit;
    Qzl_Float64 nominal;
    Qzl_Float64 upperLimit;
};

// Float64 member lists: calculated guard bands (ascending values closed by one
// not greater than the one before) and specified guard bands.
extern const NumAccessStruct se_nEnumCalcF64;
extern const NumAccessStruct se_nEnumSpecF64;

// Snaps the request's number (or steps the present value) onto a member of
// `list`, then runs the common set routine.  For step routines of the tables.
Qzl_Happening se_enumNum(Se_SetPdb* pdb, const void* list, NumAccess access);
