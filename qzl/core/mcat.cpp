// Message catalogue: resolves catalogue messages to the current language's text.
#include "qzl/core/mcat.h"

static Qzl_Int32 mcat_getRev(Mcat_Handle*) {
    return qzl_revisionFromText(MCAT_REVISION_TEXT);
}

static void mcat_close(Mcat_Handle* mcat) {
    if (mcat != nullptr) mcat->memMgr->free(mcat->memMgr, mcat);
}

static Qzl_Happening mcat_setLanguage(Mcat_Handle* mcat, Mcat_Language language) {
    if (mcat == nullptr) return hap_fail;
    if (language < 1 || language >= mcat->numLanguages) return hap_MCATBadLanguage;
    mcat->currentLanguage = language;
    return hap_OK;
}

static Mcat_Language mcat_getLanguage(Mcat_Handle* mcat) {
    return mcat == nullptr ? 0 : mcat->currentLanguage;
}

// True when the node sits at its own id in one of this catalogue's blocks.
static bool belongsTo(const Mcat_Handle* mcat, Mcat_Message message) {
    for (const Mcat_Header* block = mcat->messageHeader; block != nullptr; block = block->next) {
        if (message->id < block->numMessages && block->messages[message->id] == message) return true;
    }
    return false;
}

static const char* mcat_getMessage(Mcat_Handle* mcat, Mcat_Message message) {
    if (mcat == nullptr || message == nullptr || !belongsTo(mcat, message)) return "";
    const Qzl_UInt8* languages = message->languages;
    Mcat_Language language = mcat->currentLanguage;
    Qzl_UInt8 position = language >= 1 && language < mcat->numLanguages ? languages[language] : MCAT_NO_TEXT;
    if (position == MCAT_NO_TEXT) position = languages[languages[0]];
    if (position == MCAT_NO_TEXT) return "";
    const char* text = message->message[position];
    return text != nullptr ? text : "";
}

static const Mcat_Handle rom_Mcat_Handle = {
    .getRev = mcat_getRev,
    .close = mcat_close,
    ._pOlYsPaRe1_ = qzl_spareSlot, ._pOlYsPaRe2_ = qzl_spareSlot,
    ._pOlYsPaRe3_ = qzl_spareSlot, ._pOlYsPaRe4_ = qzl_spareSlot,
    .setLanguage = mcat_setLanguage,
    .getMessage = mcat_getMessage,
    .getLanguage = mcat_getLanguage,
    ._mOdUlEsPaRe1_ = qzl_spareSlot, ._mOdUlEsPaRe2_ = qzl_spareSlot,
    ._mOdUlEsPaRe3_ = qzl_spareSlot, ._mOdUlEsPaRe4_ = qzl_spareSlot,
    ._mOdUlEsPaRe5_ = qzl_spareSlot, ._mOdUlEsPaRe6_ = qzl_spareSlot,
    ._mOdUlEsPaRe7_ = qzl_spareSlot, ._mOdUlEsPaRe8_ = qzl_spareSlot,
    .info = nullptr, .currentLanguage = 0, .memMgr = nullptr,
    .numLanguages = 0, .numMessages = 0, .messageHeader = nullptr,
};

Mcat_Handle* mcat_open(MemoryHandle mgr, const Mcat_Info* table) {
    if (mgr == nullptr || table == nullptr || table->getRev == nullptr) return nullptr;
    if (!qzl_sameMajorRevision(table->getRev(table), qzl_revisionFromText(MCAT_REVISION_TEXT))) return nullptr;
    auto* mcat = static_cast<Mcat_Handle*>(mgr->malloc(mgr, sizeof(Mcat_Handle)));
    if (mcat == nullptr) return nullptr;
    *mcat = rom_Mcat_Handle;
    mcat->info = table;
    mcat->memMgr = mgr;
    mcat->numLanguages = table->numLanguages;
    mcat->numMessages = table->numMessages;
    mcat->messageHeader = table->messageHeader;
    const Mcat_Header* first = table->messageHeader;
    mcat->currentLanguage = 0;
    if (first != nullptr && first->numMessages > 0 && first->messages[0] != nullptr)
        mcat->currentLanguage = first->messages[0]->languages[0];
    return mcat;
}
