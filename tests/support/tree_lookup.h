// Looking up a header's node in the command tree, for the tests that check
// command-table rows against their handlers' descriptions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"

namespace tree_lookup {

// The node of a header spelled with short forms ("MEAS:SCAL:POW:AC:DIFF");
// a keyword with a numeric suffix is named without it (its first copy).
inline const Scpi_TreeNodeStruct* find(const Scpi_TreeStruct* level, const std::vector<std::string>& keywords) {
    const Scpi_TreeNodeStruct* node = nullptr;
    for (const std::string& k : keywords) {
        if (level == nullptr) return nullptr;
        node = nullptr;
        for (int i = 0; i < level->size && node == nullptr; ++i)
            if (k == level->treeEntry[i].entryName) node = level->treeEntry[i].entryNode;
        if (node == nullptr) return nullptr;
        level = node->next_level;
    }
    return node;
}

inline std::vector<std::string> split(const std::string& header) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t colon; (colon = header.find(':', start)) != std::string::npos; start = colon + 1)
        out.push_back(header.substr(start, colon - start));
    out.push_back(header.substr(start));
    return out;
}

inline int count(const Scpi_Param* const* list) {
    int n = 0;
    while (list != nullptr && list[n] != nullptr) ++n;
    return n;
}
inline int count(const Scpi_Response* list) {
    int n = 0;
    while (list != nullptr && list[n].format_routine != nullptr) ++n;
    return n;
}

// The command (query false) or query form of a row's header (short forms,
// as find spells them), with its node: null, the failure recorded, when the
// tree lacks the header or the form is not terminal.  A query's form also
// answers `responses` values.
inline const Scpi_ParamInfo* rowForm(const Scpi_TreeStruct* tree, const std::string& header, bool query,
                                     int responses, const Scpi_TreeNodeStruct** node) {
    *node = find(tree, split(header));
    EXPECT_NE(*node, nullptr) << "no node for the header";
    if (*node == nullptr) return nullptr;
    const Scpi_ParamInfo& form = (*node)->treenode_info->infonode_param_info[query ? 1 : 0];
    EXPECT_TRUE(form.terminal_node) << "the form is not terminal";
    if (!form.terminal_node) return nullptr;
    if (query) {
        EXPECT_EQ(count((*node)->treenode_info->infonode_response_info), responses);
    }
    return &form;
}

}  // namespace tree_lookup
