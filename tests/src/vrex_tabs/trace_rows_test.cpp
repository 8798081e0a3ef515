// The command-table rows of the gate, trace and TRACe headers against their
// handlers' descriptions: the form, the parameters (which of them may be
// left out) and responses, the engine and the binding stub it calls, or the
// state variable the set engine stores before its hook runs.
#include <gtest/gtest.h>

#include <string>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/scpi/result_format.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/tree_lookup.h"
#include "tests/support/command_binding.h"

namespace {

using namespace tree_lookup;

// One expected form of a header. The command and the query are separate rows because they differ
// in more than direction: SENS:SWE:TIME as a command has one required parameter and goes through
// the set engine, while as a query it has one optional parameter, one response and a stub called
// directly.
struct TraceRow {
    const char* header;
    // The header text carries no question mark, so this flag alone tells apart two rows with the
    // same header.
    bool query;
    // Counts the optional parameters too, so a row with params 1 and optional 1 may be sent with
    // no parameter at all.
    int params;
    unsigned optional;  // bit i: parameter i may be left out
    int responses;
    Se_EngineAccess engine;
    Se_NaturalCEngine stub;  // the stub called (for a set engine, its hook)
    // Holds the address of the IST_ pointer, not its value, so building this array does not read
    // the pointer. It must be non-null exactly when engine is SE_SET_ENGINE.
    const Is_IdStruct* const* variable;  // the set engine's variable, or null
};

// Rules to keep when adding a row: a query uses SE_NATC_ENGINE and has at least one response, a
// command has none. Two headers may share a handler: SENS:TRAC:UNIT and TRAC:UNIT name the same
// hook and the same variable, so a change to either binding must be made in both rows.
const TraceRow traceRows[] = {
    {"SENS:SWE:AUTO", false, 1, 0, 0, SE_NATC_ENGINE, W_sense_autoGating_c, nullptr},
    {"SENS:SWE:AUTO", true, 0, 0, 1, SE_NATC_ENGINE, W_sense_autoGating_q, nullptr},
    {"SENS:SWE:AUTO:REF", false, 1, 0, 0, SE_NATC_ENGINE, W_sense_autoGatingRef_c, nullptr},
    {"SENS:SWE:AUTO:REF", true, 0, 0, 1, SE_NATC_ENGINE, W_sense_autoGatingRef_q, nullptr},
    {"SENS:SWE:OFFS:TIME", false, 1, 0, 0, SE_SET_ENGINE, W_sense_timeGatingStart_c, &IST_sense_timeGatingStart},
    {"SENS:SWE:OFFS:TIME", true, 1, 1, 1, SE_NATC_ENGINE, W_sense_timeGatingStart_q, nullptr},
    {"SENS:SWE:TIME", false, 1, 0, 0, SE_SET_ENGINE, W_sense_timeGatingLength_c, &IST_sense_timeGatingLength},
    {"SENS:SWE:TIME", true, 1, 1, 1, SE_NATC_ENGINE, W_sense_timeGatingLength_q, nullptr},
    {"SENS:TRAC:AUT", false, 0, 0, 0, SE_NATC_ENGINE, W_sens_trac_autoscale_c, nullptr},
    {"SENS:TRAC:LIM:LOW", false, 1, 0, 0, SE_SET_ENGINE, W_sens_trac_lim_low_c, &IST_sens_trac_lim_low},
    {"SENS:TRAC:LIM:LOW", true, 1, 1, 1, SE_NATC_ENGINE, W_sens_trac_lim_low_q, nullptr},
    {"SENS:TRAC:LIM:UPP", false, 1, 0, 0, SE_SET_ENGINE, W_sens_trac_lim_upp_c, &IST_sens_trac_lim_upp},
    {"SENS:TRAC:LIM:UPP", true, 1, 1, 1, SE_NATC_ENGINE, W_sens_trac_lim_upp_q, nullptr},
    {"SENS:TRAC:OFFS:TIME", false, 1, 0, 0, SE_SET_ENGINE, W_sens_trac_offs_time_c, &IST_sense_traceStart},
    {"SENS:TRAC:OFFS:TIME", true, 1, 1, 1, SE_NATC_ENGINE, W_sens_trac_offs_time_q, nullptr},
    {"SENS:TRAC:TIME", false, 1, 0, 0, SE_SET_ENGINE, W_sens_trac_time_c, &IST_sense_traceLength},
    {"SENS:TRAC:TIME", true, 1, 1, 1, SE_NATC_ENGINE, W_sens_trac_time_q, nullptr},
    {"SENS:TRAC:UNIT", false, 1, 0, 0, SE_SET_ENGINE, W_trac_unit_c, &IST_trac_unit},
    {"SENS:TRAC:X:SCAL:PDIV", false, 1, 0, 0, SE_NATC_ENGINE, W_sens_traceXScaleDiv_bp_c, nullptr},
    {"SENS:TRAC:X:SCAL:PDIV", true, 1, 1, 1, SE_NATC_ENGINE, W_sens_traceXScaleDiv_bp_q, nullptr},
    {"SENS:TRAC:Y:SCAL:PDIV", false, 1, 0, 0, SE_NATC_ENGINE, W_sens_traceYScaleDiv_bp_c, nullptr},
    {"SENS:TRAC:Y:SCAL:PDIV", true, 1, 1, 1, SE_NATC_ENGINE, W_sens_traceYScaleDiv_bp_q, nullptr},
    {"TRAC:DATA", true, 1, 0, 1, SE_NATC_ENGINE, W_trac_data_bin_q, nullptr},
    {"TRAC:DEC", false, 1, 0, 0, SE_SET_ENGINE, W_trac_dec_stat_c, &IST_trac_decimation_state},
    {"TRAC:DEF:DUR:REF", false, 1, 1, 0, SE_NATC_ENGINE, W_meascfg_durref_c, nullptr},
    {"TRAC:DEF:DUR:REF", true, 0, 0, 1, SE_NATC_ENGINE, W_meascfg_durref_q, nullptr},
    {"TRAC:DEF:TRAN:REF", false, 2, 3, 0, SE_NATC_ENGINE, W_meascfg_instref_c, nullptr},
    {"TRAC:DEF:TRAN:REF", true, 0, 0, 2, SE_NATC_ENGINE, W_meascfg_instref_q, nullptr},
    {"TRAC:MEAS:INST:REF", true, 1, 0, 1, SE_NATC_ENGINE, W_measinst_ref_q, nullptr},
    {"TRAC:MEAS:PULS:DCYC", true, 0, 0, 1, SE_NATC_ENGINE, W_pulse_dutyCycle_q, nullptr},
    {"TRAC:MEAS:PULS:DUR", true, 0, 0, 1, SE_NATC_ENGINE, W_pulse_width_q, nullptr},
    {"TRAC:MEAS:PULS:FREQ", true, 0, 0, 1, SE_NATC_ENGINE, W_pulse_frequency_q, nullptr},
    {"TRAC:MEAS:PULS:PER", true, 0, 0, 1, SE_NATC_ENGINE, W_pulse_period_q, nullptr},
    {"TRAC:MEAS:PULS:SEP", true, 0, 0, 1, SE_NATC_ENGINE, W_pulse_separation_q, nullptr},
    {"TRAC:MEAS:REF", true, 1, 0, 1, SE_NATC_ENGINE, W_trace_reference, nullptr},
    {"TRAC:MEAS:TRAN:NEG:DUR", true, 0, 0, 1, SE_NATC_ENGINE, W_fall_time_q, nullptr},
    {"TRAC:MEAS:TRAN:NEG:OCC", true, 0, 0, 1, SE_NATC_ENGINE, W_fall_occurance_q, nullptr},
    {"TRAC:MEAS:TRAN:POS:DUR", true, 0, 0, 1, SE_NATC_ENGINE, W_rise_time_q, nullptr},
    {"TRAC:MEAS:TRAN:POS:OCC", true, 0, 0, 1, SE_NATC_ENGINE, W_rise_occurance_q, nullptr},
    {"TRAC:STAT", false, 1, 0, 0, SE_SET_ENGINE, W_trac_stat_c, &IST_trac_stat},
    {"TRAC:UNIT", false, 1, 0, 0, SE_SET_ENGINE, W_trac_unit_c, &IST_trac_unit},
};

TEST(TraceRows, HeadersCallTheirHandlersStubs) {
    // The optional mask is passed on as a yes-or-no question about a parameter's index. For
    // TRAC:DEF:TRAN:REF the mask is 3, so indexes 0 and 1 both answer true and both parameters may
    // be left out; a mask of 1 answers true for index 0 only.
    for (const TraceRow& r : traceRows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params, [&](int i) { return ((r.optional >> i) & 1) != 0; },
                  r.responses, r.engine, r.stub, r.variable);
}

// The trace block is written by its own formatter, not as a number.
TEST(TraceRows, TraceDataAnswersABlock) {
    const Scpi_TreeNodeStruct* node = find(inst_scpi->tree, split("TRAC:DATA"));
    // A header that is not found ends the test here, before the node is dereferenced.
    ASSERT_NE(node, nullptr);
    // Exactly one response is required, which matches the TRAC:DATA row above and makes index 0
    // below a valid entry.
    ASSERT_EQ(count(node->treenode_info->infonode_response_info), 1);
    // Compares the address of the formatter only; the formatter is not run, so the block's
    // contents are not tested here.
    EXPECT_EQ(node->treenode_info->infonode_response_info[0].format_routine, &trac_data_form_binary);
}

// The settings that the channels, the front panel and the display apply
// through the evaluator reach the same handlers.
TEST(TraceRows, FrontPanelCodesReachTheHandlers) {
    // These entries are reached by function code instead of by header, so they need no tree
    // lookup. The two limit codes expect hooks of their own, different from those in the
    // SENS:TRAC:LIM rows, while the trace state code expects the very hook of the TRAC:STAT row.
    const struct {
        Se_Fcode fcode;
        Se_NaturalCEngine hook;
    } codes[] = {
        {FCOD_fcod_sens_trac_lim_low_fp, W_sens_trac_lim_low_c_fp},
        {FCOD_fcod_sens_trac_lim_upp_fp, W_sens_trac_lim_upp_c_fp},
        {FCOD_fcod_trac_stat, W_trac_stat_c},
    };
    // The ASSERT checks leave the whole test, so a code with a missing body or another engine
    // keeps the later codes from being checked; a wrong hook is only reported and the loop goes
    // on.
    for (const auto& c : codes) {
        const Se_EngineBody* body = c.fcode->command;
        ASSERT_NE(body, nullptr);
        // The engine kind is only part of access, hence the mask. It has to be confirmed before
        // the next line, which reads the body through its set-engine member.
        ASSERT_EQ(body->access & SE_ENGINE_MASK, SE_SET_ENGINE);
        // Both function pointers are turned into plain addresses, so the check is that they are
        // the same function, and neither is called.
        EXPECT_EQ(reinterpret_cast<const void*>(body->engine.set->natCEngine), reinterpret_cast<const void*>(c.hook));
    }
}

}  // namespace
