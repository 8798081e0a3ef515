// The command-table rows of the measurement headers (MEASure?, CONFigure,
// FETCh?, READ?, INITiate, ABORt) against the list their handlers' own
// descriptions give: the form, the parameters and responses, the engine and
// the binding stub it calls, which is bound to the handler (a built handler,
// not the not-implemented placeholder).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/vrex_tabs/command_rows.h"

namespace {

using namespace command_rows;

using Stub = Qzl_Happening (*)(Is_Handle, void**, const Se_Fop*, Se_Parm**);

struct Row {
    const char* header;
    bool query;
    int params;          // all optional
    int responses;
    Se_EngineAccess engine;
    Stub stub;           // the stub called (for a set engine, its hook)
    const Is_IdStruct* const* variable;  // the set engine's variable, or null
};

#define M(form) "MEAS:SCAL:POW:AC" form
#define C(form) "CONF:SCAL:POW:AC" form
#define F(form) "FETC:SCAL:POW:AC" form
#define R(form) "READ:SCAL:POW:AC" form
const Row rows[] = {
    {M(""), true, 4, 1, SE_NATC_ENGINE, W_meas_scal_pow_ac_q, nullptr},
    {M(":REL"), true, 4, 1, SE_NATC_ENGINE, W_meas_scal_pow_ac_rel_q, nullptr},
    {M(":DIFF"), true, 4, 1, SE_NATC_ENGINE, W_meas_scal_pow_ac_diff_q, nullptr},
    {M(":DIFF:REL"), true, 4, 1, SE_NATC_ENGINE, W_meas_scal_pow_ac_diff_rel_q, nullptr},
    {M(":RAT"), true, 4, 1, SE_NATC_ENGINE, W_meas_scal_pow_ac_ratio_q, nullptr},
    {M(":RAT:REL"), true, 4, 1, SE_NATC_ENGINE, W_meas_scal_pow_ac_rat_rel_q, nullptr},
    {C(""), false, 4, 0, SE_NATC_ENGINE, W_conf_scal_pow_ac_c, nullptr},
    {C(":REL"), false, 4, 0, SE_NATC_ENGINE, W_conf_scal_pow_ac_rel_c, nullptr},
    {C(":DIFF"), false, 4, 0, SE_NATC_ENGINE, W_conf_scal_pow_ac_diff_c, nullptr},
    {C(":DIFF:REL"), false, 4, 0, SE_NATC_ENGINE, W_conf_scal_pow_ac_diff_rel_c, nullptr},
    {C(":RAT"), false, 4, 0, SE_NATC_ENGINE, W_conf_scal_pow_ac_rat_c, nullptr},
    {C(":RAT:REL"), false, 4, 0, SE_NATC_ENGINE, W_conf_scal_pow_ac_rat_rel_c, nullptr},
    {"CONF", true, 0, 3, SE_NATC_ENGINE, W_conf_q, nullptr},
    {F(""), true, 4, 1, SE_NATC_ENGINE, W_fetc_scal_pow_ac_q, nullptr},
    {F(":REL"), true, 4, 1, SE_NATC_ENGINE, W_fetc_scal_pow_ac_rel_q, nullptr},
    {F(":DIFF"), true, 4, 1, SE_NATC_ENGINE, W_fetc_scal_pow_ac_diff_q, nullptr},
    {F(":DIFF:REL"), true, 4, 1, SE_NATC_ENGINE, W_fetc_scal_pow_ac_diff_rel_q, nullptr},
    {F(":RAT"), true, 4, 1, SE_NATC_ENGINE, W_fetc_scal_pow_ac_rat_q, nullptr},
    {F(":RAT:REL"), true, 4, 1, SE_NATC_ENGINE, W_fetc_scal_pow_ac_rat_rel_q, nullptr},
    {R(""), true, 4, 1, SE_NATC_ENGINE, W_read_scal_pow_ac_q, nullptr},
    {R(":REL"), true, 4, 1, SE_NATC_ENGINE, W_read_scal_pow_ac_q_rel, nullptr},
    {R(":DIFF"), true, 4, 1, SE_NATC_ENGINE, W_read_scal_pow_ac_q_diff, nullptr},
    {R(":DIFF:REL"), true, 4, 1, SE_NATC_ENGINE, W_read_scal_pow_ac_q_diff_rel, nullptr},
    {R(":RAT"), true, 4, 1, SE_NATC_ENGINE, W_read_scal_pow_ac_q_rat, nullptr},
    {R(":RAT:REL"), true, 4, 1, SE_NATC_ENGINE, W_read_scal_pow_ac_q_rat_rel, nullptr},
    {"INIT:IMM", false, 0, 0, SE_NATC_ENGINE, W_init_imm_c, nullptr},
    {"INIT:CONT", false, 1, 0, SE_SET_ENGINE, W_init_cont_c, &IST_init_continuous},
    {"INIT:CONT", true, 0, 1, SE_NATC_ENGINE, W_init_cont_q, nullptr},
    {"INIT:IMM:SEQ", false, 0, 0, SE_NATC_ENGINE, W_init_imm_seq_c, nullptr},
    {"INIT:CONT:SEQ", false, 1, 0, SE_NATC_ENGINE, W_init_cont_seq_c, nullptr},
    {"INIT:CONT:SEQ", true, 0, 1, SE_NATC_ENGINE, W_init_cont_seq_q, nullptr},
    {"INIT:CONT:ALL", false, 1, 0, SE_NATC_ENGINE, W_init_cont_all_c, nullptr},
    {"INIT:CONT:ALL", true, 0, 1, SE_NATC_ENGINE, W_init_cont_all_q, nullptr},
    {"INIT:IMM:ALL", false, 0, 0, SE_NATC_ENGINE, W_init_imm_all_c, nullptr},
    {"ABOR", false, 0, 0, SE_NATC_ENGINE, W_abor_c, nullptr},
};
#undef M
#undef C
#undef F
#undef R

TEST(MeasureRows, HeadersCallTheirHandlersStubs) {
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.header) + (r.query ? "?" : ""));
        const Scpi_TreeNodeStruct* node = find(inst_scpi->tree, split(r.header));
        ASSERT_NE(node, nullptr);
        const Scpi_ParamInfo& form = node->treenode_info->infonode_param_info[r.query ? 1 : 0];
        ASSERT_TRUE(form.terminal_node);
        EXPECT_EQ(count(form.parameter_list), r.params);
        for (int i = 0; i < count(form.parameter_list); ++i)
            EXPECT_EQ(form.parameter_list[i]->optional != 0, r.params == 4) << "parameter " << i + 1;
        if (r.query) {
            EXPECT_EQ(count(node->treenode_info->infonode_response_info), r.responses);
        }
        ASSERT_NE(node->fcod, nullptr);
        const Se_EngineBody* body = r.query ? (*node->fcod)->query : (*node->fcod)->command;
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->access & SE_ENGINE_MASK, r.engine);
        if (r.engine == SE_SET_ENGINE) {
            EXPECT_EQ(reinterpret_cast<const void*>(body->engine.set->natCEngine),
                      reinterpret_cast<const void*>(r.stub));
            EXPECT_EQ(*body->engine.set->parameters[0]->isid, *r.variable);
        } else {
            EXPECT_EQ(reinterpret_cast<const void*>(body->engine.stub), reinterpret_cast<const void*>(r.stub));
        }
    }
}

}  // namespace
