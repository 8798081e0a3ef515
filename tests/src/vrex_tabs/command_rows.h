// Looking up command-table rows by header for the row tests: the node of a
// header, and the number of parameters and responses of a form.
#pragma once

#include <string>
#include <vector>

#include "qzl/scpi/scpi_tree.h"

namespace command_rows {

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

}  // namespace command_rows
