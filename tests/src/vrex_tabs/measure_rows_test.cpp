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
#include "tests/support/tree_lookup.h"
#include "tests/support/command_binding.h"

namespace {

using namespace tree_lookup;

struct MeasureRow {
    const char* header;
    bool query;
    int params;          // all optional
    int responses;
    Se_EngineAccess engine;
    Se_NaturalCEngine stub;  // the stub called (for a set engine, its hook)
    const Is_IdStruct* const* variable;  // the set engine's variable, or null
};

#define M(form) "MEAS:SCAL:POW:AC" form
#define C(form) "CONF:SCAL:POW:AC" form
#define F(form) "FETC:SCAL:POW:AC" form
#define R(form) "READ:SCAL:POW:AC" form
const MeasureRow measureRows[] = {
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
    for (const MeasureRow& r : measureRows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params, [&](int) { return r.params == 4; }, r.responses,
                  r.engine, r.stub, r.variable);
}

// The rows of the range, V2P and SERVice headers: their stubs are bound to
// built handlers; a state query (SE_QUERY_ENGINE) answers its variable.
// params 4 here: one optional parameter.
#define S(form) "SERV:SENS" form
const MeasureRow serviceRows[] = {
    {"SENS:POW:AC:RANG", false, 1, 0, SE_SET_ENGINE, W_sense_pow_ac_range_c, &IST_sense_pow_ac_range},
    {"SENS:POW:AC:RANG", true, 4, 1, SE_NATC_ENGINE, W_sense_pow_ac_range_q, nullptr},
    {"SENS:POW:AC:RANG:AUTO", false, 1, 0, SE_NATC_ENGINE, W_sense_pow_ac_range_auto_c, nullptr},
    {"SENS:POW:AC:RANG:AUTO", true, 0, 1, SE_NATC_ENGINE, W_sense_pow_ac_range_auto_q, nullptr},
    {"SENS:V2P", false, 1, 0, SE_SET_ENGINE, W_sens_v2p, &IST_sense_v2p_override},
    {"SENS:V2P", true, 0, 1, SE_QUERY_ENGINE, nullptr, nullptr},
    {"SERV:SNUM", true, 0, 1, SE_NATC_ENGINE, W_serv_snum_q, nullptr},
    {"SERV:VERS:PROC", false, 1, 0, SE_SET_ENGINE, W_serv_vers_proc, &IST_serv_vers_proc},
    {"SERV:VERS:PROC", true, 0, 1, SE_QUERY_ENGINE, nullptr, nullptr},
    {"SERV:VERS:SYST", false, 1, 0, SE_SET_ENGINE, W_serv_vers_syst, &IST_serv_vers_syst},
    {"SERV:VERS:SYST", true, 0, 1, SE_QUERY_ENGINE, nullptr, nullptr},
    {"SERV:MET:BOAR:SNUM", true, 0, 1, SE_NATC_ENGINE, W_serv_met_boar_snum, nullptr},
    {"SERV:MET:BOAR2:PNUM", true, 0, 1, SE_NATC_ENGINE, W_serv_met_boar_pnum, nullptr},
    {S(":TYPE"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_type, nullptr},
    {S(":SNUM"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_snum, nullptr},
    {S(":TNUM"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_tnum, nullptr},
    {S(":CDAT"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_cdat, nullptr},
    {S(":CPL"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_cpl, nullptr},
    {S(":FREQ:MAX"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_freq_max_q, nullptr},
    {S(":FREQ:MIN"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_freq_min_q, nullptr},
    {S(":POW:AVER:MAX"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_pow_aver_max_q, nullptr},
    {S(":POW:PEAK:MAX"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_pow_peak_max_q, nullptr},
    {S(":POW:USAB:MAX"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_pow_usab_max_q, nullptr},
    {S(":POW:USAB:MIN"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_pow_usab_min_q, nullptr},
    {S(":POW:SWIT"), true, 0, 2, SE_NATC_ENGINE, W_serv_sens_pow_switch, nullptr},
    {S(":RADC"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_radc_q, nullptr},
    {S("3:RADC"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_usb_radc_q, nullptr},
    {S(":CALF"), false, 1, 0, SE_NATC_ENGINE, W_serv_sens_cal_factor_c, nullptr},
    {S(":CALF"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_cal_factor_q, nullptr},
    {S(":PCAL"), false, 1, 0, SE_NATC_ENGINE, W_serv_sens_pcal_factor_c, nullptr},
    {S(":PCAL"), true, 0, 1, SE_NATC_ENGINE, W_serv_sens_pcal_factor_q, nullptr},
    {S(":CORR:STAT"), false, 1, 0, SE_NATC_ENGINE, W_serv_dsp_v2p_corr_stat_c, nullptr},
    {S(":CORR:STAT"), true, 0, 1, SE_NATC_ENGINE, W_serv_dsp_v2p_corr_stat_q, nullptr},
    {"SERV:CAL:ADJ:FINE", false, 1, 0, SE_NATC_ENGINE, W_setRefCalPotFine, nullptr},
    {"SERV:CAL:ADJ:FINE", true, 0, 1, SE_NATC_ENGINE, W_getRefCalPotFine, nullptr},
    {"SERV:CAL:ADJ:COUR", false, 1, 0, SE_NATC_ENGINE, W_setRefCalPotCourse, nullptr},
    {"SERV:CAL:ADJ:COUR", true, 0, 1, SE_NATC_ENGINE, W_getRefCalPotCourse, nullptr},
    {"SERV:STAT", false, 1, 0, SE_NATC_ENGINE, W_serv_warm_start_c, nullptr},
    {"SERV:STAT", true, 0, 1, SE_NATC_ENGINE, W_serv_warm_start_q, nullptr},
    {"SERV:DISP:VGA", false, 1, 0, SE_NATC_ENGINE, W_serv_disp_vga_c, nullptr},
    {"SERV:DISP:VGA", true, 0, 1, SE_NATC_ENGINE, W_serv_disp_vga_q, nullptr},
    {"SERV:DISP:BSCR", false, 1, 0, SE_NATC_ENGINE, W_serv_disp_bscreen_c, nullptr},
    {"SERV:DISP:BSCR:SEC:ACT", false, 1, 0, SE_NATC_ENGINE, W_serv_disp_bscr_sec_act_c, nullptr},
    {"SERV:DISP:BSCR:SEC:DEAC", false, 1, 0, SE_NATC_ENGINE, W_serv_disp_bscr_sec_deact_c, nullptr},
    {"SERV:BATT:TEMP", true, 0, 1, SE_NATC_ENGINE, W_serv_batt_temp_q, nullptr},
    {"SERV:BATT:TIME", true, 0, 1, SE_NATC_ENGINE, W_serv_batt_remaining_time_q, nullptr},
    {"SERV:BATT:CHAR", true, 0, 1, SE_NATC_ENGINE, W_serv_batt_remaining_charge_q, nullptr},
    {"SERV:BATT:CAP", true, 0, 1, SE_NATC_ENGINE, W_serv_batt_remaining_capacity_q, nullptr},
    {"SERV:BACK:MODE", false, 1, 0, SE_NATC_ENGINE, W_serv_back_mode_c, nullptr},
    {"SERV:BACK:MODE", true, 0, 1, SE_NATC_ENGINE, W_serv_back_mode_q, nullptr},
    {"SERV:BACK:BRIG", false, 1, 0, SE_NATC_ENGINE, W_serv_back_brigthness_c, nullptr},
    {"SERV:BACK:BRIG", true, 0, 1, SE_NATC_ENGINE, W_serv_back_brigthness_q, nullptr},
    {"SERV:FAN:FULL", false, 1, 0, SE_NATC_ENGINE, W_serv_fan_full_c, nullptr},
    {"SERV:FAN:FULL", true, 0, 1, SE_NATC_ENGINE, W_serv_fan_full_q, nullptr},
    {"SERV:LAN:PHOS", false, 0, 0, SE_NATC_ENGINE, W_serv_lan_preset_hostname, nullptr},
    {"SERV:SEC:ERAS", false, 0, 0, SE_NATC_ENGINE, W_serv_secure_erase, nullptr},
};
#undef S

TEST(ServiceRows, HeadersCallTheirHandlersStubs) {
    for (const MeasureRow& r : serviceRows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params == 4 ? 1 : r.params, [&](int) { return r.params == 4; },
                  r.responses, r.engine, r.stub, r.variable);
}

}  // namespace
