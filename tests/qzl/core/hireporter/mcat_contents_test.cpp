// The generated message catalogue: its size, languages and a sample of texts.
#include <gtest/gtest.h>

#include "src/vrex_tabs/mcat_table.h"

namespace {

// Needs only a memory manager and the generated catalogue; no reporter or kernel start is
// involved.
class McatContentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
        mcat = mcat_open(mgr, inst_mcat);
        ASSERT_NE(mcat, nullptr);
    }
    void TearDown() override {
        mcat->close(mcat);
        mgr->close(mgr);
    }
    // Returns a std::string so that expectations compare the characters and not the pointers.
    std::string text(Mcat_Message m) { return mcat->getMessage(mcat, m); }
    MemoryHandle mgr = nullptr;
    Mcat_Handle* mcat = nullptr;
};

TEST_F(McatContentsTest, OneBlockOfAllMessagesInEnglish) {
    EXPECT_EQ(inst_mcat->numMessages, 776);
    EXPECT_EQ(inst_mcat->numLanguages, 52);
    EXPECT_EQ(inst_mcat->messageHeader->numMessages, 776);
    EXPECT_EQ(inst_mcat->messageHeader->next, nullptr);
    EXPECT_EQ(mcat->getLanguage(mcat), mcat_english);
    // The samples run from the first id, 0, to the last, 775, of the 776 messages, and include
    // line breaks, format specifiers and characters above 127.
    const struct {
        Mcat_Message message;
        Mcat_Index id;
        const char* text;
    } cases[] = {
        {MESS_stringNull, 0, ""},
        {MESS_SorrelSysComms, 16, "Comms\nSetup"},
        {MESS_sorrelDeltaT, 38, "\\f7)\\f2T:"},
        {MESS_Battery, 289, "Battery\x81"},
        {MESS_TraceFeed, 385, "Trace\\Table\nFeed %s"},
        {MESS_f1MicroSecondUnits, 439, "\x86sec"},
        {MESS_pavo_SystemHardkey_comms_peakA_SKLabel, 567, "PeakA\n%s"},
        {MESS_M_inst_mcat_568, 568, " GPIB\n(IEEE 488)"},
        {MESS_M_inst_mcat_775, 775, "%s%%"},
    };
    for (const auto& c : cases) {
        // The generated names must lead to the right entries, so the id is checked apart from the
        // text.
        EXPECT_EQ(c.message->id, c.id);
        EXPECT_EQ(text(c.message), c.text) << c.id;
    }
}

TEST_F(McatContentsTest, TheOneMessageWithFurtherLanguages) {
    ASSERT_EQ(mcat->setLanguage(mcat, mcat_language1), hap_OK);
    EXPECT_EQ(text(MESS_AFUN_linear_editing), " Meter Maximum ");
    EXPECT_EQ(text(MESS_Save), "Save");  // no text in language 1: english
    // In the order of languages 2 to 6; the loop adds its index to mcat_language2, which relies on
    // the enumerators being consecutive.
    const char* expected[] = {" Meter Minimum ", " Recorder Maximum ", " Recorder Minimum ", " Maximum Limit ",
                              " Minimum Limit "};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(mcat->setLanguage(mcat, static_cast<Mcat_Language>(mcat_language2 + i)), hap_OK);
        EXPECT_EQ(text(MESS_AFUN_linear_editing), expected[i]);
    }
    ASSERT_EQ(mcat->setLanguage(mcat, mcat_language7), hap_OK);
    EXPECT_EQ(text(MESS_AFUN_linear_editing), " hello ");
    // Language codes count from 0, so with 52 languages the last valid one is 51 and 52 is
    // refused.
    EXPECT_EQ(mcat->setLanguage(mcat, 52), hap_MCATBadLanguage);
}

}  // namespace
