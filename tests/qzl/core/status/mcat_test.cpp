// Message catalogue module on a small catalogue of two blocks.
#include <gtest/gtest.h>

#include "qzl/core/mcat.h"
#include "qzl/core/memmgr.h"

namespace {

constexpr Qzl_UInt8 N = 52;  // language codes 0 .. 51

// A function cannot return a bare array, so the table travels in a struct.
struct Languages {
    Qzl_UInt8 at[N];
};
// Slot 0 is no language: it holds the code of the default language. The other slots hold an index
// into the message's texts or MCAT_NO_TEXT; with (mcat_english, 0, 1) German reads text 1.
constexpr Languages languages(Qzl_UInt8 defaultLanguage, Qzl_UInt8 english, Qzl_UInt8 german) {
    Languages l{};
    for (auto& x : l.at) x = MCAT_NO_TEXT;
    l.at[0] = defaultLanguage;
    l.at[mcat_english] = english;
    l.at[mcat_german] = german;
    return l;
}
constexpr Languages bothLanguages = languages(mcat_english, 0, 1);
constexpr Languages englishOnly = languages(mcat_english, 0, MCAT_NO_TEXT);
constexpr Languages germanDefault = languages(mcat_german, MCAT_NO_TEXT, 0);

const char* const hello[] = {"Hello", "Hallo"};
const char* const power[] = {"Power"};
const char* const zero[] = {"Nullabgleich"};

// The number is the message's place in its own block, so mHello and mZero both carry 0. A lookup
// also needs the same address at that place, which stranger and misplaced lack.
const Mcat_MessageNode mHello = {bothLanguages.at, 0, hello};
const Mcat_MessageNode mPower = {englishOnly.at, 1, power};
const Mcat_MessageNode mZero = {germanDefault.at, 0, zero};   // in the second block
const Mcat_MessageNode stranger = {bothLanguages.at, 0, hello};  // in no block
const Mcat_MessageNode misplaced = {bothLanguages.at, 1, hello};  // id 1, but block 1 holds mPower

const Mcat_MessageNode* const block2Messages[] = {&mZero};
// The blocks form a list, so the second is defined first and the first links to it; the leading
// number counts the block's messages.
const Mcat_Header block2 = {1, block2Messages, nullptr};
const Mcat_MessageNode* const block1Messages[] = {&mHello, &mPower};
const Mcat_Header block1 = {2, block1Messages, &block2};

Qzl_Int32 rev(const Mcat_Info* t) { return t->_moduleRevNumber_; }
Mcat_Info makeTable(Qzl_Int32 revision) {
    Mcat_Info t{};
    t.getRev = rev;
    t.numLanguages = N;
    t.numMessages = 3;
    t.messageHeader = &block1;
    t._moduleRevNumber_ = revision;
    return t;
}
const Mcat_Info table = makeTable(400);
// 312 belongs to another hundred than the module's 400 and is refused by mcat_open.
const Mcat_Info oldTable = makeTable(312);

class Mcat : public ::testing::Test {
protected:
    void SetUp() override {
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        mcat = mcat_open(mgr, &table);
        ASSERT_NE(mcat, nullptr);
    }
    void TearDown() override {
        mcat->close(mcat);
        mgr->close(mgr);
    }
    MemoryHandle mgr = nullptr;
    Mcat_Handle* mcat = nullptr;
};

TEST_F(Mcat, StartsInTheFirstMessagesDefaultLanguage) {
    EXPECT_EQ(mcat->getRev(mcat), 400);
    // No language was set: the start comes from slot 0 of mHello.
    EXPECT_EQ(mcat->getLanguage(mcat), mcat_english);
    EXPECT_STREQ(mcat->getMessage(mcat, &mHello), "Hello");
}

TEST_F(Mcat, ResolvesInTheCurrentLanguageElseTheDefault) {
    ASSERT_EQ(mcat->setLanguage(mcat, mcat_german), hap_OK);
    struct Case {
        Mcat_Language language;
        Mcat_Message message;
        const char* text;
    };
    // mPower has only English and mZero only German, so other languages fall back to slot 0;
    // French has no text in mHello and gets the English one. Messages outside the table and null
    // give an empty text.
    const Case cases[] = {
        {mcat_german, &mHello, "Hallo"},     {mcat_german, &mPower, "Power"},
        {mcat_german, &mZero, "Nullabgleich"}, {mcat_english, &mZero, "Nullabgleich"},
        {mcat_french, &mHello, "Hello"},     {mcat_language20, &mPower, "Power"},
        {mcat_english, &stranger, ""},       {mcat_english, &misplaced, ""},
        {mcat_english, nullptr, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(mcat->setLanguage(mcat, c.language), hap_OK);
        EXPECT_STREQ(mcat->getMessage(mcat, c.message), c.text) << int(c.language);
    }
}

TEST_F(Mcat, RefusesLanguagesOutsideTheTable) {
    mcat->setLanguage(mcat, mcat_german);
    // 0 is the slot of the default language and 52 equals numLanguages, so both are outside the
    // valid codes. A refusal keeps German.
    EXPECT_EQ(mcat->setLanguage(mcat, 0), hap_MCATBadLanguage);
    EXPECT_EQ(mcat->setLanguage(mcat, 52), hap_MCATBadLanguage);
    EXPECT_EQ(mcat->getLanguage(mcat), mcat_german);
    EXPECT_EQ(mcat->setLanguage(mcat, 51), hap_OK);
}

TEST_F(Mcat, OpenChecksTheRevision) {
    EXPECT_EQ(mcat_open(mgr, &oldTable), nullptr);
    EXPECT_EQ(mcat_open(mgr, nullptr), nullptr);
    EXPECT_EQ(mcat_open(nullptr, &table), nullptr);
    EXPECT_EQ(mcat->_mOdUlEsPaRe8_(mcat), hap_systemError);
}

}  // namespace
