// Instrument-state vector: every setting of the instrument, one state variable
// per identifier (ISID), stored in storage groups allocated from named memory
// managers (NV RAM or heap).  Typed reads and writes by descriptor and element
// index, copies, resets to the generated defaults, change signals, and the
// saving and recalling of whole regions through the save/recall stream.
//
// The descriptors (IST_...), groups, regions (REG_...) and the table
// inst_istate are generated: "src/vrex_tabs/istate_table.h".
//
// Locking: one re-entrant lock "isLk".  The ...Atomic operations take it
// around one element; lock/unlock hold it over several operations.  All other
// operations do not take it.
#pragma once

#include "qzl/core/qzl_module.h"
#include "qzl/core/memmgr.h"

struct OS_SemaphoreStruct;
struct SavRcl_HandleRec;

typedef Qzl_UInt16 Is_IdNumber;  // number of a state variable
typedef Qzl_Int32 Is_Index;      // flat element index
typedef Qzl_UInt32 Is_Size;      // sizes and offsets
typedef Qzl_UInt8 Is_SpaceTag;
typedef Qzl_Int32 Is_MemType;
typedef Qzl_Int32 Is_SaveMode;

inline constexpr Is_SpaceTag IS_SAVE_SPACE = 0;
inline constexpr Is_SpaceTag IS_NOSAVE_SPACE = 1;
inline constexpr Is_SpaceTag IS_API_SPACE = 2;
inline constexpr Is_SpaceTag ISV_VAR_SPACE = 3;
inline constexpr Is_SpaceTag ISV_API_SPACE = 4;  // reads and writes go through the accessors

inline constexpr Is_MemType ISV_ROM = 0;  // the generated default record of the group
inline constexpr Is_MemType ISV_RAM = 1;  // the live group memory

inline constexpr Is_SaveMode ISV_BY_GROUP = 0;
inline constexpr Is_SaveMode ISV_BY_ISID = 1;  // not implemented

// getType of a missing descriptor.
inline constexpr Qzl_Type ISV_NO_TYPE = 255;

#define ISTATE_REVISION_TEXT "3.10"
inline constexpr Qzl_UInt16 ISTATE_REVISION = 310;

struct Is_HandleRec;
typedef Is_HandleRec* Is_Handle;
struct Is_IdStruct;

struct Is_Dim {
    Is_Index size;    // stride of this dimension in elements
    Is_Index maxDim;  // number of values of this index
};

#define IS_MAX_DIMENSIONS 4
struct Is_DimInfo {
    Qzl_UInt16 numOfDimensions;
    Is_Dim dim[IS_MAX_DIMENSIONS];
};

typedef void (*Is_GroupSignal)(Is_Handle h, const Is_IdStruct* d);
typedef void (*Is_Signal)(Is_Handle h, const Is_IdStruct* d, void* parameter);

struct Is_GroupData {
    Qzl_UInt16 memMgrIndex;  // index into the table's handle-name list
    Qzl_UInt16 index;        // position in the table's group list
    Is_Size size;            // bytes of the group
    const void* initStruct;  // generated default record, size bytes
    Is_GroupSignal signalFun;
};

struct Is_IdStruct {
    Is_SpaceTag spaceTag;
    Qzl_Type type;           // type code of one element
    Is_IdNumber idNumber;    // position in the ISID table
    Is_Size offset;          // byte offset of element 0 in its group
    Is_Size size;            // bytes of one element (strings: capacity with the NUL)
    const Is_GroupData* group;
    const Is_DimInfo* dimInfo;  // null for a scalar
};

typedef Qzl_Happening (*Isv_GetValueFunction)(Is_Handle h, void* cargo, const Is_IdStruct* d,
                                              Is_IdNumber id, Qzl_Type type, Is_Size size,
                                              Is_Index index, const void* element, void* destination,
                                              Is_MemType memType);
typedef Qzl_Happening (*Isv_SetValueFunction)(Is_Handle h, void* cargo, const Is_IdStruct* d,
                                              Is_IdNumber id, Qzl_Type type, Is_Size size,
                                              Is_Index index, void* element, const void* source,
                                              Qzl_Boolean* changed);
typedef Qzl_Happening (*Isv_Copy)(Is_Handle h, void* cargo, void* copyParameter, Is_MemType sourceMem,
                                  const Is_IdStruct* dst, Is_IdNumber dstId, Qzl_Type dstType,
                                  Is_Size dstSize, Is_Index dstIndex, void* dstElement,
                                  const Is_IdStruct* src, Is_IdNumber srcId, Qzl_Type srcType,
                                  Is_Size srcSize, Is_Index srcIndex, const void* srcElement,
                                  Qzl_Boolean* changed);

// Descriptor with accessors (space tag ISV_API_SPACE).
struct Is_IdStructAPI : Is_IdStruct {
    Isv_GetValueFunction getValue;
    Isv_SetValueFunction setValue;
};

// A set of groups saved, recalled or initialised together; walked with every
// region chained behind it.
struct Is_RegionData {
    Is_IdNumber numGroups;
    const Is_GroupData* const* groupList;  // null-terminated
    const Is_RegionData* nextRegion;
};

struct Is_IsidGroup {
    Is_IdNumber numIsids;
    const Is_IdStruct* const* isidTable;  // by idNumber; null is a gap
    const Is_IsidGroup* next;
};

// Generated table header.
struct Is_Info {
    QZL_TABLE_HEAD(Is_Info)
    Qzl_Function ptpOpen;
    void* ptpOpenPar;
    void* ptp1;
    void* ptp2;
    Qzl_PrintFunction verbose;  // optional trace output
    void* verbosePar;
    Qzl_PrintFunction error;
    void* errorPar;
    MemoryHandle memMgrHandle;
    const Is_IsidGroup* isidGroups;
    Qzl_UInt16 maxHandles;  // memory-handle names
    Qzl_UInt16 maxGroups;
    const char* const* handleNames;
    const Is_RegionData* allGroups;  // every group once, in index order
    QZL_TABLE_TAIL
};

struct Is_HandleRec {
    Qzl_Int32 (*getRev)(Is_Handle h);
    Qzl_Happening (*close)(Is_Handle h);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;

    Qzl_Happening (*safeWrite)(Is_Handle h, const Is_IdStruct* d, const void* source, Is_Index index,
                               Qzl_Type type);
    Qzl_Happening (*safeWriteAtomic)(Is_Handle h, const Is_IdStruct* d, const void* source,
                                     Is_Index index, Qzl_Type type);
    Qzl_Happening (*safeRead)(Is_Handle h, const Is_IdStruct* d, void* destination, Is_Index index,
                              Qzl_Type type);
    Qzl_Happening (*safeReadAtomic)(Is_Handle h, const Is_IdStruct* d, void* destination,
                                    Is_Index index, Qzl_Type type);
    Qzl_Happening (*safeCopy)(Is_Handle h, const Is_IdStruct* dst, Is_Index dstIndex,
                              const Is_IdStruct* src, Is_Index srcIndex);
    Qzl_Happening (*safeCopyAtomic)(Is_Handle h, const Is_IdStruct* dst, Is_Index dstIndex,
                                    const Is_IdStruct* src, Is_Index srcIndex);
    Is_Index (*calcFlatSubopIndex)(Is_Handle h, const Is_IdStruct* d, const Qzl_IntAlignStruct* subops);
    Qzl_Happening (*signal)(Is_Handle h, const Is_IdStruct* d);
    Qzl_Happening (*lock)(Is_Handle h);
    Qzl_Happening (*unlock)(Is_Handle h);
    Is_Size (*getSize)(Is_Handle h, const Is_IdStruct* d);
    OS_SemaphoreStruct* (*getSemaphore)(Is_Handle h);
    Qzl_Happening (*groupRead)(Is_Handle h, const Is_GroupData* group, void* destination);
    Is_Index (*calcFlatIndex)(Is_Handle h, const Is_IdStruct* d, Qzl_Int32 count, ...);
    Qzl_Boolean (*validIsid)(Is_Handle h, const Is_IdStruct* d);
    Qzl_Happening (*start)(Is_Handle h);
    Qzl_Happening (*init)(Is_Handle h, const Is_RegionData* region, Is_SaveMode mode);
    Qzl_Happening (*regionSave)(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* stream,
                                Is_SaveMode mode);
    Qzl_Happening (*regionRecall)(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* stream);
    Qzl_Happening (*registerFunction)(Is_Handle h, const char* name, const Qzl_Callback& function,
                                      void* parameter);
    Qzl_Callback (*getFunction)(Is_Handle h, const char* name, void** parameter);
    Qzl_Type (*getType)(Is_Handle h, const Is_IdStruct* d);
    Qzl_Happening (*registerHandle)(Is_Handle h, const char* name, void* pointer);
    void* (*getHandle)(Is_Handle h, const char* name);
    Qzl_Happening (*xorRegionSave)(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* stream,
                                   Is_SaveMode mode);
    Qzl_Happening (*xorRegionRecall)(Is_Handle h, const Is_RegionData* region,
                                     SavRcl_HandleRec* stream);
    Qzl_Happening (*initialize)(Is_Handle h, const Is_IdStruct* d, Is_Index index);
    Qzl_Happening (*initializeAtomic)(Is_Handle h, const Is_IdStruct* d, Is_Index index);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_,
        _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

    // data
    const Is_Info* info;
    void** groupList;              // live block of each group, by group index
    MemoryHandle memMgrHandle;     // the manager given to is_open
    MemoryHandle* groupMemMgrs;    // by handle-name index; null until registered
    OS_SemaphoreStruct* semaphore; // "isLk": the groups' state variables, for the operations that take it (see the top)
    Is_Signal signalFun;
    void* signalPar;
    Isv_Copy copyFun;
    void* copyPar;
    void* cargo;                   // handed to every accessor
};

// Opens a state vector on a generated table of the 300s, or null.
Is_Handle is_open(MemoryHandle mgr, const Is_Info* table);

// The state vector of the instrument (set by the framework manager).
extern Is_Handle istateHandle;

// Element count of a variable (1 for a scalar).
Is_Index is_elementCount(const Is_IdStruct* d);

// Standard accessors: a getter and a setter per storage kind.
#define ISV_STD_ACCESSORS(Kind)                                                                   \
    Qzl_Happening isv_stdGvalue##Kind(Is_Handle, void*, const Is_IdStruct*, Is_IdNumber, Qzl_Type, \
                                      Is_Size, Is_Index, const void*, void*, Is_MemType);          \
    Qzl_Happening isv_stdSvalue##Kind(Is_Handle, void*, const Is_IdStruct*, Is_IdNumber, Qzl_Type, \
                                      Is_Size, Is_Index, void*, const void*, Qzl_Boolean*);
ISV_STD_ACCESSORS(Int8)
ISV_STD_ACCESSORS(Boolean)
ISV_STD_ACCESSORS(Int16)
ISV_STD_ACCESSORS(Int32)
ISV_STD_ACCESSORS(GEnum)
ISV_STD_ACCESSORS(Float32)
ISV_STD_ACCESSORS(Float64)
ISV_STD_ACCESSORS(Memcpy)
ISV_STD_ACCESSORS(Strncpy)
#undef ISV_STD_ACCESSORS

// Group signals of the front-panel engine: the display must be refreshed and
// the objects bound to the changed variable updated.  The front-panel engine
// (qzl/fpanel) defines them.
void istate_nvramFPGroupSignal(Is_Handle h, const Is_IdStruct* d);
void istate_ramFPGroupSignal(Is_Handle h, const Is_IdStruct* d);
