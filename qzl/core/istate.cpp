// Instrument-state vector.
#include "qzl/core/istate.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "qzl/core/os_wrap.h"
#include "qzl/core/savrcl.h"

// Keeps typed settings in one memory block per group and reaches them through constant
// descriptors. A read, write or copy turns the descriptor into an address, then moves the bytes
// directly or through the descriptor's accessors, and a change raises the signals. The handle
// carries both the function table and the shared state: block list, memory managers, lock and
// callbacks. Call order matters: is_open builds the handle, the managers are registered by name,
// is_start allocates the blocks, and only then can elements be accessed or whole regions
// initialised, saved or recalled. The region operations raise no change signals.
Is_Handle istateHandle = nullptr;

// ---- standard accessors ---------------------------------------------------------------------

#define ISV_GETTER_ARGS                                                                  \
    Is_Handle, void*, const Is_IdStruct*, Is_IdNumber, Qzl_Type, Is_Size size, Is_Index, \
        const void *element, void *destination, Is_MemType
// Only the parameters that the standard bodies use have names, so size, element, source,
// destination and changed must keep these spellings.
#define ISV_SETTER_ARGS                                                                  \
    Is_Handle, void*, const Is_IdStruct*, Is_IdNumber, Qzl_Type, Is_Size size, Is_Index, \
        void *element, const void *source, Qzl_Boolean *changed

// Fixed-size kinds: copy on read, copy-when-different on write (bitwise).
template <size_t N>
static Qzl_Happening getBytes(const void* element, void* destination) {
    std::memcpy(destination, element, N);
    return hap_OK;
}

// The standard setters only ever clear *changed and never set it to 1, so the caller has to preset
// it to 1, as writeElement and copyValue do.
template <size_t N>
static Qzl_Happening setBytes(void* element, const void* source, Qzl_Boolean* changed) {
    if (std::memcmp(element, source, N) == 0) {
        *changed = 0;
    } else {
        std::memcpy(element, source, N);
    }
    return hap_OK;
}

// Floats compare as numbers: +0 equals -0 (the stored one stays), NaN never equals.
template <typename F>
static Qzl_Happening setFloat(void* element, const void* source, Qzl_Boolean* changed) {
    // Copying into locals lets the values be compared as numbers without asking for any alignment
    // of element or source. Because NaN differs from itself, writing NaN over NaN still counts as
    // a change.
    F now, next;
    std::memcpy(&now, element, sizeof(F));
    std::memcpy(&next, source, sizeof(F));
    if (now == next) {
        *changed = 0;
    } else {
        std::memcpy(element, source, sizeof(F));
    }
    return hap_OK;
}

// Emits the getter and setter of one kind. The width comes from N and not from the descriptor's
// size, so N must agree with the width that the chosen setter handles.
#define ISV_FIXED_KIND(Kind, N, setter)                                                          \
    Qzl_Happening isv_stdGvalue##Kind(ISV_GETTER_ARGS) { return getBytes<N>(element, destination); } \
    Qzl_Happening isv_stdSvalue##Kind(ISV_SETTER_ARGS) { return setter(element, source, changed); }

ISV_FIXED_KIND(Int8, 1, setBytes<1>)
ISV_FIXED_KIND(Boolean, 1, setBytes<1>)
ISV_FIXED_KIND(Int16, 2, setBytes<2>)
ISV_FIXED_KIND(Int32, 4, setBytes<4>)
ISV_FIXED_KIND(GEnum, 4, setBytes<4>)
ISV_FIXED_KIND(Float32, 4, setFloat<Qzl_Float32>)
ISV_FIXED_KIND(Float64, 8, setFloat<Qzl_Float64>)

Qzl_Happening isv_stdGvalueMemcpy(ISV_GETTER_ARGS) {
    std::memcpy(destination, element, size);
    return hap_OK;
}

Qzl_Happening isv_stdSvalueMemcpy(ISV_SETTER_ARGS) {
    // The comparison covers all size bytes, so for a structure a difference in padding alone also
    // counts as a change.
    if (std::memcmp(element, source, size) == 0) {
        *changed = 0;
    } else {
        std::memcpy(element, source, size);
    }
    return hap_OK;
}

Qzl_Happening isv_stdGvalueStrncpy(ISV_GETTER_ARGS) {
    // strncpy fills the destination up to size bytes, with NULs after a shorter text, so the
    // caller's buffer needs the full element size even for a short string.
    std::strncpy(static_cast<char*>(destination), static_cast<const char*>(element), size);
    return hap_OK;
}

// A text longer than the element is cut so that the element ends with NUL.
Qzl_Happening isv_stdSvalueStrncpy(ISV_SETTER_ARGS) {
    char* text = static_cast<char*>(element);
    const char* next = static_cast<const char*>(source);
    // The comparison stops at the first NUL, so leftover bytes behind the end of an equal text do
    // not count as a change.
    if (std::strncmp(text, next, size) == 0) {
        *changed = 0;
        return hap_OK;
    }
    std::strncpy(text, next, size);
    // With size 4, the text "ABCD" is stored as A, B, C, NUL.
    if (size > 0) text[size - 1] = '\0';
    return hap_OK;
}

// ---- lookups ---------------------------------------------------------------------------------------

static const Is_RegionData* regionOrAll(Is_Handle h, const Is_RegionData* region) {
    // A null region selects the whole table, which is how callers save, recall or initialise
    // everything at once.
    return region != nullptr ? region : h->info->allGroups;
}

// Number of a group in the allGroups chain, or -1 when the table does not hold it.
static Qzl_Int32 groupNumber(Is_Handle h, const Is_GroupData* g) {
    Qzl_Int32 base = 0;
    for (const Is_RegionData* r = h->info->allGroups; r != nullptr; r = r->nextRegion) {
        // The index counts within one region's list, and base adds the groups of the regions
        // before it. With regions of 3 and 5 groups, index 2 in the second region gives 3 + 2 = 5.
        // The pointer comparison rejects a group that merely has a fitting index.
        if (g->index < r->numGroups && r->groupList[g->index] == g) {
            Qzl_Int32 n = base + g->index;
            // The result indexes h->groupList, so a number at or above maxGroups is refused here.
            return n < h->info->maxGroups ? n : -1;
        }
        base += r->numGroups;
    }
    return -1;
}

static bool isidValid(Is_Handle h, const Is_IdStruct* d) {
    for (const Is_IsidGroup* ig = h->info->isidGroups; ig != nullptr; ig = ig->next) {
        // An occupied slot for the number is enough; the entry found there is not compared with d.
        if (d->idNumber < ig->numIsids && ig->isidTable[d->idNumber] != nullptr) return true;
    }
    return false;
}

// Multiplies the maxDim values: dimensions of 3 and 4 give 12 elements. This is the upper bound
// that elementAddress applies to a flat index.
Is_Index is_elementCount(const Is_IdStruct* d) {
    if (d == nullptr || d->dimInfo == nullptr) return 1;
    Is_Index n = 1;
    for (Qzl_UInt16 i = 0; i < d->dimInfo->numOfDimensions; ++i) n *= d->dimInfo->dim[i].maxDim;
    return n;
}

// Live (RAM) or default (ROM) address of element `index`, or null when the
// descriptor, its group, its identifier or the index is not valid.
static Qzl_UInt8* elementAddress(Is_Handle h, const Is_IdStruct* d, Is_Index index, Is_MemType mem) {
    if (d == nullptr || d->group == nullptr) return nullptr;
    Qzl_Int32 n = groupNumber(h, d->group);
    if (n < 0 || !isidValid(h, d)) return nullptr;
    if (index < 0 || index >= is_elementCount(d)) return nullptr;
    // The default record and the live block share one layout, so the same offset serves both. With
    // offset 16, size 4 and index 3 the element starts at byte 16 + 3 * 4 = 28.
    const void* base = mem == ISV_ROM ? d->group->initStruct : h->groupList[n];
    if (base == nullptr) return nullptr;  // not started
    return const_cast<Qzl_UInt8*>(static_cast<const Qzl_UInt8*>(base)) + d->offset +
           static_cast<Is_Size>(index) * d->size;
}

// The cast holds only for descriptors that really are Is_IdStructAPI, so spaceTag must be checked
// for ISV_API_SPACE before calling this.
static const Is_IdStructAPI* api(const Is_IdStruct* d) {
    return static_cast<const Is_IdStructAPI*>(d);
}

// The group's own signal runs before the handle-wide one. Both are called in the caller's task,
// before the write or copy returns.
static void signalChange(Is_Handle h, const Is_IdStruct* d) {
    if (d->group->signalFun != nullptr) d->group->signalFun(h, d);
    if (h->signalFun != nullptr) h->signalFun(h, d, h->signalPar);
}

// ---- element access ----------------------------------------------------------------------------------

// What a write or a copy did: its result, and whether the element changed
// (the change signal is then owed).
struct Written {
    // The defaults describe a refused operation, so returning {} means failure with no signal
    // owed.
    Qzl_Happening result = hap_fail;
    bool changed = false;
};

// Does the write without signalling, so that the atomic variant can release the lock in between.
// The type code must match the descriptor exactly; nothing is converted.
static Written writeElement(Is_Handle h, const Is_IdStruct* d, const void* source, Is_Index index, Qzl_Type type) {
    if (h == nullptr || source == nullptr || d == nullptr || d->type != type) return {};
    Qzl_UInt8* element = elementAddress(h, d, index, ISV_RAM);
    if (element == nullptr) return {};
    // Starts at 1 because the standard setters report only the unchanged case.
    Qzl_Boolean changed = 1;
    Qzl_Happening result = hap_OK;
    if (d->spaceTag == ISV_API_SPACE) {
        result = api(d)->setValue(h, h->cargo, d, d->idNumber, d->type, d->size, index, element, source,
                                  &changed);
    } else {
        // Without accessors the old value is not compared, so each such write counts as a change
        // and raises the signals even when the value is the same.
        std::memcpy(element, source, d->size);
    }
    return {result, changed != 0};
}

// A refused operation arrives with changed false, so a null h or d is never dereferenced here.
static Qzl_Happening signalled(Is_Handle h, const Is_IdStruct* d, Written w) {
    if (w.changed) signalChange(h, d);
    return w.result;
}

static Qzl_Happening is_safeWrite(Is_Handle h, const Is_IdStruct* d, const void* source, Is_Index index,
                                  Qzl_Type type) {
    return signalled(h, d, writeElement(h, d, source, index, type));
}

// The destination must have room for d->size bytes. Elements in ISV_API_SPACE go through the
// getter, which may produce something other than the stored bytes; the rest are copied as they
// are.
static Qzl_Happening is_safeRead(Is_Handle h, const Is_IdStruct* d, void* destination, Is_Index index,
                                 Qzl_Type type) {
    if (h == nullptr || destination == nullptr || d == nullptr || d->type != type) return hap_fail;
    Qzl_UInt8* element = elementAddress(h, d, index, ISV_RAM);
    if (element == nullptr) return hap_fail;
    if (d->spaceTag == ISV_API_SPACE)
        return api(d)->getValue(h, h->cargo, d, d->idNumber, d->type, d->size, index, element,
                                destination, ISV_RAM);
    std::memcpy(destination, element, d->size);
    return hap_OK;
}

// The standard copy: the destination's setter takes the source element as its new value.
static Qzl_Happening standardCopy(Is_Handle h, void* cargo, void*, Is_MemType, const Is_IdStruct* dst,
                                  Is_IdNumber dstId, Qzl_Type dstType, Is_Size dstSize, Is_Index dstIndex,
                                  void* dstElement, const Is_IdStruct*, Is_IdNumber, Qzl_Type, Is_Size,
                                  Is_Index, const void* srcElement, Qzl_Boolean* changed) {
    // Going through the setter means that copying an equal value can leave *changed at 0, and then
    // no signal follows.
    return api(dst)->setValue(h, cargo, dst, dstId, dstType, dstSize, dstIndex, dstElement, srcElement,
                              changed);
}

static Written copyValue(Is_Handle h, const Is_IdStruct* dst, Is_Index dstIndex, const Is_IdStruct* src,
                         Is_Index srcIndex, Is_MemType srcMem) {
    // Only the type codes are compared, so two different variables can be copied as long as their
    // types agree.
    if (h == nullptr || dst == nullptr || src == nullptr || dst->type != src->type) return {};
    Qzl_UInt8* dstElement = elementAddress(h, dst, dstIndex, ISV_RAM);
    const Qzl_UInt8* srcElement = elementAddress(h, src, srcIndex, srcMem);
    if (dstElement == nullptr || srcElement == nullptr) return {};
    Qzl_Boolean changed = 1;
    Qzl_Happening result = hap_OK;
    // The copy function needs accessors on both sides. A mixed pair is copied as plain bytes and
    // always counts as changed.
    if (dst->spaceTag == ISV_API_SPACE && src->spaceTag == ISV_API_SPACE) {
        Isv_Copy copy = h->copyFun != nullptr ? h->copyFun : standardCopy;
        result = copy(h, h->cargo, h->copyPar, srcMem, dst, dst->idNumber, dst->type, dst->size, dstIndex,
                      dstElement, src, src->idNumber, src->type, src->size, srcIndex, srcElement, &changed);
    } else {
        // memmove allows source and destination to overlap, as when an element is copied onto
        // itself.
        std::memmove(dstElement, srcElement, dst->size);
    }
    return {result, changed != 0};
}

static Qzl_Happening copyElement(Is_Handle h, const Is_IdStruct* dst, Is_Index dstIndex,
                                 const Is_IdStruct* src, Is_Index srcIndex, Is_MemType srcMem) {
    return signalled(h, dst, copyValue(h, dst, dstIndex, src, srcIndex, srcMem));
}

static Qzl_Happening is_safeCopy(Is_Handle h, const Is_IdStruct* dst, Is_Index dstIndex,
                                 const Is_IdStruct* src, Is_Index srcIndex) {
    return copyElement(h, dst, dstIndex, src, srcIndex, ISV_RAM);
}

// Source and destination are the same element, once in the default record and once in live memory.
// The reset therefore takes the same path as a copy, setter and signals included.
static Qzl_Happening is_initialize(Is_Handle h, const Is_IdStruct* d, Is_Index index) {
    return copyElement(h, d, index, d, index, ISV_ROM);
}

// ---- locking -------------------------------------------------------------------------------------------

static Qzl_Happening is_lock(Is_Handle h) {
    if (h == nullptr) return hap_fail;
    return os_lockSemaphore(h->semaphore) == OS_OK ? hap_OK : hap_fail;
}

static Qzl_Happening is_unlock(Is_Handle h) {
    if (h == nullptr) return hap_fail;
    return os_unlockSemaphore(h->semaphore) == OS_OK ? hap_OK : hap_fail;
}

static OS_SemaphoreStruct* is_getSemaphore(Is_Handle h) {
    return h != nullptr ? h->semaphore : nullptr;
}

// Runs one operation under "isLk".
template <typename Op>
static Qzl_Happening underLock(Is_Handle h, Op op) {
    // A null handle already fails in is_lock, so op never runs with one. The outcome returned is
    // that of op, whatever the unlock reports.
    if (is_lock(h) != hap_OK) return hap_fail;
    Qzl_Happening result = op();
    is_unlock(h);
    return result;
}

// A write or copy under "isLk" whose change signal follows once the lock is
// let go.  The signal runs the couplings, and a coupling may take a lock of
// its own (the measurement data's, changing a window's function) that
// another task holds while it writes state atomically (a window's result):
// signalled under "isLk" the two would wait on each other for good.
template <typename Op>
static Qzl_Happening signalledAfterLock(Is_Handle h, const Is_IdStruct* d, Op op) {
    if (is_lock(h) != hap_OK) return hap_fail;
    Written w = op();
    // This undoes only the lock taken above. A caller that already holds "isLk" through lock still
    // holds it while the signal runs, because the lock is re-entrant.
    is_unlock(h);
    return signalled(h, d, w);
}

static Qzl_Happening is_safeWriteAtomic(Is_Handle h, const Is_IdStruct* d, const void* source,
                                        Is_Index index, Qzl_Type type) {
    return signalledAfterLock(h, d, [&] { return writeElement(h, d, source, index, type); });
}

// A read owes no signal, so the whole operation, including the getter, can run under the lock.
static Qzl_Happening is_safeReadAtomic(Is_Handle h, const Is_IdStruct* d, void* destination,
                                       Is_Index index, Qzl_Type type) {
    return underLock(h, [&] { return is_safeRead(h, d, destination, index, type); });
}

static Qzl_Happening is_safeCopyAtomic(Is_Handle h, const Is_IdStruct* dst, Is_Index dstIndex,
                                       const Is_IdStruct* src, Is_Index srcIndex) {
    return signalledAfterLock(h, dst, [&] { return copyValue(h, dst, dstIndex, src, srcIndex, ISV_RAM); });
}

static Qzl_Happening is_initializeAtomic(Is_Handle h, const Is_IdStruct* d, Is_Index index) {
    return signalledAfterLock(h, d, [&] { return copyValue(h, d, index, d, index, ISV_ROM); });
}

// ---- indices and descriptors -------------------------------------------------------------------------

static Is_Index is_calcFlatSubopIndex(Is_Handle h, const Is_IdStruct* d, const Qzl_IntAlignStruct* subops) {
    // The level values count from 1. With strides 4 and 1 and limits 3 and 4, levels 2 and 3 give
    // 1 * 4 + 2 * 1 = 6. A level of 0 or one above its limit gives -1, which elementAddress then
    // refuses.
    if (h == nullptr || d == nullptr) return -1;
    // A scalar, or a call without level values, means element 0.
    if (d->dimInfo == nullptr || subops == nullptr) return 0;
    Is_Index index = 0;
    for (Qzl_UInt16 i = 0; i < d->dimInfo->numOfDimensions; ++i) {
        Qzl_Int32 v = subops->levelValues[i];
        const Is_Dim& dim = d->dimInfo->dim[i];
        if (v < 1 || v > dim.maxDim) return -1;
        index += (v - 1) * dim.size;
    }
    return index;
}

// The indices here count from 0, unlike the level values of is_calcFlatSubopIndex: 1 and 2 with
// strides 4 and 1 give 6. The count must equal the number of dimensions, and a scalar gives -1.
static Is_Index is_calcFlatIndex(Is_Handle h, const Is_IdStruct* d, Qzl_Int32 count, ...) {
    if (h == nullptr || d == nullptr || d->dimInfo == nullptr || count != d->dimInfo->numOfDimensions)
        return -1;
    va_list args;
    va_start(args, count);
    Is_Index index = 0;
    for (Qzl_Int32 i = 0; i < count; ++i) {
        // Each variable argument is read as Qzl_Int32, so callers must pass that type; a wider
        // integer would need a cast.
        Qzl_Int32 v = va_arg(args, Qzl_Int32);
        const Is_Dim& dim = d->dimInfo->dim[i];
        if (v < 0 || v >= dim.maxDim) {
            index = -1;
            // Leaves the loop instead of returning, because va_end must run after va_start.
            break;
        }
        index += v * dim.size;
    }
    va_end(args);
    return index;
}

// Raises the handle-wide signal only; the group's signalFun is not called, unlike after a changed
// write.
static Qzl_Happening is_signal(Is_Handle h, const Is_IdStruct* d) {
    if (h == nullptr) return hap_fail;
    if (h->signalFun != nullptr) h->signalFun(h, d, h->signalPar);
    return hap_OK;
}

static Is_Size is_getSize(Is_Handle h, const Is_IdStruct* d) {
    return d != nullptr ? d->size : 0;
}

static Qzl_Type is_getType(Is_Handle h, const Is_IdStruct* d) {
    return d != nullptr ? d->type : ISV_NO_TYPE;
}

// Looks at the identifier alone. An access can still fail for a descriptor accepted here, for
// instance because its group has no block yet.
static Qzl_Boolean is_validIsid(Is_Handle h, const Is_IdStruct* d) {
    return h != nullptr && d != nullptr && isidValid(h, d);
}

// ---- groups and regions --------------------------------------------------------------------------------

static void* liveBlock(Is_Handle h, const Is_GroupData* g) {
    if (g == nullptr) return nullptr;
    Qzl_Int32 n = groupNumber(h, g);
    return n < 0 ? nullptr : h->groupList[n];
}

// Copies the whole block, g->size bytes, without taking the lock. For a consistent snapshot the
// caller holds "isLk" around the call.
static Qzl_Happening is_groupRead(Is_Handle h, const Is_GroupData* g, void* destination) {
    if (h == nullptr || destination == nullptr) return hap_fail;
    void* live = liveBlock(h, g);
    if (live == nullptr) return hap_fail;
    std::memcpy(destination, live, g->size);
    return hap_OK;
}

static void trace(Is_Handle h, const char* text) {
    if (h->info->verbose != nullptr) h->info->verbose(h->info->verbosePar, text);
}

// Null means that the index is outside the table or that no manager has been registered under that
// name; is_start fails on either.
static MemoryHandle groupManager(Is_Handle h, const Is_GroupData* g) {
    return g->memMgrIndex < h->info->maxHandles ? h->groupMemMgrs[g->memMgrIndex] : nullptr;
}

// Frees every group block (through the manager it came from).
static void freeBlocks(Is_Handle h) {
    for (const Is_RegionData* r = h->info->allGroups; r != nullptr; r = r->nextRegion) {
        for (const Is_GroupData* const* g = r->groupList; *g != nullptr; ++g) {
            Qzl_Int32 n = groupNumber(h, *g);
            MemoryHandle owner = groupManager(h, *g);
            if (n >= 0 && owner != nullptr && h->groupList[n] != nullptr) owner->free(owner, h->groupList[n]);
            // Clearing the slot keeps the block from being freed again on a second visit.
            if (n >= 0) h->groupList[n] = nullptr;
        }
    }
}

// Allocates the group blocks in group order; they are not cleared (NV RAM
// groups keep what they held before the restart).  A group that already has
// its block keeps it, so a start repeated after a failure allocates only the
// missing blocks.
static Qzl_Happening is_start(Is_Handle h) {
    if (h == nullptr) return hap_fail;
    trace(h, "handle group array\n");
    for (const Is_RegionData* r = h->info->allGroups; r != nullptr; r = r->nextRegion) {
        for (const Is_GroupData* const* g = r->groupList; *g != nullptr; ++g) {
            Qzl_Int32 n = groupNumber(h, *g);
            if (n < 0) return hap_fail;
            if (h->groupList[n] != nullptr) continue;
            MemoryHandle mm = groupManager(h, *g);
            // Blocks allocated before this failure stay in groupList, where a repeated start or
            // is_close finds them.
            if (mm == nullptr) return hap_fail;
            void* block = mm->malloc(mm, (*g)->size);
            if (block == nullptr) return hap_fail;
            h->groupList[n] = block;
            trace(h, "group block\n");
        }
    }
    return hap_OK;
}

// Calls fn(group, live block) for every group of the region chain, in list order,
// stopping at the first failure.
template <typename Fn>
static Qzl_Happening forEachGroup(Is_Handle h, const Is_RegionData* region, Fn fn) {
    // Continues through nextRegion, so passing one region also covers the regions chained behind
    // it. Earlier groups stay processed when a later one fails.
    for (const Is_RegionData* r = regionOrAll(h, region); r != nullptr; r = r->nextRegion) {
        for (const Is_GroupData* const* g = r->groupList; *g != nullptr; ++g) {
            auto* live = static_cast<Qzl_UInt8*>(liveBlock(h, *g));
            if (live == nullptr) return hap_fail;
            Qzl_Happening result = fn(*g, live);
            if (result != hap_OK) return result;
        }
    }
    return hap_OK;
}

// Overwrites whole blocks with the default records, bypassing the setters. It takes no lock, and
// the caller has to announce the new values itself if anything depends on them.
static Qzl_Happening is_init(Is_Handle h, const Is_RegionData* region, Is_SaveMode mode) {
    if (h == nullptr || mode != ISV_BY_GROUP) return hap_fail;
    return forEachGroup(h, region, [](const Is_GroupData* g, Qzl_UInt8* live) {
        std::memcpy(live, g->initStruct, g->size);
        return hap_OK;
    });
}

// Applying this twice restores the block: live 5 with default 4 becomes 1, and 1 with default 4
// becomes 5 again. Settings still at their default turn into zero bytes.
static void xorWithDefaults(const Is_GroupData* g, Qzl_UInt8* live) {
    const auto* rom = static_cast<const Qzl_UInt8*>(g->initStruct);
    for (Is_Size i = 0; i < g->size; ++i) live[i] ^= rom[i];
}

static Qzl_Happening saveRegion(Is_Handle h, const Is_RegionData* region, SavRcl_Handle s,
                                Is_SaveMode mode, bool difference) {
    if (h == nullptr || s == nullptr || mode != ISV_BY_GROUP) return hap_fail;
    // The stream starts with the revision and the mode word, followed by the groups in list order.
    // recallRegion reads in exactly this order, so both must change together.
    s->saveUInt16(s, ISTATE_REVISION);
    if (s->errorIndicator != hap_OK) return s->errorIndicator;
    s->saveUInt16(s, static_cast<Qzl_UInt16>(mode));
    if (s->errorIndicator != hap_OK) return s->errorIndicator;
    return forEachGroup(h, region, [&](const Is_GroupData* g, Qzl_UInt8* live) {
        if (difference) {
            xorWithDefaults(g, live);
            s->saveBytesCompressed(s, live, g->size);
            // Until this second pass the live block holds differences instead of settings, so
            // other tasks must be kept off it during the save. It runs before the error check, so
            // a failed save still restores the block.
            xorWithDefaults(g, live);
        } else {
            s->saveBytes(s, live, g->size);
        }
        return s->errorIndicator;
    });
}

// Nothing is changed before the revision and mode words have been read and
// accepted; groups recalled before a later failure keep their recalled bytes.
static Qzl_Happening recallRegion(Is_Handle h, const Is_RegionData* region, SavRcl_Handle s,
                                  bool difference) {
    if (h == nullptr || s == nullptr) return hap_fail;
    Qzl_UInt16 revision = s->recallUInt16(s);
    if (s->errorIndicator != hap_OK) return s->errorIndicator;
    // Must come before the range test below, which would otherwise refuse a revision of 0.
    if (revision == 0) revision = ISTATE_REVISION;
    // Compares the hundreds only: 310 - 10 = 300, so streams marked 300 to 399 are accepted, while
    // 299 and 400 are refused.
    if (revision - revision % 100 != ISTATE_REVISION - ISTATE_REVISION % 100) return hap_systemError;
    // The value is not used, but reading it moves the stream on to the first group.
    s->recallUInt16(s);  // save mode: always by group
    if (s->errorIndicator != hap_OK) return s->errorIndicator;
    return forEachGroup(h, region, [&](const Is_GroupData* g, Qzl_UInt8* live) -> Qzl_Happening {
        Qzl_UInt32 length = s->getNextLength(s);
        if (s->errorIndicator != hap_OK) return s->errorIndicator;
        // The length must match before anything is written, so a group whose size has changed is
        // refused and its live block stays as it was.
        if (length != g->size) return hap_fail;
        if (difference) {
            s->recallBytesCompressed(s, live);
            if (s->errorIndicator != hap_OK) return s->errorIndicator;
            // Needs the same defaults as at saving. A 5 saved against default 4 is stored as 1,
            // and against a default changed to 6 it would come back as 7.
            xorWithDefaults(g, live);
        } else {
            s->recallBytes(s, live);
        }
        return s->errorIndicator;
    });
}

static Qzl_Happening is_regionSave(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* s,
                                   Is_SaveMode mode) {
    return saveRegion(h, region, s, mode, false);
}

// The stream does not record that it holds differences, so it must be read back with
// is_xorRegionRecall and not with is_regionRecall.
static Qzl_Happening is_xorRegionSave(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* s,
                                      Is_SaveMode mode) {
    return saveRegion(h, region, s, mode, true);
}

static Qzl_Happening is_regionRecall(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* s) {
    return recallRegion(h, region, s, false);
}

static Qzl_Happening is_xorRegionRecall(Is_Handle h, const Is_RegionData* region, SavRcl_HandleRec* s) {
    return recallRegion(h, region, s, true);
}

// ---- registries ------------------------------------------------------------------------------------------

static std::array<Qzl_FunctionEntry, 2> functionNames(Is_Handle h) {
    // The entries point into the handle itself, so registering and looking up work on the same
    // fields. The table is rebuilt on each call because the addresses differ per handle.
    return {{{"istateSignal", {&h->signalFun, &h->signalPar}}, {"istateCopy", {&h->copyFun, &h->copyPar}}}};
}

static Qzl_Happening is_registerFunction(Is_Handle h, const char* name, const Qzl_Callback& function,
                                         void* parameter) {
    if (h == nullptr) return hap_fail;
    return qzl_registerFunction(functionNames(h), name, function, parameter, hap_fail);
}

static Qzl_Callback is_getFunction(Is_Handle h, const char* name, void** parameter) {
    if (h == nullptr) {
        // Clears the caller's parameter too, so it does not keep an old value when there is no
        // handle.
        if (parameter != nullptr) *parameter = nullptr;
        return nullptr;
    }
    return qzl_getFunction(functionNames(h), name, parameter);
}

static Qzl_Happening is_registerHandle(Is_Handle h, const char* name, void* pointer) {
    if (h == nullptr || name == nullptr) return hap_fail;
    // Handled before the null check below, so the cargo can be reset to null while a memory
    // manager cannot.
    if (std::strcmp(name, "cargo") == 0) {
        h->cargo = pointer;
        return hap_OK;
    }
    if (pointer == nullptr) return hap_fail;
    bool found = false;
    for (Qzl_UInt16 i = 0; i < h->info->maxHandles; ++i) {
        if (h->info->handleNames[i] != nullptr && std::strcmp(h->info->handleNames[i], name) == 0) {
            // The loop goes on after a match, so a name listed more than once gets the manager in
            // each of its slots. Keep the manager unchanged once is_start has run, because
            // is_close frees the blocks through whatever is registered then.
            h->groupMemMgrs[i] = static_cast<MemoryHandle>(pointer);
            found = true;
        }
    }
    return found ? hap_OK : hap_fail;
}

static void* is_getHandle(Is_Handle h, const char* name) {
    if (h == nullptr || name == nullptr) return nullptr;
    if (std::strcmp(name, "cargo") == 0) return h->cargo;
    Qzl_UInt16 i = qzl_handleIndex(h->info->handleNames, h->info->maxHandles, name);
    return i < h->info->maxHandles ? h->groupMemMgrs[i] : nullptr;
}

// ---- open and close ----------------------------------------------------------------------------------------

static Qzl_Int32 is_getRev(Is_Handle) {
    // The text serves the table check in is_open, while the number ISTATE_REVISION goes into saved
    // streams, so the two must be changed together.
    return qzl_revisionFromText(ISTATE_REVISION_TEXT);
}

static Qzl_Happening is_close(Is_Handle h) {
    if (h == nullptr) return hap_fail;
    MemoryHandle mm = h->memMgrHandle;
    if (h->semaphore != nullptr) os_deleteSemaphore(mm, h->semaphore);
    // Must precede the frees below, since it reads both arrays and the table. The handle itself
    // goes last and is invalid afterwards.
    freeBlocks(h);
    mm->free(mm, h->groupList);
    mm->free(mm, h->groupMemMgrs);
    mm->free(mm, h);
    return hap_OK;
}

static void doNothingSignal(Is_Handle, const Is_IdStruct*, void*) {}

// Template that is_open copies into each new handle. The entries are positional, so they must
// follow the member order of Is_HandleRec, spare slots included.
static const Is_HandleRec rom_istate = {
    is_getRev, is_close,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    is_safeWrite, is_safeWriteAtomic, is_safeRead, is_safeReadAtomic,
    is_safeCopy, is_safeCopyAtomic, is_calcFlatSubopIndex, is_signal,
    is_lock, is_unlock, is_getSize, is_getSemaphore, is_groupRead, is_calcFlatIndex,
    is_validIsid, is_start, is_init, is_regionSave, is_regionRecall,
    is_registerFunction, is_getFunction, is_getType, is_registerHandle, is_getHandle,
    is_xorRegionSave, is_xorRegionRecall, is_initialize, is_initializeAtomic,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    // data
    nullptr, nullptr, nullptr, nullptr, nullptr,
    doNothingSignal, nullptr, standardCopy, nullptr, nullptr,
};

// The zeroing matters: is_start takes a non-null slot for an existing block, and an unregistered
// manager is recognised by its null entry.
static void* allocZeroed(MemoryHandle mm, size_t bytes) {
    void* p = mm->malloc(mm, bytes);
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

Is_Handle is_open(MemoryHandle mm, const Is_Info* table) {
    if (mm == nullptr || table == nullptr || table->getRev == nullptr) return nullptr;
    if (!qzl_sameMajorRevision(table->getRev(table), qzl_revisionFromText(ISTATE_REVISION_TEXT)))
        return nullptr;
    auto* h = static_cast<Is_Handle>(mm->malloc(mm, sizeof(Is_HandleRec)));
    if (h == nullptr) return nullptr;
    *h = rom_istate;
    h->info = table;
    h->memMgrHandle = mm;
    // The extra element keeps the request above zero bytes for a table without groups; the handle
    // array does the same.
    h->groupList = static_cast<void**>(allocZeroed(mm, sizeof(void*) * (table->maxGroups + 1)));
    h->groupMemMgrs = static_cast<MemoryHandle*>(allocZeroed(mm, sizeof(MemoryHandle) * (table->maxHandles + 1)));
    if (h->groupList != nullptr && h->groupMemMgrs != nullptr)
        h->semaphore = os_createLockingSemaphore(mm, "isLk");
    // One test covers all failures: the template leaves semaphore null, and it is only created
    // when both arrays exist.
    if (h->semaphore == nullptr) {
        if (h->groupList != nullptr) mm->free(mm, h->groupList);
        if (h->groupMemMgrs != nullptr) mm->free(mm, h->groupMemMgrs);
        mm->free(mm, h);
        return nullptr;
    }
    return h;
}
