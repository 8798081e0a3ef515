// Every header whose command form the evaluator's set engine carries out,
// written with a legal value on the whole instrument: it changes its own
// state variable and no other, and no two settings store into one variable
// unless it is a scratch register.  The headers, their parameters and state
// variables are taken from the generated tables themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "qzl/scpi/scpi_conv.h"
#include "qzl/scpi/scpi_tree.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/source_dir.h"

namespace {

// A header with a set-engine command form, spelled with the short form and
// the number of every keyword.
struct SetForm {
    std::string header;
    const Scpi_Param* param;
    const Is_IdStruct* variable;
    Se_Fcode fcode;
};

// Keywords of an entry name "SHORT\0rest": the short form; a keyword that
// takes any suffix ("DIAG*") without the star.
std::string spelling(const char* entryName) {
    std::string s(entryName);
    if (!s.empty() && s.back() == '*') s.pop_back();
    return s;
}

void collect(const Scpi_TreeStruct* level, const std::string& path, std::set<const Scpi_TreeNodeStruct*>& seen,
             std::vector<SetForm>& out) {
    for (int i = 0; i < level->size; ++i) {
        const Scpi_TreeNodeStruct* node = level->treeEntry[i].entryNode;
        std::string here = path + (path.empty() || path == "*" ? "" : ":") + spelling(level->treeEntry[i].entryName);
        if (!seen.insert(node).second) continue;  // one spelling of each copy
        const Scpi_ParamInfo& command = node->treenode_info->infonode_param_info[0];
        if (command.terminal_node && node->fcod != nullptr) {
            Se_Fcode fcode = *node->fcod;
            const Se_EngineBody* body = fcode->command;
            if (body && (body->access & SE_ENGINE_MASK) == SE_SET_ENGINE && command.parameter_list != nullptr)
                out.push_back({here, command.parameter_list[0], *body->engine.set->parameters[0]->isid, fcode});
        }
        if (node->next_level != nullptr) collect(node->next_level, here, seen, out);
    }
}

// The values to try, in order, until one is taken: the other Boolean value,
// each mnemonic, the limits, a few numbers, a text.
std::vector<std::string> candidates(const Scpi_Param* p) {
    std::vector<std::string> v;
    const Scpi_BuildArray* r = p->routine;
    if (r->character == scpi_buildQzlBoolChar) return {"ON", "OFF"};
    if (p->character_table != nullptr)
        for (int i = 0; p->character_table->character_table[i] != nullptr; ++i)
            v.push_back(p->character_table->character_table[i]);  // the short form ends at the NUL
    if (r->decimal != nullptr)
        for (const char* n : {"1", "2", "0.5", "0", "10", "-1", "100", "0.001", "1E6", "-10"}) v.push_back(n);
    if (r->string != nullptr) {
        v.push_back("\"AB\"");
        v.push_back("\"(SENS2)\"");  // a window's math expression takes only its table's texts
    }
    if (r->block != nullptr) v.push_back("#12AB");
    return v;
}

class SetEngines : public Connection {
protected:
    // Every element of every state variable, as bytes.
    std::map<const Is_IdStruct*, std::string> snapshot() {
        std::map<const Is_IdStruct*, std::string> all;
        for (const Is_IsidGroup* g = inst_istate.isidGroups; g != nullptr; g = g->next) {
            for (Is_IdNumber i = 0; i < g->numIsids; ++i) {
                const Is_IdStruct* d = g->isidTable[i];
                if (d == nullptr) continue;
                Is_Index elements = 1;
                if (d->dimInfo != nullptr)
                    for (int k = 0; k < d->dimInfo->numOfDimensions; ++k) elements *= d->dimInfo->dim[k].maxDim;
                std::string bytes;
                std::vector<char> element(d->size + 16, 0);
                for (Is_Index e = 0; e < elements; ++e) {
                    std::fill(element.begin(), element.end(), 0);
                    is->safeRead(is, d, element.data(), e, d->type);
                    bytes.append(element.data(), d->size);
                }
                all[d] = bytes;
            }
        }
        return all;
    }
};

// What a built set hook writes besides the value the set engine stored.
const std::map<std::string, std::set<std::string>> hookWrites = {
    // the measurement frequency in whole kHz and the channel's display field
    {"sense_freq", {"conf_frequency", "meas_freq", "freq_field_A", "freq_field_B", "freq_field_C", "freq_field_D"}},
    // the two window limits are held apart
    {"fcod_calc_lim_low", {"calc_lim_upp"}},
    {"fcod_calc_lim_upp", {"calc_lim_low"}},
    // the two channel limits are held apart
    {"fcod_sens_xlim_low_data", {"sense_lim_upp_data"}},
    {"fcod_sens_xlim_upp_data", {"sense_lim_low_data"}},
    // the window's front-panel units follow the relative state and the power unit
    {"fcod_calc_rel_state", {"fpUnits", "meas_units"}},
    {"unit_pow", {"fpUnits"}},
    // the expression chooses the window's function and its feeds' channels
    {"fcod_calc_math_expr", {"function", "calc_feedChannel"}},
    // a saved state holds, as the last wexel mode, the sensor mode in force
    {"rcl", {"sense_lastWexelMode"}},
    // linked corrections: the cal factor and LOSS1, the channel offset and
    // LOSS2 (value and state) with the trigger level's limit; a duty cycle or
    // offset value switches its correction on
    {"fcod_sense_corr_gain1_mag", {"sense_corr_loss1_mag"}},
    {"fcod_sens_corr_loss_inp_magn", {"sense_corr_gain1_mag"}},
    {"fcod_sense_corr_dcycle_mag", {"sense_corr_dcycle_state"}},
    // the channel offset also goes into the channel's display field
    {"fcod_sense_corr_gain2_mag", {"sense_corr_gain2_state", "sense_corr_loss2_mag", "sense_corr_loss2_state", "trig_level_max",
                                   "offset_field_A", "offset_field_B", "offset_field_C", "offset_field_D"}},
    {"fcod_sense_corr_gain2_state", {"sense_corr_loss2_state", "trig_level_max"}},
    {"fcod_sens_corr_loss2_inp_magn", {"sense_corr_gain2_mag", "sense_corr_gain2_state", "sense_corr_loss2_state"}},
    {"fcod_sens_corr_loss2_inp_stat", {"sense_corr_gain2_state"}},
    // the front panel's filter mode follows the averaging state and automatic count
    {"fcod_sens_aver_coun_auto", {"filterMode"}},
    {"fcod_sens_aver_stat", {"filterMode"}},
    {"sense_average_count", {"filterMode", "sense_average_count_auto", "sense_average_state"}},
    {"sense_average_count_fp", {"filterMode", "sense_average_count_auto", "sense_average_state"}},
    // the analog meter's limits are held apart; the resolution goes to its
    // window and to the front panel's enumeration; hiding a display window
    // moves the active measurement and expands the screen
    {"fcod_disp_wind_met_low", {"disp_wind_met_upp"}},
    {"fcod_disp_wind_met_upp", {"disp_wind_met_low"}},
    {"fcod_disp_wind_res_uint16", {"disp_wind_res_uint16", "disp_wind_res"}},
    {"fcod_disp_wind_stat", {"active_window", "active_window_index", "displayFormat"}},
    // a recorder switched on drives its window; its limits are held apart
    {"recorderOutput", {"calc_recorderOutput"}},
    {"recorderMin", {"recorderMax"}},
    {"recorderMax", {"recorderMin"}},
    // the CCDF graph's X axis follows the curve's maximum
    {"fcod_pst_ccdf_dat_max", {"CCDFtraceCtrl_scalediv"}},
};

// What a built set hook keeps at one value whatever is written: the remote
// interface stays the bus this meter switches to; continuous initiation is
// refused (-241) here, where no channel has a trigger system to take it; the
// trigger settings find no master channel and the trigger source and count no
// channel (-221, -241), and video bandwidth and averaging no peak sensor
// (-241): each refusal writes the value the channel applied back.
const std::set<std::string> heldByHook = {
    "remote_interface_select", "init_cont",         "fcod_trig_outp_stat", "fcod_trig_count",
    "fcod_trig_delay",         "fcod_trig_holdoff", "fcod_trig_hysteresis", "fcod_trig_level",
    "fcod_trig_level_auto",    "fcod_trig_slope",   "trig_source",          "fcod_sense_videoAvgCount",
    "fcod_sense_videoAvgState", "fcod_sense_videoBW",
    "fcod_sens_buff_coun",      "fcod_sense_corr_cset_state",  // refused without a sensor or table
    // the gates, the trace's time base, limits, unit, state and decimation
    // find no peak sensor (-241, -221) and go back to what the channel applies
    "fcod_sense_timeGatingStart", "fcod_sense_timeGatingLength", "fcod_sens_trac_lim_low", "fcod_sens_trac_lim_upp",
    "fcod_sens_trac_offs_time",   "fcod_sens_trac_time",         "fcod_trac_unit",         "fcod_trac_dec",
    "fcod_trac_stat",
    // refused without a CCDF window on screen
    "fcod_pst_ccdf_gaus_stat", "fcod_pst_ccdf_ref_stat", "fcod_pst_ccdf_trac_stat", "fcod_pst_ccdf_mark_x",
    "fcod_pst_ccdf_mark_y",
    "fcod_sens_pow_ac_rang",    "fcod_sens_v2p",               // refused without a sensor
    "fcod_serv_vers_syst",  // a label not beginning with "2" reads "1", its initial value
    "fcod_diag_dsp_v2p_corr_stat"};  // refused (-221) while continuous initiation is on, as by default

// A register is recalled once it holds a saved state.
const std::map<std::string, std::string> savedFirst = {{"rcl", "*SAV "}};

// Scratch registers that several settings store into and their set hooks
// read back at once: the status registers' new values, the register number
// of *SAV and *RCL, the event and service-request enable masks.
const std::set<std::string> scratchRegisters = {"dummy_16_bit_register", "dummy_8_bit_register"};

// Names by number from a data file of the tables (its first column the
// number, `column` the name).
std::map<int, std::string> namesOf(const std::string& file, int column) {
    std::map<int, std::string> names;
    std::ifstream in(sourceDir() + "/src/vrex_tabs/data/" + file);
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cells.push_back(c);
        if (int(cells.size()) > column) names[std::stoi(cells[0])] = cells[column];
    }
    return names;
}

const std::map<int, std::string>& variableNames() {
    static const auto names = namesOf("istate/variables.tsv", 2);
    return names;
}

std::string nameOf(const Is_IdStruct* d) {
    auto it = variableNames().find(d->idNumber);
    return it == variableNames().end() ? "?" : it->second;
}

TEST_F(SetEngines, EachWritesItsOwnStateVariableOnly) {
    std::vector<SetForm> forms;
    std::set<const Scpi_TreeNodeStruct*> seen;
    collect(inst_scpi->tree, "", seen, forms);
    collect(inst_ieee_common->tree, "*", seen, forms);
    ASSERT_GT(forms.size(), 150u);
    ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
    const auto defaults = snapshot();
    const auto fcodeNames = namesOf("semeval/fcodes.tsv", 1);
    std::vector<std::string> faults;
    for (const SetForm& f : forms) {
        const std::string& fcode = fcodeNames.at(f.fcode->fcodeId);
        if (heldByHook.count(fcode)) continue;
        bool taken = false;
        for (const std::string& value : candidates(f.param)) {
            if (savedFirst.count(fcode)) {
                ask(savedFirst.at(fcode) + value);
                errors();
            }
            is->init(is, nullptr, ISV_BY_GROUP);
            ask(f.header + " " + value);
            std::vector<int> e = errors();
            bool refused = false;
            for (int n : e) refused |= n != -200;  // -200: a set hook not built yet
            if (refused) continue;
            auto now = snapshot();
            if (now[f.variable] == defaults.at(f.variable)) continue;  // the value it already had
            taken = true;
            auto extra = hookWrites.find(fcode);
            for (const auto& [d, bytes] : now) {
                if (d == f.variable || bytes == defaults.at(d)) continue;
                if (extra != hookWrites.end() && extra->second.count(nameOf(d))) continue;
                faults.push_back(f.header + " " + value + " changed " + nameOf(d));
            }
            break;
        }
        if (!taken) faults.push_back(f.header + ": no value taken");
    }
    std::string all;
    for (const std::string& s : faults) all += "\n  " + s;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << forms.size() << ":" << all;
}

TEST(SetEngineVariables, EachBelongsToOneSetting) {
    std::vector<SetForm> forms;
    std::set<const Scpi_TreeNodeStruct*> seen;
    collect(inst_scpi->tree, "", seen, forms);
    collect(inst_ieee_common->tree, "*", seen, forms);
    std::map<std::string, std::map<Se_Fcode, std::string>> writers;  // variable -> code -> a header
    for (const SetForm& f : forms) writers[nameOf(f.variable)].emplace(f.fcode, f.header);
    for (const auto& [variable, codes] : writers) {
        if (codes.size() < 2 || scratchRegisters.count(variable)) continue;
        std::string headers;
        for (const auto& [code, header] : codes) headers += " " + header;
        ADD_FAILURE() << variable << " is stored by" << headers;
    }
}

}  // namespace
