// Message catalogue (module "mcat"): every text the firmware shows or reports,
// in one or more languages, as constant message records that other tables and
// code refer to by reference.  The catalogue resolves a message to the text
// of its current language.  Read-only after open except the current language
// (one byte); readers take no lock.
#pragma once

#include "qzl/core/hapreporter.h"
#include "qzl/core/memmgr.h"

#define MCAT_REVISION_TEXT "4.00"

typedef Qzl_UInt8 Mcat_Language;  // 0 names no language
enum : Mcat_Language {
    mcat_american = 1, mcat_arabic, mcat_bulgarian, mcat_schinese, mcat_tchinese, mcat_czech,
    mcat_danish, mcat_dutch, mcat_english, mcat_finnish, mcat_french, mcat_german, mcat_greek,
    mcat_hebrew, mcat_hungarian, mcat_icelandic, mcat_italian, mcat_japanese, mcat_katakana,
    mcat_korean, mcat_norwegian, mcat_polish, mcat_portuguese, mcat_rumanian, mcat_russian,
    mcat_serbocroatian, mcat_slovene, mcat_spanish, mcat_swedish, mcat_thai, mcat_turkish,
    mcat_language1, mcat_language2, mcat_language3, mcat_language4, mcat_language5,
    mcat_language6, mcat_language7, mcat_language8, mcat_language9, mcat_language10,
    mcat_language11, mcat_language12, mcat_language13, mcat_language14, mcat_language15,
    mcat_language16, mcat_language17, mcat_language18, mcat_language19, mcat_language20,
};
static_assert(mcat_english == 9 && mcat_turkish == 31 && mcat_language20 == 51);

// The catalogue refuses a language code outside 1 .. numLanguages-1.

inline constexpr Qzl_UInt8 MCAT_NO_TEXT = 255;

typedef Qzl_UInt16 Mcat_Index;
// Translation array, one byte per language code 0 .. numLanguages-1: element
// 0 is the message's default language; element L the position of language
// L's text in the message's texts, or MCAT_NO_TEXT.
typedef const Qzl_UInt8* Mcat_LangAry;
typedef const char* const* Mcat_MsgAry;

struct Mcat_MessageNode {
    Mcat_LangAry languages;
    Mcat_Index id;          // position in its block
    Mcat_MsgAry message;
};

// A block of messages; the catalogue is a chain of blocks.
struct Mcat_Header {
    Qzl_UInt16 numMessages;
    const Mcat_MessageNode* const* messages;  // position = id
    const Mcat_Header* next;
};

struct Mcat_Info {
    QZL_TABLE_HEAD(Mcat_Info)
    Qzl_Function ptpOpen;   // converter hook, not used
    void* ptpOpenPar;
    Qzl_Function ptp1;
    Qzl_PrintFunction verbose;
    void* verbosePar;
    Qzl_PrintFunction error;
    void* errorPar;
    MemoryHandle memMgr;
    Qzl_UInt8 numLanguages;  // language codes, code 0 included
    Qzl_UInt16 numMessages;
    const Mcat_Header* messageHeader;
    QZL_TABLE_TAIL
};

struct Mcat_Handle {
    Qzl_Int32 (*getRev)(Mcat_Handle* mcat);
    void (*close)(Mcat_Handle* mcat);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    Qzl_Happening (*setLanguage)(Mcat_Handle* mcat, Mcat_Language language);
    // The message's text in the current language (its default language's
    // text when it has none); "" for a null message or one of another catalogue.
    const char* (*getMessage)(Mcat_Handle* mcat, Mcat_Message message);
    Mcat_Language (*getLanguage)(Mcat_Handle* mcat);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

    // data
    const Mcat_Info* info;
    Mcat_Language currentLanguage;
    MemoryHandle memMgr;
    Qzl_UInt8 numLanguages;
    Qzl_UInt16 numMessages;
    const Mcat_Header* messageHeader;
};

// Opens the catalogue on its table; null on a revision mismatch or lack of memory.
Mcat_Handle* mcat_open(MemoryHandle mgr, const Mcat_Info* table);
