// The scaling and units engine: its handle and `convert`.
#include "qzl/core/scum.h"

#include <cstring>

#include "qzl/core/istate.h"

const char scum_what_str[] = "@(#) scaling and units engine 4.00, framework 4.05.02";

namespace {

constexpr Qzl_Int32 kScumRevision = 400;  // "4.00"

Qzl_Int32 scumGetRev(Scum_Handle*) { return kScumRevision; }

void scumClose(Scum_Handle* h) {
    if (h && h->memHandle) h->memHandle->free(h->memHandle, h);
}

Qzl_Happening scumRegisterHandle(Scum_Handle* h, const char* name, void* handle) {
    if (!name || !*name) return hap_SCUMInvalidHandle;
    if (std::strcmp(name, "istate") == 0) {
        h->isHandle = static_cast<Is_HandleRec*>(handle);
        return hap_OK;
    }
    if (std::strcmp(name, "memmgr") == 0) {
        h->memHandle = static_cast<MemoryHandle>(handle);
        return hap_OK;
    }
    return hap_systemError;
}

void* scumGetHandle(Scum_Handle* h, const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "istate") == 0) return h->isHandle;
    if (std::strcmp(name, "memmgr") == 0) return h->memHandle;
    return nullptr;
}

const Scum_Handle rom_scum = {
    scumGetRev, scumClose,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    scum_convert, scumGetHandle, scumRegisterHandle,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    qzl_spareSlot, qzl_spareSlot, qzl_spareSlot, qzl_spareSlot,
    nullptr, nullptr, nullptr,
};

Qzl_UInt8 slotOf(const Scum_ScalingUnitStruct* sud, Qzl_Type type) {
    const Scum_TypeXlateStruct* x = sud->xlate;
    if (!x || !x->translateArray || type >= x->maxArraySize) return SCUM_NO_SLOT;
    Qzl_UInt8 slot = x->translateArray[type];
    return slot < SCUM_TD_SLOTS ? slot : SCUM_NO_SLOT;
}

}  // namespace

Scum_Handle* scum_open(MemoryHandle memoryHandle, const Scum_InfoData* info) {
    if (!memoryHandle || !info || !info->getRev) return nullptr;
    if (!qzl_sameMajorRevision(info->getRev(info), kScumRevision)) return nullptr;
    auto* h = static_cast<Scum_Handle*>(memoryHandle->malloc(memoryHandle, sizeof(Scum_Handle)));
    if (!h) return nullptr;
    *h = rom_scum;
    h->isHandle = nullptr;
    h->memHandle = memoryHandle;
    h->info = info;
    return h;
}

Qzl_Happening scum_readIsid(Scum_Handle* hand, const Scum_IsidRef* isids, Qzl_Int16 maxIsids, int pos,
                            void* dst, Qzl_Type type) {
    if (!hand || !hand->isHandle || !isids || maxIsids <= pos) return hap_SCUMISReadFail;
    Scum_IsidRef ref = isids[pos];
    if (!ref || !*ref) return hap_SCUMISReadFail;  // identifier not linked into this image
    Is_Handle is = hand->isHandle;
    if (is->safeReadAtomic(is, *ref, dst, 0, type) != hap_OK) return hap_SCUMISReadFail;
    return hap_OK;
}

Qzl_Happening scum_convert(Scum_Handle* h, void* outParPtr, const void* inParPtr, Qzl_Type typeOut,
                           const Scum_ScalingUnitStruct* sudOut, Qzl_Type typeIn,
                           const Scum_ScalingUnitStruct* sudIn) {
    if (!sudIn || !sudOut || !sudIn->td || !sudOut->td) return hap_SCUMSystemError;
    Qzl_UInt8 slotIn = slotOf(sudIn, typeIn), slotOut = slotOf(sudOut, typeOut);
    if (slotIn == SCUM_NO_SLOT || slotOut == SCUM_NO_SLOT) return hap_SCUMSystemError;
    Scum_CvtProc to = sudIn->td[slotIn].to, from = sudOut->td[slotOut].from;
    if (!to || !from) return hap_SCUMSystemError;

    Qzl_Numeric buf[2];
    std::memset(buf, 0, sizeof buf);
    int cur = 0;  // buffer holding the output of the last step that ran

    Qzl_Happening hap = to(&buf[cur], inParPtr, sudIn->pscale, sudIn->rscale);
    if (hap == hap_OK && sudIn->mod && sudIn->mod->moff) {
        hap = sudIn->mod->moff(h, &buf[1 - cur], &buf[cur], SCUM_IN, sudIn->mod, sudIn->rscale);
        cur = 1 - cur;
    }
    if (hap == hap_OK && sudIn->ud && sudIn->ud->to) {
        hap = sudIn->ud->to(h, &buf[1 - cur], &buf[cur], sudIn->ud, sudIn->rscale);
        cur = 1 - cur;
    }
    if (hap == hap_OK && sudOut->ud && sudOut->ud->from) {
        hap = sudOut->ud->from(h, &buf[1 - cur], &buf[cur], sudOut->ud, sudOut->rscale);
        cur = 1 - cur;
    }
    if (hap == hap_OK && sudOut->mod && sudOut->mod->moff) {
        hap = sudOut->mod->moff(h, &buf[1 - cur], &buf[cur], SCUM_OUT, sudOut->mod, sudOut->rscale);
        cur = 1 - cur;
    }
    Qzl_Happening outHap = from(outParPtr, &buf[cur], sudOut->rscale, sudOut->pscale);
    return outHap != hap_OK ? outHap : hap;
}
