// Reporter tee: forwards every write to each occupied place, in index order.
#include "qzl/core/tee.h"

#include "qzl/core/os_wrap.h"

static Hr_TeeHandle* asTee(HrHandle* hr) {
    return static_cast<Hr_TeeHandle*>(hr);
}

static Qzl_Int32 tee_getRev(HrHandle*) {
    return qzl_revisionFromText(TEE_REVISION_TEXT);
}

static void tee_close(HrHandle* hr) {
    Hr_TeeHandle* tee = asTee(hr);
    if (tee == nullptr) return;
    MemoryHandle mgr = tee->memMgrHandle;
    if (tee->mutex != nullptr) os_deleteSemaphore(mgr, tee->mutex);
    if (tee->entry != nullptr) mgr->free(mgr, tee->entry);
    mgr->free(mgr, tee);
}

static bool lockTee(Hr_TeeHandle* tee) {
    return tee != nullptr && os_lockSemaphore(tee->mutex) == OS_OK;
}

// Hands a write to every occupied place, in index order: 1 when a place
// answered 1, or when the tee could not be locked.
template <typename Write>
static Qzl_Boolean toEveryPlace(HrHandle* hr, Write write) {
    Hr_TeeHandle* tee = asTee(hr);
    if (!lockTee(tee)) return 1;
    Qzl_Boolean result = 0;
    for (Qzl_Int32 i = 0; i < tee->maxEntries; ++i) {
        HrHandle* member = tee->entry[i];
        if (member != nullptr && write(member)) result = 1;
    }
    os_unlockSemaphore(tee->mutex);
    return result;
}

static Qzl_Boolean tee_write(HrHandle* hr, Qzl_Happening hap) {
    return toEveryPlace(hr, [&](HrHandle* member) { return member->write(member, hap) != 0; });
}

// Each place gets its own copy of the arguments.
static Qzl_Boolean tee_vWriteString(HrHandle* hr, Qzl_Happening hap, const char* format, va_list args) {
    return toEveryPlace(hr, [&](HrHandle* member) {
        va_list copy;
        va_copy(copy, args);
        bool answered = member->vWriteString(member, hap, format, copy) != 0;
        va_end(copy);
        return answered;
    });
}

static Qzl_Boolean tee_vWriteMcatString(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, va_list args) {
    return toEveryPlace(hr, [&](HrHandle* member) {
        va_list copy;
        va_copy(copy, args);
        bool answered = member->vWriteMcatString(member, hap, message, copy) != 0;
        va_end(copy);
        return answered;
    });
}

static Qzl_Boolean tee_registerHapRep(Hr_TeeHandle* tee, Qzl_Int32 index, HrHandle* reporter) {
    if (tee == nullptr || index < 0 || index >= tee->maxEntries) return 1;
    if (!lockTee(tee)) return 1;
    tee->entry[index] = reporter;
    os_unlockSemaphore(tee->mutex);
    return 0;
}

static constexpr Hr_TeeHandle makeRomTee() {
    Hr_TeeHandle t{};
    t.getRev = tee_getRev;
    t.close = tee_close;
    t._pOlYsPaRe1_ = t._pOlYsPaRe2_ = t._pOlYsPaRe3_ = t._pOlYsPaRe4_ = qzl_spareSlot;
    t.write = tee_write;
    t.writeString = hr_writeString;
    t.vWriteString = tee_vWriteString;
    t.writeMcatString = hr_writeMcatString;
    t.vWriteMcatString = tee_vWriteMcatString;
    t._mOdUlEsPaRe1_ = t._mOdUlEsPaRe2_ = t._mOdUlEsPaRe3_ = t._mOdUlEsPaRe4_ = qzl_spareSlot;
    t._mOdUlEsPaRe5_ = t._mOdUlEsPaRe6_ = t._mOdUlEsPaRe7_ = t._mOdUlEsPaRe8_ = qzl_spareSlot;
    t.registerHapRep = tee_registerHapRep;
    t._mOdUlEsPaRe9_ = t._mOdUlEsPaRe10_ = t._mOdUlEsPaRe11_ = t._mOdUlEsPaRe12_ = qzl_spareSlot;
    t._mOdUlEsPaRe13_ = t._mOdUlEsPaRe14_ = t._mOdUlEsPaRe15_ = t._mOdUlEsPaRe16_ = qzl_spareSlot;
    return t;
}
static constexpr Hr_TeeHandle rom_Hr_TeeHandle = makeRomTee();

Hr_TeeHandle* hr_openTee(MemoryHandle mgr, Qzl_Int32 n) {
    if (mgr == nullptr || n < 0) return nullptr;
    auto* tee = static_cast<Hr_TeeHandle*>(mgr->malloc(mgr, sizeof(Hr_TeeHandle)));
    if (tee == nullptr) return nullptr;
    *tee = rom_Hr_TeeHandle;
    tee->memMgrHandle = mgr;
    tee->maxEntries = n;
    tee->mutex = os_createLockingSemaphore(mgr, "thr");
    if (n > 0) {
        tee->entry = static_cast<HrHandle**>(mgr->calloc(mgr, static_cast<size_t>(n), sizeof(HrHandle*)));
    }
    if (tee->mutex == nullptr || (n > 0 && tee->entry == nullptr)) {
        tee_close(tee);
        return nullptr;
    }
    return tee;
}
