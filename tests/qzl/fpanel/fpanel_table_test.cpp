// The generated control table as the engine reads it: the header, the
// pointer cells, every key-action kind with its operands, the softkey
// styles, the active-function kinds with their units, suffixes, linked
// suffixes and digit cursor, and the dispatchers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "qzl/fpanel/fpformat.h"
#include "tests/qzl/fpanel/engine_table.h"

using namespace enginetest;

namespace {

// Scans the generated table from the front and returns a pointer into it, so nothing is copied or
// owned by the caller. An unknown code gives null; the tests dereference the result at once, so a
// code passed here must have a record in the table.
const Fp2_Hardkey* hardkey(Qzl_Int16 code) {
    const Fp2_ControlInfo* t = table();
    for (int i = 0; i < t->numHardkeys; ++i)
        if (t->hardkeys[i].keyCode == code) return &t->hardkeys[i];
    return nullptr;
}

// Follows the next links until null, so a null chain gives an empty vector. Comparing the whole
// vector checks the kinds, their order and the chain's length in one step.
std::vector<Fp2_KeyActionTypes> kinds(Fp2_KeyActionPtr a) {
    std::vector<Fp2_KeyActionTypes> out;
    for (; a != nullptr; a = a->next) out.push_back(a->actionType);
    return out;
}

// Reads a chain node as the fuller record that starts with it. Nothing here looks at actionType,
// so the caller has to choose Record from the kind at that position of the chain; kinds() shows
// which that is.
template <typename Record>
const Record& as(Fp2_KeyActionPtr a) {
    return *reinterpret_cast<const Record*>(a);
}

TEST(GeneratedTable, Header) {
    const Fp2_ControlInfo* t = table();
    EXPECT_EQ(t->getRev(t), FP2_ENGINE_REV);
    EXPECT_EQ(t->control(t, 0, nullptr, nullptr), hap_fail);
    // The counts are asserted, not just expected: a wrong count ends the test before the lines
    // below index past a list.
    ASSERT_EQ(t->numHandles, 9);
    EXPECT_STREQ(t->handleNames[0], "afhandle");
    EXPECT_STREQ(t->handleNames[6], "menuHandle");
    EXPECT_STREQ(t->handleNames[8], "Fp2_Handle");
    ASSERT_EQ(t->numMenuHandles, 1);
    // This is not an index into handleNames, where entry 0 is "afhandle" and "menuHandle" stands
    // at 6. It is the numbering that userHandleNum uses in the menu actions, where 0 also appears.
    EXPECT_EQ(t->menuHandleNumbers[0], 0);
    // Each code is compared with the one before it, starting at 1 so that i - 1 is valid. The
    // comparison is strict, so two records with the same code fail as well as two in the wrong
    // order.
    for (int i = 1; i < t->numHardkeys; ++i) EXPECT_LT(t->hardkeys[i - 1].keyCode, t->hardkeys[i].keyCode);

    const Fp2_MenuInfo* m = t->menuInfo[0];
    EXPECT_EQ(m->getRev(m), FP2_ENGINE_REV);
    // The table holds the address of a menu pointer, so one dereference yields the pointer to
    // compare. The active functions, suffixes and discipline below are reached the same way.
    EXPECT_EQ(*m->initialMenu, MENU_initial);
    EXPECT_EQ(m->maxSoftkeys, 28);
    EXPECT_EQ(m->bufferSize, 80);
    EXPECT_EQ(m->stackDepth, 15);
    EXPECT_STREQ(m->allEnhanceOn, "<");

    const Fp2_ActiveInfo* a = t->activeInfo;
    EXPECT_EQ(a->getRev(a), FP2_ENGINE_REV);
    EXPECT_EQ(a->stackDepth, 4);
    EXPECT_EQ(a->cursorEditRPGA, -987654321);
    ASSERT_EQ(a->numAfuns, 16);
    EXPECT_EQ(*a->afunList[2], AFUN_power);
    // The stores: their indices in order, their first values, null-terminated lists.
    ASSERT_EQ(a->numCurrCursors, 4);
    EXPECT_EQ(a->currCursorInit[0], -2);
    EXPECT_EQ(*a->cursorStores[1], 1);
    // The count leaves out the terminator: four stores at 0 to 3, then null at 4. The suffix
    // stores follow the same rule, with five stores and null at 5.
    EXPECT_EQ(a->cursorStores[4], nullptr);
    ASSERT_EQ(a->numCurrSuffs, 5);
    EXPECT_EQ(*a->currSuffInit[0], enginetest::SUFF_dbm);
    EXPECT_EQ(*a->currSuffInit[1], enginetest::SUFF_watt);
    EXPECT_EQ(a->suffixStores[5], nullptr);
}

TEST(GeneratedTable, ActionKindsAndTheirOperands) {
    EXPECT_EQ(kinds(hardkey(KEY_AF_ACTIONS)->pressedAction),
              (std::vector<Fp2_KeyActionTypes>{FP2_KEY_AF, FP2_KEY_AF_ASSIGN_ENUM, FP2_KEY_AF_ASSIGN_NUM,
                                               FP2_KEY_AF_DECREMENT, FP2_KEY_AF_INCREMENT, FP2_KEY_AF_TOGGLE,
                                               FP2_KEY_STEP_SIZE, FP2_KEY_POP_AF}));
    Fp2_KeyActionPtr a = hardkey(KEY_AF_ACTIONS)->pressedAction;
    EXPECT_EQ(*as<Fp2_KeyActionAF>(a).af, AFUN_power);
    a = a->next;
    EXPECT_EQ(*as<Fp2_KeyActionAFAssignEnum>(a).af, AFUN_mode);
    EXPECT_EQ(as<Fp2_KeyActionAFAssignEnum>(a).enumItem->num, 3);
    a = a->next;
    EXPECT_EQ(as<Fp2_KeyActionAFAssignNum>(a).value, 2.5);
    // From the numeric assignment at position 2, three steps pass the decrement and the increment
    // and reach the toggle at position 5. It is read through the same record type as the plain
    // active-function action at position 0.
    a = a->next->next->next;
    EXPECT_EQ(*as<Fp2_KeyActionAF>(a).af, AFUN_flag);

    a = hardkey(KEY_DISC_ACTIONS)->pressedAction;
    EXPECT_EQ(kinds(a), (std::vector<Fp2_KeyActionTypes>{FP2_KEY_DISC_KEYCODE, FP2_KEY_DISC_RPG, FP2_KEY_DISC_STEP,
                                                         FP2_KEY_TERMINATE, FP2_KEY_TERMINATE, FP2_KEY_SFUN}));
    EXPECT_EQ(as<Fp2_KeyActionDiscKeyCode>(a).type, FP2_EZR_KEY);
    EXPECT_EQ(as<Fp2_KeyActionDiscKeyCode>(a).keyCode, 7);
    // Two steps, because the FP2_KEY_DISC_RPG record between them has no operand checked here.
    a = a->next->next;
    EXPECT_EQ(as<Fp2_KeyActionDiscStep>(a).direction, -1);
    a = a->next;
    EXPECT_EQ(as<Fp2_KeyActionTerminate>(a).power, 3);
    EXPECT_EQ(*as<Fp2_KeyActionTerminate>(a).suffix, enginetest::SUFF_watt);
    a = a->next;
    EXPECT_EQ(as<Fp2_KeyActionTerminate>(a).suffix, nullptr);   // "-": the entry keeps its units
    a = a->next;
    const Fp2_SfunData* zero = *as<Fp2_KeyActionSfun>(a).sfun;
    EXPECT_EQ(zero, SFUN_zero);
    EXPECT_STREQ(zero->scpiLogStr, "CAL:ZERO");
    EXPECT_EQ(zero->sopcCount, 1);

    EXPECT_EQ(kinds(hardkey(KEY_HELP_TEXT)->helpAction), std::vector<Fp2_KeyActionTypes>{FP2_KEY_HELP_MCAT});
    EXPECT_EQ(kinds(hardkey(KEY_HELP_TEXT)->pressedAction),
              (std::vector<Fp2_KeyActionTypes>{FP2_KEY_POP_MENU, FP2_KEY_CONST_IMM}));
    EXPECT_EQ(as<Fp2_KeyActionPopMenu>(hardkey(KEY_HELP_TEXT)->pressedAction).userHandleNum, 0);
    // The key still has a record in the table; only its chain is null. Code that finds a key must
    // therefore allow for a null pressedAction.
    EXPECT_EQ(hardkey(KEY_NO_CHAIN)->pressedAction, nullptr);
    const auto& menu = as<Fp2_KeyActionMenu>(hardkey(KEY_MENU_THIS)->pressedAction);
    EXPECT_EQ(*menu.keyMenu, MENU_test_b);
    // The table can hold -1 in place of a user handle number, but running this very key is
    // reported as hap_FPBadKeyAction, as the Chains test of the engine shows.
    EXPECT_EQ(menu.userHandleNum, -1);
}

// A label field that names a function sets its bit of fieldTypes; a number
// is a constant.
TEST(GeneratedTable, LabelFields) {
    struct Case {
        const Fp2_Softkey* key;
        Fp2_KeyActionTypes kind;
        Qzl_Int8 fieldTypes;
    };
    // kOneOfN and kColours have the same kind but different bits: the first carries the constant
    // colours 5 and 6, giving 0, while the second has both colour bits set.
    const Case cases[] = {
        {SKEY_kTwoPlain, FP2_KEY_LABEL_SIMPLE, 0},
        {SKEY_kTwoColoured, FP2_KEY_LABEL_SIMPLE, FP2_FIELD_COLOR1},
        {SKEY_kAF, FP2_KEY_LABEL_AF, FP2_FIELD_COLOR1 | FP2_FIELD_COLOR2},
        {SKEY_kOneOfN, FP2_KEY_LABEL_1_OF_N_ENUM, 0},
        {SKEY_kColours, FP2_KEY_LABEL_1_OF_N_ENUM, FP2_FIELD_COLOR1 | FP2_FIELD_COLOR2},
        {SKEY_kUnderline, FP2_KEY_LABEL_UNDERLINE_ENUM, 0},
    };
    for (const Case& c : cases) {
        // A wrong kind has to stop the test here, since the next check casts the record to a label
        // type.
        ASSERT_EQ(c.key->labelAction->actionType, c.kind);
        // fieldTypes follows the record's message in every label kind.
        EXPECT_EQ(as<Fp2_KeyActionLabelSimple>(c.key->labelAction).fieldTypes, c.fieldTypes);
    }
    const auto& oneOfN = as<Fp2_KeyActionLabel1ofN>(SKEY_kOneOfN->labelAction);
    EXPECT_EQ(oneOfN.message, FP2_NO_MESSAGE);
    EXPECT_EQ(oneOfN.currentColor, 5);
    EXPECT_EQ(oneOfN.normalColor, 6);
    EXPECT_EQ(oneOfN.enumItem->num, 0);
    EXPECT_STREQ(as<Fp2_KeyActionLabelUnderline>(SKEY_kUnderline->labelAction).separator, "|");
    // An equal chain is written once.
    EXPECT_EQ(SKEY_kOne->pressedAction, SKEY_kTwoColoured->pressedAction);
}

TEST(GeneratedTable, SoftkeyStylesAndMenus) {
    // The style goes with the chains a softkey has. kTwoColoured is LAB_PRES and its helpAction is
    // null, whereas kOne has the longest style, and the engine tests see its select, press and
    // help chains run.
    EXPECT_EQ(SKEY_kHeader->keyStyle, FP2_SKEY_HEADER_ONLY);
    EXPECT_EQ(SKEY_kBlank->keyStyle, FP2_SKEY_BLANK);
    EXPECT_EQ(SKEY_kTwoColoured->keyStyle, FP2_SKEY_LAB_PRES);
    EXPECT_EQ(SKEY_kTwoPlain->keyStyle, FP2_SKEY_LAB_PRES_HELP);
    EXPECT_EQ(SKEY_kOne->keyStyle, FP2_SKEY_LAB_PRES_HELP_SEL);
    EXPECT_EQ(SKEY_kTwoColoured->helpAction, nullptr);
    EXPECT_NE(SKEY_kNeverSelectable->isSelectAction, nullptr);

    ASSERT_EQ(MENU_test_a->numSoftKeys, 6);
    EXPECT_EQ(*MENU_test_a->softKeys[0], SKEY_kOne);
    // The entry itself is null, not the softkey pointer it would lead to, so a walk over softKeys
    // must test the entry before dereferencing it. The position still counts towards numSoftKeys.
    EXPECT_EQ(MENU_test_a->softKeys[2], nullptr);   // an empty position
    EXPECT_NE(MENU_test_a->titleAction, nullptr);
    EXPECT_EQ(MENU_initial->numSoftKeys, 0);
    // Every menu has a writable cargo word of its own, 0 at start.
    EXPECT_NE(MENU_test_a->cargo, MENU_test_b->cargo);
    EXPECT_EQ(*MENU_test_b->cargo, 0);
}

TEST(GeneratedTable, ActiveFunctionKinds) {
    EXPECT_EQ(AFUN_plain->afType, FP2_GENERIC_AF);
    EXPECT_EQ(AFUN_mode->afType, FP2_ENUM_AF);
    EXPECT_EQ(fp2_enum(AFUN_mode)->fpEnum->count, 2);
    // An item's number is independent of its index: with a count of 2 the last index is 1, yet the
    // item there is number 3, the number that the enum assignment of KEY_AF_ACTIONS uses.
    EXPECT_EQ(fp2_enum(AFUN_mode)->fpEnum->enumItems[1]->num, 3);
    EXPECT_EQ(AFUN_flag->afType, FP2_ENUM_AF_TERM);
    EXPECT_NE(fp2_enumTerm(AFUN_flag)->units, nullptr);
    EXPECT_EQ(AFUN_step->rpga, FP2_NO_RPGA);
    EXPECT_EQ(*AFUN_power->discipline, DISC_test);

    // Fatal on a mismatch, because the test goes on to read this function through fp2_numeric.
    ASSERT_EQ(AFUN_power->afType, FP2_NUMERIC_AF);
    EXPECT_STREQ(AFUN_power->scpiLogStr, "POWer");
    EXPECT_EQ(AFUN_power->priority, 2);
    EXPECT_EQ(AFUN_power->rpga, 24);
    // The sub-operations in order: a number, an active function's value, a function's answer.
    ASSERT_EQ(AFUN_power->sopcCount, 3);
    // The asserted count of 3 and the null after the third link must agree, as the same list is
    // described both ways.
    const Fp2_Subopcode* s = AFUN_power->subop;
    EXPECT_EQ(s->subopType, FP2_NUM_SUBOP);
    EXPECT_EQ(s->num, 1);
    EXPECT_EQ(s->next->subopType, FP2_AF_SUBOP);
    EXPECT_EQ(*s->next->af, AFUN_mode);
    EXPECT_EQ(s->next->next->subopType, FP2_EXEC_SUBOP);
    EXPECT_EQ(s->next->next->next, nullptr);

    const Fp2_AFNumeric* n = fp2_numeric(AFUN_power);
    EXPECT_EQ(*n->stepsizeAF, AFUN_step);
    const Fp2_Units* u = n->units;
    const Fp2_UnitsCommon* c = u->unitCommon;
    ASSERT_EQ(c->suffCount, 4);
    EXPECT_EQ(*c->suffList[1], enginetest::SUFF_watt);
    ASSERT_EQ(c->tkeyCount, 2);
    EXPECT_EQ(c->tkeys[1].keyCode, 'J');
    EXPECT_EQ(c->tkeys[1].power, -3);
    EXPECT_EQ(*c->termKeyMenu, MENU_test_b);
    EXPECT_EQ(*u->currentSuffix, SUFFIXES_power);
    // Digit cursors: the first two suffixes share a store, the others have none.
    EXPECT_EQ(*u->currentCursorList[0], CURSOR_power);
    // Comparing the entries, not the values behind them, proves there is one store: a cursor
    // position written under either suffix is the one the other reads.
    EXPECT_EQ(u->currentCursorList[1], u->currentCursorList[0]);
    EXPECT_EQ(u->currentCursorList[2], nullptr);
}

TEST(GeneratedTable, SuffixesAndFormats) {
    // The start index 0 lies within the limits -3 to 2. A suffix without a digit cursor has
    // FP2_NO_CURSOR as its start instead.
    EXPECT_EQ(enginetest::SUFF_dbm->cursorIndexMin, -3);
    EXPECT_EQ(enginetest::SUFF_dbm->cursorIndexMax, 2);
    EXPECT_EQ(enginetest::SUFF_dbm->cursorIndexInit, 0);
    EXPECT_EQ(enginetest::SUFF_watt->cursorIndexInit, FP2_NO_CURSOR);
    EXPECT_EQ(enginetest::SUFF_dbm->base, 10);
    EXPECT_EQ(*enginetest::SUFF_dbm->termKeyMenu, MENU_test_b);
    // Linked suffixes: a store and its list, the list ends with a null store.
    const Fp2_LinkedSuff* l = enginetest::SUFF_dbm->linkedSuffs;
    // Two null endings are nested here. Record l[0] lists two suffixes and then null, and l[1]
    // closes the array of records with its null store, so a walk needs no count.
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(*l[0].suffCurrInfoPtr, SUFFIXES_linked);
    EXPECT_EQ(*l[0].suffPtr[0], enginetest::SUFF_db);
    EXPECT_EQ(*l[0].suffPtr[1], enginetest::SUFF_percent);
    EXPECT_EQ(l[0].suffPtr[2], nullptr);
    EXPECT_EQ(l[1].suffCurrInfoPtr, nullptr);
    // No linked suffixes means a null pointer, not an array holding only the terminator, so the
    // pointer has to be tested before the first record is read.
    EXPECT_EQ(enginetest::SUFF_watt->linkedSuffs, nullptr);

    const Fp2_Format* f = enginetest::SUFF_dbm->afFormat;
    EXPECT_EQ(*f->formatString, MESS_percent);
    EXPECT_EQ(f->digits, 4);
    EXPECT_EQ(f->leftPower, 3);
    EXPECT_EQ(f->rightPower, -2);
    EXPECT_EQ(f->engMult, FP2_POWER_NONE);
    EXPECT_EQ(f->leftPad, ' ');
    EXPECT_EQ(enginetest::SUFF_watt->afFormat->leftPad, '0');
    // A suffix may have no format at all, so afFormat needs a null test before its fields are
    // used.
    EXPECT_EQ(enginetest::SUFF_percent->afFormat, nullptr);
}

// Stands in for a function of the table that answers through a result word. It records which
// pointers arrived as five digits, 1 for non-null, in the order af, menu, u0, u1, u2, and leaves 6
// as its answer.
void userHandles(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle menu, std::ptrdiff_t* result, void* u0, void* u1,
                 void* u2) {
    calls().push_back(std::to_string(af != nullptr) + std::to_string(menu != nullptr) +
                      std::to_string(u0 != nullptr) + std::to_string(u1 != nullptr) + std::to_string(u2 != nullptr));
    *result = 6;
}

// The dispatchers hand a function the control handle's active-function
// handle, the menu handle and the first three user handles.
TEST(GeneratedTable, Dispatchers) {
    // The kernel comes up first, then the memory manager, then the engine that allocates from it;
    // the end of the test takes them down in reverse.
    kernelInit(KernelClock::Virtual);
    MemoryHandle mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
    // The 1 asks for initialisation and the null says there is no open handle whose storage could
    // be reused.
    Fp2_Handle fp = fp2_open(mm, table(), 1, nullptr);
    ASSERT_NE(fp, nullptr);
    auto* menu = static_cast<Fp2_MenuHandle>(fp->getHandle(fp, "menuHandle"));
    // The call log is shared with the table's own functions and the other tests, so it is emptied
    // just before the call under test.
    calls().clear();
    // The 6 comes back only if the dispatcher passes a result word and returns what the function
    // stored in it.
    EXPECT_EQ(table()->callRetValExec(fp, menu, userHandles), 6);
    EXPECT_EQ(calls(), std::vector<std::string>{"11100"});   // menuHandle registered, the two others not
    // The engine handle goes before mm, since closing it gives its blocks back to that memory
    // handle.
    fp->close(fp);
    mm->close(mm);
    kernelShutdown();
}

}  // namespace
