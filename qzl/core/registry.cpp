// Revision check, spare slot and name registries shared by all framework modules.
#include "qzl/core/qzl_module.h"

#include <cstdlib>
#include <cstring>

Qzl_Int32 qzl_revisionFromText(const char* text) {
    if (text == nullptr) return 0;
    return static_cast<Qzl_Int32>(std::strtod(text, nullptr) * 100.0 + 0.5);
}

Qzl_Happening qzl_spareSlot(void*) {
    return hap_systemError;
}

Qzl_UInt16 qzl_handleIndex(const char* const* names, Qzl_UInt16 maxHandles, const char* name) {
    if (names == nullptr || name == nullptr) return maxHandles;
    Qzl_UInt16 i = 0;
    while (i < maxHandles && names[i] != nullptr && names[i][0] != '\0') {
        if (std::strcmp(names[i], name) == 0) return i;
        ++i;
    }
    return maxHandles;
}

Qzl_Happening qzl_registerHandle(const char* const* names, Qzl_UInt16 maxHandles, void** slots,
                                 const char* name, void* ptr) {
    Qzl_UInt16 i = qzl_handleIndex(names, maxHandles, name);
    if (i >= maxHandles || slots == nullptr) return hap_fail;
    slots[i] = ptr;
    return hap_OK;
}

Qzl_Happening qzl_getHandle(const char* const* names, Qzl_UInt16 maxHandles, void* const* slots,
                            const char* name, void** out) {
    Qzl_UInt16 i = qzl_handleIndex(names, maxHandles, name);
    if (i >= maxHandles || slots == nullptr) {
        if (out != nullptr) *out = nullptr;
        return hap_fail;
    }
    if (out != nullptr) *out = slots[i];
    return hap_OK;
}

static const Qzl_FunctionEntry* findEntry(std::span<const Qzl_FunctionEntry> entries, const char* name) {
    if (name == nullptr) return nullptr;
    for (const Qzl_FunctionEntry& e : entries)
        if (e.name != nullptr && std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

Qzl_Happening qzl_registerFunction(std::span<const Qzl_FunctionEntry> entries, const char* name,
                                   const Qzl_Callback& function, void* parameter, Qzl_Happening unknownResult) {
    const Qzl_FunctionEntry* e = findEntry(entries, name);
    if (e == nullptr || !e->slot.store(function, parameter)) return unknownResult;
    return hap_OK;
}

Qzl_Callback qzl_getFunction(std::span<const Qzl_FunctionEntry> entries, const char* name, void** parameter) {
    const Qzl_FunctionEntry* e = findEntry(entries, name);
    if (e == nullptr) {
        if (parameter != nullptr) *parameter = nullptr;
        return nullptr;
    }
    return e->slot.load(parameter);
}
