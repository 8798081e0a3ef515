// The command-table rows of the DIAGnostic headers whose handlers drive the
// acquisition path, dump the correction tables, reach the EEPROMs and drive
// the meter, against the list their handlers' own descriptions give: the
// form, the parameters (all, and the optional ones) and responses, the
// engine and the binding stub it calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/command_binding.h"

namespace {

// An entry's short form; a keyword that takes any suffix ("DIAG*") without the star.
std::string shortForm(const char* entryName) {
    std::string s(entryName);
    if (!s.empty() && s.back() == '*') s.pop_back();
    return s;
}

// The node of a header spelled with short forms; a numbered keyword is named
// with its number ("PEEK2") or without it (its first copy).
const Scpi_TreeNodeStruct* findShortHeader(const Scpi_TreeStruct* level, const std::string& header) {
    const Scpi_TreeNodeStruct* node = nullptr;
    size_t start = 0;
    for (;;) {
        size_t colon = header.find(':', start);
        std::string k = header.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (level == nullptr) return nullptr;
        node = nullptr;
        for (int i = 0; i < level->size && node == nullptr; ++i)
            if (k == shortForm(level->treeEntry[i].entryName)) node = level->treeEntry[i].entryNode;
        if (node == nullptr) return nullptr;
        if (colon == std::string::npos) return node;
        level = node->next_level;
        start = colon + 1;
    }
}

int count(const Scpi_Param* const* list) {
    int n = 0;
    while (list != nullptr && list[n] != nullptr) ++n;
    return n;
}
int optional(const Scpi_Param* const* list) {
    int n = 0;
    for (int i = 0; i < count(list); ++i) n += list[i]->optional != 0;
    return n;
}
int count(const Scpi_Response* list) {
    int n = 0;
    while (list != nullptr && list[n].format_routine != nullptr) ++n;
    return n;
}

struct DiagRow {
    const char* header;
    bool query;
    int params;
    int optionalParams;
    int responses;
    Se_EngineAccess engine;
    Se_NaturalCEngine stub;  // the stub called (for a set engine, its hook)
    const Is_IdStruct* const* variable;  // the set engine's variable, or null
};

const DiagRow diagRows[] = {
    {"DIAG:BIST:SENS:STAT", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_bist_sensor_attached, nullptr},
    {"DIAG:BW:HIGH", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_q, nullptr},
    {"DIAG:BW:HIGH:DEL", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_delay_q, nullptr},
    {"DIAG:BW:HIGH:NCOE", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_ncoefficients_q, nullptr},
    {"DIAG:BW:LOW", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_q, nullptr},
    {"DIAG:BW:LOW:DEL", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_delay_q, nullptr},
    {"DIAG:BW:LOW:NCOE", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_ncoefficients_q, nullptr},
    {"DIAG:BW:MED", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_q, nullptr},
    {"DIAG:BW:MED:DEL", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_delay_q, nullptr},
    {"DIAG:BW:MED:NCOE", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_bw_ncoefficients_q, nullptr},
    {"DIAG:CORR:TABL:FDLC", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_fdlc, nullptr},
    {"DIAG:CORR:TABL:TC", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_TC_correction, nullptr},
    {"DIAG:CORR:TABL:V2P:POW", false, 67, 0, 0, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_pow_c, nullptr},
    {"DIAG:CORR:TABL:V2P:POW", true, 2, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_pow_q, nullptr},
    {"DIAG:CORR:TABL:V2P:POW:AFTEROFF", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_pow_afteroff, nullptr},
    {"DIAG:CORR:TABL:V2P:POW:AFTERTC", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_pow_aftertc, nullptr},
    {"DIAG:CORR:TABL:V2P:POW:INIT", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_pow_init, nullptr},
    {"DIAG:CORR:TABL:V2P:VOLT:AFTERCAL", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_volt_aftercal, nullptr},
    {"DIAG:CORR:TABL:V2P:VOLT:AFTERCF", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_volt_aftercf, nullptr},
    {"DIAG:CORR:TABL:V2P:VOLT:AFTERFDLC", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_volt_afterfdlc, nullptr},
    {"DIAG:CORR:TABL:V2P:VOLT:AFTERTC", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_volt_aftertc, nullptr},
    {"DIAG:CORR:TABL:V2P:VOLT:AFTERZERO", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_volt_afterzero, nullptr},
    {"DIAG:CORR:TABL:V2P:VOLT:INIT", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_v2p_volt_init, nullptr},
    {"DIAG:CORR:TABL:ZTC", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_corr_tabl_ZTC_correction, nullptr},
    {"DIAG:CPF", false, 0, 0, 0, SE_NATC_ENGINE, W_clear_pup_flag, nullptr},
    {"DIAG:RADC", true, 0, 0, 1, SE_NATC_ENGINE, W_read_raw_ADC, nullptr},
    {"DIAG:ZERO", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_zero, nullptr},
    {"DIAG:DET:EEPR", false, 65, 63, 0, SE_NATC_ENGINE, W_det_eeprom, nullptr},
    {"DIAG:DET:EEPR", true, 2, 0, 1, SE_NATC_ENGINE, W_det_eeprom_q, nullptr},
    {"DIAG:DET:EEPR:READ", false, 0, 0, 0, SE_NATC_ENGINE, W_det_reset, nullptr},
    {"DIAG:DET:EEPR:TEST", false, 0, 0, 0, SE_NATC_ENGINE, W_det_eepromTest, nullptr},
    {"DIAG:DET:EEPR:TEST", true, 0, 0, 1, SE_NATC_ENGINE, W_det_eepromTest_q, nullptr},
    {"DIAG:DET:IMAG:CF:CORR", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_det_image_cf_correct_q, nullptr},
    {"DIAG:DET:IMAG:CF:FREQ", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_det_image_cf_freq_c, nullptr},
    {"DIAG:DET:IMAG:CF:FREQ", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_det_image_cf_freq_q, nullptr},
    {"DIAG:DET:IMAG:CF:MAKEDUMMY", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_det_image_cf_makedumy_c, nullptr},
    {"DIAG:DET:IMAG:CF:NPTS", true, 0, 0, 1, SE_NATC_ENGINE, W_det_ImageCfNpts_q, nullptr},
    {"DIAG:DET:IMAG:HEADER", true, 0, 0, 1, SE_NATC_ENGINE, W_det_ImageHeader_q, nullptr},
    {"DIAG:DET:IMAG:TC:CAL:LOW", true, 1, 0, 1, SE_NATC_ENGINE, W_image_TC_cal_low_q, nullptr},
    {"DIAG:DET:IMAG:TC:CAL:UPP", true, 1, 0, 1, SE_NATC_ENGINE, W_image_TC_cal_upp_q, nullptr},
    {"DIAG:DET:IMAG:TC:MEAS", true, 1, 0, 1, SE_NATC_ENGINE, W_image_TC_meas_q, nullptr},
    {"DIAG:DET:IMAG:V2P:DON", false, 0, 0, 0, SE_NATC_ENGINE, W_image_V2P_done, nullptr},
    {"DIAG:DET:IMAG:V2P:ENTR", false, 1, 0, 0, SE_NATC_ENGINE, W_image_V2P_entry, nullptr},
    {"DIAG:DET:IMAG:V2P:ENTR", true, 2, 0, 1, SE_NATC_ENGINE, W_image_V2P_entry_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:CW:CURR:LOW", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_cw_curr_low_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:CW:CURR:UPP", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_cw_curr_upp_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:MEAS", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_meas_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:PEAK:CURR:LOW", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_peak_curr_low_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:PEAK:CURR:UPP", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_peak_curr_upp_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:PEAK:ZADJ:LOW", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_peak_zadj_low_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:PEAK:ZADJ:UPP", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_peak_zadj_upp_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:ZADJ:LOW", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_zadj_low_q, nullptr},
    {"DIAG:DET:IMAG:ZTC:ZADJ:UPP", true, 1, 0, 1, SE_NATC_ENGINE, W_image_ZTC_zadj_upp_q, nullptr},
    {"DIAG:DET:MODE", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_det_mode, nullptr},
    {"DIAG:DET:MRES", true, 0, 0, 0, SE_NATC_ENGINE, W_diag_det_mres_q, nullptr},
    {"DIAG:DET:PEAK:ZERO:STAR", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_det_peak_zero_start, nullptr},
    {"DIAG:DET:PEAK:ZERO:STOP", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_det_peak_zero_stop, nullptr},
    {"DIAG:DET:RANG:OVER", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_det_range_overload_q, nullptr},
    {"DIAG:DET:RANG:OVER:CLE", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_det_range_overload_clear, nullptr},
    {"DIAG:DET:READEEPR", true, 0, 0, 1, SE_NATC_ENGINE, W_det_ReadEeprom_q, nullptr},
    {"DIAG:DET:RES", false, 0, 0, 0, SE_NATC_ENGINE, W_det_reset, nullptr},
    {"DIAG:DET:TEMP", false, 1, 0, 0, SE_NATC_ENGINE, W_det_temperature, nullptr},
    {"DIAG:DET:TEMP", true, 0, 0, 1, SE_NATC_ENGINE, W_det_temperature_q, nullptr},
    {"DIAG:DET:TEMP:BRUN", true, 0, 0, 1, SE_NATC_ENGINE, W_det_temperature_brune_q, nullptr},
    {"DIAG:DET:TEMP:VOLT", true, 0, 0, 1, SE_NATC_ENGINE, W_det_temperature_voltage_q, nullptr},
    {"DIAG:DET:THIR", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_det_third, nullptr},
    {"DIAG:DSP:LIN:SAMP", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_dsp_linearity_samples_c, nullptr},
    {"DIAG:DSP:PEAK:BW:FILT:COEF", false, 151, 150, 0, SE_NATC_ENGINE, W_diag_dsp_peak_bw_filt_coef_c, nullptr},
    {"DIAG:DSP:PEAK:BW:FILT:COEF", true, 2, 0, 1, SE_NATC_ENGINE, W_diag_dsp_peak_bw_filt_coef_q, nullptr},
    {"DIAG:DSP:PEAK:BW:FILT:STAT", false, 2, 0, 0, SE_NATC_ENGINE, W_diag_dsp_peak_bw_filt_stat_c, nullptr},
    {"DIAG:DSP:PEAK:CONT", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_dsp_peak_cont_c, nullptr},
    {"DIAG:DSP:PEAK:GCOR", false, 5, 0, 0, SE_NATC_ENGINE, W_diag_dsp_peak_gcor_c, nullptr},
    {"DIAG:DSP:PEAK:MEAS", true, 1, 0, 8, SE_NATC_ENGINE, W_diag_dsp_peak_meas_q, nullptr},
    {"DIAG:DSP:PEAK:TRIG", false, 8, 0, 0, SE_NATC_ENGINE, W_diag_dsp_peak_trig_c, nullptr},
    {"DIAG:DSP:PEAK:VAV", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_dsp_peak_vav_c, nullptr},
    {"DIAG:DSP:PEAK:WIND", false, 4, 0, 0, SE_NATC_ENGINE, W_diag_dsp_peak_wind_c, nullptr},
    {"DIAG:DSP:PEEK:WORD", true, 2, 0, 1, SE_NATC_ENGINE, W_DiagDspPeekQuery, nullptr},
    {"DIAG:DSP:PEEK2:WORD", true, 2, 0, 1, SE_NATC_ENGINE, W_DiagDspPeekQuery2, nullptr},
    {"DIAG:DSP:POKE:WORD", false, 2, 0, 0, SE_NATC_ENGINE, W_DiagDspPokeCmd, nullptr},
    {"DIAG:DSP:POKE2:WORD", false, 2, 0, 0, SE_NATC_ENGINE, W_DiagDspPokeCmd2, nullptr},
    {"DIAG:DSP:V2P:CORR:STAT", false, 1, 0, 0, SE_SET_ENGINE, W_diag_dsp_v2p_corr_stat_c, &IST_serv_V2P_corrections_stat},
    {"DIAG:FILTER:TC", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_fastfilter_TC, nullptr},
    {"DIAG:FILTER:TC", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_fastfilter_TC_q, nullptr},
    {"DIAG:INT:SENS:STAT", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_int_sens_stat, nullptr},
    {"DIAG:MET:BOAR:CDAT", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_met_boar_cdate_q, nullptr},
    {"DIAG:MET:BOAR:CPL", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_met_boar_cplace_q, nullptr},
    {"DIAG:MET:BOAR:EEPR", false, 65, 63, 0, SE_NATC_ENGINE, W_diag_met_boar_eepr_c, nullptr},
    {"DIAG:MET:BOAR:EEPR", true, 2, 0, 1, SE_NATC_ENGINE, W_diag_met_boar_eepr_q, nullptr},
    {"DIAG:MET:BOAR:STOPADC", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_met_boar_stopadc_c, nullptr},
    {"DIAG:MET:CW:GRAT", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_met_rangeCal_gainRatio_q, nullptr},
    {"DIAG:MET:MODE", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_met_mode, nullptr},
    {"DIAG:MET:RANG", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_met_range, nullptr},
    {"DIAG:MET:RANG:DTIM", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_met_dtime, nullptr},
    {"DIAG:MET:RANG:HCNT", false, 1, 0, 0, SE_NATC_ENGINE, W_diag_met_range_hi_count_c, nullptr},
    {"DIAG:MET:RANG:HILO", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_met_range_hilo_q, nullptr},
    {"DIAG:P2V:CONV", true, 2, 0, 1, SE_NATC_ENGINE, W_convert_power2volt, nullptr},
    {"DIAG:RADC:CON", true, 3, 0, 1, SE_NATC_ENGINE, W_convert_raw_ADC, nullptr},
    {"DIAG:TC:UPD:NOW", false, 0, 0, 0, SE_NATC_ENGINE, W_diag_tc_update_now_c, nullptr},
    {"DIAG:TRAC:TRAN", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_trace_trans_q, nullptr},
    {"DIAG:TRIG:QUALCOUNT", false, 1, 0, 0, SE_SET_ENGINE, W_diag_trig_qual_count_c, &IST_trig_qualCount},
    {"DIAG:TRIG:QUALCOUNT", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_trig_qual_count_q, nullptr},
    {"DIAG:VBW:COMB:MAGN", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_vbw_comb_magnitude_q, nullptr},
    {"DIAG:VBW:COMB:PHAS", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_vbw_comb_phase_q, nullptr},
    {"DIAG:VBW:MAGN", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_vbw_magnitude_q, nullptr},
    {"DIAG:VBW:NCOE", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_vbw_ncoefficients_q, nullptr},
    {"DIAG:VBW:PHAS", true, 1, 0, 1, SE_NATC_ENGINE, W_diag_vbw_phase_q, nullptr},
    {"DIAG:VBW:STEP", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_vbw_step_q, nullptr},
    {"DIAG:ZERO:MEAS", true, 0, 0, 1, SE_NATC_ENGINE, W_diag_zero_meas_q, nullptr},
};

TEST(DiagRows, HeadersCallTheirHandlersStubs) {
    for (const DiagRow& r : diagRows) {
        SCOPED_TRACE(std::string(r.header) + (r.query ? "?" : ""));
        const Scpi_TreeNodeStruct* node = findShortHeader(inst_scpi->tree, r.header);
        ASSERT_NE(node, nullptr);
        const Scpi_ParamInfo& form = node->treenode_info->infonode_param_info[r.query ? 1 : 0];
        ASSERT_TRUE(form.terminal_node);
        EXPECT_EQ(count(form.parameter_list), r.params);
        EXPECT_EQ(optional(form.parameter_list), r.optionalParams);
        if (r.query) {
            EXPECT_EQ(count(node->treenode_info->infonode_response_info), r.responses);
        }
        expectBoundTo(node, r.query, r.engine, r.stub, r.variable);
    }
}

// The filter queries of the sensor image tell their filter by the keyword's
// sub-opcode: LOW 1, MEDium 2, HIGH 3.
TEST(DiagRows, BandwidthKeywordsCarryTheirFilterNumber) {
    const struct {
        const char* header;
        int subop;
    } keywords[] = {{"DIAG:BW:LOW", 1}, {"DIAG:BW:MED", 2}, {"DIAG:BW:HIGH", 3}};
    for (const auto& k : keywords) {
        const Scpi_TreeNodeStruct* node = findShortHeader(inst_scpi->tree, k.header);
        ASSERT_NE(node, nullptr) << k.header;
        EXPECT_EQ(node->sub_opcode, k.subop) << k.header;
    }
}

}  // namespace
