// The instrument's active functions as the generated table holds them: the
// kinds, descriptors and groups, the knob words, the chains, the
// sub-operations, units and stores, read back from the records.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "selectors.h"

namespace afcheck {
namespace {

// The list holds the addresses of record pointers, hence the extra dereference. The result keeps
// the table's order, and the tests below walk all of the table through it.
std::vector<Fp2_AFPtr> afs() {
    const Fp2_ActiveInfo* info = afTable->activeInfo;
    std::vector<Fp2_AFPtr> out;
    for (int i = 0; i < info->numAfuns; ++i) out.push_back(*info->afunList[i]);
    return out;
}

// Follows the links and does not use sopcCount, so that the stored count can be checked against
// the real length.
int subopCount(Fp2_AFPtr af) {
    int n = 0;
    for (const Fp2_Subopcode* s = af->subop; s != nullptr; s = s->next) ++n;
    return n;
}

TEST(ActiveFunctionCatalogue, KindsAndDescriptors) {
    std::map<Fp2_AFTypes, int> kinds;
    // Keyed by the address of the discipline record, so two active functions fall into one group
    // only if they share that very record and have the same kind.
    std::map<std::pair<const Fp2_DisciplineData*, Fp2_AFTypes>, int> groups;
    for (Fp2_AFPtr af : afs()) {
        ++kinds[af->afType];
        ++groups[{*af->discipline, af->afType}];
    }
    EXPECT_EQ(afs().size(), 248u);
    // The three kinds add up to the whole table: 141 + 87 + 20 = 248. A kind that does not occur
    // reads as 0, because the map creates the missing entry.
    EXPECT_EQ(kinds[FP2_NUMERIC_AF], 141);
    EXPECT_EQ(kinds[FP2_ENUM_AF], 87);
    EXPECT_EQ(kinds[FP2_GENERIC_AF], 20);
    EXPECT_EQ(kinds[FP2_ENUM_AF_TERM], 0);
    // The rows split the kinds counted above: numeric 110 + 26 + 2 + 2 + 1 = 141, enumerations 59
    // + 28 = 87, generic 7 + 7 + 6 = 20.
    const std::vector<std::tuple<const Fp2_DisciplineData*, Fp2_AFTypes, int>> expected{
        {DISC_std_float64, FP2_NUMERIC_AF, 110},      {DISC_std_enum, FP2_ENUM_AF, 59},
        {DISC_std_boolean, FP2_ENUM_AF, 28},          {DISC_std_int32, FP2_NUMERIC_AF, 26},
        {DISC_quillon_stringRecall, FP2_GENERIC_AF, 7}, {DISC_std_int32, FP2_GENERIC_AF, 7},
        {DISC_std_string, FP2_GENERIC_AF, 6},         {DISC_std_int32Decimal, FP2_NUMERIC_AF, 2},
        {DISC_std_uint8Decimal, FP2_NUMERIC_AF, 2},   {DISC_std_int16Decimal, FP2_NUMERIC_AF, 1}};
    int total = 0;
    for (auto [disc, kind, count] : expected) {
        // The running total serves as the label of a failing row: "group 169" is the third one,
        // after 110 + 59.
        EXPECT_EQ((groups[{disc, kind}]), count) << "group " << total;
        total += count;
    }
    EXPECT_EQ(total, 248);
    // Catches a pair of discipline and kind that occurs in the table but has no row above.
    EXPECT_EQ(groups.size(), expected.size());
}

TEST(ActiveFunctionCatalogue, SharedFieldsAndKnobWords) {
    // The active functions whose rpga word differs from the 0 that the others hold. One that gains
    // or loses this word has to be added or removed here.
    const std::set<Fp2_AFPtr> noKnobStep{AFUN_lanHostNameStr,  AFUN_lanDomainNameStr, AFUN_sorrelTrigSourceEnum,
                                         AFUN_triggerModeTemp, AFUN_editTriggerTemp,  AFUN_trigAcquisitionChA,
                                         AFUN_trigAcquisitionChB, AFUN_trigSource,    AFUN_editFileName,
                                         AFUN_editTableName,   AFUN_backlightMode};
    // A set drops duplicates, so the size shows that the names stand for eleven different records.
    EXPECT_EQ(noKnobStep.size(), 11u);
    for (Fp2_AFPtr af : afs()) {
        EXPECT_EQ(af->rpga, noKnobStep.count(af) ? -987654320 : 0);
        EXPECT_EQ(af->priority, 0);
        EXPECT_EQ(af->scpiLogStr, nullptr);
        EXPECT_EQ(af->cargo, nullptr);
        EXPECT_NE(af->title, nullptr);
        if (af->afType == FP2_NUMERIC_AF) {
            EXPECT_EQ(fp2_numeric(af)->stepsizeAF, nullptr);
            // Fatal, because the next line reads through this pointer.
            ASSERT_NE(fp2_numeric(af)->units, nullptr);
            EXPECT_EQ(fp2_numeric(af)->units->unitCommon->tkeyCount, 0);
        }
    }
}

TEST(ActiveFunctionCatalogue, TopAndNotTopChains) {
    // Each chain is one EXEC of a generated body; the other records have none.
    const std::map<Fp2_AFPtr, std::pair<Fp2_ExecFunction, Fp2_ExecFunction>> chains{
        {AFUN_triggerModeTemp, {W_a_fp_execute_0, nullptr}},
        {AFUN_editTriggerTemp, {W_b_fp_execute_0, nullptr}},
        {AFUN_mytimeGatingStart, {W_c_fp_execute_0, W_d_fp_execute_0}},
        {AFUN_mytimeGatingLength, {W_e_fp_execute_0, W_f_fp_execute_0}},
        {AFUN_trigSource, {W_g_fp_execute_0, nullptr}}};
    // Turns an action into the function it runs, with null for no action. The record's exec field
    // is resolved through afTable_actions, and the cast to the EXEC record relies on the action
    // type checked before it. The null test on next holds each chain to a single action.
    auto exec = [](Fp2_KeyActionPtr a) -> Fp2_ExecFunction {
        if (a == nullptr) return nullptr;
        EXPECT_EQ(a->actionType, FP2_KEY_EXEC);
        EXPECT_EQ(a->next, nullptr);
        return fp2_execOf(&afTable_actions, reinterpret_cast<const Fp2_KeyActionExec*>(a)->exec);
    };
    int withChains = 0;
    for (Fp2_AFPtr af : afs()) {
        auto it = chains.find(af);
        bool has = af->topAction != nullptr || af->ntopAction != nullptr;
        withChains += has;
        // An active function not named in the map must have neither action; for the others both
        // are compared, including the null ones.
        if (it == chains.end()) {
            EXPECT_FALSE(has);
            continue;
        }
        EXPECT_EQ(exec(af->topAction), it->second.first);
        EXPECT_EQ(exec(af->ntopAction), it->second.second);
    }
    // Also notices an active function that is in the map but not in the table, which the loop
    // would never meet.
    EXPECT_EQ(withChains, 5);
}

TEST(ActiveFunctionCatalogue, SubOperationChains) {
    std::map<int, int> byLength;
    for (Fp2_AFPtr af : afs()) {
        ++byLength[subopCount(af)];
        // The stored count has to be kept equal to the number of linked records.
        EXPECT_EQ(subopCount(af), af->sopcCount);
        for (const Fp2_Subopcode* s = af->subop; s != nullptr; s = s->next) {
            EXPECT_NE(s->subopType, FP2_AF_SUBOP);
            // The kind of sub-operation tells which field counts: num for a fixed number from 1 to
            // 4, exec for a function that has to resolve through the table's actions.
            if (s->subopType == FP2_NUM_SUBOP) {
                EXPECT_TRUE(s->num >= 1 && s->num <= 4);
            }
            if (s->subopType == FP2_EXEC_SUBOP) {
                EXPECT_NE(fp2_retValOf(&afTable_actions, s->exec), nullptr);
            }
        }
    }
    // The three lengths cover the table: 119 + 100 + 29 = 248.
    EXPECT_EQ(byLength[0], 119);
    EXPECT_EQ(byLength[1], 100);
    EXPECT_EQ(byLength[2], 29);
    // Only the lengths 0, 1 and 2 occur; a longer chain would add a fourth key.
    EXPECT_EQ(byLength.size(), 3u);
    // The gate's selector follows the channel's.
    ASSERT_EQ(subopCount(AFUN_timeGatingLength3), 2);
    // Order matters in a chain: the first link resolves to the channel's selector and the second
    // to the gate's.
    EXPECT_EQ(fp2_retValOf(&afTable_actions, AFUN_timeGatingLength3->subop->exec), W_b_fp_execRet_0);
    EXPECT_EQ(fp2_retValOf(&afTable_actions, AFUN_timeGatingLength3->subop->next->exec), W_m_fp_execRet_0);
    EXPECT_EQ(AFUN_freqChD_CED_USB->subop->num, 4);
}

// Each units record: how many active functions share it, its suffixes and
// the terminator-key menu the units or their suffix name.
TEST(ActiveFunctionCatalogue, Units) {
    // Counts by the address of the common record. Active functions with Fp2_Units of their own can
    // still share one of these.
    std::map<const Fp2_UnitsCommon*, int> users;
    for (Fp2_AFPtr af : afs())
        if (af->afType == FP2_NUMERIC_AF) ++users[fp2_numeric(af)->units->unitCommon];
    struct Case {
        Fp2_AFPtr af;  // one active function of the units
        int users;
        int suffixes;
        Fp2_MenuCell menu;        // the units' terminator-key menu
        Fp2_MenuCell suffixMenu;  // the first suffix's
    };
    // One row stands for one common record, except the LAN address row, which stands for twelve
    // with one user each. Counted that way the users add up to 141, the number of numeric active
    // functions.
    const Case cases[] = {
        {AFUN_pavo_Ombrel_Channel_channel, 24, 1, nullptr, nullptr},
        {AFUN_LAN_DNS2_IP_addr3, 1, 1, nullptr, nullptr},
        {AFUN_anaMax, 9, 4, nullptr, nullptr},
        {AFUN_relLevelMagDbmW, 2, 2, nullptr, nullptr},
        {AFUN_afun_linear_editing, 1, 2, nullptr, nullptr},
        {AFUN_traceMin_dBm, 3, 1, nullptr, nullptr},
        {AFUN_trigAutoLevel, 3, 1, nullptr, nullptr},
        {AFUN_offsetChC_CED_USB, 11, 1, nullptr, nullptr},
        {AFUN_trigHysteresis, 2, 1, nullptr, nullptr},
        {AFUN_editTableOffsetdB, 1, 1, nullptr, nullptr},
        {AFUN_editTableOffset, 7, 1, nullptr, nullptr},
        {AFUN_CCDFtraceCtrl_ScaleDiv, 7, 1, nullptr, nullptr},
        {AFUN_afun_ccdf_yscalePer, 1, 1, nullptr, nullptr},
        {AFUN_editTableOffsetPct, 1, 1, nullptr, nullptr},
        {AFUN_traceMax_W, 3, 1, nullptr, nullptr},
        {AFUN_traceYScaleDiv_dB, 1, 1, nullptr, &MENU_dBTempTerminationMenu},
        {AFUN_traceYScaleDiv_W, 1, 1, nullptr, &MENU_wattsTempTerminationMenu},
        {AFUN_editTableFreq, 19, 1, nullptr, nullptr},
        {AFUN_my_freqChB_CED, 2, 1, &MENU_myfrequencyTerminationMenu, nullptr},
        {AFUN_trigHoldoff, 5, 1, nullptr, nullptr},
        {AFUN_timeGatingLength4, 9, 1, nullptr, nullptr},
        {AFUN_traceXScaleDiv, 1, 1, nullptr, &MENU_secTempTerminationMenu},
        {AFUN_mytimeGatingLength, 2, 1, &MENU_myTimeTerminationMenu, nullptr},
        {AFUN_marker2RefAutoGate3Setting, 8, 1, nullptr, nullptr},
        {AFUN_sampleCounts, 1, 1, nullptr, nullptr},
        {AFUN_getAddress, 1, 2, nullptr, nullptr},
        {AFUN_feed2_gate, 3, 2, nullptr, nullptr},
        {AFUN_videoAvgCount, 1, 2, nullptr, nullptr},
    };
    int records = 0;
    for (const Case& c : cases) {
        const Fp2_UnitsCommon* u = fp2_numeric(c.af)->units->unitCommon;
        // Should the record not be among those counted, the lookup adds it with 0 users, and both
        // this check and the size check at the end fail.
        EXPECT_EQ(users[u], c.users) << "units of active function " << records;
        EXPECT_EQ(u->suffCount, c.suffixes);
        EXPECT_EQ(u->termKeyMenu, c.menu);
        // A terminator-key menu can hang on the units or on a suffix. Only the first suffix is
        // looked at, and no row has a menu in both places.
        EXPECT_EQ((*u->suffList[0])->termKeyMenu, c.suffixMenu);
        // The LAN row counts for twelve records, so the 28 rows give 27 + 12 = 39.
        records += c.af == AFUN_LAN_DNS2_IP_addr3 ? 12 : 1;
    }
    EXPECT_EQ(users.size(), static_cast<std::size_t>(records));
}

// The suffix records the units list: two of them have a digit cursor.
TEST(ActiveFunctionCatalogue, SuffixesAndDigitCursors) {
    // A set of addresses, so a suffix used by several units counts once.
    std::set<const Fp2_SuffixData*> suffixes;
    for (Fp2_AFPtr af : afs()) {
        if (af->afType != FP2_NUMERIC_AF) continue;
        const Fp2_UnitsCommon* u = fp2_numeric(af)->units->unitCommon;
        for (int i = 0; i < u->suffCount; ++i) suffixes.insert(*u->suffList[i]);
    }
    EXPECT_EQ(suffixes.size(), 42u);
    std::map<const Fp2_SuffixData*, std::array<int, 3>> cursors;
    for (const Fp2_SuffixData* s : suffixes) {
        EXPECT_EQ(s->base, 10);
        // Kept as minimum, maximum and initial index. Suffixes that start at FP2_NO_CURSOR are
        // left out.
        if (s->cursorIndexInit != FP2_NO_CURSOR) cursors[s] = {s->cursorIndexMin, s->cursorIndexMax, s->cursorIndexInit};
    }
    // SUFF_myhz allows the six positions from -3 to 2 and starts at 0. SUFF_myMilliSeconds has a
    // range of 0 to 0 and starts parked, which is a different value from having no cursor.
    EXPECT_EQ(cursors, (std::map<const Fp2_SuffixData*, std::array<int, 3>>{
                           {SUFF_myhz, {-3, 2, 0}}, {SUFF_myMilliSeconds, {0, 0, FP2_CURSOR_PARKED}}}));
    // Only the two channel frequencies keep their digit cursors.
    for (Fp2_AFPtr af : afs()) {
        if (af->afType != FP2_NUMERIC_AF) continue;
        const Fp2_Units* u = fp2_numeric(af)->units;
        // A cursor list belongs to an active function's own Fp2_Units, not to the common record,
        // so it can differ between users of the same units.
        bool own = af == AFUN_my_freqChA_CED || af == AFUN_my_freqChB_CED;
        EXPECT_EQ(u->currentCursorList != nullptr, own);
    }
    // Different first entries give each channel a cursor of its own; with a shared one, moving the
    // cursor of channel A would move that of channel B.
    EXPECT_NE(fp2_numeric(AFUN_my_freqChA_CED)->units->currentCursorList[0],
              fp2_numeric(AFUN_my_freqChB_CED)->units->currentCursorList[0]);
}

// The enumerations: every Boolean names 0 and 1; the lists that differ from
// their state variable's range are as given.
TEST(ActiveFunctionCatalogue, Enumerations) {
    // Returns the numbers in the order of the table, so the comparisons below check order as well
    // as content. The cast holds only for active functions of kind FP2_ENUM_AF, which the loop
    // below makes sure of before it calls this.
    auto values = [](Fp2_AFPtr af) {
        const Fp2_Enum* e = reinterpret_cast<const Fp2_AFEnum*>(af)->fpEnum;
        std::vector<int> v;
        for (int i = 0; i < e->count; ++i) v.push_back(static_cast<int>(e->enumItems[i]->num));
        return v;
    };
    for (Fp2_AFPtr af : afs()) {
        if (af->afType != FP2_ENUM_AF) continue;
        ASSERT_NE(reinterpret_cast<const Fp2_AFEnum*>(af)->fpEnum, nullptr);
        // Booleans are enumerations told apart by their discipline alone; their list must be 0
        // first, then 1.
        if (*af->discipline == DISC_std_boolean) {
            EXPECT_EQ(values(af), (std::vector<int>{0, 1}));
        }
    }
    // A list need not start at 0 or hold more than one item: AFUN_relLevel offers only 2, and the
    // reference position runs from 1 to 3.
    const std::vector<std::pair<Fp2_AFPtr, std::vector<int>>> lists{
        {AFUN_relLevel, {2}},
        {AFUN_editTriggerTemp, {0, 1}},
        {AFUN_cmdSets, {0, 1, 2, 3, 4, 5}},
        {AFUN_afun_current_watts_multiplier, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {AFUN_pavo_SystemHardkey_comms_spectrum_yRefPosition, {1, 2, 3}},
        {AFUN_trigSource, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {AFUN_perpetualGatingThreeChB, {0, 1}},
        {AFUN_resolution, {0, 1, 2, 3, 4}},
    };
    for (const auto& [af, v] : lists) EXPECT_EQ(values(af), v);
    // The trigger sources share one enumeration.
    EXPECT_EQ(reinterpret_cast<const Fp2_AFEnum*>(AFUN_trigSource)->fpEnum,
              reinterpret_cast<const Fp2_AFEnum*>(AFUN_sorrelTrigSourceEnum)->fpEnum);
}

}  // namespace
}  // namespace afcheck
