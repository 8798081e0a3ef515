// The cal-factor table editor on the instrument's table: a new point's
// frequency and cal factor, the Change key by the highlighted field, and
// the refusal of a frequency or a table name the table set already has.
#include "src/display/list_windows.h"
#include "src/saveRecall/cf_table.h"
#include "tests/src/vrex_tabs/table_menus_fixture.h"

namespace {

using CfEditor = TableMenus;

const std::string kDuplicateFreq = "popup " + std::to_string(ERROR_TITLE) + " Duplicate frequency";
const std::string kDuplicateName = "popup " + std::to_string(ERROR_TITLE) + "  Duplicate name ";

// Insert, the frequency with its unit key, then the factor with " %": the
// table gains the point; Cancel at the factor adds nothing.
TEST_F(CfEditor, InsertAddsThePointOfItsFrequencyAndFactor) {
    const struct {
        std::initializer_list<Qzl_Int16> freq;
        LEX_CHAR unit;   // 74 GHz, 75 MHz
        std::initializer_list<Qzl_Int16> factor;
        bool cancel;
        uint32_t kHz;
        uint16_t cf;
        const char* row;   // the new point's row on the points screen
    } cases[] = {
        {{1, 16, 5}, 74, {9, 8, 16, 5}, false, 1500000, 985, " 1.500GHz "},
        {{5, 0, 0}, 75, {1, 0, 1}, false, 500000, 1010, " 500.000MHz "},
        {{2}, 74, {9, 0}, true, 0, 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        cfTable->clearTable(3);
        cfTable->screenTabPt = 3;
        menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
        press({75});   // Insert
        ASSERT_EQ(top(), MENU_EditCalTable_FreqTerminationMenu);
        ASSERT_EQ(keypadAF(), AFUN_editTableFreq);
        type(k.freq);
        press({k.unit});
        ASSERT_EQ(top(), MENU_PopUpMenu7B);
        ASSERT_EQ(keypadAF(), AFUN_editTableCf);
        type(k.factor);
        press({LEX_CHAR(k.cancel ? 73 : 74)});
        EXPECT_EQ(top(), MENU_EditCalTableMenu);
        if (k.cancel) {
            EXPECT_EQ(cfTable->getNumFrequencies(3), 0);
            continue;
        }
        EXPECT_EQ(cfTable->getNumFrequencies(3), 1);
        EXPECT_TRUE(cfTable->listsEqual(3));
        EXPECT_EQ(cfFreqKHz(3, 0), k.kHz);
        EXPECT_EQ(cfFactor(3, 0), k.cf);
        EXPECT_EQ(cfTable->screenCfPt, 0) << "the cursor on the new point";
        EXPECT_EQ(velloch_textOf(listWindows.table_list_freq[0]), k.row);
    }
}

// Change presses the hidden key of the highlighted field: the frequency,
// the factor of the point or the reference, the table's name.
TEST_F(CfEditor, ChangeStartsTheEntryOfTheHighlightedField) {
    const struct {
        CfTable::screenId field;
        const Fp2_MenuData* const* menu;
        const Fp2_AFPtr* af;
    } cases[] = {
        {CfTable::CF_FREQ, &MENU_EditCalTable_ChangeFreqTerminationMenu, &AFUN_editTableFreq},
        {CfTable::CF_VALUE, &MENU_EditCalTable_ChangeCfTerminationMenu, &AFUN_editTableCf},
        {CfTable::CF_TABLENAME, &MENU_EditCalTable_ChangeNameTerminationMenu, &AFUN_editTableName},
        {CfTable::CF_RCF, &MENU_EditCalTable_ChangeCfTerminationMenu, &AFUN_editTableCf},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.field));
        fp2Handle->instPresetInitialize(fp2Handle);
        cfTable->cf_screenId = k.field;
        menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
        press({74});   // Change
        EXPECT_EQ(top(), *k.menu);
        EXPECT_EQ(keypadAF(), *k.af);
    }
}

// The factor typed goes to the highlighted point, or to the reference.
TEST_F(CfEditor, AChangedFactorGoesToThePointOrTheReference) {
    fillCfTable(2, 3);
    cfTable->screenTabPt = 2;
    cfTable->screenCfPt = 1;
    for (const CfTable::screenId field : {CfTable::CF_VALUE, CfTable::CF_RCF}) {
        cfTable->cf_screenId = field;
        menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
        press({74});
        type({9, 5});
        press({74});   // " %"
        EXPECT_EQ(top(), MENU_EditCalTableMenu);
    }
    uint16_t rcf = 0;
    cfTable->getRcf(2, &rcf);
    EXPECT_EQ(rcf, 950);
    EXPECT_EQ(cfFactor(2, 1), 950);
    EXPECT_EQ(cfFactor(2, 0), 1000);
}

// A frequency the table has already: "Duplicate frequency" for 25 waits of
// 100 ms with the keys held and those typed meanwhile thrown away, then the
// same entry again (Insert or Change pressed again); the table stays.  A
// new frequency moves the point, the table kept in order.
TEST_F(CfEditor, ADuplicateFrequencyStartsItsEntryAgain) {
    fillCfTable(1, 3);   // 10, 20, 30 MHz
    cfTable->screenTabPt = 1;
    menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
    press({75});   // Insert
    type({2, 0});
    press({75});   // MHz
    EXPECT_EQ(keyActions(), (std::vector<std::string>{"hold", "throw away", "give back"}));
    EXPECT_EQ(heldTicks(), 25u * 10u);
    EXPECT_TRUE(shown(takePopUpRequests(), kDuplicateFreq));
    EXPECT_EQ(top(), MENU_EditCalTable_FreqTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_editTableFreq);
    EXPECT_EQ(cfTable->getNumFrequencies(1), 3);

    press({73});   // Cancel
    keyLog().clear();
    cfTable->cf_screenId = CfTable::CF_FREQ;
    cfTable->screenCfPt = 0;
    menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
    press({74});   // Change
    type({3, 0});
    press({75});
    EXPECT_EQ(heldTicks(), 25u * 10u);
    EXPECT_EQ(top(), MENU_EditCalTable_ChangeFreqTerminationMenu);
    EXPECT_EQ(cfFreqKHz(1, 0), 10000u);

    type({3, 5});
    press({75});
    EXPECT_EQ(top(), MENU_EditCalTableMenu);
    EXPECT_EQ(cfFreqKHz(1, 0), 20000u);
    EXPECT_EQ(cfFreqKHz(1, 2), 35000u);
    EXPECT_EQ(cfTable->screenCfPt, 2);
}

// Another table's name: " Duplicate name " for 12 waits of 250 ms with the
// keys held and thrown away, then a new name entry; the table keeps its
// name.
TEST_F(CfEditor, AnotherTablesNameIsRefusedAndItsEntryStartsAgain) {
    // The entry keeps the old name's last character: both end alike.
    ASSERT_EQ(cfTable->changeName(0, reinterpret_cast<uint8_t*>(const_cast<char*>("Ax"))), 0);
    ASSERT_EQ(cfTable->changeName(1, reinterpret_cast<uint8_t*>(const_cast<char*>("Bx"))), 0);
    cfTable->cf_screenId = CfTable::CF_TABLENAME;
    menuHandle->menu(menuHandle, MENU_EditCalTableMenu);
    press({74});   // Change
    typeName("Horn");
    press({74});   // Enter
    EXPECT_EQ(top(), MENU_EditCalTableMenu);
    const std::string taken = cfTableName(0);
    EXPECT_NE(taken.find("Horn"), std::string::npos) << taken;
    EXPECT_TRUE(keyLog().empty());

    cfTable->screenTabPt = 1;
    press({74});
    typeName("Horn");
    takePopUpRequests();
    press({74});
    EXPECT_EQ(keyActions(), (std::vector<std::string>{"hold", "throw away", "give back"}));
    EXPECT_EQ(heldTicks(), 12u * 25u);
    EXPECT_TRUE(shown(takePopUpRequests(), kDuplicateName));
    EXPECT_EQ(top(), MENU_EditCalTable_ChangeNameTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_editTableName);
    EXPECT_EQ(cfTableName(1), "Bx");
}

}  // namespace
