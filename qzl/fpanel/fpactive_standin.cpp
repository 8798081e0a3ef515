// The active-function module as far as the control and menu modules call
// it, until it arrives: registries, the "AFDisplay" callout, the stack top
// per role; values are neither read nor written.
#include <cstring>

#include "qzl/fpanel/fp2_internal.h"

namespace {

Qzl_Int32 getRev(Fp2_AFHandle) { return FP2_ENGINE_REV; }
void closeActive(Fp2_AFHandle h) {
    MemoryHandle mgr = h->memHandle;
    if (h->afStack != nullptr) mgr->free(mgr, h->afStack);
    h->magic = 0;
    mgr->free(mgr, h);
}

Qzl_Happening activate(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 roles, const Fp2_SopcType*, ...) {
    if (roles & FP2_ROLE_KEYPAD) h->afStack->keypadAF = af;
    if (roles & FP2_ROLE_STEP) h->afStack->stepAF = af;
    if (roles & FP2_ROLE_RPG) h->afStack->rpgAF = af;
    return hap_OK;
}
Qzl_Happening stackOp(Fp2_AFHandle) { return hap_OK; }
Qzl_Happening popAFStack(Fp2_AFHandle h) {
    *h->afStack = {nullptr, nullptr, nullptr, -1};
    return hap_OK;
}
Qzl_Happening keyCode(Fp2_AFHandle, Qzl_Int16, Disc_KeyCodeType) { return hap_keyIgnored; }
Qzl_Happening countOp(Fp2_AFHandle, Qzl_Int16) { return hap_keyIgnored; }
Qzl_Happening termKey(Fp2_AFHandle, Qzl_Int8, const Fp2_SuffixData*) { return hap_keyIgnored; }
Fp2_AFPtr getAFPtr(Fp2_AFHandle h, Qzl_Int8 role) {
    return role == FP2_ROLE_RPG ? h->afStack->rpgAF : role == FP2_ROLE_STEP ? h->afStack->stepAF : h->afStack->keypadAF;
}
Qzl_Boolean isAFActive(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 role) { return af != nullptr && getAFPtr(h, role) == af; }
void preset(Fp2_AFHandle h) { popAFStack(h); }

const char* const handleNames[] = {"semeval", "scum", "scpi", "fp2Handle", "hapreporter", "mcat"};
void** handleSlot(Fp2_AFHandle h, const char* name) {
    void** slots[] = {reinterpret_cast<void**>(&h->semHandle), reinterpret_cast<void**>(&h->scumHandle),
                      &h->scpiHandle, reinterpret_cast<void**>(&h->fp2Handle),
                      reinterpret_cast<void**>(&h->hrHandle), reinterpret_cast<void**>(&h->mcatHandle)};
    for (int i = 0; name != nullptr && i < 6; ++i)
        if (std::strcmp(handleNames[i], name) == 0) return slots[i];
    return nullptr;
}
Qzl_Happening registerHandle(Fp2_AFHandle h, const char* name, void* handle) {
    void** slot = handleSlot(h, name);
    if (slot == nullptr) return hap_systemError;
    *slot = handle;
    return hap_OK;
}
void* getHandle(Fp2_AFHandle h, const char* name) {
    void** slot = handleSlot(h, name);
    return slot == nullptr ? nullptr : *slot;
}
Qzl_Happening registerFunction(Fp2_AFHandle h, const char* name, Qzl_Function f, void* parm) {
    if (name != nullptr && std::strcmp(name, "AFDisplay") == 0) {
        h->activeFunctEvent = reinterpret_cast<Fp2_AFEventCallout>(f);
        h->afeParm = parm;
        return hap_OK;
    }
    if (name != nullptr && std::strcmp(name, "IBLog") == 0) {
        h->IBLog = f;
        h->IBLogParm = parm;
        return hap_OK;
    }
    return hap_systemError;
}
Qzl_Function getFunction(Fp2_AFHandle h, const char* name, void** parm) {
    if (name != nullptr && std::strcmp(name, "AFDisplay") == 0) {
        if (parm != nullptr) *parm = h->afeParm;
        return reinterpret_cast<Qzl_Function>(h->activeFunctEvent);
    }
    if (parm != nullptr) *parm = nullptr;
    return nullptr;
}
void setNlsRadix(Fp2_AFHandle h, char radix) { h->nlsradix = radix; }
const char* getTitle(Fp2_AFHandle, Fp2_AFPtr) { return ""; }
Qzl_Happening format(Fp2_AFHandle, Fp2_AFPtr, char* buffer, std::size_t size, Fp2_Formats, const Fp2_SopcType*, ...) {
    if (size > 0) buffer[0] = '\0';
    return hap_OK;
}
Qzl_Int8 getDispCursor(Fp2_AFHandle, Qzl_Int8) { return FP2_NO_CURSOR; }
Qzl_Happening getSpecified(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SopcType*, ...) { return hap_fail; }
Qzl_Float64 getFloat64(Fp2_AFHandle, Fp2_AFPtr, const Fp2_SopcType*, ...) { return 0.0; }
Qzl_Happening getString(Fp2_AFHandle, Fp2_AFPtr, char* buffer, std::size_t size, const Fp2_SopcType*, ...) {
    if (size > 0) buffer[0] = '\0';
    return hap_fail;
}
Qzl_GenericEnum getEnum(Fp2_AFHandle, Fp2_AFPtr, const Fp2_SopcType*, ...) { return 0; }
Qzl_Happening setSpecified(Fp2_AFHandle, Fp2_AFPtr, Se_ParmOp*, const Fp2_SuffixData*, const Fp2_SopcType*, ...) {
    return hap_fail;
}
Qzl_Happening setFloat64(Fp2_AFHandle, Fp2_AFPtr, Qzl_Float64, const Fp2_SuffixData*, const Fp2_SopcType*, ...) {
    return hap_fail;
}
Qzl_Happening setEnum(Fp2_AFHandle, Fp2_AFPtr, Qzl_GenericEnum, const Fp2_SopcType*, ...) { return hap_fail; }
Qzl_Happening setString(Fp2_AFHandle, Fp2_AFPtr, const char*, const Fp2_SopcType*, ...) { return hap_fail; }
Qzl_Happening stepAF(Fp2_AFHandle, Fp2_AFPtr, Qzl_Int16, const Fp2_SopcType*, ...) { return hap_fail; }
Qzl_Int8 getCurrCursor(Fp2_AFHandle, Fp2_AFPtr) { return -99; }
void setCurrCursor(Fp2_AFHandle, Fp2_AFPtr, Qzl_Int8) {}
const Fp2_SuffixData* getCurrSuffix(Fp2_AFHandle, Fp2_AFPtr) { return nullptr; }
Qzl_Boolean setCurrSuffix(Fp2_AFHandle, Fp2_AFPtr, const Fp2_SuffixData*) { return 0; }
Qzl_Happening activateStepSize(Fp2_AFHandle, Qzl_Int8, const Fp2_SopcType*, ...) { return hap_keyIgnored; }
void reportHap(Fp2_AFHandle h, Qzl_Happening hap) {
    if (h->hrHandle != nullptr) h->hrHandle->write(h->hrHandle, hap);
}
const Qzl_IntAlign* getActiveSubop(Fp2_AFHandle, Qzl_Int8) { return nullptr; }
void callAFEvent(Fp2_AFHandle h) {
    if (h->activeFunctEvent != nullptr) h->activeFunctEvent(h, h->afeParm);
}
Qzl_Happening evaluateFOP(Fp2_AFHandle, Se_Fop*, void*, Fp2_AFPtr) { return hap_fail; }
void termKeyMenuRemoved(Fp2_AFHandle) {}
void setRPGA(Fp2_AFHandle, Fp2_DiscHandle, Qzl_Int32) {}
void setEngMultipliers(Fp2_AFHandle h, const char* letters, Qzl_Int8 min, Qzl_Int8 max) {
    h->engMultipliers = letters;
    h->minEngMult = min;
    h->maxEngMult = max;
}
void* getAFCargo(Fp2_AFHandle, Fp2_AFPtr af) { return af == nullptr ? nullptr : af->cargo; }
void setAFCargo(Fp2_AFHandle, Fp2_AFPtr, void*) {}
void lockNothing(Fp2_AFHandle) {}
void trackDefaultSuffix(Fp2_AFHandle h, Qzl_Boolean on) { h->trackUserSuffix = on; }
Fp2_AFPtr getStepSizeAF(Fp2_AFHandle, Fp2_AFPtr) { return nullptr; }
Qzl_Happening executeSFunction(Fp2_AFHandle, const Fp2_SfunData*, const Fp2_SopcType*, ...) { return hap_fail; }
std::intptr_t discControl(Fp2_AFHandle, Qzl_Int8, Qzl_UInt16, std::intptr_t) { return 0; }
Fp2_AFTypes getAFType(Fp2_AFHandle, Fp2_AFPtr af) { return af == nullptr ? FP2_GENERIC_AF : af->afType; }

Fp2_AFHandleRec makeTemplate() {
    Fp2_AFHandleRec r{};
    r.getRev = getRev;
    r.close = closeActive;
    r.activate = activate;
    r.pushAFStack = stackOp;
    r.popAFStack = popAFStack;
    r.clearAFStack = popAFStack;
    r.keyCode = keyCode;
    r.RPG = countOp;
    r.step = countOp;
    r.termKey = termKey;
    r.getAFPtr = getAFPtr;
    r.isAFActive = isAFActive;
    r.instPresetInitialize = preset;
    r.registerHandle = registerHandle;
    r.getHandle = getHandle;
    r.registerFunction = registerFunction;
    r.getFunction = getFunction;
    r.setNlsRadix = setNlsRadix;
    r.getTitle = getTitle;
    r.format = format;
    r.getDispCursor = getDispCursor;
    r.getSpecifiedType = getSpecified;
    r.getFloat64 = getFloat64;
    r.getString = getString;
    r.getEnum = getEnum;
    r.getEnumString = getString;
    r.setSpecifiedType = setSpecified;
    r.setFloat64 = setFloat64;
    r.setEnum = setEnum;
    r.setString = setString;
    r.stepAF = stepAF;
    r.getCurrCursor = getCurrCursor;
    r.setCurrCursor = setCurrCursor;
    r.getCurrSuffix = getCurrSuffix;
    r.setCurrSuffix = setCurrSuffix;
    r.activateStepSize = activateStepSize;
    r.reportHap = reportHap;
    r.getActiveSubop = getActiveSubop;
    r.callAFEvent = callAFEvent;
    r.evaluateFOP = evaluateFOP;
    r.termKeyMenuRemoved = termKeyMenuRemoved;
    r.setRPGA = setRPGA;
    r.setEngMultipliers = setEngMultipliers;
    r.getAFCargo = getAFCargo;
    r.setAFCargo = setAFCargo;
    r.lockHandle = lockNothing;
    r.unlockHandle = lockNothing;
    r.trackDefaultSuffix = trackDefaultSuffix;
    r.getAFStepSizeAFPtr = getStepSizeAF;
    r.executeSFunction = executeSFunction;
    r.discControl = discControl;
    r.getAFType = getAFType;
    fp2_fillSpares(r);
    return r;
}
const Fp2_AFHandleRec romActive = makeTemplate();

}  // namespace

Fp2_AFHandle fp2_openActive(MemoryHandle mgr, const Fp2_ActiveInfo* info, Qzl_Boolean init, Fp2_AFHandle old) {
    if (mgr == nullptr || info == nullptr) return nullptr;
    if (!init && old != nullptr && old->magic == FP2_AF_MAGIC && old->activeInfo == info) return old;
    auto* h = static_cast<Fp2_AFHandle>(mgr->malloc(mgr, sizeof(Fp2_AFHandleRec)));
    if (h == nullptr) return nullptr;
    *h = romActive;
    h->memHandle = mgr;
    h->activeInfo = info;
    h->nlsradix = '.';
    h->engMultipliers = "afpnum kMGTPX";
    h->minEngMult = -6;
    h->maxEngMult = 6;
    h->trackUserSuffix = 1;
    h->afStackDepth = 1;
    h->afStack = static_cast<Fp2_AFStack*>(mgr->calloc(mgr, 1, sizeof(Fp2_AFStack)));
    if (h->afStack == nullptr) {
        mgr->free(mgr, h);
        return nullptr;
    }
    popAFStack(h);
    h->magic = FP2_AF_MAGIC;
    return h;
}
