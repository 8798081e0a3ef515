// The parser handle of one connection: registered objects, callbacks and
// the work area.
#include <array>
#include <cstring>

#include "qzl/scpi/scpi_parser.h"

const Scpi_OldModelHooks* scpi_oldModelHooks = nullptr;

Qzl_Happening scpi_parse(Scpi_Handle* h, void** result);  // scpi_parse.cpp

namespace {

Qzl_Int32 getRev(Scpi_Handle*) { return qzl_revisionFromText(SCPI_REVISION_TEXT); }

void closeHandle(Scpi_Handle* h) {
    if (h == nullptr) return;
    MemoryHandle mem = h->memmgr;
    if (h->workArea) mem->free(mem, h->workArea);
    mem->free(mem, h);
}

struct Named {
    const char* name;
    size_t offset;
};
#define SCPI_SLOT(name, field) {name, offsetof(Scpi_Handle, field)}
const Named objects[] = {
    SCPI_SLOT("semeval", semeval),       SCPI_SLOT("hapreporter", hapreporter),
    SCPI_SLOT("scpiHapreporter", shr),   SCPI_SLOT("scum", scum),
    SCPI_SLOT("inStream", inStream),     SCPI_SLOT("outStream", outStream),
    SCPI_SLOT("languageHandle", languageHandle), SCPI_SLOT("scpiDebug", scpiDebug),
};
#undef SCPI_SLOT

void** slotOf(Scpi_Handle* h, const char* name) {
    for (const Named& n : objects)
        if (std::strcmp(n.name, name) == 0) return reinterpret_cast<void**>(reinterpret_cast<char*>(h) + n.offset);
    return nullptr;
}

Qzl_Happening registerHandle(Scpi_Handle* h, const char* name, void* object) {
    if (name == nullptr) return hap_systemError;
    if (void** slot = slotOf(h, name)) {
        *slot = object;
        h->parseSetUp.ready = false;
        return hap_OK;
    }
    Scpi_LanguageHandle* lh = h->languageHandle;
    if (lh == nullptr) return hap_systemError;
    return lh->registerHandle(lh, SCPI_BOTH_LANGUAGES, name, object);
}

void* getHandle(Scpi_Handle* h, const char* name) {
    if (name == nullptr) return nullptr;
    if (void** slot = slotOf(h, name)) return *slot;
    if (std::strcmp(name, "opInfo") == 0) return h->opInfo;
    Scpi_LanguageHandle* lh = h->languageHandle;
    return lh ? lh->getHandle(lh, SCPI_BOTH_LANGUAGES, name) : nullptr;
}

// The parser's callbacks, each in its field of its own type.
std::array<Qzl_FunctionEntry, 2> functionNames(Scpi_Handle* h) {
    return {{{"PMTNotify", {&h->PMTNotify, &h->PMTNotifyUserPtr}},
             {"DCASNotify", {&h->DCASNotify, &h->DCASNotifyUserPtr}}}};
}

Qzl_Happening registerFunction(Scpi_Handle* h, const char* name, const Qzl_Callback& function, void* userPtr) {
    return qzl_registerFunction(functionNames(h), name, function, userPtr, hap_systemError);
}

Qzl_Callback getFunction(Scpi_Handle* h, const char* name, void** userPtr) {
    return qzl_getFunction(functionNames(h), name, userPtr);
}

Qzl_Happening setWorkArea(Scpi_Handle* h, Qzl_UInt32 size) {
    MemoryHandle mem = h->memmgr;
    if (h->workArea) mem->free(mem, h->workArea);
    h->workArea = size ? mem->malloc(mem, size) : nullptr;
    h->workAreaSize = h->workArea ? size : 0;
    h->parseSetUp.ready = false;
    return h->workArea ? hap_OK : hap_outOfMemory;
}

Qzl_UInt32 queryWorkAreaSize(Scpi_Handle* h) { return h->workAreaSize; }

void* heapAlloc(Scpi_Handle* h, Qzl_UInt32 size) {
    return h->opInfo && h->opInfo->pool ? scpi_memAlloc(size, h->opInfo->pool) : nullptr;
}

Qzl_Happening spare(void*) { return hap_systemError; }

Scpi_Handle makeRom() {
    Scpi_Handle t{};
    t.getRev = getRev;
    t.close = closeHandle;
    t._pOlYsPaRe1_ = t._pOlYsPaRe2_ = t._pOlYsPaRe3_ = t._pOlYsPaRe4_ = spare;
    t.registerHandle = registerHandle;
    t.getHandle = getHandle;
    t.registerFunction = registerFunction;
    t.getFunction = getFunction;
    t.parse = scpi_parse;
    t.setWorkArea = setWorkArea;
    t.queryWorkAreaSize = queryWorkAreaSize;
    t.heapAlloc = heapAlloc;
    t._mOdUlEsPaRe1_ = t._mOdUlEsPaRe2_ = t._mOdUlEsPaRe3_ = t._mOdUlEsPaRe4_ = spare;
    t._mOdUlEsPaRe5_ = t._mOdUlEsPaRe6_ = t._mOdUlEsPaRe7_ = t._mOdUlEsPaRe8_ = spare;
    return t;
}
const Scpi_Handle rom_scpiHandle = makeRom();

}  // namespace

Scpi_Handle* scpi_open(MemoryHandle mem, Qzl_UInt32 workAreaSize) {
    if (mem == nullptr) return nullptr;
    auto* h = static_cast<Scpi_Handle*>(mem->malloc(mem, sizeof(Scpi_Handle)));
    if (h == nullptr) return nullptr;
    *h = rom_scpiHandle;
    h->memmgr = mem;
    if (setWorkArea(h, workAreaSize) != hap_OK) {
        mem->free(mem, h);
        return nullptr;
    }
    return h;
}

const char* scpi_result65x(const Scpi_Handle* h) { return h->result65x; }
