// The command set as the parser sees it: every header of the listing, short
// and long spellings, default keywords, aliases, parameter counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "qzl/core/istate.h"
#include "qzl/core/rlock.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/scpi/lan_queries.h"
#include "src/vrex_tabs/rlock_table.h"
#include "tests/support/mem_stream.h"
#include "tests/support/scpi_errors.h"
#include "tests/src/vrex_tabs/command_set_fixture.h"
#include "tests/support/source_dir.h"

namespace {

// A header reduced to what identifies it: each keyword's short form without
// its suffix, and the form marker.  "CALibration[1-4]:[ALL]" and the
// listing's ":CALibration3[:ALL]" both give "CAL:ALL".
std::string keyOf(std::string h) {
    std::string marker;
    for (const char* m : {"?/qonly/", "/nquery/"}) {
        size_t at = h.find(m);
        if (at != std::string::npos) {
            marker = m;
            h.erase(at);
        }
    }
    if (!h.empty() && h.back() == '?') h.pop_back();
    std::string key;
    std::string word;
    auto flush = [&] {
        std::string shortForm;
        size_t i = 0;
        while (i < word.size() && (std::isupper(static_cast<unsigned char>(word[i])) || word[i] == '_' ||
                                   (i > 0 && std::isdigit(static_cast<unsigned char>(word[i])) &&
                                    i + 1 < word.size() && std::isupper(static_cast<unsigned char>(word[i + 1])))))
            shortForm += word[i++];
        if (!key.empty() || h[0] == ':') key += ':';
        key += shortForm;
        word.clear();
    };
    bool inRange = false;
    for (size_t i = 0; i < h.size(); ++i) {
        char c = h[i];
        if (c == '{') inRange = true;
        if (inRange) {
            if (c == '}') inRange = false;
            continue;
        }
        if (c == '[' && i + 1 < h.size() && (std::isdigit(static_cast<unsigned char>(h[i + 1])) || h[i + 1] == 'n')) {
            while (i < h.size() && h[i] != ']') ++i;
            continue;
        }
        if (c == '[' || c == ']') continue;
        if (c == ':') {
            if (!word.empty()) flush();
            continue;
        }
        word += c;
    }
    if (!word.empty()) flush();
    if (!key.empty() && key[0] == ':') key.erase(0, 1);
    while (!key.empty() && std::isdigit(static_cast<unsigned char>(key.back()))) key.pop_back();
    return key + marker;
}

// The headers of a list in the help notation, alternative spellings apart.
std::set<std::string> expected(const char* file) {
    std::set<std::string> keys;
    std::ifstream in(sourceDir() + "/tests/src/vrex_tabs/data/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> variants{""};
        std::string rest = line;
        // split "A|B" keyword alternatives
        std::vector<std::string> parts;
        std::stringstream ss(rest);
        for (std::string part; std::getline(ss, part, ':');) parts.push_back(part);
        for (const std::string& part : parts) {
            std::vector<std::string> alts;
            std::string body = part;
            bool open = !body.empty() && body[0] == '[' && body.find('|') != std::string::npos;
            if (open) body = body.substr(1, body.size() - 2);
            std::stringstream as(body);
            for (std::string a; std::getline(as, a, '|');) alts.push_back(open ? "[" + a + "]" : a);
            std::vector<std::string> next;
            for (const std::string& v : variants)
                for (const std::string& a : alts) next.push_back(v.empty() ? a : v + ":" + a);
            variants = next;
        }
        for (const std::string& v : variants) keys.insert(keyOf(v));
    }
    return keys;
}

std::vector<std::string> listing(const std::string& out) {
    std::vector<std::string> lines;
    size_t digits = out.size() > 2 ? size_t(out[1] - '0') : 0;
    std::istringstream in(out.size() > 2 + digits ? out.substr(2 + digits) : "");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Differences between a listing and a list of headers, as "missing" / "extra" texts.
std::string compareListing(const std::string& out, const char* file) {
    std::set<std::string> listed;
    for (const std::string& line : listing(out)) {
        std::string l = line;
        size_t brace = l.find("{?:?}");
        if (brace != std::string::npos) l.erase(brace, 5);
        listed.insert(keyOf(l));
    }
    std::set<std::string> want = expected(file);
    std::string diff;
    for (const auto& k : want)
        if (!listed.count(k)) diff += " missing " + k;
    for (const auto& k : listed)
        if (!want.count(k)) diff += " extra " + k;
    return diff;
}

TEST_F(CommandSet, HelpListingHoldsExactlyTheHeadersOfTheMainTreeAndCommonCommands) {
    std::string out = run("SYST:HELP:HEAD?\n");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(compareListing(out, "headers.txt"), "");
}

TEST_F(CommandSet, DiagnosticListingHoldsExactlyItsSubtree) {
    std::string out = run("DIAG:HELP:HEAD?\n");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(compareListing(out, "diag_headers.txt"), "");
}

TEST_F(CommandSet, DefaultKeywordsSuffixesAndAliases) {
    Call conf2 = only("CONF2?");
    EXPECT_EQ(conf2.fcode, FCOD_fcod_conf);
    EXPECT_EQ(conf2.subop, 2);
    Call conf2scal = only("CONF2:SCAL?");
    EXPECT_EQ(conf2scal.fcode, FCOD_fcod_conf);
    EXPECT_EQ(conf2scal.subop, 2);
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(only("CONF2:SCAL:POW:AC?").fcode, nullptr);
    EXPECT_EQ(errors(), std::vector<int>{-113});

    Call cw = only("FREQ:CW 1GHZ");
    Call fixed = only("SENS:FREQ:FIX 1GHZ");
    Call bare = only("FREQuency 1GHZ");
    EXPECT_EQ(cw.fcode, FCOD_sense_freq);
    EXPECT_EQ(fixed.fcode, cw.fcode);
    EXPECT_EQ(bare.fcode, cw.fcode);
    EXPECT_EQ(errors(), std::vector<int>{});

    EXPECT_EQ(only("SENS:CORR:GAIN4?").fcode, only("SENS:CORR:FDOF?").fcode);
    EXPECT_EQ(only("DIAG7:BATT:CAP?").subop, 7);
    // The bandwidth keywords pass their fixed values after the DIAGnostic suffix.
    for (auto [text, value] : {std::pair{"DIAG:BW:LOW?", 1}, {"DIAG:BW:MED?", 2}, {"DIAG:BW:MEDIUM?", 2}, {"DIAG3:BW:HIGH?", 3}}) {
        Call bw = only(text);
        EXPECT_EQ(bw.fcode, FCOD_diag_bw) << text;
        EXPECT_EQ(bw.subop2, value) << text;
    }
    EXPECT_EQ(only("DIAG:BW:HIGH:NCOE?").subop2, 3);
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(only("BATT:CAP?").fcode, nullptr);
    EXPECT_EQ(errors(), std::vector<int>{-113});
}

// The command set's own edge cases of its listing: hidden entries, counts of
// positions, suffix spellings and mandatory parameters.
TEST_F(CommandSet, EdgeCasesOfTheListing) {
    struct Case {
        const char* text;
        bool found;
        int subop;
        std::vector<int> errors;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"*_TRG", false, 0, {-101}},              // the lexer refuses the hidden trigger entry
             {"TRAC:DATA?", false, 0, {-109}},         // its resolution mnemonic is mandatory
             {"TRAC:DATA? HRES", true, 1, {-241}},    // found; no channel here to send a trace
             {"DIAG:BATT:CAP?", true, 1, {}},
             {"DIAG1:BATT:CAP?", true, 1, {}},
             {"DIAG01:BATT:CAP?", true, 1, {}},
             {"DIAG65536:BATT:CAP?", false, 0, {-113}},
             {"DIAG:BW:LOW:NCOE?", true, 1, {}},
             {"DIAG:BW:LOW:NCOEFFICIENTS?", false, 0, {-112}},  // a long form beyond 12 characters
             {"DIAG:TRIG:QUALCOUNT?", false, 0, {-109}},        // the channel's count is named
             {"DIAG:TRIG:QUALCOUNT? 1", true, 1, {}},
             {"DIAG:SETV 13,1", true, 1, {}},                   // the selector as a number
             {"SERV:MET:BOAR2:SNUM?", true, 1, {}}}) {
        Call call = only(c.text);
        EXPECT_EQ(call.fcode != nullptr, c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(call.subop, c.subop) << c.text;
        }
        EXPECT_EQ(errors(), c.errors) << c.text;
    }
    // The peak bandwidth filter takes 1 to 151 coefficients.
    std::string coefficients = "1";
    for (int i = 2; i <= 151; ++i) coefficients += "," + std::to_string(i);
    Call all = only("DIAG:DSP:PEAK:BW:FILT:COEF " + coefficients);
    EXPECT_EQ(all.nparms, 151);
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(only("DIAG:DSP:PEAK:BW:FILT:COEF " + coefficients + ",152").fcode, nullptr);
    EXPECT_EQ(errors(), std::vector<int>{-108});
    // The front-panel key list: a Boolean and up to 15 codes.
    std::string keys = "ON";
    for (int i = 0; i < 15; ++i) keys += ",65";
    EXPECT_EQ(only("DIAG:FPAN:KEY " + keys).nparms, 16);
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(only("DIAG:FPAN:KEY " + keys + ",65").fcode, nullptr);
    EXPECT_EQ(errors(), std::vector<int>{-108});
}

// A numeric-suffix range belongs to its header: the other copies of the keyword lack it.
TEST_F(CommandSet, HeadersExistOnlyUnderTheCopiesTheirRangeNames) {
    for (const char* text : {"CAL3:AUTO?", "CAL1:ZERO:TYPE?", "CAL:ZERO:TYPE?", "SENS3:BAND:VID?", "TRIG2:DEL?",
                             "TRIG:SEQ3:DEL?", "CONF2:SCAL:POW:AC?", "SERV:SENS5:RADC?"}) {
        EXPECT_EQ(only(text).fcode, nullptr) << text;
        EXPECT_EQ(errors(), std::vector<int>{-113}) << text;
    }
    struct Found {
        const char* text;
        Se_Fcode fcode;
        int subop;
    };
    for (const Found& f : std::initializer_list<Found>{{"CAL2:AUTO?", FCOD_fcod_cal_auto, 2},
                                                       {"CAL4:ZERO:TYPE?", FCOD_fcod_cal_zero_type, 4},
                                                       {"SENS2:BAND:VID?", FCOD_fcod_sense_videoBW, 2},
                                                       {"TRIG:DEL?", FCOD_fcod_trig_delay, 1},
                                                       {"TRIG:SEQ2:DEL?", FCOD_fcod_trig_delay, 2},
                                                       {"TRIG2:SOUR?", FCOD_trig_source, 2},
                                                       {"TRIG:SOUR?", FCOD_trig_source, 1},
                                                       {"SERV:SENS2:RADC?", FCOD_fcod_serv_sens_radc, 2},
                                                       {"SERV:SENS3:RADC?", FCOD_fcod_serv_sens_usb_radc, 3},
                                                       {"SERV:MET:BOAR2:SNUM?", FCOD_fcod_serv_met_boar_snum, 1},
                                                       {"SERV:MET:BOARD2:SNUM?", FCOD_fcod_serv_met_boar_snum, 1},
                                                       {"SERV:MET:BOAR:SNUM?", FCOD_fcod_serv_met_boar_snum, 1},
                                                       {"SENS:AVER2:COUN?", FCOD_fcod_sense_videoAvgCount, 1}}) {
        Call c = only(f.text);
        EXPECT_EQ(c.fcode, f.fcode) << f.text;
        EXPECT_EQ(c.subop, f.subop) << f.text;
        EXPECT_EQ(errors(), std::vector<int>{}) << f.text;
    }
    Call trig = only("TRIG");  // both default keywords: SEQuence, then IMMediate
    EXPECT_EQ(trig.fcode, FCOD_trig_immediate);
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Function-code numbers the command set states in its text.
TEST(CommandSetNumbers, TheStatedNumbersHold) {
    struct N {
        int id;
        int stated;
    };
    for (N n : std::initializer_list<N>{
                                        {FCODN_fcod_disp_enab, 0},
                                        {FCODN_fcod_disp_wind_form, 1},
                                        {FCODN_fcod_disp_wind_met_low, 2},
                                        {FCODN_fcod_disp_wind_met_low_fp, 3},
                                        {FCODN_fcod_disp_wind_met_upp, 4},
                                        {FCODN_fcod_disp_wind_met_upp_fp, 5},
                                        {FCODN_fcod_disp_wind_res_uint16, 6},
                                        {FCODN_fcod_disp_wind_res, 7},
                                        {FCODN_fcod_disp_wind_stat, 9},
                                        {FCODN_fcod_disp_screen_format, 10},
                                        {FCODN_FCOD_bist_bmon, 12},
                                        {FCODN_fcod_serv_opt, 14},
                                        {FCODN_fcod_serv_met_boar_snum, 22},
                                        {FCODN_fcod_serv_sens_cal_factor, 24},
                                        {FCODN_fcod_serv_sens_pcal_factor, 25},
                                        {FCODN_fcod_serv_sens_radc, 26},
                                        {FCODN_fcod_serv_dsp_v2p_corr_stat, 28},
                                        {FCODN_fcod_diag_bist_trig, 39},
                                        {FCODN_fcod_bist_10mhz_on_off, 40},
                                        {FCODN_fcod_serv_sens_pow_switch, 47},
                                        {FCODN_rangeSetting, 86},
                                        {FCODN_vgaStateToggle, 90},
                                        {FCODN_fpUnits, 96},
                                        {FCODN_FDOUnits, 97},
                                        {FCODN_fcod_measHold, 100},
                                        {FCODN_fcod_measMode, 102},
                                        {FCODN_fcod_calc_gain_mag_fp, 103},
                                        {FCODN_fcod_calc_lim_low_fp, 104},
                                        {FCODN_fcod_calc_lim_upp_fp, 105},
                                        {FCODN_fcod_perpetualGatingToggleOneChA, 110},
                                        {FCODN_fcod_perpetualGatingToggleFourChB, 117},
                                        {FCODN_fcod_warmStartToggle, 118},
                                        {FCODN_fcod_filterMode, 122},
                                        {FCODN_fcod_trigLevelAuto, 131},
                                        {FCODN_fcod_trig_level_fpan, 132},
                                        {FCODN_triggerModeTemp, 133},
                                        {FCODN_fcod_trig_hysteresis_fpan, 137},
                                        {FCODN_recorderMax_fp, 142},
                                        {FCODN_recorderMin_fp, 143},
                                        {FCODN_fcod_traceFeed, 144},
                                        {FCODN_fcod_traceCtrlGateNoEnum, 145},
                                        {FCODN_fcod_traceCtrlEditingMode, 146},
                                        {FCODN_fcod_traceCtrlCursorNo, 147},
                                        {FCODN_fcod_sampleRefreshSelect, 149},
                                        {FCODN_fcod_CCDFtraceCtrlCursorNo, 162},
                                        {FCODN_stat_oper_even, 164},
                                        {FCODN_stat_oper_enab, 166},
                                        {FCODN_stat_ques_pow_cha_ntr, 223},
                                        {FCODN_idn, 227},
                                        {FCODN_rst, 228},
                                        {FCODN_cls, 229},
                                        {FCODN_ese, 230},
                                        {FCODN_esr, 231},
                                        {FCODN_sre, 232},
                                        {FCODN_stb, 233},
                                        {FCODN_wai, 234},
                                        {FCODN_opc, 235},
                                        {FCODN_ddt, 236},
                                        {FCODN_rcl, 237},
                                        {FCODN_sav, 238},
                                        {FCODN_trg, 239},
                                        {FCODN__trg, 240},
                                        {FCODN_tst, 241},
                                        {FCODN_opt, 242},
                                        {FCODN_lrn, 243},
                                        {FCODN_fcod_systHelpHeaders, 245},
                                        {FCODN_SYST_ERRor, 246},
                                        {FCODN_SYST_PRESet, 247},
                                        {FCODN_lang_switch, 249},
                                        {FCODN_QVIB_address, 250},
                                        {FCODN_remote_interface_select, 251},
                                        {FCODN_fcod_remoteKeypress, 256},
                                        {FCODN_SYST_SET, 270},
                                        {FCODN_fcod_calc_gain_mag, 271},
                                        {FCODN_fcod_calc_gain_state, 272},
                                        {FCODN_fcod_calc_rel_mag_auto, 273},
                                        {FCODN_fcod_calc_rel_state, 274},
                                        {FCODN_fcod_calc_math_expr, 276},
                                        {FCODN_fcod_calc_lim_state, 277},
                                        {FCODN_fcod_calc_lim_low, 278},
                                        {FCODN_fcod_calc_lim_upp, 279},
                                        {FCODN_fcod_calc_lim_fail, 280},
                                        {FCODN_fcod_calc_lim_fco, 281},
                                        {FCODN_fcod_calc_lim_clear_auto, 282},
                                        {FCODN_fcod_calc_feed, 284},
                                        {FCODN_fcod_calc_hold, 286},
                                        {FCODN_fcod_cal_all, 287},
                                        {FCODN_fcod_cal_auto, 288},
                                        {FCODN_fcod_cal_zero_auto, 289},
                                        {FCODN_fcod_cal_zero_norm_auto, 291},
                                        {FCODN_fcod_cal_rcf, 292},
                                        {FCODN_fcod_cal_rcf_fp, 293},
                                        {FCODN_fcod_cal_rcal, 294},
                                        {FCODN_fcod_conf, 295},
                                        {FCODN_fcod_conf_scal_pow_ac, 296},
                                        {FCODN_fcod_conf_scal_pow_ac_rel, 297},
                                        {FCODN_fcod_conf_scal_pow_ac_diff, 298},
                                        {FCODN_fcod_conf_scal_pow_ac_diff_rel, 299},
                                        {FCODN_fcod_conf_scal_pow_ac_rat, 300},
                                        {FCODN_fcod_conf_scal_pow_ac_rat_rel, 301},
                                        {FCODN_unit_pow, 302},
                                        {FCODN_form_read_data, 304},
                                        {FCODN_fcod_bist_ain, 310},
                                        {FCODN_fcod_bist_read, 311},
                                        {FCODN_fcod_bist_filter, 312},
                                        {FCODN_fcod_diag_dsp_peak_bw_filt_coef, 327},
                                        {FCODN_fcod_diag_dsp_peak_bw_filt_stat, 328},
                                        {FCODN_fcod_diag_dsp_peak_cont, 329},
                                        {FCODN_fcod_diag_dsp_peak_gcor, 330},
                                        {FCODN_fcod_diag_dsp_peak_meas, 331},
                                        {FCODN_fcod_diag_dsp_peak_trig, 332},
                                        {FCODN_fcod_diag_dsp_peak_vav, 333},
                                        {FCODN_fcod_diag_dsp_peak_wind, 334},
                                        {FCODN_fcod_diag_dsp_v2p_corr_stat, 335},
                                        {FCODN_fcod_diag_trig_qual_count, 341},
                                        {FCODN_fcod_diag_corr_tabl_v2p_volt_afterfdlc, 342},
                                        {FCODN_fcod_diag_corr_tabl_v2p_volt_aftercf, 343},
                                        {FCODN_fcod_diag_corr_tabl_v2p_volt_aftertc, 344},
                                        {FCODN_fcod_diag_corr_tabl_v2p_volt_aftercal, 345},
                                        {FCODN_fcod_diag_corr_tabl_v2p_volt_afterzero, 346},
                                        {FCODN_fcod_diag_corr_tabl_v2p_volt_init, 347},
                                        {FCODN_fcod_diag_corr_tabl_v2p_pow, 348},
                                        {FCODN_fcod_diag_corr_tabl_fdlc, 349},
                                        {FCODN_fcod_diag_corr_tabl_v2p_pow_init, 350},
                                        {FCODN_fcod_diag_corr_tabl_v2p_pow_aftertc, 351},
                                        {FCODN_fcod_diag_corr_tabl_v2p_pow_afteroff, 352},
                                        {FCODN_fcod_diag_corr_tabl_TC_correction, 353},
                                        {FCODN_fcod_diag_corr_tabl_ZTC_correction, 354},
                                        {FCODN_fcod_diag_det_default, 359},
                                        {FCODN_fcod_diag_det_reset, 360},
                                        {FCODN_image_V2P_entry, 362},
                                        {FCODN_image_ZTC_meas, 365},
                                        {FCODN_image_ZTC_zadj_upp, 366},
                                        {FCODN_image_ZTC_zadj_low, 367},
                                        {FCODN_image_ZTC_peak_zadj_upp, 368},
                                        {FCODN_image_ZTC_peak_zadj_low, 369},
                                        {FCODN_image_ZTC_cw_curr_low, 370},
                                        {FCODN_image_ZTC_cw_curr_upp, 371},
                                        {FCODN_image_ZTC_peak_curr_low, 372},
                                        {FCODN_image_ZTC_peak_curr_upp, 373},
                                        {FCODN_image_TC_meas, 374},
                                        {FCODN_image_TC_cal_upp, 375},
                                        {FCODN_image_TC_cal_low, 376},
                                        {FCODN_fcod_diag_met_boar_eepr, 384},
                                        {FCODN_fcod_diag_met_boar_stopadc, 387},
                                        {FCODN_det_eeprom, 401},
                                        {FCODN_diag_det_image_cf_correct, 404},
                                        {FCODN_fcod_diag_det_eepr_read, 406},
                                        {FCODN_settings, 410},
                                        {FCODN_diag_setvar, 412},
                                        {FCODN_fcod_diag_disp_bmp, 414},
                                        {FCODN_read_raw_ADC, 419},
                                        {FCODN_convert_raw_ADC, 420},
                                        {FCODN_bist_bmon, 434},
                                        {FCODN_fcod_diag_bist_meas, 435},
                                        {FCODN_bist_display_test, 440},
                                        {FCODN_fcod_diag_bist_keyb_key, 446},
                                        {FCODN_fcod_getCWLinAttenOut, 457},
                                        {FCODN_fcod_getCWLinAttenIn, 467},
                                        {FCODN_fcod_getPeakGainRatioValues, 486},
                                        {FCODN_fcod_getPeakDACSettings, 487},
                                        {FCODN_fcod_getPeakZeros, 488},
                                        {FCODN_fcod_diag_trac_data_bin, 495},
                                        {FCODN_diag_screenTest, 509},
                                        {FCODN_diag_bw, 510},
                                        {FCODN_diag_bw_ncoefficients, 511},
                                        {FCODN_fcod_peek, 528},
                                        {FCODN_diag_fpga_acq_buff, 543},
                                        {FCODN_diag_fpga_acq_stat, 544},
                                        {FCODN_diag_fpga_trig, 545},
                                        {FCODN_diag_fpga_trig_lev, 546},
                                        {FCODN_diag_fpga_trig_pos, 547},
                                        {FCODN_diag_down_fpga_configure, 548},
                                        {FCODN_chop_rate, 553},
                                        {FCODN_dsp_download, 562},
                                        {FCODN_fcod_diag_dsp_dma_int32, 566},
                                        {FCODN_fcod_diag_dsp_dma_float32, 567},
                                        {FCODN_fetc_scal_pow_ac, 569},
                                        {FCODN_fetc_scal_pow_ac_rel, 570},
                                        {FCODN_fetc_scal_pow_ac_diff, 571},
                                        {FCODN_fetc_scal_pow_ac_diff_rel, 572},
                                        {FCODN_fetc_scal_pow_ac_rat, 573},
                                        {FCODN_fetc_scal_pow_ac_rat_rel, 574},
                                        {FCODN_init_imm, 575},
                                        {FCODN_init_cont, 576},
                                        {FCODN_init_imm_seq, 577},
                                        {FCODN_init_cont_seq, 578},
                                        {FCODN_init_cont_all, 579},
                                        {FCODN_init_imm_all, 580},
                                        {FCODN_read_scal_pow_ac, 581},
                                        {FCODN_read_scal_pow_ac_rel, 582},
                                        {FCODN_read_scal_pow_ac_diff, 583},
                                        {FCODN_read_scal_pow_ac_diff_rel, 584},
                                        {FCODN_read_scal_pow_ac_rat, 585},
                                        {FCODN_read_scal_pow_ac_rat_rel, 586},
                                        {FCODN_trig_immediate, 587},
                                        {FCODN_fcod_trig_outp_stat, 588},
                                        {FCODN_trig_source, 589},
                                        {FCODN_trig_delay_auto, 590},
                                        {FCODN_fcod_trig_level, 591},
                                        {FCODN_fcod_trig_level_auto, 592},
                                        {FCODN_fcod_trig_delay, 593},
                                        {FCODN_fcod_trig_slope, 594},
                                        {FCODN_fcod_trig_holdoff, 595},
                                        {FCODN_fcod_trig_hysteresis, 596},
                                        {FCODN_fcod_trig_count, 597},
                                        {FCODN_sense_average_count_fp, 598},
                                        {FCODN_sense_average_count, 599},
                                        {FCODN_fcod_sense_corr_cset_sel, 603},
                                        {FCODN_fcod_sense_corr_dcycle_mag_fp, 606},
                                        {FCODN_fcod_sense_corr_dcycle_mag, 607},
                                        {FCODN_fcod_sense_corr_gain1_mag_fpan, 609},
                                        {FCODN_fcod_sense_corr_gain1_mag, 610},
                                        {FCODN_fcod_sense_corr_gain2_mag_fp, 613},
                                        {FCODN_fcod_sense_corr_gain2_mag, 614},
                                        {FCODN_fcod_sense_speed, 620},
                                        {FCODN_sense_freq, 621},
                                        {FCODN_sense_freq_start, 622},
                                        {FCODN_fcod_sense_lim_state, 628},
                                        {FCODN_fcod_sense_timeGatingLength, 633},
                                        {FCODN_fcod_sens_trac_lim_low_fp, 637},
                                        {FCODN_fcod_sens_trac_lim_low, 638},
                                        {FCODN_fcod_sens_trac_lim_upp_fp, 639},
                                        {FCODN_fcod_sens_trac_lim_upp, 640},
                                        {FCODN_fcod_senseYScaleDivWatts, 641},
                                        {FCODN_fcod_senseYScaleDivdB, 642},
                                        {FCODN_fcod_sense_sensorMode, 646},
                                        {FCODN_meas_scal_pow_ac, 654},
                                        {FCODN_meas_scal_pow_ac_rel, 655},
                                        {FCODN_meas_scal_pow_ac_diff, 656},
                                        {FCODN_meas_scal_pow_ac_diff_rel, 657},
                                        {FCODN_meas_scal_pow_ac_rat, 658},
                                        {FCODN_meas_scal_pow_ac_rat_rel, 659},
                                        {FCODN_abor, 660},
                                        {FCODN_mem_stat_def, 671},
                                        {FCODN_mem_tabl_freq, 672},
                                        {FCODN_recorderOutput, 696},
                                        {FCODN_recorderMax, 698},
                                        {FCODN_recorderMin, 699},
                                        {FCODN_fcod_trac_data, 702},
                                        {FCODN_fcod_trac_data_bin, 705},
                                        {FCODN_fcod_trace_reference, 709},
                                        {FCODN_fcod_meascfg_instref_scpi, 710},
                                        {FCODN_fcod_measinst_ref_scpi, 712},
                                        {FCODN_fcod_pst_ccdf_table, 723},
                                        {FCODN_fcod_pst_ccdf_count, 730},
                                        {FCODN_fcod_pst_marker_data, 738},
                                        {FCODN_pavo_SystemHardkey_comms_dhcp, 754},
                                        {FCODN_pavo_SystemHardkey_comms_aip, 755},
                                        {FCODN_fcod_syst_comms_ipaddress, 790},
                                        {FCODN_fcod_diagHwInfo, 800},
                                        {FCODN_fcod_diagHwLatchValue, 801},
                                        {FCODN_fcod_diagHwPeekByteBlock, 807},
                                        {FCODN_fcod_diagHwPeekWordBlock, 809},
                                        {FCODN_fcod_diagHwPokeWord, 815},
                                        {FCODN_fcod_diagHwPokeByteBlock, 816},
                                        {FCODN_fcod_diagHwDAPPlb, 819},
                                        {FCODN_fcod_diagHwHostProcUpdate, 827},
                                        {FCODN_fcod_diagHwHostProcBootVector, 828},
                                        {FCODN_fcod_diag_fpan_key, 834},
                                        {FCODN_fcod_diagDebugMsgQList, 864},
                                        {FCODN_fcod_diagHwMotherboardRTC, 873},
                                        {FCODN_fcod_diagHwMBRangeCalData, 889},
                                        {FCODN_fcod_diagHwMBCALDACSens, 895},
                                        {FCODN_fcod_diagBootParPassword, 904},
                                        {FCODN_DiagUpdateStart, 911},
                                        {FCODN_DiagUpdateInit, 913},
                                        {FCODN_DiagUpdateBlock, 914},
                                        {FCODN_DiagUpdateDone, 915},
                                        {FCODN_DiagUpdateSectorSize, 916},
                                        {FCODN_DiagUpdateRecovery, 917},
                                        {FCODN_fcod_diagHelpHeaders, 918},
                                        {FCODN_fcod_diagSCPIDebug, 919}})
        EXPECT_EQ(n.id, n.stated) << n.stated;
    EXPECT_EQ(inst_semeval.allGroups->numFcodes, 923);
}

// The forms of the function codes, the codes the trees reach and the binding
// stubs' roles, as this command set holds them.  The command set states
// other form totals (set 325, stub 288, none 310; query engine 210, stub 509,
// none 204; 746 codes reached) that cannot hold together with the stub roles
// and the sharing it also states (checked below): every stub is bound, so
// 486 query stubs of which 14 serve two codes give 500 query forms through a
// stub, and 288 command stubs of which 2 serve two codes would give 290.
// semeval/fcodes.tsv says, row by row, where this table departs and why.
TEST(CommandSetNumbers, FormsReachAndStubRolesAsTheTableHoldsThem) {
    int set = 0, commandStub = 0, commandNone = 0, queryEngine = 0, queryStub = 0, queryNone = 0;
    std::map<Se_NaturalCEngine, int> commandStubs, queryStubs, setHooks;
    const Se_FcodeGroup* g = inst_semeval.allGroups;
    for (int i = 0; i < g->numFcodes; ++i) {
        const Se_FcodeBodyS* f = g->allFcodes[i];
        if (!f->command) {
            ++commandNone;
        } else if (f->command->access == SE_SET_ENGINE) {
            ++set;
            EXPECT_EQ(f->command->engine.set->nparameters, 1) << i;
            if (f->command->engine.set->natCEngine != __VrexEmptyCengine__) ++setHooks[f->command->engine.set->natCEngine];
        } else {
            ASSERT_EQ(f->command->access, SE_NATC_ENGINE) << i;
            ++commandStub;
            ++commandStubs[f->command->engine.stub];
        }
        if (!f->query) {
            ++queryNone;
        } else if (f->query->access == SE_QUERY_ENGINE) {
            ++queryEngine;
        } else {
            ASSERT_EQ(f->query->access, SE_NATC_ENGINE) << i;
            ++queryStub;
            ++queryStubs[f->query->engine.stub];
        }
    }
    EXPECT_EQ(g->numFcodes, 923);
    EXPECT_EQ(set, 326);
    EXPECT_EQ(commandStub, 292);
    EXPECT_EQ(commandNone, 305);
    EXPECT_EQ(queryEngine, 214);
    EXPECT_EQ(queryStub, 500);
    EXPECT_EQ(queryNone, 209);

    // Roles: stated 486 query stubs, 288 command stubs, 162 set hooks; the two
    // CCDF reference commands take no parameter and so are command stubs here.
    EXPECT_EQ(queryStubs.size(), 486u);
    EXPECT_EQ(commandStubs.size(), 290u);
    EXPECT_EQ(setHooks.size(), 160u);
    // Sharing, as stated: 14 query stubs, 2 command stubs and 14 set hooks
    // serve two codes, one set hook serves three.
    auto sharing = [](const std::map<Se_NaturalCEngine, int>& m) {
        std::map<int, int> byUse;
        for (const auto& [stub, uses] : m) ++byUse[uses];
        return byUse;
    };
    EXPECT_EQ(sharing(queryStubs), (std::map<int, int>{{1, 472}, {2, 14}}));
    EXPECT_EQ(sharing(commandStubs), (std::map<int, int>{{1, 288}, {2, 2}}));
    EXPECT_EQ(sharing(setHooks), (std::map<int, int>{{1, 145}, {2, 14}, {3, 1}}));

    // Codes reached by a header of either tree.
    std::set<const Se_FcodeBodyS*> reached;
    std::set<const Scpi_TreeStruct*> seen;
    std::function<void(const Scpi_TreeStruct*)> walk = [&](const Scpi_TreeStruct* level) {
        if (!level || !seen.insert(level).second) return;
        for (int e = 0; e < level->size; ++e) {
            for (const Scpi_TreeNodeStruct* n = level->treeEntry[e].entryNode; n; n = n->synonym) {
                if (n->fcod) reached.insert(*n->fcod);
                walk(n->next_level);
                if (n->synonym == n) break;
            }
        }
    };
    walk(inst_scpi->tree);
    walk(inst_ieee_common->tree);
    EXPECT_EQ(reached.size(), 745u);
}

TEST_F(CommandSet, FrequencyTableTakesEightyValues) {
    std::string values = "1E6";
    for (int i = 2; i <= 80; ++i) values += "," + std::to_string(i) + "E6";
    Call eighty = only("MEM:TABL:FREQ " + values);
    EXPECT_EQ(eighty.fcode, FCOD_mem_tabl_freq);
    EXPECT_EQ(eighty.nparms, 80);
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(only("MEM:TABL:FREQ " + values + ",81E6").fcode, nullptr);
    EXPECT_EQ(errors(), std::vector<int>{-108});
}

TEST_F(CommandSet, EveryHeaderIsFoundInShortAndLongSpelling) {
    std::vector<std::string> notFound;
    for (const char* file : {"headers.txt", "diag_headers.txt"}) {
        std::ifstream in(sourceDir() + "/tests/src/vrex_tabs/data/" + file);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#' || line.find("*_TRG") == 0) continue;
            bool query = line.find("?/qonly/") != std::string::npos;
            std::string h = line.substr(0, line.find('/'));
            if (!h.empty() && h.back() == '?') h.pop_back();
            for (bool longForm : {false, true}) {
                std::string text;
                std::string word;
                bool skip = false;
                auto flush = [&] {
                    std::string w;
                    for (char c : word) {
                        if (c == '[' || c == ']') continue;
                        w += c;
                    }
                    size_t bar = w.find('|');
                    if (bar != std::string::npos) w.erase(bar);
                    const std::string& name = w;
                    std::string spelled;
                    for (char c : name)
                        if (longForm || std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '_')
                            spelled += char(std::toupper(static_cast<unsigned char>(c)));
                    if (!text.empty()) text += ':';
                    text += spelled;
                };
                // A range is tried at its first copy: CALibration[3-4] as CAL3, [1-4] as the plain keyword.
                std::string cleaned;
                for (size_t i = 0; i < h.size(); ++i) {
                    if (h[i] == '[' && i + 1 < h.size() && (std::isdigit(static_cast<unsigned char>(h[i + 1])) || h[i + 1] == 'n')) {
                        int first = std::atoi(h.c_str() + i + 1);
                        while (i < h.size() && h[i] != ']') ++i;
                        if (first > 1) cleaned += std::to_string(first);
                        continue;
                    }
                    cleaned += h[i];
                }
                std::stringstream ss(cleaned);
                for (std::string part; std::getline(ss, part, ':');) {
                    word = part;
                    if (!word.empty()) flush();
                }
                if (skip) continue;
                if (longForm && text.find("NCOEFFICIENTS") != std::string::npos) continue;  // 13 characters
                eval.calls.clear();
                run(text + (query ? "?" : "") + "\n");
                std::vector<int> e = errors();
                bool found = std::find(e.begin(), e.end(), -113) == e.end();
                if (!found) notFound.push_back(text);
            }
        }
    }
    std::string all;
    for (const auto& n : notFound) all += n + " ";
    EXPECT_TRUE(notFound.empty()) << notFound.size() << " not found: " << all;
}

TEST_F(Instrument, LanQueriesAnswerQuotedAddresses) {
    EXPECT_EQ(run("SYST:COMM:LAN:CURR:ADDR?\n"), "\"0.0.0.0\"\n");
    static const LanQuerySource running = {
        [] { return 0u; }, [] { return 0u; }, [] { return 0u; }, [] { return 0x0A000501u; }, [] { return 0u; },
        [] { return 0u; }, nullptr, nullptr, nullptr, nullptr, nullptr};
    lanQuerySource = &running;
    EXPECT_EQ(run("SYSTem:COMMunicate:LAN:CURRent:ADDRess?\n"), "\"10.0.5.1\"\n");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Without the LAN manager there is no boot line to answer from.
TEST_F(Instrument, BootPasswordQueryWithoutLanManagerAnswersNothing) {
    EXPECT_EQ(run("DIAG:BOOT:PAR:PASS?\n"), "");
    EXPECT_EQ(errors(), std::vector<int>{-310});
}

// Every SCPI command has its handler now: the last one to come, the
// identification query, answers off.
TEST_F(Instrument, IdentificationQueryAnswersOffWhenNotOn) {
    EXPECT_EQ(run("LXI:IDEN?\n"), "0\n");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Instrument, StatusEnableReachesTheConnectionsRegister) {
    run("STAT:OPER:ENAB 256\n");
    EXPECT_EQ(errors(), std::vector<int>{});
    std::string answer = run("STATus:OPERation:ENABle?\n");
    EXPECT_NE(answer.find("256"), std::string::npos) << answer;
    EXPECT_EQ(errors(), std::vector<int>{});
}

int endOfMessageEvaluations = 0;

TEST_F(Instrument, EndOfMessageRunsOncePerProgramMessage) {
    endOfMessageEvaluations = 0;
    Se_FcodeEndCallout count = [](void*, Se_Handle, Se_Fcode, Se_EvaluateHowMuch how, Qzl_Boolean eom, Se_Operation,
                                  Qzl_Happening) {
        if (eom && how == SE_EVALUATE_ALL) ++endOfMessageEvaluations;
    };
    ASSERT_EQ(se->registerFunction(se, "endFcode", count, nullptr), hap_OK);
    run("SYST:COMM:LAN:CURR:ADDR?;:SYST:COMM:LAN:MAC?;:DIAG:DBUG:MSGQ:LIST?\n");
    EXPECT_EQ(endOfMessageEvaluations, 1);
    run("SYST:COMM:LAN:MAC?\nSYST:COMM:LAN:MAC?\n");
    EXPECT_EQ(endOfMessageEvaluations, 3);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Instrument, SuffixBeyondTheChannelsIsRefused) {
    run("DIAG:FPGA:TRIG 1,POS,1,1\n");
    run("DIAG5:FPGA:TRIG 1,POS,1,1\n");
    EXPECT_EQ(errors(), std::vector<int>{-114});
}

}  // namespace
