// The SCPI parser: one Scpi_Handle per remote connection reads program
// messages from the connection's input stream, matches each header in the
// keyword tree of its language handle, builds the evaluator request, has the
// connection's evaluator run it and writes the formatted responses.
//
//   Scpi_LanguageHandle* lh = scpi_languageOpen(mem, inst_scpi, inst_ieee_common, 0);
//   Scpi_Handle* p = scpi_open(mem, SCPI_WORK_AREA_SIZE);
//   p->registerHandle(p, "semeval", se); ... "hapreporter", "scpiHapreporter",
//   "scum", "inStream", "outStream", "languageHandle" (and "scpiDebug");
//   void* result; p->parse(p, &result);   // returns at the end of the input
//
// Everything one message unit needs (request, token text, response slots)
// comes from the handle's work area through a pool that is reset after each
// executed unit; parsing never touches the heap.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_module.h"
#include "qzl/core/semeval.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/scpi/scpi_haps.h"
#include "qzl/scpi/scpi_tree.h"

struct STREAM;
struct HrHandle;
struct HrScpiHandle;
struct Scum_Handle;
struct Sdbg_Handle;  // the traffic debugger (qzl/core/scpi_debug.h)

#define SCPI_REVISION_TEXT "3.11"

// Work area of one connection.  The request of the largest command (151
// Float64 parameters and one header suffix) fits into 5000 bytes with 4-byte
// pointers; with wider pointers the request is larger.
inline constexpr Qzl_UInt32 SCPI_WORK_AREA_SIZE = sizeof(void*) <= 4 ? 5000 : 6400;

// Pool allocations are rounded to this (4 on the target: its pointer size).
inline constexpr Qzl_UInt32 SCPI_POOL_ALIGN = sizeof(void*) < 4 ? 4 : sizeof(void*);
inline constexpr Qzl_UInt32 scpi_poolRound(Qzl_UInt32 n) { return (n + SCPI_POOL_ALIGN - 1) & ~(SCPI_POOL_ALIGN - 1); }

// ---- the pool ----------------------------------------------------------------------------
struct Scpi_MemoryPool {
    char* free;  // next free byte
    char* max;   // last usable byte
};

void* scpi_memAllocMax(Qzl_UInt32* size, Scpi_MemoryPool* pool);      // the free space, not taken
void* scpi_memReAlloc(void* p, Qzl_UInt32 size, Scpi_MemoryPool* pool);  // resize the last allocation

// Lays the pool record at the start of the area; the pool, or null when the
// area cannot hold the record.  Made at every parse entry: kept inline.
inline Scpi_MemoryPool* scpi_memInit(void* start, Qzl_UInt32 size, Scpi_MemoryPool** pool) {
    Qzl_UInt32 head = scpi_poolRound(sizeof(Scpi_MemoryPool));
    if (start == nullptr || size < head + SCPI_POOL_ALIGN) {
        if (pool) *pool = nullptr;
        return nullptr;
    }
    auto* p = static_cast<Scpi_MemoryPool*>(start);
    char* base = static_cast<char*>(start);
    p->free = base + head;
    p->max = base + (size & ~(SCPI_POOL_ALIGN - 1)) - 1;
    if (pool) *pool = p;
    return p;
}
// The pool is taken and given back several times in every message unit:
// these are a pointer move each and stay inline.
// Null: no room, nothing changed.
inline void* scpi_memAlloc(Qzl_UInt32 size, Scpi_MemoryPool* pool) {
    Qzl_UInt32 n = scpi_poolRound(size);
    if (n < size || std::uintptr_t(pool->max - pool->free) + 1 < n) return nullptr;
    void* p = pool->free;
    pool->free += n;
    return p;
}
// The same for a size that is a multiple of SCPI_POOL_ALIGN already (a
// layout worked out in rounded sizes).
inline void* scpi_memAllocRounded(Qzl_UInt32 n, Scpi_MemoryPool* pool) {
    if (std::uintptr_t(pool->max - pool->free) + 1 < n) return nullptr;
    void* p = pool->free;
    pool->free += n;
    return p;
}
inline char* scpi_memMark(Scpi_MemoryPool* pool) { return pool->free; }
inline void scpi_memRelease(char* mark, Scpi_MemoryPool* pool) { pool->free = mark; }

// ---- old-model language hooks (the GPIB connection only) ----------------------------------
// Filled by the command-language switching when an old-model language may run;
// without it every parser behaves as a plain SCPI connection.
struct Scpi_OldModelHooks {
    int (*connType)();            // 0 GPIB, 1 USB, 2 VXI-11, 3 socket, 4 telnet
    void (*setInterface)(int interfaceType);
    volatile Qzl_Boolean* FNotScpiString;
    volatile Qzl_Boolean* stat_languageSwitch;
    volatile Qzl_Boolean* stat_65xInit;
    volatile Qzl_Int32* stat_65xParseComplete;
    STREAM** scpiDebugGpibBak;
    // Where the GPIB connection's Float64 NR3 responses also go (room for
    // SCPI_NR3_TEXT characters); null: nowhere.
    char* result65x;
};
extern const Scpi_OldModelHooks* scpi_oldModelHooks;

// ---- language handle ---------------------------------------------------------------------
enum Scpi_RegistrationStyle : Qzl_Int32 {
    SCPI_MAIN_LANGUAGE = 1,
    SCPI_COMMON_LANGUAGE = 2,
    SCPI_BOTH_LANGUAGES = 3,
};

struct Scpi_LanguageHandle {
    Qzl_Int32 (*getRev)(Scpi_LanguageHandle* lh);
    void (*close)(Scpi_LanguageHandle* lh);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    Qzl_Happening (*registerHandle)(Scpi_LanguageHandle* lh, Scpi_RegistrationStyle style, const char* name,
                                    void* object);
    void* (*getHandle)(Scpi_LanguageHandle* lh, Scpi_RegistrationStyle style, const char* name);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;
    const Scpi_Language* language;
    const Scpi_Language* commonLanguage;  // may be null
    void* macroHandle;                    // always null: no macros
    void* macroRawMemory;
    MemoryHandle memmgr;
    void** languageHandleList;
    void** commonLanguageHandleList;
};

Scpi_LanguageHandle* scpi_languageOpen(MemoryHandle mem, const Scpi_Language* language,
                                       const Scpi_Language* commonLanguage, Qzl_UInt32 memorySize);

// ---- the state of the unit being executed ---------------------------------------------------
struct Scpi_Handle;

struct Scpi_OpInfo {
    const Scpi_TreeNodeStruct* infoTreeNode;
    Scpi_MemoryPool* pool;
    Se_Fop* in;       // the request, null before a header was resolved
    Se_Parm** out;    // response slots of a query, else null
    STREAM* in_stream;
    STREAM* out_stream;
    HrScpiHandle* shr;
    HrHandle* hr;
    Se_Handle semEvalHandle;
    Scum_Handle* scumHandle;
    Scpi_Handle* scpi_handle;
    void* cache;
    const Scpi_TreeStruct* currentScpiTree;
    const Scpi_TreeStruct* ieeeTree;
    const Scpi_LangConf* langConf;
    void* macro_pool;
    void* comp_mem;
    Se_ParmOp** next_parm_ptr;
    void* user_ptr;
    Qzl_Boolean query;
    Qzl_Int8 response_state;  // 0 none yet, 1 written, 2 indefinite response written
    Qzl_Int16 run_level;
};

typedef Qzl_Happening (*Scpi_PMTNotify)(Scpi_OpInfo* info, Qzl_Happening status, void* userPtr);
typedef void (*Scpi_DCASNotify)(Scpi_OpInfo* info, void* userPtr);

// ---- the parser handle ---------------------------------------------------------------------
inline constexpr int SCPI_NR3_TEXT = 20;  // room of an NR3 text with its NUL

// The last common query header a connection sent ("IDN?" behind its '*'),
// as its codes and the node they name: the same header sent again is taken
// whole, not read code by code and looked up again.  The node is a function
// of the codes alone in the common tree, which only a new set-up replaces.
inline constexpr int SCPI_KEPT_HEADER_CODES = SCPI_MAX_MNEMONIC + 1;  // and its '?'
struct Scpi_KeptCommonQuery {
    Qzl_Int16 length;  // 0: none kept
    const Scpi_TreeNodeStruct* node;
    LEX_CHAR codes[SCPI_KEPT_HEADER_CODES];
};

// What a parse entry works out from the handle's registered objects and
// its work area: made by the first parse after any of them was set, and
// taken as it is by the parses after it.  Every setter of those fields
// clears ready.
struct Scpi_ParseSetUp {
    bool ready;
    const Scpi_TreeStruct* root;        // the main language's root level
    const Scpi_TreeStruct* rootPos;     // the same, translated: where a header path starts
    const Scpi_TreeStruct* commonRoot;  // translated; null without a common language
    Scpi_MemoryPool* pool;              // laid in the work area
    char* mark;                         // the pool empty
    Scpi_OpInfo opInfo;                 // the unit's record, which a parse works in
    Scpi_KeptCommonQuery keptCommon;    // emptied with each new set-up
};

// The layout of a query's response slots (a slot pointer each, then the
// value areas), worked out again only when another response list comes.
struct Scpi_ResponseSlots {
    const Scpi_Response* list;  // null: none worked out yet
    Qzl_UInt32 count;
    Qzl_UInt32 head;   // bytes of the slot pointers, rounded
    Qzl_UInt32 bytes;  // the whole block
};

struct Scpi_Handle {
    Qzl_Int32 (*getRev)(Scpi_Handle* h);
    void (*close)(Scpi_Handle* h);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    Qzl_Happening (*registerHandle)(Scpi_Handle* h, const char* name, void* object);
    void* (*getHandle)(Scpi_Handle* h, const char* name);
    Qzl_Happening (*registerFunction)(Scpi_Handle* h, const char* name, const Qzl_Callback& function,
                                      void* userPtr);
    Qzl_Callback (*getFunction)(Scpi_Handle* h, const char* name, void** userPtr);
    Qzl_Happening (*parse)(Scpi_Handle* h, void** result);
    Qzl_Happening (*setWorkArea)(Scpi_Handle* h, Qzl_UInt32 size);
    Qzl_UInt32 (*queryWorkAreaSize)(Scpi_Handle* h);
    void* (*heapAlloc)(Scpi_Handle* h, Qzl_UInt32 size);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

    Scpi_PMTNotify PMTNotify;
    Scpi_DCASNotify DCASNotify;
    MemoryHandle memmgr;
    Se_Handle semeval;
    HrHandle* hapreporter;
    HrScpiHandle* shr;
    Scum_Handle* scum;
    STREAM* inStream;
    STREAM* outStream;
    Sdbg_Handle* scpiDebug;
    Scpi_LanguageHandle* languageHandle;
    Scpi_OpInfo* opInfo;  // non-null while parse runs
    void* PMTNotifyUserPtr;
    void* DCASNotifyUserPtr;
    void* workArea;
    Qzl_UInt32 workAreaSize;
    // Text of the last Float64 NR3 response of this connection, for the
    // old-model emulation that runs its commands through this parser.
    char result65x[SCPI_NR3_TEXT];
    Scpi_ParseSetUp parseSetUp;
    Scpi_ResponseSlots responseSlots;  // of the last query
};

inline constexpr Qzl_Int32 SCPI_REVISION = 311;

// Null when mem is null or an allocation fails.
Scpi_Handle* scpi_open(MemoryHandle mem, Qzl_UInt32 workAreaSize);

// The text of the last Float64 NR3 response formatted on this parser's
// connection (empty before the first).
const char* scpi_result65x(const Scpi_Handle* h);
