// The command-table rows of the DISPlay, OUTPut (recorders, also reached as
// DIAGnostic:RECorder, and the power reference) and PSTatistic:CCDF headers
// against what their handlers' descriptions give: the form, the parameter
// count and whether it may be left out, the responses, the engine and the
// binding stub it calls, bound to the built handler (not the not-implemented
// placeholder), and the state variable a set or state engine keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/tree_lookup.h"
#include "tests/support/command_binding.h"

namespace {

using namespace tree_lookup;

// The choice is made once per row and holds for each of its parameters, so a row cannot mix the
// two. Rows with no parameters carry MANDATORY simply to fill the field.
enum Opt { MANDATORY, OPTIONAL };
// Rows are filled by position through CMD and QRY, so a member added, moved or removed here needs
// the same change in both macros. A header with both forms takes two rows, told apart by the query
// flag.
struct OutputRow {
    const char* header;
    bool query;
    int params;
    Opt opt;
    int responses;
    // Decides which of the next two fields are filled: STUB rows have a stub and a null variable,
    // STATE rows a variable and a null stub, SET rows both.
    Se_EngineAccess engine;
    Se_NaturalCEngine stub;  // the stub called (a set engine's hook); null for a state engine
    // Holds the address of the table's pointer, as in &IST_recorderMin, so filling the rows does
    // not read that pointer and does not depend on it being initialised first.
    const Is_IdStruct* const* variable;  // a set or state engine's variable
};

// In the table SET appears only on commands and STATE only on queries, while STUB serves both
// forms.
constexpr Se_EngineAccess SET = SE_SET_ENGINE, STUB = SE_NATC_ENGINE, STATE = SE_QUERY_ENGINE;
// Fixes the response count at 0 and the parameters as mandatory. CMD("DISP:ENAB", 1, SET,
// W_disp_enab, &IST_disp_enab) becomes {"DISP:ENAB", false, 1, MANDATORY, 0, SET, W_disp_enab,
// &IST_disp_enab}.
#define CMD(h, n, e, s, v) {h, false, n, MANDATORY, 0, e, s, v}
// Takes two arguments more than CMD, the parameter choice o and the response count r: 0,
// MANDATORY, 2 is a query without parameters that answers two values.
#define QRY(h, n, o, r, e, s, v) {h, true, n, o, r, e, s, v}
// Gives eight rows for one recorder root. The prefix must be a string literal, since it is joined
// to the next one when compiled: "OUTP:REC" ":LIM:LOW". Both roots get the same stubs and
// variables, so a root bound differently fails. The last row has no comma because the place of use
// supplies it.
#define REC(p)                                                                                   \
    CMD(p ":FEED", 1, STUB, W_recorderFeed_c, nullptr),                                          \
        QRY(p ":FEED", 0, MANDATORY, 1, STUB, W_recorderFeed_q, nullptr),                        \
        CMD(p ":LIM:LOW", 1, SET, W_recorderMin, &IST_recorderMin),                              \
        QRY(p ":LIM:LOW", 0, MANDATORY, 1, STATE, nullptr, &IST_recorderMin),                    \
        CMD(p ":LIM:UPP", 1, SET, W_recorderMax, &IST_recorderMax),                              \
        QRY(p ":LIM:UPP", 0, MANDATORY, 1, STATE, nullptr, &IST_recorderMax),                    \
        CMD(p ":STAT", 1, SET, W_recorderOutputState, &IST_recorderOutput),                      \
        QRY(p ":STAT", 0, MANDATORY, 1, STATE, nullptr, &IST_recorderOutput)
// Four rows that ANAL and MET share, stubs and variables included. These are the only queries
// whose parameter may be left out, and they answer through a stub although the matching command
// keeps a state variable.
#define METER(k)                                                                                 \
    CMD("DISP:WIND:" k ":LOW", 1, SET, W_disp_wind_met_low_c, &IST_disp_wind_met_low),          \
        QRY("DISP:WIND:" k ":LOW", 1, OPTIONAL, 1, STUB, W_disp_wind_met_low_q, nullptr),       \
        CMD("DISP:WIND:" k ":UPP", 1, SET, W_disp_wind_met_upp_c, &IST_disp_wind_met_upp),      \
        QRY("DISP:WIND:" k ":UPP", 1, OPTIONAL, 1, STUB, W_disp_wind_met_upp_q, nullptr)
// Joins literals, so P(":DAT:MAX") is "PST:CCDF:DAT:MAX"; the form must bring its own leading
// colon.
#define P(form) "PST:CCDF" form
// A set command does not imply a STATE query: DISP:SCR:FORM sets IST_displayFormat but is read
// back through a stub. Some headers have one form only, such as the query :DAT and the command
// :STOR:REF's neighbour :TRAC:MARK:SET.
const OutputRow outputRows[] = {
    CMD("DISP:ENAB", 1, SET, W_disp_enab, &IST_disp_enab),
    QRY("DISP:ENAB", 0, MANDATORY, 1, STATE, nullptr, &IST_disp_enab),
    CMD("DISP:SCR:FORM", 1, SET, W_disp_screen_format_c, &IST_displayFormat),
    QRY("DISP:SCR:FORM", 0, MANDATORY, 1, STUB, W_disp_screen_format_q, nullptr),
    METER("ANAL"),
    METER("MET"),
    CMD("DISP:WIND:FORM", 1, SET, W_disp_wind_form, &IST_disp_wind_form),
    QRY("DISP:WIND:FORM", 0, MANDATORY, 1, STUB, W_disp_wind_form_q, nullptr),
    CMD("DISP:WIND:NUM:RES", 1, SET, W_disp_wind_res_uint16_c, &IST_disp_subop_conv_uint16),
    QRY("DISP:WIND:NUM:RES", 0, MANDATORY, 1, STUB, W_disp_wind_res_uint16_q, nullptr),
    CMD("DISP:WIND:SEL", 0, STUB, W_disp_wind_sel, nullptr),
    QRY("DISP:WIND:SEL", 0, MANDATORY, 1, STUB, W_disp_wind_sel_q, nullptr),
    CMD("DISP:WIND:STAT", 1, SET, W_disp_wind_stat, &IST_disp_wind_stat),
    QRY("DISP:WIND:STAT", 0, MANDATORY, 1, STATE, nullptr, &IST_disp_wind_stat),
    CMD("DISP:WIND:TRAC:FEED", 1, STUB, W_disp_wind_trace_feed_c, nullptr),
    QRY("DISP:WIND:TRAC:FEED", 0, MANDATORY, 1, STUB, W_disp_wind_trace_feed_q, nullptr),
    REC("OUTP:REC"),
    REC("DIAG*:REC"),
    CMD("OUTP:REC:LIM:AUTO", 1, STUB, W_recorderAutoScaleState_c, nullptr),
    QRY("OUTP:REC:LIM:AUTO", 0, MANDATORY, 1, STUB, W_recorderAutoScaleState_q, nullptr),
    CMD("OUTP:ROSC:STAT", 1, SET, W_outp_rosc_state, &IST_outp_rosc_state),
    QRY("OUTP:ROSC:STAT", 0, MANDATORY, 1, STATE, nullptr, &IST_outp_rosc_state),
    CMD(P(":CONT"), 1, STUB, W_ccdf_cont_c, nullptr),
    QRY(P(":CONT"), 0, MANDATORY, 1, STUB, W_ccdf_cont_q, nullptr),
    CMD(P(":COUN"), 1, STUB, W_ccdf_count_c, nullptr),
    QRY(P(":COUN"), 0, MANDATORY, 1, STUB, W_ccdf_count_q, nullptr),
    QRY(P(":DAT"), 0, MANDATORY, 1, STUB, W_ccdf_trac_data_q, nullptr),
    CMD(P(":DAT:MAX"), 1, SET, W_ccdf_trac_data_max, &IST_ccdf_max),
    QRY(P(":DAT:MAX"), 0, MANDATORY, 1, STATE, nullptr, &IST_ccdf_max),
    CMD(P(":GAUS:MARK:SET"), 0, STUB, W_ccdf_gauss_marker_c, nullptr),
    CMD(P(":GAUS:STAT"), 1, SET, W_ccdf_state_gauss_c, &IST_gauss_trace_state),
    QRY(P(":GAUS:STAT"), 0, MANDATORY, 1, STATE, nullptr, &IST_gauss_trace_state),
    QRY(P(":MARK:DAT"), 0, MANDATORY, 2, STUB, W_ccdf_marker_data_q, nullptr),
    QRY(P(":MARK:DEL"), 0, MANDATORY, 2, STUB, W_ccdf_marker_delta_q, nullptr),
    CMD(P(":MARK:X"), 1, SET, W_ccdf_marker_posXdB_c, &IST_ccdf_marker_posXdB),
    QRY(P(":MARK:X"), 0, MANDATORY, 1, STATE, nullptr, &IST_ccdf_marker_posXdB),
    CMD(P(":MARK:Y"), 1, SET, W_ccdf_marker_posY_c, &IST_ccdf_marker_posY),
    QRY(P(":MARK:Y"), 0, MANDATORY, 1, STATE, nullptr, &IST_ccdf_marker_posY),
    QRY(P(":POW"), 1, MANDATORY, 1, STUB, W_ccdf_power_q, nullptr),
    QRY(P(":PROB"), 1, MANDATORY, 1, STUB, W_ccdf_prob_q, nullptr),
    QRY(P(":REF:DAT"), 0, MANDATORY, 2, STUB, W_ccdf_trac_ref_data_q, nullptr),
    CMD(P(":REF:MARK:SET"), 0, STUB, W_ccdf_ref_marker_c, nullptr),
    QRY(P(":REF:POW:AVER"), 0, MANDATORY, 1, STUB, W_ccdf_ref_power_avg_q, nullptr),
    QRY(P(":REF:POW:PEAK"), 0, MANDATORY, 1, STUB, W_ccdf_ref_power_peak_q, nullptr),
    QRY(P(":REF:POW:PTAV"), 0, MANDATORY, 1, STUB, W_ccdf_ref_power_peakavg_q, nullptr),
    CMD(P(":REF:STAT"), 1, SET, W_ccdf_state_ref_c, &IST_ref_trace_state),
    QRY(P(":REF:STAT"), 0, MANDATORY, 1, STATE, nullptr, &IST_ref_trace_state),
    CMD(P(":STOR:REF"), 0, STUB, W_ccdf_store_ref_c, nullptr),
    QRY(P(":STOR:REF"), 0, MANDATORY, 1, STUB, W_ccdf_store_ref_q, nullptr),
    QRY(P(":TAB"), 0, MANDATORY, 10, STUB, W_ccdf_table_q, nullptr),
    CMD(P(":TRAC:MARK:SET"), 0, STUB, W_ccdf_trace_marker_c, nullptr),
    QRY(P(":TRAC:POW:AVER"), 0, MANDATORY, 1, STUB, W_ccdf_trace_power_avg_q, nullptr),
    QRY(P(":TRAC:POW:PEAK"), 0, MANDATORY, 1, STUB, W_ccdf_trace_power_peak_q, nullptr),
    QRY(P(":TRAC:POW:PTAV"), 0, MANDATORY, 1, STUB, W_ccdf_trace_power_peakavg_q, nullptr),
    CMD(P(":TRAC:STAT"), 1, SET, W_ccdf_state_trace_channel_c, &IST_ccdf_chan_trace_status),
    QRY(P(":TRAC:STAT"), 0, MANDATORY, 1, STATE, nullptr, &IST_ccdf_chan_trace_status),
};
#undef CMD
#undef QRY
#undef REC
#undef METER
#undef P

// The check runs from the table to the tree, so a new row is covered without further code, but a
// header that is in the tree and not listed above goes unnoticed.
TEST(OutputRows, HeadersCallTheirHandlersStubs) {
    // The lambda ignores the parameter index it is given and answers from the row's single choice.
    for (const OutputRow& r : outputRows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params, [&](int) { return r.opt == OPTIONAL; }, r.responses,
                  r.engine, r.stub, r.variable);
}

}  // namespace
