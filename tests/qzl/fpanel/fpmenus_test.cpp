// The softkey-menu module on the tests' own table: the stack, selection,
// the label records and what the callouts are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/mcat.h"
#include "qzl/fpanel/fp2.h"
#include "tests/qzl/fpanel/engine_parts.h"
#include "tests/qzl/fpanel/engine_table.h"

using namespace enginetest;

namespace {

struct Drawn {
    int position;
    Qzl_Int32 specialness, font, color, display;
    std::string label;
};
std::vector<Drawn>& drawn() {
    static std::vector<Drawn> d;
    return d;
}
std::vector<std::string>& titles() {
    static std::vector<std::string> t;
    return t;
}
std::vector<Fp2_MenuChanges>& changes() {
    static std::vector<Fp2_MenuChanges> c;
    return c;
}
void keyDisplay(Qzl_Int16 p, Qzl_Int32 s, Qzl_Int32 f, Qzl_Int32 c, Qzl_Int32 d, const char* label, void*) {
    drawn().push_back({p, s, f, c, d, label});
}
void title(const char* text, Qzl_Boolean changed, void*) {
    titles().push_back(std::string(changed ? "*" : "") + text);
}
void menuChanged(Fp2_MenuHandle, Fp2_MenuChanges c, void*) { changes().push_back(c); }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
        fp_ = fp2_open(mm_, table(), 1, nullptr);
        ASSERT_NE(fp_, nullptr);
        fp_->registerHandle(fp_, "mcat", catalogue());
        fp_->registerFunction(fp_, "KeyDisplay", keyDisplay, nullptr);
        fp_->registerFunction(fp_, "MenuTitle", title, nullptr);
        fp_->registerFunction(fp_, "MenuChanged", menuChanged, nullptr);
        m_ = static_cast<Fp2_MenuHandle>(fp_->getHandle(fp_, "menuHandle"));
        ASSERT_NE(m_, nullptr);
        clear();
    }
    void TearDown() override {
        fp_->close(fp_);
        mm_->close(mm_);
        kernelShutdown();
    }
    void clear() {
        drawn().clear();
        titles().clear();
        changes().clear();
        calls().clear();
    }
    const Drawn* key(int position) {
        for (const Drawn& d : drawn())
            if (d.position == position) return &d;
        return nullptr;
    }
    MemoryHandle mm_ = nullptr;
    Fp2_Handle fp_ = nullptr;
    Fp2_MenuHandle m_ = nullptr;
};

TEST_F(MenuTest, SeventeenPushesKeepTheFifteenNewestBelowTheTop) {
    for (int i = 0; i < 17; ++i) m_->pushMenu(m_, numberedMenu(i));
    EXPECT_EQ(m_->getMenu(m_), numberedMenu(16));
    for (int i = 15; i >= 1; --i) {
        m_->popMenu(m_);
        EXPECT_EQ(m_->getMenu(m_), numberedMenu(i)) << i;
    }
    m_->popMenu(m_);
    EXPECT_EQ(m_->getMenu(m_), *table()->menuInfo[0]->initialMenu);   // menus 0 and 1 fell off
    m_->popMenu(m_);
    EXPECT_EQ(m_->getMenu(m_), *table()->menuInfo[0]->initialMenu);
    EXPECT_EQ(m_->getSelect(m_), -1);   // the initial menu has no keys
}

TEST_F(MenuTest, TopAndNotTopChainsRunOnlyWhenTheTopChanges) {
    m_->pushMenu(m_, MENU_test_a);
    m_->pushMenu(m_, MENU_test_a);   // again: no chain, still a redraw
    m_->menu(m_, MENU_test_a);       // already on top: nothing
    m_->pushMenu(m_, MENU_test_b);
    m_->popMenu(m_);
    EXPECT_EQ(calls(), (std::vector<std::string>{"soft selected", "top A", "soft selected", "ntop A",
                                                 "soft selected", "top A"}));
    EXPECT_EQ(changes(), (std::vector<Fp2_MenuChanges>{FP2_MENU_PUSHED, FP2_MENU_PUSHED, FP2_MENU_PUSHED,
                                                       FP2_MENU_POPPED}));
}

// Leaving a terminator-key menu by a pop says so; removing it with
// removeTermKeyMenu pops it without that notice and tells only the callout.
TEST_F(MenuTest, TerminatorKeyMenus) {
    m_->pushMenu(m_, MENU_test_a);
    m_->displayTermKeyMenu(m_, MENU_test_b);
    EXPECT_EQ(m_->getMenu(m_), MENU_test_b);
    m_->removeTermKeyMenu(m_);
    EXPECT_EQ(m_->getMenu(m_), MENU_test_a);
    m_->removeTermKeyMenu(m_);   // none shown: nothing
    EXPECT_EQ(m_->getMenu(m_), MENU_test_a);
    m_->displayTermKeyMenu(m_, MENU_test_b);
    m_->popMenu(m_);
    EXPECT_EQ(changes(), (std::vector<Fp2_MenuChanges>{FP2_MENU_PUSHED, FP2_TERMKEY_MENU_DISPLAYED,
                                                       FP2_TERMKEY_MENU_REMOVED, FP2_TERMKEY_MENU_DISPLAYED,
                                                       FP2_TERMKEY_MENU_REMOVED}));
}

TEST_F(MenuTest, Selection) {
    m_->pushMenu(m_, MENU_test_a);
    EXPECT_EQ(m_->getSelect(m_), 0);
    struct Case {
        Qzl_Boolean relative;
        Qzl_Int16 start;
        Qzl_Int16 expected;
    };
    const Case cases[] = {
        {0, 2, 3},    // the empty position 2 is skipped forwards
        {0, 4, 5},    // a blank key is not selectable, a header is
        {0, 27, 5},   // past the last key: backwards
        {1, -1, 3},   // from 5 one back: 4 is blank, so backwards to 3
        {0, -3, 0},   // clamped to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_->selectKey(m_, c.relative, c.start), hap_OK);
        EXPECT_EQ(m_->getSelect(m_), c.expected) << c.start;
    }
    m_->pushMenu(m_, MENU_test_empty);
    EXPECT_EQ(m_->getSelect(m_), -1);
}

// The label kinds of the active functions: both colours of a label whose
// fieldTypes is 12 come from the colour function, the constants of the
// others are used as they are; a one-of-N label without a message has no
// format text.
TEST_F(MenuTest, LabelsOfActiveFunctions) {
    m_->pushMenu(m_, MENU_test_labels);
    clear();
    m_->menuUpdate(m_, 0);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "colour"), 4);   // two labels, two colours each
    for (int position : {0, 1, 2, 3}) {
        ASSERT_NE(key(position), nullptr) << position;
        EXPECT_EQ(key(position)->display, 1) << position;
        EXPECT_EQ(key(position)->font, 2) << position;
    }
    EXPECT_EQ(key(2)->color, 3);   // the underline label's constant colour
}

TEST_F(MenuTest, LabelsAndTheOptimisedUpdate) {
    m_->pushMenu(m_, MENU_test_a);
    clear();
    m_->menuUpdate(m_, 1);
    EXPECT_EQ(titles(), std::vector<std::string>{"*Title A"});
    ASSERT_NE(key(0), nullptr);
    EXPECT_EQ(key(0)->label, "One");
    EXPECT_EQ(key(0)->specialness, FP2_SPECIAL_SELECTED);
    ASSERT_NE(key(3), nullptr);
    EXPECT_EQ(key(3)->label, "Two");
    EXPECT_EQ(key(3)->display, 3);
    EXPECT_EQ(key(3)->font, 7);
    EXPECT_EQ(key(3)->color, 12);   // a constant colour
    ASSERT_NE(key(1), nullptr);
    const Qzl_Int32 firstColour = key(1)->color;   // from the function
    EXPECT_TRUE(firstColour == 40 || firstColour == 41);
    EXPECT_EQ(calls(), std::vector<std::string>{"colour"});
    // Nothing changed: the title is drawn unchanged, no key again.
    clear();
    m_->menuUpdate(m_, 1);
    EXPECT_EQ(titles(), std::vector<std::string>{"Title A"});
    // The colour function answers another colour now: only key 1 is redrawn.
    std::vector<int> positions;
    for (const Drawn& d : drawn()) positions.push_back(d.position);
    EXPECT_EQ(positions, std::vector<int>{1});
    // Without optimising, every position is drawn.
    clear();
    m_->menuUpdate(m_, 0);
    EXPECT_EQ(drawn().size(), 28u);
}

// A plain label's record is kept from one update to the next, and made anew
// whenever what it was made from may have changed: the catalogue's language
// or the catalogue, a label operation writing it, the key held down, the
// position emptied by another menu.  Each update must show what a record
// made anew shows.
const char* germanOrFirst(Mcat_Handle* h, Mcat_Message m) {
    if (h->currentLanguage != 2) return catalogue()->getMessage(catalogue(), m);
    if (m == MESS_one) return "Eins";
    if (m == MESS_two) return "Zwei";
    return "Titel A";
}

TEST_F(MenuTest, KeptRecordsFollowWhatTheyAreMadeOf) {
    Mcat_Handle languages = *catalogue();
    languages.getMessage = germanOrFirst;
    languages.currentLanguage = 1;
    fp_->registerHandle(fp_, "mcat", &languages);
    m_->pushMenu(m_, MENU_test_a);
    auto update = [&] {
        clear();
        m_->menuUpdate(m_, 0);
        std::vector<std::string> labels;
        for (int position : {0, 1, 3}) labels.push_back(key(position) == nullptr ? "?" : key(position)->label);
        labels.push_back(m_->keyData[m_->maxNumSoftkeys].buffer);
        return labels;
    };
    using Labels = std::vector<std::string>;
    const Labels english{"One", "Two", "Two", "Title A"}, german{"Eins", "Zwei", "Zwei", "Titel A"};
    EXPECT_EQ(update(), english);
    EXPECT_EQ(update(), english);
    EXPECT_EQ(key(3)->font, 7);
    EXPECT_EQ(key(3)->color, 12);
    EXPECT_EQ(key(0)->specialness, FP2_SPECIAL_SELECTED);
    languages.currentLanguage = 2;
    EXPECT_EQ(update(), german);
    fp_->registerHandle(fp_, "mcat", catalogue());
    EXPECT_EQ(update(), english);
    fp_->registerHandle(fp_, "mcat", &languages);
    EXPECT_EQ(update(), german);
    // A label operation on key 0's record outside an update.
    m_->currentSoftKeyNum = 0;
    m_->labelKey(m_, "+", 0, 1, 1, 1);
    EXPECT_EQ(update(), german);
    EXPECT_EQ(key(0)->color, 0);
    // Key 0 held down: the update draws it up again.
    m_->softkeyEvent(m_, 0, 1);
    EXPECT_EQ(update(), german);
    EXPECT_EQ(key(0)->specialness, FP2_SPECIAL_SELECTED);
    // Another menu empties the positions; back on this one they are labelled.
    m_->pushMenu(m_, MENU_numbered_0);
    update();
    ASSERT_NE(key(0), nullptr);
    EXPECT_EQ(key(0)->label, "");
    m_->popMenu(m_);
    EXPECT_EQ(update(), german);
}

TEST_F(MenuTest, FormatsAndLongTexts) {
    m_->pushMenu(m_, MENU_test_long);
    clear();
    m_->menuUpdate(m_, 0);
    ASSERT_EQ(titles().size(), 1u);
    // 81 characters: cut at 80.
    EXPECT_EQ(titles()[0], "*12345678901234567890123456789012345678901234567890123456789012345678901234567890");
    ASSERT_NE(key(0), nullptr);
    EXPECT_EQ(key(0)->label, "50%% %s");   // a plain label takes the text as it is
    // Formats: "%%" is one "%", "%s" the value (no function: its failure);
    // a page label without a format says so.
    const Fp2_KeyDisplayData& k = m_->keyData[m_->currentSoftKeyNum];
    m_->labelKeyAF(m_, "50%% %s|", 0, 1, 2, 0, nullptr, &fp2_useTables);
    EXPECT_STREQ(k.buffer, "50% hap=-78|");
    m_->labelKeyMofN(m_, nullptr, 0, 0, 0);
    EXPECT_STREQ(k.buffer, "50% hap=-78|?format?");
    m_->labelKeyMofN(m_, " %d/%d", 0, 0, 0);
    EXPECT_STREQ(k.buffer, "50% hap=-78|?format? 1/1");
}

// The choice labels' texts: the current item between the marks, the items
// of an underline label joined by its separator, a long item cut at the
// item's 89 characters and then at the record's 80; a current item whose
// marked text does not fit the 89 shows nothing.
TEST_F(MenuTest, ChoiceLabelTextsAndTheirCuts) {
    const Fp2_KeyDisplayData& k = m_->keyData[m_->currentSoftKeyNum];
    const Qzl_GenericEnum current = 0;  // AFUN_mode reads its first item here
    auto oneOfN = [&](const Fp2_EnumItem& item) {
        k.buffer[0] = '\0';
        m_->labelKeyEnumOneOfN(m_, nullptr, &item, 0, 1, 2, 0, AFUN_mode, &fp2_useTables);
        return std::string(k.buffer);
    };
    const std::string digits = "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890";
    const std::string text87 = digits.substr(0, 87), text88 = digits.substr(0, 88);
    const char* const texts[] = {"On", text87.c_str(), text88.c_str(), digits.c_str()};
    const Qzl_UInt8 english[] = {0};
    const Mcat_MessageNode nodes[] = {{english, 0, &texts[0]}, {english, 0, &texts[1]}, {english, 0, &texts[2]},
                                      {english, 0, &texts[3]}};
    const Mcat_Message cells[] = {&nodes[0], &nodes[1], &nodes[2], &nodes[3]};
    const struct {
        int text;
        Qzl_GenericEnum num;
        std::string label;
    } cases[] = {
        {0, current, "<On>"},
        {0, current + 1, "On"},
        {1, current, ("<" + text87).substr(0, 80)},  // 89 marked: fits
        {2, current, ""},                             // 90 marked: none
        {3, current + 1, digits.substr(0, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Fp2_EnumItem item{&cells[c.text], c.num};
        EXPECT_EQ(oneOfN(item), c.label);
    }
    k.buffer[0] = '\0';
    m_->labelKeyUnderline(m_, "[%s]", "|", 0, 0, 0, AFUN_mode, &fp2_useTables);
    EXPECT_STREQ(k.buffer, "[<One>|Two]");
    k.buffer[0] = '\0';
    m_->labelKeyUnderline(m_, "%s", nullptr, 0, 0, 0, AFUN_mode, &fp2_useTables);
    EXPECT_STREQ(k.buffer, "<One> Two");
}

// Format marks around the value of an underline label ("<One> Two" here),
// the cut at the record's 80 characters after a text already in it, and a
// separator that does not fit the list whole ending it.
TEST_F(MenuTest, FormatMarksAndCuts) {
    const Fp2_KeyDisplayData& k = m_->keyData[m_->currentSoftKeyNum];
    const std::string filler(75, '.'), fits(84, '-'), tooLong(85, '-');
    const struct {
        std::string before;
        const char* format;
        std::string separator;
        std::string label;
    } cases[] = {
        {"", "%%s", " ", "%s"},
        {"", "a%", " ", "a%"},
        {"", "%x%s", " ", "%x<One> Two"},
        {"", "%s|%s", " ", "<One> Two|<One> Two"},
        {"", "%s", "", "<One>Two"},
        {filler, "%s!", " ", filler + "<One>"},
        {filler, "ab%s", " ", filler + "ab<On"},
        {"", "%s", fits, "<One>" + fits.substr(0, 75)},
        {"", "%s", tooLong, "<One>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " after " + std::to_string(c.before.size()));
        std::snprintf(k.buffer, 81, "%s", c.before.c_str());
        m_->labelKeyUnderline(m_, c.format, c.separator.c_str(), 0, 0, 0, AFUN_mode, &fp2_useTables);
        EXPECT_EQ(std::string(k.buffer), c.label);
    }
}

// The plain text before a format's value, of every length from none to past
// the short pieces' sizes, is copied whole.
TEST_F(MenuTest, FormatRunsOfEveryLength) {
    const Fp2_KeyDisplayData& k = m_->keyData[m_->currentSoftKeyNum];
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (std::size_t n = 0; n <= 20; ++n) {
        SCOPED_TRACE(n);
        const std::string format = letters.substr(0, n) + "%s";
        k.buffer[0] = '\0';
        m_->labelKeyUnderline(m_, format.c_str(), nullptr, 0, 0, 0, AFUN_mode, &fp2_useTables);
        EXPECT_EQ(std::string(k.buffer), letters.substr(0, n) + "<One> Two");
    }
}

TEST_F(MenuTest, CargoAndFlashModes) {
    m_->setMenuCargo(m_, MENU_test_b, 42);
    EXPECT_EQ(m_->getMenuCargo(m_, MENU_test_b), 42);
    EXPECT_EQ(m_->setFlashMode(m_, static_cast<Fp2_FlashMode>(4)), hap_fail);
    m_->pushMenu(m_, MENU_test_a);
    m_->menuUpdate(m_, 0);
    clear();
    // Key-display only (the default): the pressed key is drawn down and up.
    EXPECT_EQ(m_->softkeyAction(m_, 0, FP2_KEY_PRESSED), hap_OK);
    ASSERT_EQ(drawn().size(), 2u);
    EXPECT_EQ(drawn()[0].specialness & FP2_SPECIAL_HELD, FP2_SPECIAL_HELD);
    EXPECT_EQ(drawn()[1].specialness & FP2_SPECIAL_HELD, 0);
    clear();
    EXPECT_EQ(m_->setFlashMode(m_, FP2_FM_OFF), hap_OK);
    m_->softkeyAction(m_, 0, FP2_KEY_PRESSED);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(m_->softkeyAction(m_, 2, FP2_KEY_PRESSED), hap_keyIgnored);   // an empty position
    EXPECT_EQ(m_->softkeyAction(m_, 9, FP2_KEY_PRESSED), hap_keyIgnored);   // outside the menu
}

}  // namespace
