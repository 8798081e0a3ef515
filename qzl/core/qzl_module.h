// The framework's module model: revision check, handle slot conventions,
// the common head and tail of every generated table, and the name registries
// through which modules are wired to one another.
//
// A module handle is a record allocated by the module's _open, beginning with
// function slots (getRev, close, four spares, the module's own operations, a
// run of module spares) and ending with the module's data.  Every operation
// takes the handle as its first argument.
#pragma once

#include <span>

#include "qzl/core/qzl_callback.h"
#include "qzl/core/qzl_types.h"

// A function slot of a generated table or a handle's head, of no one type.
typedef void (*Qzl_Function)(void);

// ---- revisions -------------------------------------------------------------
// "3.20" -> 320: the text read as a decimal number, times 100, plus 0.5,
// truncated.  0 for a null or unreadable text.
Qzl_Int32 qzl_revisionFromText(const char* text);

// A module opens a table only when both revisions lie in the same hundred.
inline constexpr bool qzl_sameMajorRevision(Qzl_Int32 tableRev, Qzl_Int32 moduleRev) {
    return tableRev - tableRev % 100 == moduleRev - moduleRev % 100;
}

// Framework release every generated table of this system was made with.
inline constexpr Qzl_Int32 QZL_REV_NUMBER = 404;

// What every spare slot of a handle does (any handle, any arguments).
Qzl_Happening qzl_spareSlot(void* handle);
typedef Qzl_Happening (*Qzl_SpareFunction)(void* handle);

// ---- generated tables ---------------------------------------------------------
// Every generated table record begins with QZL_TABLE_HEAD(its own type), then
// holds its own data, and ends with QZL_TABLE_TAIL.
#define QZL_TABLE_HEAD(Self)                                                          \
    Qzl_Int32 (*getRev)(const Self* table);                                           \
    Qzl_Happening (*control)(const Self* table, Qzl_Int32 op, void* in, void* out);   \
    Qzl_Function close;                                                               \
    Qzl_Function registerFunction;                                                    \
    Qzl_Function getFunction;                                                         \
    Qzl_Function knit;                                                                \
    Qzl_Function _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;               \
    Qzl_Function _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;       \
    Qzl_Function _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

#define QZL_TABLE_TAIL              \
    Qzl_Int32 _moduleRevNumber_;    \
    Qzl_Int32 _qzlRevNumber_;       \
    Qzl_Function knitRevFun;        \
    void* knitRevPar;               \
    void* _sPaReDaTa[12];

// ---- name registries -------------------------------------------------------------
// Generated handle-name list: `names` holds maxHandles names and ends with an
// empty entry (null or "").  Lookup by exact comparison from the first entry;
// the index of the match, or maxHandles when the name is not listed.
Qzl_UInt16 qzl_handleIndex(const char* const* names, Qzl_UInt16 maxHandles, const char* name);

// Stores ptr in slots[index of name]; hap_fail (nothing stored) for a name
// that is not listed.  A second registration replaces the first.
Qzl_Happening qzl_registerHandle(const char* const* names, Qzl_UInt16 maxHandles, void** slots,
                                 const char* name, void* ptr);

// The slot's pointer through *out (null when never registered); hap_fail for a
// name that is not listed.
Qzl_Happening qzl_getHandle(const char* const* names, Qzl_UInt16 maxHandles, void* const* slots,
                            const char* name, void** out);

// Callback registry with a fixed set of names: one entry per known name, its
// slot the module's field of the name's own callback type.  A module lists
// its names over its handle's fields where it registers or looks up.
struct Qzl_FunctionEntry {
    const char* name;
    Qzl_CallbackSlot slot;
};

// Stores function and parameter under a known name: hap_OK.  Any other name,
// or a callback of another type than the name's, stores nothing and returns
// `unknownResult` (hap_fail or hap_systemError).
Qzl_Happening qzl_registerFunction(std::span<const Qzl_FunctionEntry> entries, const char* name,
                                   const Qzl_Callback& function, void* parameter, Qzl_Happening unknownResult);

// The function stored under a known name (and its parameter through *parameter
// when that is not null); null (and a null parameter) for any other name.
Qzl_Callback qzl_getFunction(std::span<const Qzl_FunctionEntry> entries, const char* name, void** parameter);
