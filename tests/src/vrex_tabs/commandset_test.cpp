// The command set as the parser sees it: every header of the listing, short
// and long spellings, default keywords, aliases, parameter counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "qzl/core/istate.h"
#include "qzl/core/rlock.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/lan_queries.h"
#include "src/vrex_tabs/rlock_table.h"
#include "tests/support/mem_stream.h"
#include "tests/support/scpi_errors.h"
#include "tests/src/vrex_tabs/command_set_fixture.h"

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
    std::ifstream in(std::string(VREX_TABS_TEST_DATA) + "/" + file);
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
    for (N n : std::initializer_list<N>{{FCODN_fcod_disp_wind_form, 1},
                                        {FCODN_FCOD_bist_bmon, 12},
                                        {FCODN_fcod_serv_opt, 14},
                                        {FCODN_fcod_serv_met_boar_snum, 22},
                                        {FCODN_fcod_diag_bist_trig, 39},
                                        {FCODN_fcod_bist_10mhz_on_off, 40},
                                        {FCODN_fcod_perpetualGatingToggleOneChA, 110},
                                        {FCODN_fcod_perpetualGatingToggleFourChB, 117},
                                        {FCODN_stat_oper_even, 164},
                                        {FCODN_stat_ques_pow_cha_ntr, 223},
                                        {FCODN_opt, 242},
                                        {FCODN_fcod_cal_rcf_fp, 293},
                                        {FCODN_unit_pow, 302},
                                        {FCODN_fcod_diag_det_default, 359},
                                        {FCODN_diag_bw, 510},
                                        {FCODN_dsp_download, 562},
                                        {FCODN_fcod_diag_dsp_dma_int32, 566},
                                        {FCODN_fcod_diag_dsp_dma_float32, 567},
                                        {FCODN_fcod_trig_delay, 593},
                                        {FCODN_sense_average_count, 599},
                                        {FCODN_fcod_sense_corr_dcycle_mag_fp, 606},
                                        {FCODN_fcod_sense_corr_gain1_mag_fpan, 609},
                                        {FCODN_fcod_sense_corr_gain2_mag_fp, 613},
                                        {FCODN_sense_freq, 621},
                                        {FCODN_fcod_sense_timeGatingLength, 633},
                                        {FCODN_fcod_sens_trac_lim_low_fp, 637},
                                        {FCODN_fcod_sens_trac_lim_upp_fp, 639},
                                        {FCODN_fcod_senseYScaleDivWatts, 641},
                                        {FCODN_fcod_senseYScaleDivdB, 642},
                                        {FCODN_recorderMin, 699},
                                        {FCODN_pavo_SystemHardkey_comms_dhcp, 754},
                                        {FCODN_fcod_syst_comms_ipaddress, 790},
                                        {FCODN_fcod_diagHwMBRangeCalData, 889},
                                        {FCODN_fcod_diagHelpHeaders, 918},
                                        {FCODN_fcod_diagSCPIDebug, 919}})
        EXPECT_EQ(n.id, n.stated);
    EXPECT_EQ(inst_semeval.allGroups->numFcodes, 923);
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
        std::ifstream in(std::string(VREX_TABS_TEST_DATA) + "/" + file);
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

TEST_F(Instrument, BootPasswordQueryAnswersNothing) {
    EXPECT_EQ(run("DIAG:BOOT:PAR:PASS?\n"), "\"\"\n");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Instrument, CommandWithoutHandlerIsAnExecutionError) {
    run("DIAG:VBW:STEP?\n");  // its handler is not built yet
    EXPECT_EQ(errors(), std::vector<int>{-200});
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
    ASSERT_EQ(se->registerFunction(se, "endFcode", reinterpret_cast<Qzl_Function>(count), nullptr), hap_OK);
    run("SYST:COMM:LAN:CURR:ADDR?;:SYST:COMM:LAN:MAC?;:DIAG:BOOT:PAR:PASS?\n");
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
