// The audit of the instrument's front-panel control table as the engine
// reads it: the records reached from the header, walked through their
// pointers and pointer cells, counted against what the menu and
// active-function catalogues state.  Where the data and a stated count
// differ, the data holds and the count here is the data's (noted).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "qzl/fpanel/fp2.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

struct Walk {
    std::set<const Fp2_KeyAction*> actions;
    std::map<Fp2_KeyActionTypes, int> byKind;

    void chain(const Fp2_KeyAction* a) {
        for (; a != nullptr; a = a->next) {
            if (!actions.insert(a).second) return;   // a shared tail, counted once
            ++byKind[a->actionType];
            if (a->actionType == FP2_KEY_BRANCH) {
                const auto* b = reinterpret_cast<const Fp2_KeyActionBranch*>(a);
                chain(b->trueAction);
                chain(b->falseAction);
            }
        }
    }
    template <typename Record>
    std::vector<const Record*> all(Fp2_KeyActionTypes kind) const {
        std::vector<const Record*> out;
        for (const Fp2_KeyAction* a : actions)
            if (a->actionType == kind) out.push_back(reinterpret_cast<const Record*>(a));
        return out;
    }
};

const Fp2_AF* afun(int i) { return *inst_fpanel->activeInfo->afunList[i]; }
int numAfuns() { return inst_fpanel->activeInfo->numAfuns; }

// Every chain of the table: hard keys, menus with their softkeys, active functions.
Walk walkTable() {
    Walk w;
    for (int i = 0; i < inst_fpanel->numHardkeys; ++i) {
        w.chain(inst_fpanel->hardkeys[i].helpAction);
        w.chain(inst_fpanel->hardkeys[i].pressedAction);
    }
    for (Fp2_MenuCell cell : fpanelMenuList) {
        const Fp2_MenuData* m = *cell;
        w.chain(m->titleAction);
        w.chain(m->topAction);
        w.chain(m->ntopAction);
        for (int p = 0; p < m->numSoftKeys; ++p)
            if (m->softKeys[p] != nullptr) {
                w.chain((*m->softKeys[p])->labelAction);
                w.chain((*m->softKeys[p])->pressedAction);
            }
    }
    for (int i = 0; i < numAfuns(); ++i) {
        w.chain(afun(i)->topAction);
        w.chain(afun(i)->ntopAction);
    }
    return w;
}

TEST(FpanelAudit, HeaderAndRevisions) {
    EXPECT_EQ(inst_fpanel->getRev(inst_fpanel), 320);
    EXPECT_EQ(inst_fpanel->_qzlRevNumber_, 404);
    EXPECT_EQ(inst_fpanel->control(inst_fpanel, 0, nullptr, nullptr), hap_fail);
    ASSERT_EQ(inst_fpanel->numHandles, 9);
    EXPECT_STREQ(inst_fpanel->handleNames[6], "menuHandle");
    ASSERT_EQ(inst_fpanel->numMenuHandles, 1);
    EXPECT_EQ(inst_fpanel->menuHandleNumbers[0], 0);
    const Fp2_MenuInfo* menus = inst_fpanel->menuInfo[0];
    EXPECT_EQ(menus->getRev(menus), 320);
    EXPECT_EQ(menus->_qzlRevNumber_, 404);
    EXPECT_EQ(menus->initialMenu, &MENU_initial_menu);
    EXPECT_EQ(menus->maxSoftkeys, 28);
    EXPECT_EQ(menus->bufferSize, 80);
    EXPECT_EQ(menus->stackDepth, 15);
    EXPECT_STREQ(menus->allEnhanceOn, "\x1b&dB");
    EXPECT_STREQ(menus->allEnhanceOff, "\x1b&d@");
    const Fp2_ActiveInfo* active = inst_fpanel->activeInfo;
    EXPECT_EQ(active->getRev(active), 320);
    EXPECT_EQ(active->_qzlRevNumber_, 404);
}

TEST(FpanelAudit, FiftySixHardKeysAscendingWithTheSoftkeyRows) {
    ASSERT_EQ(inst_fpanel->numHardkeys, 56);
    std::vector<int> softkeyCodes;
    for (int i = 0; i < 56; ++i) {
        const Fp2_Hardkey& k = inst_fpanel->hardkeys[i];
        if (i > 0) {
            EXPECT_LT(inst_fpanel->hardkeys[i - 1].keyCode, k.keyCode);
        }
        ASSERT_NE(k.pressedAction, nullptr) << k.keyCode;
        if (k.pressedAction->actionType != FP2_KEY_MENU_KEY) {
            EXPECT_EQ(k.helpAction, nullptr) << k.keyCode;
            continue;
        }
        softkeyCodes.push_back(k.keyCode);
        const auto* press = reinterpret_cast<const Fp2_KeyActionMenuKey*>(k.pressedAction);
        ASSERT_NE(k.helpAction, nullptr);
        ASSERT_EQ(k.helpAction->actionType, FP2_KEY_MENU_KEY_HELP);
        const auto* help = reinterpret_cast<const Fp2_KeyActionMenuKey*>(k.helpAction);
        const int position = k.keyCode <= 78 ? k.keyCode - 73 : k.keyCode - 115 + 6;
        EXPECT_EQ(press->keyNumber, position);
        EXPECT_EQ(help->keyNumber, position);
        EXPECT_EQ(press->userHandleNum, 0);
        EXPECT_EQ(help->userHandleNum, 0);
    }
    ASSERT_EQ(softkeyCodes.size(), 28u);
    EXPECT_EQ(softkeyCodes.front(), 73);
    EXPECT_EQ(softkeyCodes[5], 78);
    EXPECT_EQ(softkeyCodes[6], 115);
    EXPECT_EQ(softkeyCodes.back(), 136);
    EXPECT_EQ(inst_fpanel->hardkeys[0].keyCode, 65);
    EXPECT_EQ(inst_fpanel->hardkeys[33].keyCode, 98);
}

TEST(FpanelAudit, MenusPositionsAndSoftkeys) {
    ASSERT_EQ(FPANEL_NUM_MENUS, 177);
    std::map<int, int> menusBySize;
    std::set<const Fp2_Softkey*> distinct;
    int positions = 0, softkeys = 0, empty = 0, labelled = 0, blank = 0;
    for (Fp2_MenuCell cell : fpanelMenuList) {
        const Fp2_MenuData* m = *cell;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->cascade, nullptr);
        EXPECT_EQ(m->keyGroup, nullptr);
        EXPECT_EQ(*m->cargo, 0);
        ++menusBySize[m->numSoftKeys];
        positions += m->numSoftKeys;
        for (int p = 0; p < m->numSoftKeys; ++p) {
            if (m->softKeys[p] == nullptr) {
                ++empty;
                continue;
            }
            const Fp2_Softkey* k = *m->softKeys[p];
            ++softkeys;
            distinct.insert(k);
            if (k->keyStyle == FP2_SKEY_LAB_PRES) ++labelled;
            if (k->keyStyle == FP2_SKEY_BLANK) ++blank;
        }
    }
    EXPECT_EQ(positions, 979);
    // The catalogue counts 706 softkeys, 700 labelled, 273 empty.  Two menus of six
    // positions have no keys at all (MENU_InputSettingsMenu and
    // MENU_batteryShutdownMenu), so neither has the default page key.
    EXPECT_EQ(softkeys, 705);
    EXPECT_EQ(labelled, 699);
    EXPECT_EQ(blank, 6);
    EXPECT_EQ(distinct.size(), 501u);
    EXPECT_EQ(empty, 274);
    const std::map<int, int> stated{{6, 130}, {5, 13}, {4, 5}, {3, 2}, {2, 10}, {1, 10}, {0, 1},
                                    {7, 1},   {8, 1},  {10, 1}, {11, 1}, {14, 1}, {28, 1}};
    EXPECT_EQ(menusBySize, stated);
}

TEST(FpanelAudit, KeyActionsByKind) {
    const Walk w = walkTable();
    // Equal records and tails are one record.  The catalogue counts 157 LABEL_SIMPLE and
    // 82 LABEL_SIMPLE_NFCD, 1315 in all.  A label is drawn in its pen (1
    // unless given), so every label is a LABEL_SIMPLE; the titles, whose pen
    // nothing draws, are the 66 LABEL_SIMPLE_NFCD.
    const std::map<Fp2_KeyActionTypes, int> counted{
        {FP2_KEY_EXEC, 468},          {FP2_KEY_LABEL_SIMPLE, 166},     {FP2_KEY_MENU, 148},
        {FP2_KEY_BRANCH, 139},        {FP2_KEY_LABEL_SIMPLE_NFCD, 66}, {FP2_KEY_LABEL_AF, 53},
        {FP2_KEY_LABEL_UNDERLINE_ENUM, 43}, {FP2_KEY_LABEL_1_OF_N_ENUM, 41}, {FP2_KEY_TERMINATE, 35},
        {FP2_KEY_AF, 31},             {FP2_KEY_MENU_KEY, 28},          {FP2_KEY_MENU_KEY_HELP, 28},
        {FP2_KEY_AF_INCREMENT, 24},   {FP2_KEY_POP_MENU, 21},          {FP2_KEY_AF_ASSIGN_ENUM, 15},
        {FP2_KEY_DISC_KEYCODE, 2}};
    EXPECT_EQ(w.byKind, counted);
    EXPECT_EQ(w.actions.size(), 1308u);

    int callingHandle = 0, userHandle0 = 0;
    for (const auto* m : w.all<Fp2_KeyActionMenu>(FP2_KEY_MENU)) {
        ASSERT_NE(m->keyMenu, nullptr);
        EXPECT_NE(*m->keyMenu, nullptr);
        (m->userHandleNum == -1 ? callingHandle : userHandle0) += 1;
        EXPECT_TRUE(m->userHandleNum == -1 || m->userHandleNum == 0);
    }
    EXPECT_EQ(callingHandle, 141);
    EXPECT_EQ(userHandle0, 7);
    for (const auto* p : w.all<Fp2_KeyActionPopMenu>(FP2_KEY_POP_MENU)) EXPECT_EQ(p->userHandleNum, -1);
    for (const auto* b : w.all<Fp2_KeyActionBranch>(FP2_KEY_BRANCH))
        EXPECT_NE(fp2_retValOf(&inst_fpanel_actions, b->condition), nullptr);
}

TEST(FpanelAudit, ComputedLabelFields) {
    const Walk w = walkTable();
    int oneColour = 0, bothColours = 0, other = 0;
    auto count = [&](Qzl_Int8 fieldTypes) {
        if ((fieldTypes & 12) == 12) ++bothColours;
        else if (fieldTypes & 12) ++oneColour;
        if (fieldTypes & 3) ++other;   // display or font computed: none in this table
    };
    for (const auto* l : w.all<Fp2_KeyActionLabelSimple>(FP2_KEY_LABEL_SIMPLE)) count(l->fieldTypes);
    for (const auto* l : w.all<Fp2_KeyActionLabelUnderline>(FP2_KEY_LABEL_UNDERLINE_ENUM)) count(l->fieldTypes);
    for (const auto* l : w.all<Fp2_KeyActionLabelAF>(FP2_KEY_LABEL_AF)) count(l->fieldTypes);
    for (const auto* l : w.all<Fp2_KeyActionLabel1ofN>(FP2_KEY_LABEL_1_OF_N_ENUM)) count(l->fieldTypes);
    // The catalogue counts 31 and 38.  The entries give 24 distinct labels with their pen
    // from a function and 28 with both pens from one (a greyed label is a
    // branch between two labels of constant pens, not a computed pen); the
    // four units keys' pens come from the ratio colour functions, the eight
    // table on/off and linearity keys' from their tables' colour functions.
    EXPECT_EQ(oneColour, 24);
    EXPECT_EQ(bothColours, 28);
    EXPECT_EQ(other, 0);
}

TEST(FpanelAudit, ActiveFunctions) {
    ASSERT_EQ(numAfuns(), 248);
    std::map<Fp2_AFTypes, int> byType;
    std::map<int, int> bySubops;
    int noKnob = 0, withChains = 0;
    for (int i = 0; i < numAfuns(); ++i) {
        const Fp2_AF* af = afun(i);
        ASSERT_NE(af, nullptr);
        ++byType[af->afType];
        int subops = 0;
        for (const Fp2_Subopcode* s = af->subop; s != nullptr; s = s->next) ++subops;
        EXPECT_EQ(subops, af->sopcCount) << i;
        ++bySubops[subops];
        if (af->rpga == -987654320) ++noKnob;
        if (af->topAction != nullptr || af->ntopAction != nullptr) ++withChains;
        EXPECT_NE(af->discipline, nullptr) << i;
        EXPECT_NE(af->title, nullptr) << i;
    }
    EXPECT_EQ(byType[FP2_NUMERIC_AF], 141);
    EXPECT_EQ(byType[FP2_ENUM_AF], 87);
    EXPECT_EQ(byType[FP2_GENERIC_AF], 20);
    EXPECT_EQ(byType[FP2_ENUM_AF_TERM], 0);
    EXPECT_EQ(noKnob, 11);
    EXPECT_EQ(withChains, 5);
    EXPECT_EQ(bySubops, (std::map<int, int>{{0, 119}, {1, 100}, {2, 29}}));
}

}  // namespace
