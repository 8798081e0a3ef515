// The command table's rows of the CALCulate, [SENSe]:LIMit, UNIT, FORMat,
// TRIGger, OUTPut:TRIGger, MEMory (the meter's and the USB sensors'), the
// detector, video bandwidth and video averaging headers, the channels'
// rate, averaging and scalar correction headers, the frequency, the
// correction-table sets and the calibration headers against the list below,
// written from the command set: parameter kinds with limits and unit
// tables, responses, function code, engine kind
// of each form and the state variable a set engine stores.  Each header is
// then sent once through a connection: none still meets the
// not-implemented placeholder.
#include <string>
#include <vector>

#include "src/scpi/result_format.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/command_rows.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

using namespace command_rows;

const std::vector<std::string> offOnOnce = {"OFF=0", "ON=1", "ONCE=2"};
const std::vector<std::string> powerUnits = {"W=0",    "DBM=1",  "DBEXW=2", "DBPEW=3", "DBTW=4",
                                             "DBGW=5", "DBMAW=6", "DBKW=7",  "DBW=8",   "DBMW=9",
                                             "DBUW=10", "DBNW=11", "DBPW=12", "DBFW=13", "DBAW=14"};

std::vector<Row> calculateRows(int n) {
    const std::string c = "CALC" + std::to_string(n);
    const std::string windowUnits = "DUMMY_DEFAULT/127:DUMMY_DEFAULT";
    const Param limit{"f64", minMaxDef, windowUnits, false};
    const Param limitQuery{"f64", minMax, "", true};  // [{MINimum 1, MAXimum 2}]
    return {
        {{c, "FEED1"}, 284, STUB, STUB, nullptr, {{"string", {}, "", false}}, {}, {scpi_formQzlArbAscii}, {}},
        {{c, "FEED2"}, 284, STUB, STUB, nullptr, {{"string", {}, "", false}}, {}, {scpi_formQzlArbAscii}, {}},
        {{c, "MATH", "EXPR"}, 276, SET, STUB, &IST_calc_math_expr, {{"string", {}, "", false}}, {},
         {scpi_formQzlArbAscii}, {}},
        {{c, "MATH", "EXPR", "CAT"}, 13 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlArbAscii}, {}},
        {{c, "GAIN", "MAGN"}, 271, SET, STUB, &IST_calc_gain_mag, {{"f64", minMaxDef, "DB/126:PCT,DB", false}},
         {limitQuery}, {scpi_formQzlFloat64NR3}, {}},
        {{c, "GAIN", "STAT"}, 272, SET, STUB, &IST_calc_gain_state, {{"bool", {}, "", false}}, {},
         {scpi_formQzlBoolean}, {}},
        {{c, "HOLD", "STAT"}, 286, STUB, STUB, nullptr, {{"enum", {"OFF=0", "MIN=1", "MAX=2"}, "", false}}, {},
         {scpi_formQzlEnum}, {"OFF=0", "MIN=1", "MAX=2"}},
        {{c, "LIM", "CLE", "AUTO"}, 282, STUB, STUB, nullptr, {{"auto", offOnOnce, "", false}}, {},
         {scpi_formQzlBoolean}, {}},
        {{c, "LIM", "CLE", "IMM"}, 11 /* chosen */, STUB, NONE, nullptr, {}, {}, {}, {}},
        {{c, "LIM", "FAIL"}, 280, NONE, STUB, nullptr, {}, {}, {scpi_formQzlBoolean}, {}},
        {{c, "LIM", "FCO"}, 281, NONE, STUB, nullptr, {}, {}, {scpi_formQzlUInt16}, {}},
        {{c, "LIM", "LOW", "DATA"}, 278, SET, STUB, &IST_calc_lim_low, {limit}, {limitQuery},
         {scpi_formQzlFloat64ScpiFormat}, {}},
        {{c, "LIM", "UPP", "DATA"}, 279, SET, STUB, &IST_calc_lim_upp, {limit}, {limitQuery},
         {scpi_formQzlFloat64ScpiFormat}, {}},
        {{c, "LIM", "STAT"}, 277, SET, STATE, &IST_calc_lim_state, {{"bool", {}, "", false}}, {},
         {scpi_formQzlBoolean}, {}},
        {{c, "PHOL", "CLE"}, 15 /* chosen */, STUB, NONE, nullptr, {}, {}, {}, {}},
        {{c, "REL", "MAGN", "AUTO"}, 273, STUB, STUB, nullptr, {{"auto", offOnOnce, "", false}}, {},
         {scpi_formQzlBoolean}, {}},
        {{c, "REL", "STAT"}, 274, SET, STUB, &IST_calc_rel_state, {{"bool", {}, "", false}}, {},
         {scpi_formQzlBoolean}, {}},
    };
}

// TRIGger[:SEQuence[n]] and TRIGger[n]: the shared settings exist for the
// first two sequences, the per-channel ones for all four.
std::vector<Row> triggerRows() {
    const std::vector<std::string> e8 = {"MAX=2", "MIN=1", "DEF=5"};
    const std::vector<std::string> sources = {"INT1=0", "INT2=1", "EXT=2", "BUS=3", "HOLD=4",
                                              "IMM=5",  "INT=6",  "INTERNAL1=7", "INTERNAL2=8"};
    const Param limitQuery{"f64", minMax, "", true};
    const Param autoParam{"auto", offOnOnce, "", false};
    std::vector<Row> rows;
    for (int n = 1; n <= 4; ++n) {
        const std::string seq = "SEQ" + std::to_string(n);
        const std::string trig = "TRIG" + std::to_string(n);
        rows.push_back({{"TRIG", seq, "COUN"}, 597, SET, STUB, &IST_trig_count_tmp, {{"u16", minMaxDef, "", false}},
                        {{"u16", minMax, "", true}}, {scpi_formQzlUInt16}, {}});
        rows.push_back({{"TRIG", seq, "DEL", "AUTO"}, 590, SET, STUB, &IST_trig_delay_auto, {autoParam}, {},
                        {scpi_formQzlBoolean}, {}});
        rows.push_back({{"TRIG", seq, "IMM"}, 587, STUB, NONE, nullptr, {}, {}, {}, {}});
        rows.push_back({{"TRIG", seq, "SLOP"}, 594, SET, STUB, &IST_trig_slope, {{"enum", {"POS=0", "NEG=1"}, "", false}},
                        {}, {scpi_formQzlEnum}, {"POS=0", "NEG=1"}});
        rows.push_back({{"TRIG", seq, "SOUR"}, 589, SET, STUB, &IST_trig_source_tmp, {{"enum", sources, "", false}}, {},
                        {scpi_formQzlEnum}, {"INT1=0", "BUS=3", "IMM=5"}});
        rows.push_back({{trig, "DEL", "AUTO"}, 590, SET, STUB, &IST_trig_delay_auto, {autoParam}, {},
                        {scpi_formQzlBoolean}, {}});
        rows.push_back({{trig, "IMM"}, 587, STUB, NONE, nullptr, {}, {}, {}, {}});
        rows.push_back({{trig, "SOUR"}, 589, SET, STUB, &IST_trig_source_tmp, {{"enum", sources, "", false}}, {},
                        {scpi_formQzlEnum}, {"INT1=0", "EXT=2", "HOLD=4"}});
        rows.push_back({{"SENS" + std::to_string(n), "DET", "FUNC"}, 646, STUB, STUB, nullptr,
                        {{"enum", {"AVER=0", "NORM=1"}, "", false}}, {}, {scpi_formQzlEnum}, {"AVER=0", "NORM=1"}});
        if (n > 2) continue;
        rows.push_back({{"TRIG", seq, "DEL"}, 593, SET, STUB, &IST_trig_delay, {{"f64", e8, "/126:S", false}},
                        {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{"TRIG", seq, "HOLD"}, 595, SET, STUB, &IST_trig_holdoff, {{"f64", minMaxDef, "/126:S", false}},
                        {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{"TRIG", seq, "HYST"}, 596, SET, STUB, &IST_trig_hysteresis,
                        {{"f64", minMaxDef, "DB/127:DB", false}}, {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{"TRIG", seq, "LEV"}, 591, SET, STUB, &IST_trig_level, {{"f64", minMaxDef, "DBM/127:DBM", false}},
                        {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{"TRIG", seq, "LEV", "AUTO"}, 592, SET, STUB, &IST_trig_level_auto, {autoParam}, {},
                        {scpi_formQzlBoolean}, {}});
        const std::string sens = "SENS" + std::to_string(n);
        const std::vector<std::string> bandwidths = {"OFF=0", "LOW=1", "MED=2", "HIGH=3"};
        rows.push_back({{sens, "AVER2", "COUN"}, 92, SET, STATE, &IST_sense_videoAvgCount,
                        {{"u16", minMax, "", false}}, {}, {scpi_formQzlUInt16}, {}});
        rows.push_back({{sens, "AVER2", "STAT"}, 93, SET, STATE, &IST_sense_videoAvgState, {{"bool", {}, "", false}},
                        {}, {scpi_formQzlBoolean}, {}});
        for (const char* band : {"BAND", "BWID"}) {
            rows.push_back({{sens, band, "VID"}, 94, SET, STUB, &IST_sense_videoBW, {{"enum", bandwidths, "", false}},
                            {}, {scpi_formQzlEnum}, bandwidths});
            rows.push_back({{sens, band, "VID", "STAT"}, 95, STUB, STUB, nullptr, {{"bool", {}, "", false}}, {},
                            {scpi_formQzlBoolean}, {}});
        }
    }
    rows.push_back({{"OUTP", "TRIG", "STAT"}, 588, SET, STATE, &IST_trig_output, {{"bool", {}, "", false}}, {},
                    {scpi_formQzlBoolean}, {}});
    return rows;
}

// The meter's MEMory:TABLe headers: the list commands take up to 80
// frequencies or 81 values, every position after the first optional.
std::vector<Row> memoryTableRows() {
    const std::vector<std::string> t = {"MEM", "MET", "TABL"};
    auto at = [&t](std::initializer_list<std::string> tail) {
        std::vector<std::string> p = t;
        p.insert(p.end(), tail);
        return p;
    };
    auto list = [](const std::string& units, int positions) {
        std::vector<Param> p(positions, Param{"f64", minMax, units, true});
        p[0].optional = false;
        return p;
    };
    const std::string hz = "HZ/127:GHZ,MHZ,kHZ,HZ";
    const std::string pct = "PCT/127:PCT";
    const std::vector<Param> name = {{"string", {}, "", false}};
    return {
        {at({"SEL"}), 43 /* chosen */, STUB, STUB, nullptr, name, {}, {scpi_formQzlArbAscii}, {}},
        {at({"MOVE"}), 42 /* chosen */, STUB, NONE, nullptr, {name[0], name[0]}, {}, {}, {}},
        {at({"FREQ"}), 672, STUB, STUB, nullptr, list(hz, 80), {}, {scpi_formQzlArbAscii}, {}},
        {at({"FREQ", "POIN"}), 37 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlFloat64NR3}, {}},
        {at({"GAIN", "MAGN"}), 38 /* chosen */, STUB, STUB, nullptr, list(pct, 81), {}, {scpi_formQzlArbAscii}, {}},
        {at({"GAIN", "MAGN", "POIN"}), 41 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlFloat64NR3}, {}},
        {at({"LOSS", "MAGN"}), 62 /* chosen */, STUB, STUB, nullptr, list(pct, 81), {}, {scpi_formQzlArbAscii}, {}},
        // LOSS:POINts? is answered by the gain count's code.
        {at({"LOSS", "MAGN", "POIN"}), 41 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlFloat64NR3}, {}},
    };
}

// The other MEMory headers of the meter: catalogues, room, register names
// and clearing.
std::vector<Row> memoryMeterRows() {
    auto at = [](std::initializer_list<std::string> tail) {
        std::vector<std::string> p = {"MEM", "MET"};
        p.insert(p.end(), tail);
        return p;
    };
    const Param name{"string", {}, "", false};
    const Param reg{"u16", minMax, "", false};
    const std::vector<Scpi_FormatRoutine> text = {scpi_formQzlArbAscii};
    return {
        {at({"CAT", "ALL"}), 23 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"CAT", "STAT"}), 27 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"CAT", "TABL"}), 29 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"CLE", "NAME"}), 30 /* chosen */, STUB, NONE, nullptr, {name}, {}, {}, {}},
        {at({"CLE", "TABL"}), 31 /* chosen */, STUB, NONE, nullptr, {}, {}, {}, {}},
        {at({"FREE", "ALL"}), 32 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"FREE", "STAT"}), 33 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"FREE", "TABL"}), 34 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"NST"}), 35 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlUInt16}, {}},
        {at({"STAT", "CAT"}), 36 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"STAT", "DEF"}), 671, STUB, STUB, nullptr, {name, reg}, {name}, {scpi_formQzlUInt16}, {}},
    };
}

// MEMory:USB1 and USB2: the same headers as the meter's, passed on to the
// sensor of channel C or D.
std::vector<Row> memoryUsbRows(int n) {
    const std::string usb = "USB" + std::to_string(n);
    auto at = [&usb](std::initializer_list<std::string> tail) {
        std::vector<std::string> p = {"MEM", usb};
        p.insert(p.end(), tail);
        return p;
    };
    auto list = [](const std::string& units, int positions) {
        std::vector<Param> p(positions, Param{"f64", minMax, units, true});
        p[0].optional = false;
        return p;
    };
    const Param name{"string", {}, "", false};
    const Param reg{"u16", minMax, "", false};
    const std::vector<Scpi_FormatRoutine> text = {scpi_formQzlArbAscii};
    const std::vector<Scpi_FormatRoutine> count = {scpi_formQzlFloat64NR3};
    return {
        {at({"CAT", "ALL"}), 44 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"CAT", "STAT"}), 45 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"CAT", "TABL"}), 46 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"CLE", "NAME"}), 48 /* chosen */, STUB, NONE, nullptr, {name}, {}, {}, {}},
        {at({"CLE", "TABL"}), 49 /* chosen */, STUB, NONE, nullptr, {}, {}, {}, {}},
        {at({"FREE", "ALL"}), 50 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"FREE", "STAT"}), 51 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"FREE", "TABL"}), 52 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"NST"}), 53 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlUInt16}, {}},
        {at({"STAT", "CAT"}), 54 /* chosen */, NONE, STUB, nullptr, {}, {}, text, {}},
        {at({"STAT", "DEF"}), 55 /* chosen */, STUB, STUB, nullptr, {name, reg}, {name}, {scpi_formQzlUInt16}, {}},
        {at({"TABL", "FREQ"}), 56 /* chosen */, STUB, STUB, nullptr, list("HZ/127:GHZ,MHZ,kHZ,HZ", 80), {}, text, {}},
        {at({"TABL", "FREQ", "POIN"}), 57 /* chosen */, NONE, STUB, nullptr, {}, {}, count, {}},
        {at({"TABL", "GAIN", "MAGN"}), 58 /* chosen */, STUB, STUB, nullptr, list("PCT/127:PCT", 81), {}, text, {}},
        {at({"TABL", "GAIN", "MAGN", "POIN"}), 59 /* chosen */, NONE, STUB, nullptr, {}, {}, count, {}},
        {at({"TABL", "MOVE"}), 60 /* chosen */, STUB, NONE, nullptr, {name, name}, {}, {}, {}},
        {at({"TABL", "SEL"}), 61 /* chosen */, STUB, STUB, nullptr, {name}, {}, text, {}},
    };
}

// The rate, averaging and scalar correction headers of the channels: the
// cal factor and the losses exist for the first two, the rest for all four.
std::vector<Row> senseRows() {
    const Param limitQuery{"f64", minMax, "", true};
    const Param boolean{"bool", {}, "", false};
    const std::vector<std::string> rates = {"NORM=0", "DOUB=1", "FAST=2"};
    const std::string pctdb = "PCT/126:PCT,DB", dbpct = "DB/126:PCT,DB";
    auto value = [](const std::string& units) { return std::vector<Param>{{"f64", minMaxDef, units, false}}; };
    std::vector<Row> rows;
    for (int n = 1; n <= 4; ++n) {
        const std::string s = "SENS" + std::to_string(n);
        rows.push_back({{s, "AVER", "COUN"}, 599, SET, STUB, &IST_sense_average_count, {{"i32", minMax, "", false}},
                        {{"u32", minMax, "", true}}, {scpi_formQzlInt32}, {}});
        rows.push_back({{s, "AVER", "COUN", "AUTO"}, 88 /* chosen */, SET, STATE, &IST_sense_average_count_auto,
                        {boolean}, {}, {scpi_formQzlBoolean}, {}});
        rows.push_back({{s, "AVER", "SDET"}, 89 /* chosen */, SET, STATE, &IST_sense_average_sdet, {boolean}, {},
                        {scpi_formQzlBoolean}, {}});
        rows.push_back({{s, "AVER", "STAT"}, 91 /* chosen */, SET, STUB, &IST_sense_average_state, {boolean}, {},
                        {scpi_formQzlBoolean}, {}});
        rows.push_back({{s, "MRAT"}, 620, STUB, STUB, nullptr, {{"enum", rates, "", false}}, {}, {scpi_formQzlEnum},
                        rates});
        rows.push_back({{s, "SPE"}, 125 /* chosen */, STUB, STUB, nullptr, {{"u16", minMax, "", false}}, {},
                        {scpi_formQzlUInt16}, {}});
        for (const char* dutyCycle : {"DCYC", "GAIN3"}) {
            rows.push_back({{s, "CORR", dutyCycle, "INP", "MAGN"}, 607, SET, STUB, &IST_sense_corr_dcycle_mag,
                            value(pctdb), {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
            rows.push_back({{s, "CORR", dutyCycle, "STAT"}, 106 /* chosen */, SET, STUB, &IST_sense_corr_dcycle_state,
                            {boolean}, {}, {scpi_formQzlBoolean}, {}});
        }
        for (const char* fdo : {"FDOF", "GAIN4"})
            rows.push_back({{s, "CORR", fdo, "INP", "MAGN"}, 107 /* chosen */, NONE, STUB, nullptr, {}, {limitQuery},
                            {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{s, "CORR", "GAIN2", "INP", "MAGN"}, 614, SET, STUB, &IST_sense_corr_gain2_mag, value(dbpct),
                        {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{s, "CORR", "GAIN2", "INP", "STAT"}, 119 /* chosen */, SET, STUB, &IST_sense_corr_gain2_state,
                        {boolean}, {}, {scpi_formQzlBoolean}, {}});
        if (n > 2) continue;
        for (const char* calFactor : {"CFAC", "GAIN1"})
            rows.push_back({{s, "CORR", calFactor, "INP", "MAGN"}, 610, SET, STUB, &IST_sense_corr_gain1_mag,
                            value(pctdb), {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{s, "CORR", "LOSS1", "INP", "MAGN"}, 120 /* chosen */, SET, STUB, &IST_sense_corr_loss1_mag,
                        value(pctdb), {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{s, "CORR", "LOSS2", "INP", "MAGN"}, 121 /* chosen */, SET, STUB, &IST_sense_corr_loss2_mag,
                        value(dbpct), {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
        rows.push_back({{s, "CORR", "STAT"}, 248 /* chosen */, SET, STUB, &IST_sense_corr_state, {boolean}, {},
                        {scpi_formQzlBoolean}, {}});
        rows.push_back({{s, "CORR", "LOSS2", "INP", "STAT"}, 139 /* chosen */, SET, STUB, &IST_sense_corr_loss2_state,
                        {boolean}, {}, {scpi_formQzlBoolean}, {}});
    }
    return rows;
}

// The measurement frequency and its stepping, the offset-table unit, the correction-table
// sets, the temperature, buffer count and channel limits, and the zero and
// calibration headers.
std::vector<Row> frequencyAndCalibrationRows() {
    const std::string hz = "HZ/127:GHZ,MHZ,kHZ,HZ";
    const Param limitQuery{"f64", minMax, "", true};
    const Param boolean{"bool", {}, "", false};
    std::vector<Row> rows;
    for (int n = 1; n <= 4; ++n) {
        const std::string s = "SENS" + std::to_string(n);
        for (const char* form : {"CW", "FIX"})
            rows.push_back({{s, "FREQ", form}, 621, SET, STUB, &IST_conf_frequency_tmp,
                            {{"f64", {"MAX=2", "MIN=1", "DEF=5"}, hz, false}}, {limitQuery},
                            {scpi_formQzlFloat64NR3}, {}});
        for (const char* set : {"CSET1", "CSET2"}) {
            rows.push_back({{s, "CORR", set, "SEL"}, 603, STUB, STUB, nullptr, {{"string", {}, "", false}}, {},
                            {scpi_formQzlArbAscii}, {}});
            rows.push_back({{s, "CORR", set, "STAT"}, 101 /* chosen */, SET, STUB, &IST_sense_corr_cset_state_dummy, {boolean}, {},
                            {scpi_formQzlBoolean}, {}});
        }
        rows.push_back({{s, "TEMP"}, 129 /* chosen */, NONE, STUB, nullptr, {}, {}, {scpi_formQzlFloat32NR3}, {}});
        if (n <= 2) {
            rows.push_back({{s, "FREQ", "STAR"}, 622, STUB, STUB, nullptr, {{"f64", minMaxDef, hz, false}},
                            {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
            rows.push_back({{s, "FREQ", "STOP"}, 452 /* chosen */, STUB, STUB, nullptr,
                            {{"f64", minMaxDef, hz, false}}, {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
            rows.push_back({{s, "FREQ", "STEP"}, 263 /* chosen */, STUB, STUB, nullptr, {{"i32", minMaxDef, "", false}},
                            {limitQuery}, {scpi_formQzlInt32}, {}});
            for (const char* gain : {"FDOF", "GAIN4"})
                rows.push_back({{s, "CORR", gain, "UNIT"}, 108 /* chosen */, STUB, STUB, nullptr,
                                {{"enum", {"DB=0", "PCT=1"}, "", false}}, {}, {scpi_formQzlEnum}, {"DB=0", "PCT=1"}});
            rows.push_back({{s, "BUFF", "COUN"}, 98 /* chosen */, SET, STUB, &IST_sense_buff_count,
                            {{"i32", minMax, "", false}}, {}, {scpi_formQzlInt32}, {}});
            rows.push_back({{s, "XLIM", "STAT"}, 628, SET, NONE, &IST_sense_lim_state, {boolean}, {}, {}, {}});
            rows.push_back({{s, "XLIM", "LOW", "DATA"}, 150 /* chosen */, SET, NONE, &IST_sense_lim_low_data,
                            {{"f64", minMax, "DBM/127:DBM", false}}, {}, {}, {}});
            rows.push_back({{s, "XLIM", "UPP", "DATA"}, 151 /* chosen */, SET, NONE, &IST_sense_lim_upp_data,
                            {{"f64", minMax, "DBM/127:DBM", false}}, {}, {}, {}});
        }
        const std::string cal = "CAL" + std::to_string(n);
        rows.push_back({{cal, "ALL"}, 287, STUB, STUB, nullptr, {}, {}, {scpi_formQzlInt16}, {}});
        rows.push_back({{cal, "ZERO", "AUTO"}, 289, STUB, STUB, nullptr, {{"auto", offOnOnce, "", false}}, {},
                        {scpi_formQzlBoolean}, {}});
        if (n > 2) continue;
        rows.push_back({{cal, "RCF"}, 292, SET, STUB, &IST_cal_rcf, {{"f64", minMaxDef, "PCT/126:PCT,DB", false}},
                        {limitQuery}, {scpi_formQzlFloat64NR3}, {}});
    }
    return rows;
}

std::vector<Row> expectedRows() {
    std::vector<Row> rows = triggerRows();
    const std::vector<Row> sense = senseRows();
    rows.insert(rows.end(), sense.begin(), sense.end());
    for (const Row& r : frequencyAndCalibrationRows()) rows.push_back(r);
    for (const Row& r : memoryTableRows()) rows.push_back(r);
    for (const Row& r : memoryMeterRows()) rows.push_back(r);
    for (int n = 1; n <= 2; ++n)
        for (const Row& r : memoryUsbRows(n)) rows.push_back(r);
    for (int n = 1; n <= 4; ++n) {
        auto calc = calculateRows(n);
        rows.insert(rows.end(), calc.begin(), calc.end());
        const std::string u = "UNIT" + std::to_string(n);
        rows.push_back({{u, "POW"}, 302, SET, STUB, &IST_meas_units, {{"enum", powerUnits, "", false}}, {},
                        {scpi_formQzlEnum}, powerUnits});
        rows.push_back({{u, "POW", "RAT"}, 302, SET, STUB, &IST_meas_units, {{"enum", {"PCT=0", "DB=1"}, "", false}},
                        {}, {scpi_formQzlEnum}, {"PCT=0", "DB=1", "DB=2", "DB=14"}});
    }
    // The [SENSe]:LIMit headers are the window limits of windows 1 and 2.
    for (int n = 1; n <= 2; ++n) {
        for (Row r : calculateRows(n)) {
            if (r.path[1] != "LIM") continue;
            r.path[0] = "SENS" + std::to_string(n);
            rows.push_back(r);
        }
    }
    rows.push_back({{"FORM", "READ", "DATA"}, 304, SET, STATE, &IST_format_main,
                    {{"enum", {"ASC=0", "REAL=1", "NULL_FORMAT=2"}, "", false}}, {}, {scpi_formQzlEnum},
                    {"ASC=0", "REAL=1", "NULL_FORMAT=2"}});
    rows.push_back({{"FORM", "READ", "BORD"}, 18 /* chosen */, SET, STATE, &IST_form_bord,
                    {{"enum", {"NORM=0", "SWAP=1"}, "", false}}, {}, {scpi_formQzlEnum}, {"NORM=0", "SWAP=1"}});
    return rows;
}


TEST(CalculateTable, RowsHoldWhatTheCommandSetSays) { checkRows(expectedRows()); }

using CalculateStubs = Connection;

// -200 is what the placeholder reports; every header of the list reaches its handler.
TEST_F(CalculateStubs, NoHeaderMeetsThePlaceholder) {
    for (const Row& row : expectedRows()) {
        const std::string header = join(row.path);
        std::vector<std::string> messages;
        if (row.query != NONE) messages.push_back(header + "?");
        if (row.command == STUB || row.command == SET) {
            std::string value;
            if (!row.commandParams.empty()) {
                const Param& p = row.commandParams[0];
                value = p.kind == "f64" ? " 1" : p.kind == "string" ? " \"POW:AVER\"" : p.kind == "bool" ? " OFF"
                                                                                       : " " + p.mnemonics[0].substr(0, p.mnemonics[0].find('='));
            }
            messages.push_back(header + value);
        }
        for (const std::string& m : messages) {
            ask(m);
            for (int e : errors()) EXPECT_NE(e, -200) << m;
        }
    }
}

}  // namespace
