// Language handle: the generated SCPI language paired with the IEEE 488.2
// common-command language, with one handle list per language.
#include <cstring>

#include "qzl/scpi/scpi.h"

namespace {

Qzl_Int32 languageRev(const Scpi_Language* lang) { return lang->getRev ? lang->getRev(lang) : lang->_moduleRevNumber_; }

Qzl_Int32 lhGetRev(Scpi_LanguageHandle* lh) {
    if (lh == nullptr) return hap_systemError;
    Qzl_Int32 rev = languageRev(lh->language);
    if (lh->commonLanguage) {
        Qzl_Int32 common = languageRev(lh->commonLanguage);
        if (common < rev) rev = common;
    }
    return rev;
}

void lhClose(Scpi_LanguageHandle* lh) {
    if (lh == nullptr) return;
    MemoryHandle mem = lh->memmgr;
    if (lh->commonLanguageHandleList) mem->free(mem, lh->commonLanguageHandleList);
    if (lh->languageHandleList) mem->free(mem, lh->languageHandleList);
    if (lh->macroHandle && lh->macroRawMemory) mem->free(mem, lh->macroRawMemory);
    mem->free(mem, lh);
}

// Slot of a name in a language's handle names; -1 when not listed.
int nameSlot(const Scpi_Language* lang, const char* name) {
    if (lang == nullptr || lang->handleNames == nullptr) return -1;
    for (int i = 0; i < lang->maxHandles; ++i)
        if (lang->handleNames[i] && std::strcmp(lang->handleNames[i], name) == 0) return i;
    return -1;
}

Qzl_Happening registerIn(const Scpi_Language* lang, void** list, const char* name, void* object) {
    int slot = nameSlot(lang, name);
    if (list == nullptr || slot < 0) return hap_systemError;
    list[slot] = object;
    return hap_OK;
}

void* lookupIn(const Scpi_Language* lang, void** list, const char* name) {
    int slot = nameSlot(lang, name);
    return list == nullptr || slot < 0 ? nullptr : list[slot];
}

Qzl_Happening lhRegisterHandle(Scpi_LanguageHandle* lh, Scpi_RegistrationStyle style, const char* name,
                               void* object) {
    if (lh == nullptr || name == nullptr || object == nullptr) return hap_systemError;
    switch (style) {
        case SCPI_MAIN_LANGUAGE: return registerIn(lh->language, lh->languageHandleList, name, object);
        case SCPI_COMMON_LANGUAGE:
            return registerIn(lh->commonLanguage, lh->commonLanguageHandleList, name, object);
        case SCPI_BOTH_LANGUAGES: {
            Qzl_Happening m = registerIn(lh->language, lh->languageHandleList, name, object);
            Qzl_Happening c = registerIn(lh->commonLanguage, lh->commonLanguageHandleList, name, object);
            return m == hap_OK || c == hap_OK ? hap_OK : hap_systemError;
        }
    }
    return hap_systemError;
}

void* lhGetHandle(Scpi_LanguageHandle* lh, Scpi_RegistrationStyle style, const char* name) {
    if (lh == nullptr || name == nullptr) return nullptr;
    void* main = lookupIn(lh->language, lh->languageHandleList, name);
    void* common = lookupIn(lh->commonLanguage, lh->commonLanguageHandleList, name);
    switch (style) {
        case SCPI_MAIN_LANGUAGE: return main;
        case SCPI_COMMON_LANGUAGE: return common;
        case SCPI_BOTH_LANGUAGES: return common != nullptr && common != main ? common : main;
    }
    return nullptr;
}

Qzl_Happening spare(void*) { return hap_systemError; }

const Scpi_LanguageHandle rom_scpiLanguageHandle = {
    lhGetRev, lhClose, spare, spare, spare, spare, lhRegisterHandle, lhGetHandle,
    spare, spare, spare, spare, spare, spare, spare, spare,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool revisionOk(const Scpi_Language* lang) {
    return qzl_sameMajorRevision(languageRev(lang), qzl_revisionFromText(SCPI_REVISION_TEXT));
}

void** handleList(MemoryHandle mem, const Scpi_Language* lang, bool* failed) {
    if (lang == nullptr || lang->maxHandles == 0) return nullptr;
    auto** list = static_cast<void**>(mem->calloc(mem, lang->maxHandles, sizeof(void*)));
    if (list == nullptr) *failed = true;
    return list;
}

}  // namespace

const void* scpi_xlate(const Scpi_Language* lang, const void* pointer, int key) {
    if (lang == nullptr || lang->ptpHandle == nullptr || pointer == nullptr) return pointer;
    const void* out = pointer;
    lang->ptpHandle->xlate(lang->ptpHandle, pointer, key, &out);
    return out;
}

Scpi_LanguageHandle* scpi_languageOpen(MemoryHandle mem, const Scpi_Language* language,
                                       const Scpi_Language* commonLanguage, Qzl_UInt32) {
    if (mem == nullptr || language == nullptr) return nullptr;
    if (!revisionOk(language) || (commonLanguage && !revisionOk(commonLanguage))) return nullptr;
    auto* lh = static_cast<Scpi_LanguageHandle*>(mem->malloc(mem, sizeof(Scpi_LanguageHandle)));
    if (lh == nullptr) return nullptr;
    *lh = rom_scpiLanguageHandle;
    lh->language = language;
    lh->commonLanguage = commonLanguage;
    lh->memmgr = mem;
    bool failed = false;
    lh->languageHandleList = handleList(mem, language, &failed);
    lh->commonLanguageHandleList = handleList(mem, commonLanguage, &failed);
    if (failed) {
        lhClose(lh);
        return nullptr;
    }
    return lh;
}
