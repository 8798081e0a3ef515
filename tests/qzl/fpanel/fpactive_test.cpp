// The active-function module on the tests' table with the real evaluator:
// activation and the stack, disciplines per role, remembered units and
// cursors, the knob algorithm, values through the evaluator, and the pools.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qzl/fpanel/fp2_access.h"
#include "tests/qzl/fpanel/af_fixture.h"

using namespace enginetest;

namespace {

using ActiveFunctions = AFFixture;

// Drops the other records, such as the discipline being opened, and keeps the order of the two
// chains, so the tests can compare just these.
std::vector<std::string> topChains() {
    std::vector<std::string> out;
    for (const std::string& c : calls())
        if (c == "top AF" || c == "ntop AF") out.push_back(c);
    return out;
}

// Follows the three roles through two activations of equal priority, first for the keypad alone
// and then for all roles. The chains show when a discipline takes over and when one is left.
TEST_F(ActiveFunctions, EqualPriorityActivationReplacesTheTopAndReopensOnlyTheSelectedRoles) {
    activate(AFUN_level);
    EXPECT_EQ(topChains(), (std::vector<std::string>{"top AF"}));
    // Kept to recognise the same discipline later: one discipline serves keypad and step after an
    // activation for all roles.
    Fp2_DiscHandle powerDisc = af->keypadDiscipline;
    EXPECT_EQ(af->stepDiscipline, powerDisc);
    EXPECT_EQ(af->afStack[0].priority, 0);

    calls().clear();
    // Only a "top AF" is expected here, because power's discipline still serves the step and knob
    // roles and so is not left yet.
    ASSERT_EQ(af->activate(af, AFUN_count, FP2_ROLE_KEYPAD, &fp2_useTables), hap_OK);
    // The keypad gets its own discipline; step and knob keep power's.
    EXPECT_EQ(topChains(), (std::vector<std::string>{"top AF"}));
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), AFUN_count);
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_ALL), AFUN_count);
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_STEP), AFUN_level);
    EXPECT_EQ(af->stepDiscipline, powerDisc);
    EXPECT_EQ(af->afStack[1].priority, -1);  // nothing was pushed

    calls().clear();
    activate(AFUN_count);
    // Two disciplines are left this time, count's on the keypad and level's on step and knob,
    // which gives two "ntop AF" before the single "top AF" of the new one.
    EXPECT_EQ(topChains(), (std::vector<std::string>{"ntop AF", "ntop AF", "top AF"}));
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_RPG), AFUN_count);
}

TEST_F(ActiveFunctions, PushedItemsComeBackWithTheirDisciplinesAndAFifthPushDropsTheBottom) {
    // Slot 0 is the top. Three pushes move level from slot 0 to slot 3, and three pops bring it
    // back; a fourth push moves it off the end, so four pops find nothing.
    for (int pushes : {3, 4}) {
        SCOPED_TRACE(pushes);
        activate(AFUN_level);
        for (int i = 0; i < pushes; ++i) af->pushAFStack(af);
        EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), nullptr);
        EXPECT_EQ(af->keypadDiscipline, nullptr);
        for (int i = 0; i < pushes; ++i) af->popAFStack(af);
        Fp2_AFPtr expected = pushes == 3 ? AFUN_level : nullptr;
        EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), expected);
        // A discipline must be present exactly when a function is, so both are compared as yes or
        // no.
        EXPECT_EQ(af->keypadDiscipline != nullptr, expected != nullptr);
        af->clearAFStack(af);
    }
}

// Finishing an entry and cancelling it differ: the finished one writes 42 and keeps the only item
// on the stack, while cancel takes that item away.
TEST_F(ActiveFunctions, ADoneEntryOnTheOnlyItemLeavesItActiveAndWritesTheValue) {
    activate(AFUN_count);
    type("42");
    EXPECT_EQ(af->termKey(af, 0, nullptr), hap_FPDisciplineDone);
    EXPECT_EQ(count(), 42);
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), AFUN_count);
    EXPECT_EQ(key(QZL_CANCEL), hap_FPDisciplineCancel);
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), nullptr);
}

TEST_F(ActiveFunctions, ANegativePriorityClipsAtMostAStackDeep) {
    // A copy is needed because the priority of the table's own record is const. The stack refers
    // to this very copy, as the pointer comparison below shows.
    Fp2_AFNumeric low = *reinterpret_cast<const Fp2_AFNumeric*>(AFUN_count);
    low.header.priority = -3;
    ASSERT_EQ(af->activate(af, &low.header, FP2_ROLE_ALL, &fp2_useTables), hap_OK);
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), &low.header);
    // The value -3 lies below the -1 that an unused slot carries, yet the item lands in the top
    // slot and keeps its own priority.
    EXPECT_EQ(af->afStack[0].priority, -3);
}

TEST_F(ActiveFunctions, TerminatorKeyCodesComeFromTheUnitsTable) {
    struct Case {
        Qzl_Int16 code;
        double watts;
        const Fp2_SuffixData* units;
    };
    // '1': 0 dBm; '2': mW; '9' is not in the table: power 0, the units stay.
    for (const Case& c : {Case{'1', 0.005 * 0 + 3.1623e-3, SUFF_levelDbm}, Case{'2', 0.005, SUFF_levelWatt},
                          Case{'9', 5.0, SUFF_levelWatt}}) {
        // The order of the cases matters: '9' changes no units, so its 5 is read in the watts that
        // case '2' left behind. The expected values are 5 dBm = 10^0.5 mW = 3.1623 mW, then 5 mW =
        // 0.005 W, then 5 x 10^0 = 5 W.
        SCOPED_TRACE(c.code);
        activate(AFUN_level);
        type("5");
        EXPECT_EQ(af->keyCode(af, c.code, FP2_EZR_TKEY), hap_FPDisciplineDone);
        // The tolerance is relative, so the milliwatt cases are checked as tightly as the 5 W one;
        // for 0.005 W it is 5e-7.
        EXPECT_NEAR(watts(), c.watts, c.watts * 1e-4);
        EXPECT_EQ(af->getCurrSuffix(af, AFUN_level), c.units);
    }
}

TEST_F(ActiveFunctions, LinkedSuffixesFollowTheChosenUnits) {
    EXPECT_EQ(af->getCurrSuffix(af, AFUN_level), SUFF_levelDbm);
    // Puts the linked store on other units first, so that finding dBm there afterwards proves that
    // the choice made for level moved it.
    af->currSuffs[SUFFIXES_dbmOnly] = SUFF_levelWatt;
    EXPECT_TRUE(af->setCurrSuffix(af, AFUN_level, SUFF_levelDb));
    EXPECT_EQ(af->currSuffs[SUFFIXES_level], SUFF_levelDb);
    EXPECT_EQ(af->currSuffs[SUFFIXES_dbmOnly], SUFF_levelDbm);
    // The result tells whether the current suffix changed, so choosing the same one again answers
    // false.
    EXPECT_FALSE(af->setCurrSuffix(af, AFUN_level, SUFF_levelDb));  // nothing changes
    EXPECT_TRUE(af->setCurrSuffix(af, AFUN_level, SUFF_pct));
    EXPECT_EQ(af->getCurrSuffix(af, AFUN_level), SUFF_pct);
    // Without a suffix store the first suffix is the current one and stays.
    EXPECT_FALSE(af->setCurrSuffix(af, AFUN_freq, SUFF_levelDbm));
    EXPECT_EQ(af->getCurrSuffix(af, AFUN_freq), SUFF_hz);
    // The preset brings level back from percent to the dBm it had at the start of the test.
    af->instPresetInitialize(af);
    EXPECT_EQ(af->currSuffs[SUFFIXES_level], SUFF_levelDbm);
    EXPECT_EQ(af->currSuffs[SUFFIXES_spare], SUFF_levelWatt);
}

TEST_F(ActiveFunctions, DigitCursorMemories) {
    EXPECT_EQ(af->getCurrCursor(af, AFUN_level), -99);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_count), -99);
    // Each function has its own memory: setting 2 here must not show in the other frequency
    // function, which still answers 0.
    af->setCurrCursor(af, AFUN_freqNoKnob, 2);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_freqNoKnob), 2);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_freq), 0);
}

TEST_F(ActiveFunctions, TheKnobAlgorithmGoesOutOnlyForTheKnobsDiscipline) {
    activate(AFUN_freq);  // cursor mode: the table's cursor algorithm leaves the knob alone
    EXPECT_TRUE(knob.algorithms.empty());
    activate(AFUN_level);  // knob step mode: the AF's own algorithm
    activate(AFUN_name);
    EXPECT_EQ(knob.algorithms, (std::vector<Drvr_IoWord>{0, 5}));
    // A discipline opened for the keypad alone does not reach the knob.
    ASSERT_EQ(af->activate(af, AFUN_level, FP2_ROLE_KEYPAD, &fp2_useTables), hap_OK);
    // The keypad now has a discipline of its own, so 77 coming from it is dropped and the list
    // stays at two entries. The same call with the knob's discipline gets 78 through.
    af->setRPGA(af, af->keypadDiscipline, 77);
    EXPECT_EQ(knob.algorithms.size(), 2u);
    af->setRPGA(af, af->rpgDiscipline, 78);
    EXPECT_EQ(knob.algorithms.back(), 78);
}

TEST_F(ActiveFunctions, AnIncrementOfADbmFunctionIsAppliedInDbm) {
    // 0.001 W is 0 dBm, so adding 1 gives 1 dBm = 10^0.1 mW = 1.2589 mW. Added in watts, the same
    // increment would give 1.001 W. The value read back is in dBm as well.
    setWatts(0.001);
    ASSERT_EQ(fp2acc_incrFloat64(af, AFUN_level, 1.0, &fp2_useTables), hap_OK);
    EXPECT_NEAR(watts() / 0.001, 1.2589, 1e-4);
    EXPECT_NEAR(af->getFloat64(af, AFUN_level, &fp2_useTables), 1.0, 1e-9);
}

TEST_F(ActiveFunctions, StepsAndKnobGoToTheEvaluatorsRules) {
    setWatts(10);
    // One step of the frequency function moves the value by 0.5, from 10 to 10.5.
    EXPECT_EQ(af->stepAF(af, AFUN_freq, 1, &fp2_useTables), hap_OK);
    EXPECT_DOUBLE_EQ(watts(), 10.5);
    activate(AFUN_count);
    setCount(99);
    // 99 + 3 would be 102; the result is still hap_OK, so clipping does not count as a failure.
    EXPECT_EQ(af->RPG(af, 3), hap_OK);  // clipped at 100
    EXPECT_EQ(count(), 100);
    EXPECT_EQ(af->step(af, -1), hap_OK);
    EXPECT_EQ(count(), 99);
}

TEST_F(ActiveFunctions, TextsTitleAndOtherFormats) {
    char text[33];
    EXPECT_STREQ(af->getTitle(af, AFUN_level), "Power");
    EXPECT_EQ(af->format(af, AFUN_level, text, sizeof text, static_cast<Fp2_Formats>(3), &fp2_useTables), hap_fail);
    EXPECT_EQ(af->keyCode(af, '5', FP2_APPARENT_ASCII_KEY), hap_OK);  // no ASCII keys in this table
    setCount(7);
    ASSERT_EQ(af->format(af, AFUN_count, text, sizeof text, FP2_SOFTKEY_FORMAT, &fp2_useTables), hap_OK);
    EXPECT_STREQ(text, "7");
    EXPECT_EQ(af->getEnum(af, AFUN_level, &fp2_useTables), 0);  // no enumeration
    // NaN is unequal even to itself, so a function without a number has to be checked with isnan.
    EXPECT_TRUE(std::isnan(af->getFloat64(af, AFUN_name, &fp2_useTables)));
}

TEST_F(ActiveFunctions, CargoWordsAreKeptPerFunction) {
    // The variable's address is what matters, not its value: the same pointer must come back, and
    // a function that was never given one answers null.
    int word = 0;
    EXPECT_EQ(af->getAFCargo(af, AFUN_level), nullptr);
    af->setAFCargo(af, AFUN_level, &word);
    EXPECT_EQ(af->getAFCargo(af, AFUN_level), &word);
    EXPECT_EQ(af->getAFCargo(af, AFUN_count), nullptr);
}

// ---- sub-operations and requests ----
const Fp2_Subopcode third{nullptr, FP2_NUM_SUBOP, 3, nullptr, Fp2_RetValId::none};
// The chain is declared from its end because each link points to the next; read from first, it has
// three indices.
const Fp2_Subopcode second{&third, FP2_NUM_SUBOP, 2, nullptr, Fp2_RetValId::none};
const Fp2_Subopcode first{&second, FP2_NUM_SUBOP, static_cast<Qzl_IntAlign>(70000 & 0xFFFF), nullptr,
                          Fp2_RetValId::none};

TEST_F(ActiveFunctions, SubOperationIndicesAgainstTheExpectedCount) {
    struct Case {
        Fp2_Sopc sopc;
        Qzl_UInt16 expected;
        Qzl_Happening hap;
        Qzl_UInt16 count;
    };
    // These selectors carry their own indices with a count. With 2 against an expected 3 the call
    // fails, although the chain itself has three.
    Fp2_Sopc two{{FP2_USE_SOPC}};
    two.count = 2;
    Fp2_Sopc three{{FP2_USE_SOPC}};
    three.count = 3;
    three.values[0] = 70000;
    const Qzl_IntAlign given[] = {9, 8, 7};
    const Case cases[] = {
        {fp2u_tables, 2, hap_FPTooManySubOpCodes, 0},  // outputs not written
        {fp2u_tables, 4, hap_FPTooFewSubOpCodes, 3},
        {fp2u_tables, 3, hap_OK, 3},
        {two, 3, hap_FPTooFewSubOpCodes, 0},  // before any index is read
        {three, 3, hap_OK, 3},
        {fp2u_arrayPtr(given), 3, hap_OK, 3},
        {Fp2_Sopc{{static_cast<Fp2_SopcKind>(1)}}, 3, hap_FPTooFewSubOpCodes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sopc.type.kind) * 100 + c.expected);
        Qzl_IntAlign array[FP2_MAX_SUBOPS] = {};
        const Qzl_IntAlign* out = nullptr;
        // Starts at 99, which no case expects, so a match proves that the count was set, to 0
        // where no indices were delivered.
        Qzl_UInt16 n = 99;
        EXPECT_EQ(fp2u_genericGetSubops(&out, &n, &first, c.expected, af, array, c.sopc), c.hap);
        EXPECT_EQ(n, c.count);
        if (c.hap == hap_OK) {
            // With an array pointer the indices come from the given array, so the first is 9 and
            // not the one in the chain.
            EXPECT_EQ(out[0], c.sopc.type.kind == FP2_USE_ARRAY_PTR ? 9 : static_cast<Qzl_IntAlign>(70000));
        }
    }
    // No chain: no indices, whatever the selector.
    Se_FopN<1> fop{};
    Qzl_IntAlign array[FP2_MAX_SUBOPS];
    EXPECT_EQ(fp2u_buildAFFOP(fop.fop(), AFUN_count, af, SE_QUERY, nullptr, array, Fp2_Sopc{}), hap_OK);
    EXPECT_EQ(fop.subopcodes, nullptr);
}

TEST_F(ActiveFunctions, ACommandMarksTheMenusChangedEvenWhenItFailsAQueryNever) {
    // Clears the changes left by the fixture's set-up, so the flag found below can only come from
    // the command.
    fp->updateChanges(fp, FP2_CLEAR_CHANGES);
    Se_Parm bad{};
    bad.dataType = SE_DATA_BLOCK;  // no block behind a float
    Se_ParmOp* p = &bad.op;
    EXPECT_NE(fp2u_semEvaluate(af, AFUN_level, SE_COMMAND, &p, fp2u_tables), hap_OK);
    // The call returns the changes that stood before it and clears them, so this line both checks
    // the command and resets the flags for the query.
    EXPECT_EQ(fp->updateChanges(fp, FP2_CLEAR_CHANGES) & FP2_MENU_CHANGE, FP2_MENU_CHANGE);
    Se_Parm answer{};
    // The answer's data type and number type are filled in before the query is made.
    answer.f64.dataType = SE_DATA_NUMERIC;
    answer.f64.numType = SE_FLOAT64;
    // The pointer still refers to the bad parameter and must be moved to the answer.
    p = &answer.op;
    EXPECT_EQ(fp2u_semEvaluate(af, AFUN_level, SE_QUERY, &p, fp2u_tables), hap_OK);
    EXPECT_EQ(fp->updateChanges(fp, FP2_CLEAR_CHANGES) & FP2_MENU_CHANGE, 0);
}

// ---- pools ----
TEST_F(ActiveFunctions, OpeningADisciplineWithEveryPoolInUseLeavesTheRoleIdle) {
    // Three pools are taken to leave none for the activation, which then ends with no function on
    // the keypad.
    Fp2_MemoryPool* pools[3];
    for (Fp2_MemoryPool*& p : pools) p = fpa_memGetPool(af);
    activate(AFUN_level);
    EXPECT_EQ(af->getAFPtr(af, FP2_ROLE_KEYPAD), nullptr);
    // The pools are given back by hand, since the test took them itself and no discipline owns
    // them.
    for (Fp2_MemoryPool* p : pools) fpa_memReturnPool(af, p);
}

}  // namespace
