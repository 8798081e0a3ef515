// Rows of the command table written from the command set, and the checks
// that hold a header's row to them: parameter kinds with limits and unit
// tables, responses, function code, engine kind of each form and the state
// variable a set engine stores.  Each header can then be sent once through a
// connection to show it no longer meets the not-implemented placeholder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qzl/scpi/scpi_conv.h"
#include "qzl/scpi/scpi_tree.h"
#include "qzl/core/semeval.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "tests/support/tree_lookup.h"

namespace command_rows {

enum Engine { NONE, SET, STUB, STATE };

// A parameter position: its kind ("f64", "u16", "i32", "u32", "string", "bool",
// "enum", "auto", "block") and, for mnemonics, "SHORT=value" entries;
// for numbers, the unit table as "element0/prefix:spelling,spelling".
struct Param {
    std::string kind;
    std::vector<std::string> mnemonics;
    std::string units;
    bool optional;
};
struct Row {
    std::vector<std::string> path;  // short forms with the copy number
    int fcode;
    Engine command, query;
    const Is_IdStruct* const* variable;  // of a set engine
    std::vector<Param> commandParams, queryParams;
    std::vector<Scpi_FormatRoutine> responses;
    std::vector<std::string> responseMnemonics;
};

inline const std::vector<std::string> minMaxDef = {"MIN=1", "MAX=2", "DEF=5"};
inline const std::vector<std::string> minMax = {"MIN=1", "MAX=2"};

inline const Scpi_TreeNodeStruct* find(const std::vector<std::string>& path) {
    return tree_lookup::find(inst_scpi->tree, path);
}

inline Engine engineOf(const Se_EngineBody* body) {
    if (body == nullptr) return NONE;
    switch (body->access & SE_ENGINE_MASK) {
        case SE_SET_ENGINE: return SET;
        case SE_NATC_ENGINE: return STUB;
        case SE_QUERY_ENGINE: return STATE;
        default: return NONE;
    }
}

inline std::vector<std::string> mnemonicsOf(const Scpi_EnumTable* t) {
    std::vector<std::string> m;
    for (int i = 0; t != nullptr && t->character_table[i] != nullptr; ++i)
        m.push_back(std::string(t->character_table[i]) + "=" + std::to_string(t->value_table[i]));
    return m;
}

inline std::string unitsOf(const Scpi_SuffixElement* s) {
    if (s == nullptr) return "";
    std::string u = std::string(s[0].suffix ? s[0].suffix : "") + "/" + std::to_string(s[0].eng_prefix) + ":";
    for (int i = 1; s[i].suffix != nullptr; ++i) {
        std::string spelling(s[i].suffix);
        std::reverse(spelling.begin(), spelling.end());
        u += (i > 1 ? "," : "") + spelling;
    }
    return u;
}

inline std::string kindOf(const Scpi_Param* p) {
    const Scpi_BuildArray* r = p->routine;
    if (r->decimal == scpi_buildQzlFloat64) return "f64";
    if (r->decimal == scpi_buildQzlUInt16) return "u16";
    if (r->decimal == scpi_buildQzlInt32) return "i32";
    if (r->decimal == scpi_buildQzlUInt32) return "u32";
    if (r->character == scpi_buildQzlBoolChar) return "bool";
    if (r->decimal == scpi_buildQzlAutoNrf) return "auto";
    if (r->string != nullptr && r->decimal == nullptr && r->character == nullptr) return "string";
    if (r->character != nullptr && r->decimal == nullptr) return "enum";
    if (r->block != nullptr && r->decimal == nullptr && r->character == nullptr) return "block";
    return "?";
}

inline void compareParams(const std::string& where, const Scpi_Param* const* actual, const std::vector<Param>& want) {
    size_t n = 0;
    while (actual != nullptr && actual[n] != nullptr) ++n;
    ASSERT_EQ(n, want.size()) << where;
    for (size_t i = 0; i < n; ++i) {
        const Scpi_Param* p = actual[i];
        EXPECT_EQ(kindOf(p), want[i].kind) << where << " position " << i;
        if (want[i].kind != "bool") {
            EXPECT_EQ(mnemonicsOf(p->character_table), want[i].mnemonics) << where;
        }
        EXPECT_EQ(unitsOf(p->suffix_table), want[i].units) << where;
        EXPECT_EQ(p->optional != 0, want[i].optional) << where;
        if (want[i].kind == "f64" && !want[i].units.empty()) {  // the values with a unit take # numbers
            EXPECT_NE(p->routine->nondecimal, nullptr) << where << ": # numbers";
        }
    }
}

inline std::string join(const std::vector<std::string>& path) {
    std::string s;
    for (const std::string& k : path) s += (s.empty() ? "" : ":") + k;
    return s;
}

// Holds every header of the list to its row in the command table.
inline void checkRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const std::string where = join(row.path);
        const Scpi_TreeNodeStruct* node = find(row.path);
        ASSERT_NE(node, nullptr) << where;
        ASSERT_NE(node->fcod, nullptr) << where;
        const Se_FcodeBodyS* fcode = *node->fcod;
        EXPECT_EQ(fcode->fcodeId, row.fcode) << where;
        EXPECT_EQ(engineOf(fcode->command), row.command) << where;
        EXPECT_EQ(engineOf(fcode->query), row.query) << where;
        const Scpi_InfoNode* info = node->treenode_info;
        EXPECT_EQ(info->infonode_param_info[0].terminal_node != 0, row.command != NONE) << where;
        EXPECT_EQ(info->infonode_param_info[1].terminal_node != 0, row.query != NONE) << where;
        if (row.command == SET) {
            const Se_SetEngBody* set = fcode->command->engine.set;
            ASSERT_EQ(set->nparameters, 1) << where;
            EXPECT_EQ(*set->parameters[0]->isid, *row.variable) << where;
        }
        if (row.command != NONE) compareParams(where, info->infonode_param_info[0].parameter_list, row.commandParams);
        if (row.query == NONE) continue;
        compareParams(where + "?", info->infonode_param_info[1].parameter_list, row.queryParams);
        std::vector<Scpi_FormatRoutine> formats;
        for (const Scpi_Response* r = info->infonode_response_info; r != nullptr && r->format_routine; ++r)
            formats.push_back(r->format_routine);
        EXPECT_EQ(formats, row.responses) << where;
        if (!row.responseMnemonics.empty() && info->infonode_response_info != nullptr) {
            std::vector<std::string> m = mnemonicsOf(info->infonode_response_info->character_table);
            for (const std::string& e : row.responseMnemonics)
                EXPECT_NE(std::find(m.begin(), m.end(), e), m.end()) << where << " answers " << e;
        }
    }
}

}  // namespace command_rows
