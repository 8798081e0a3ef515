// Header matching in the keyword tree: one level by short or long form,
// default keywords, numeric suffixes, and the request of the last element.
#include <cstring>

#include "qzl/scpi/scpi_parser.h"

namespace {

void append(TreePosInfo* tp, Qzl_Int32 value) {
    if (tp->path_count < SCPI_MAX_PATH) tp->path[tp->path_count++] = Qzl_IntAlign(value);
}

// The value a node found by name contributes (a free-suffix keyword reached
// without digits counts as its plain spelling).
void appendNodeValue(TreePosInfo* tp, const Scpi_TreeNodeStruct* node) {
    if (node->sub_opcode == SCPI_SUBOP_NONE) return;
    append(tp, node->sub_opcode == SCPI_SUBOP_ANY ? 1 : node->sub_opcode);
}

const Scpi_TreeNodeStruct* findNode(TreePosInfo* tp, Scpi_IDInput* id, const Scpi_Language* lang) {
    const Scpi_TreeNodeStruct* node = search_tree(tp, id, lang);
    if (node) {
        appendNodeValue(tp, node);
        return node;
    }
    return search_num_head(tp, id, lang);
}

}  // namespace

const Scpi_TreeNodeStruct* search_tree(TreePosInfo* tp, const Scpi_IDInput* id, const Scpi_Language* lang) {
    const Scpi_TreeNodeStruct* node = scpi_lookUpTree(tp->pos, id, lang);
    if (node) return node;
    Qzl_Index16 saved = tp->path_count;
    const Scpi_TreeStruct* level = scpi_xlateTree(lang, tp->pos);
    while (level && level->def >= 0 && level->def < level->size) {
        const Scpi_TreeNodeStruct* def = level->treeEntry[level->def].entryNode;
        appendNodeValue(tp, def);
        level = scpi_xlateTree(lang, def->next_level);
        if (level == nullptr) break;
        node = scpi_lookUpTree(level, id, lang);
        if (node) return node;
    }
    tp->path_count = saved;
    return nullptr;
}

const Scpi_TreeNodeStruct* search_num_head(TreePosInfo* tp, Scpi_IDInput* id, const Scpi_Language* lang) {
    int lead = id->index;
    while (lead > 0 && id->data[lead - 1] >= '0' && id->data[lead - 1] <= '9') --lead;
    bool digits = lead < id->index;
    Qzl_Int32 value = 0;
    for (int i = lead; i < id->index; ++i) {
        value = value * 10 + (id->data[i] - '0');
        if (value > 65535) return nullptr;
    }
    if (!digits) value = 1;
    id->data[lead] = '*';
    id->index = Qzl_Index16(lead + 1);
    const Scpi_TreeNodeStruct* node = search_tree(tp, id, lang);
    if (node) {
        append(tp, value);
        return node;
    }
    if (digits && value == 1) {
        id->index = Qzl_Index16(lead);
        node = search_tree(tp, id, lang);
        if (node) appendNodeValue(tp, node);
        return node;
    }
    return nullptr;
}

Qzl_Happening scpi_semHeadEle(Scpi_IDInput* id, TreePosInfo* tp, Scpi_OpInfo* info) {
    const Scpi_Language* lang = scpi_mainLanguage(info);
    const Scpi_TreeNodeStruct* node = findNode(tp, id, lang);
    if (node == nullptr) return hap_headerNotFound;
    tp->pos = scpi_xlateTree(lang, node->next_level);
    return tp->pos ? hap_OK : hap_treePathInvalid;
}

Qzl_Happening scpi_semHeadComp(Scpi_IDInput* id, Scpi_OpInfo* info, Qzl_Int32* firstSlot,
                               const Scpi_Param* const** cursor, TreePosInfo* tp, Qzl_Index16 query,
                               Scpi_MemoryPool* pool) {
    const Scpi_Language* lang = scpi_mainLanguage(info);
    TreePosInfo copy = *tp;
    const Scpi_TreeNodeStruct* node = findNode(&copy, id, lang);
    if (node == nullptr) return hap_headerNotFound;
    int form = query ? 1 : 0;
    while (!node->treenode_info->infonode_param_info[form].terminal_node) {
        const Scpi_TreeStruct* level = scpi_xlateTree(lang, node->next_level);
        if (level == nullptr || level->def < 0 || level->def >= level->size) return hap_treePathInvalid;
        node = level->treeEntry[level->def].entryNode;
        appendNodeValue(&copy, node);
    }
    return scpi_buildRequest(node, &copy, query, info, pool, firstSlot, cursor);
}

const Scpi_TreeNodeStruct* scpi_treeFindTrg(const Scpi_TreeStruct* commonRoot, Qzl_Boolean* query,
                                            const Scpi_Language* lang) {
    if (commonRoot == nullptr) return nullptr;
    Scpi_IDInput id{};
    std::memcpy(id.data, "_TRG", 4);
    id.index = 4;
    const Scpi_TreeNodeStruct* node = scpi_lookUpTree(commonRoot, &id, lang);
    if (node) *query = node->treenode_info->infonode_param_info[0].terminal_node ? 0 : 1;
    return node;
}
