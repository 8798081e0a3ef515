// The command-table rows of the measurement-path service headers (zero
// set, peak and CW linearity, CW settling, the path checks) against the
// list their handlers' own descriptions give: the form, the parameters and
// responses, the engine and the binding stub it calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/scpi/result_format.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/command_binding.h"
#include "tests/support/tree_lookup.h"

namespace {

using namespace tree_lookup;

// One expected row of the command table. The rows below fill it by position, so a field added,
// removed or moved here has to be matched in every initialiser; neighbouring fields of the same
// type, such as the two counts, would swap without a compile error.
struct PathTestRow {
    const char* header;
    // Part of the row's identity along with the header: CW:LIN:AIN is listed once as a command
    // with no responses and once as a query with 4, each with its own stub.
    bool query;
    int params;
    // Zero for each command form listed and at least 1 for each query.
    int responses;
    Se_EngineAccess engine;
    Se_NaturalCEngine stub;
    // Holds the address of the IST_ pointer, not its value, so building this table does not depend
    // on that pointer having been initialised first. ZDEF is the one row that sets it.
    const Is_IdStruct* const* variable;   // the set engine's variable, or null
};

// Joins adjacent string literals, so D("CW:PCH") becomes "DIAG*:BIST:CW:PCH"; the argument must
// itself be a literal. The SERV and DIAG*:SELF rows lie outside this prefix and are spelled in
// full.
#define D(h) "DIAG*:BIST:" h
// Both ZSET headers share one stub, while the two LIN headers have a stub each and differ in
// parameters: 1 for peak, none for CW.
const PathTestRow pathTestRows[] = {
    {"SERV:BIST:PEAK*:ZSET", false, 0, 0, SE_NATC_ENGINE, W_peakZeroSet, nullptr},
    {"SERV:BIST:CW*:ZSET", false, 0, 0, SE_NATC_ENGINE, W_peakZeroSet, nullptr},
    {"SERV:BIST:PEAK*:LIN", false, 1, 0, SE_NATC_ENGINE, W_peakLinearity, nullptr},
    {"SERV:BIST:CW*:LIN", false, 0, 0, SE_NATC_ENGINE, W_cwLinearity, nullptr},
    {D("ZDEF"), false, 1, 0, SE_SET_ENGINE, W_setZeroIterations, &IST_zeroSetIterations},
    {D("PEAK:ZERO"), true, 0, 4, SE_NATC_ENGINE, W_getPeakZeros, nullptr},
    {D("PEAK:GRAT"), true, 0, 3, SE_NATC_ENGINE, W_getPeakGainRatioValues, nullptr},
    {D("PEAK:DSET"), true, 0, 3, SE_NATC_ENGINE, W_getPeakDACSettings, nullptr},
    {D("PEAK:PCH"), true, 0, 1, SE_NATC_ENGINE, W_checkPeakPath, nullptr},
    {D("CW:PCH"), true, 0, 1, SE_NATC_ENGINE, W_checkCWPath, nullptr},
    {D("PEAK:LIN:PREP"), false, 2, 0, SE_NATC_ENGINE, W_prepPeakLin, nullptr},
    {D("PEAK:LIN:RADC"), true, 0, 1, SE_NATC_ENGINE, W_getRADCVal, nullptr},
    {D("PEAK:LIN:CAV"), true, 0, 1, SE_NATC_ENGINE, W_getCalADCVal, nullptr},
    {D("PEAK:LIN:SIZE"), true, 0, 1, SE_NATC_ENGINE, W_getPeakLinSize, nullptr},
    {D("PEAK:LIN:CDAC"), true, 0, 1, SE_NATC_ENGINE, W_getPeakLinCdac, nullptr},
    {D("PEAK:LIN:CADC"), true, 0, 1, SE_NATC_ENGINE, W_getPeakLinCadc, nullptr},
    {D("PEAK:LIN:FADC"), true, 0, 1, SE_NATC_ENGINE, W_getPeakLinFadc, nullptr},
    {D("PEAK:LIN:PERR"), true, 0, 1, SE_NATC_ENGINE, W_getPeakLinPerr, nullptr},
    {D("PEAK:PULS:PREP"), false, 7, 0, SE_NATC_ENGINE, W_prepPeakPulse, nullptr},
    {D("PEAK:PULS:TRAC"), true, 1, 1, SE_NATC_ENGINE, W_getPeakPulseTrace, nullptr},
    {D("PEAK:BW:SEL"), false, 1, 0, SE_NATC_ENGINE, W_setPeakBWFilter, nullptr},
    {D("CW:LIN:AOUT"), false, 0, 0, SE_NATC_ENGINE, W_cwLinearityTest, nullptr},
    {D("CW:LIN:AIN"), false, 0, 0, SE_NATC_ENGINE, W_cwLinearityAttnIn, nullptr},
    {D("CW:LIN:AIN"), true, 0, 4, SE_NATC_ENGINE, W_getCWLinAttenIn, nullptr},
    {D("CW:LIN:AOUT"), true, 0, 4, SE_NATC_ENGINE, W_getCWLinAttenOut, nullptr},
    {D("CW:LIN:AOUT:CDAC"), true, 0, 1, SE_NATC_ENGINE, W_getCWLinAttenOutCdac, nullptr},
    {D("CW:LIN:AOUT:MEAS"), true, 0, 1, SE_NATC_ENGINE, W_getCWLinAttenOutMeas, nullptr},
    {D("CW:LIN:AOUT:MRANG"), true, 0, 1, SE_NATC_ENGINE, W_getCWLinAttenOutMeterRange, nullptr},
    {D("CW:LIN:AIN:PERR"), true, 0, 1, SE_NATC_ENGINE, W_getCWLinAttenInPerr, nullptr},
    {D("CW:LIN:PREP"), false, 1, 0, SE_NATC_ENGINE, W_prepCwLinearity, nullptr},
    {D("CW:LIN:CWAD"), true, 0, 1, SE_NATC_ENGINE, W_getCWAdcVal, nullptr},
    {D("CW:RCAT"), false, 1, 0, SE_NATC_ENGINE, W_setRangeCalAtten, nullptr},
    {D("CW:SETT"), true, 1, 1, SE_NATC_ENGINE, W_cwSettling, nullptr},
    {D("CW:STR"), true, 0, 1, SE_NATC_ENGINE, W_cwSettlingTrace, nullptr},
    {"DIAG*:SELF:CW:AOUT:CDAC", true, 0, 1, SE_NATC_ENGINE, W_getCWLinTestAoutCDAC, nullptr},
    {"DIAG*:SELF:CW:AIN:MEAS", true, 0, 1, SE_NATC_ENGINE, W_getCWLinTestAinMeas, nullptr},
};
#undef D

TEST(PathTestRows, HeadersCallTheirHandlersStubs) {
    // A new row in the table is checked here without further code.
    for (const PathTestRow& r : pathTestRows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params, nullptr, r.responses, r.engine, r.stub, r.variable);
}

// PULS:TRAC? answers its trace as a block: the handler's float is the code
// the service trace formatter reads the channel and the resolution from.
TEST(PathTestRows, PulseTraceAnswersTheServiceTraceBlock) {
    const Scpi_TreeNodeStruct* node = find(inst_scpi->tree, split("DIAG*:BIST:PEAK:PULS:TRAC"));
    // The fatal form ends the test here, so a header that is not found is reported instead of
    // being dereferenced on the next line.
    ASSERT_NE(node, nullptr);
    const Scpi_Response* r = node->treenode_info->infonode_response_info;
    ASSERT_NE(r, nullptr);
    // Index 0 is the sole response, as the table's row for this header expects 1. Casting both
    // sides to plain addresses lets routines of different declared types be compared, so this
    // checks which function is bound and not its signature.
    EXPECT_EQ(reinterpret_cast<const void*>(r[0].format_routine),
              reinterpret_cast<const void*>(&diag_trac_data_form_binary));
}

}  // namespace
