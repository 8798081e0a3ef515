// Inside the parser: the current header path, header matching in the keyword
// tree, unit-suffix resolution, the message-unit parser and the execution
// steps of the parse loop.
#pragma once

#include <cstddef>

#include "qzl/scpi/scpi.h"
#include "qzl/scpi/scpi_lex.h"

struct Sdbg_Handle;

// ---- header path ---------------------------------------------------------------------
inline constexpr int SCPI_MAX_PATH = 8;

struct TreePosInfo {
    const Scpi_TreeStruct* pos;
    Qzl_Index16 path_count;
    Qzl_IntAlign path[SCPI_MAX_PATH];
};

// Compares count mnemonic characters with an entry name ("SHORT\0rest\0").
inline Scpi_Tristate scpi_compare(const char* chars, Qzl_Index16 count, const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    bool stepped = false;
    for (int i = 0;; ++i, ++p) {
        if (i == count) return *p == 0 ? 0 : -1;
        if (*p == 0) {
            // The short form ends: the long form's rest follows it.
            if (stepped || p[1] == 0) return 1;  // longer than the long form
            stepped = true;
            ++p;
        }
        auto m = static_cast<unsigned char>(chars[i]);
        if (m != *p) return m > *p ? 1 : -1;
    }
}

// A name on one level, by binary search: the level's node, or null.  Kept
// inline, as every header element and a common header look up a level.
inline const Scpi_TreeNodeStruct* scpi_lookUpTree(const Scpi_TreeStruct* level, const Scpi_IDInput* id,
                                                  const Scpi_Language* lang) {
    level = scpi_xlateTree(lang, level);
    if (level == nullptr) return nullptr;
    int bottom = 0;
    int top = level->size - 1;
    while (top >= bottom) {
        int mid = (top + bottom) / 2;
        Scpi_Tristate t = scpi_compare(id->data, id->index, level->treeEntry[mid].entryName);
        if (t > 0)
            bottom = mid + 1;
        else if (t < 0)
            top = mid - 1;
        else
            return level->treeEntry[mid].entryNode;
    }
    return nullptr;
}
const Scpi_TreeNodeStruct* search_tree(TreePosInfo* tp, const Scpi_IDInput* id, const Scpi_Language* lang);
const Scpi_TreeNodeStruct* search_num_head(TreePosInfo* tp, Scpi_IDInput* id, const Scpi_Language* lang);
// Every program message starts at the root: kept inline, as it runs for each.
inline void scpi_semRootHead(TreePosInfo* tp, const Scpi_TreeStruct* root, const Scpi_Language* lang) {
    tp->pos = scpi_xlateTree(lang, root);
    tp->path_count = 0;
}
Qzl_Happening scpi_semHeadEle(Scpi_IDInput* id, TreePosInfo* tp, Scpi_OpInfo* info);
Qzl_Happening scpi_semHeadComp(Scpi_IDInput* id, Scpi_OpInfo* info, Qzl_Int32* firstSlot,
                               const Scpi_Param* const** cursor, TreePosInfo* tp, Qzl_Index16 query,
                               Scpi_MemoryPool* pool);
const Scpi_TreeNodeStruct* scpi_treeFindTrg(const Scpi_TreeStruct* commonRoot, Qzl_Boolean* query,
                                            const Scpi_Language* lang);

// ---- unit suffixes ---------------------------------------------------------------------------
Qzl_Happening scpi_resolveSuffix(Scpi_DecimalInput* in, const Scpi_SuffixElement* table);
Qzl_Int16 scpi_checkSuffix(Qzl_Index16 length, const char* suffix, const Scpi_SuffixElement* first,
                           Qzl_Int16* power);
Qzl_Int16 suff_compare(const char* suffix, Qzl_Index16 length, const char* stored);
Qzl_Int16 eng_check(Qzl_UInt16 prefix);

// ---- the request block --------------------------------------------------------------------------
// Slot tag word in front of every value area (the kind built, -1 defaulted).
inline constexpr Qzl_UInt32 SCPI_SLOT_TAG = SCPI_POOL_ALIGN;
inline Qzl_UInt32 scpi_valueSize(const Scpi_Param* p) { return scpi_poolRound(Qzl_UInt32(p->max_size)); }

// The request of the header's last element: the function code, the path's
// values, a null slot pointer for each parameter; tp null for a common header.
inline Qzl_Happening scpi_buildRequest(const Scpi_TreeNodeStruct* node, const TreePosInfo* tp, Qzl_Index16 query,
                                       Scpi_OpInfo* info, Scpi_MemoryPool* pool, Qzl_Int32* firstSlot,
                                       const Scpi_Param* const** cursor) {
    const Scpi_ParamInfo& form = node->treenode_info->infonode_param_info[query ? 1 : 0];
    const Scpi_Param* const* params = form.parameter_list;
    Qzl_UInt32 n = 0;
    Qzl_UInt32 slots = 0;
    for (const Scpi_Param* const* p = params; p && *p; ++p, ++n) slots += SCPI_SLOT_TAG + scpi_valueSize(*p);
    Qzl_UInt32 k = tp ? Qzl_UInt32(tp->path_count) : 0;
    Qzl_UInt32 subopOff = Qzl_UInt32(offsetof(Se_Fop, parmPtr) + (n + 1) * sizeof(Se_ParmOp*));
    Qzl_UInt32 slotOff = scpi_poolRound(subopOff + k * Qzl_UInt32(sizeof(Qzl_IntAlign)));
    auto* block = static_cast<char*>(scpi_memAllocRounded(slotOff + slots, pool));
    if (block == nullptr) return hap_systemError;
    auto* fop = reinterpret_cast<Se_Fop*>(block);
    fop->functionCode = node->fcod ? *node->fcod : nullptr;
    fop->operation = query ? SE_QUERY : SE_COMMAND;
    fop->nparms = Qzl_UInt16(n);
    auto* values = reinterpret_cast<Qzl_IntAlign*>(block + subopOff);
    for (Qzl_UInt32 i = 0; i < k; ++i) values[i] = tp->path[i];
    fop->subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(k ? block + subopOff : block + slotOff);
    for (Qzl_UInt32 i = 0; i < n; ++i) fop->parmPtr[i] = nullptr;
    fop->parmPtr[n] = reinterpret_cast<Se_ParmOp*>(info);
    info->in = fop;
    info->query = query ? 1 : 0;
    info->infoTreeNode = node;
    info->next_parm_ptr = &fop->parmPtr[0];
    *firstSlot = Qzl_Int32(slotOff);
    *cursor = n ? params : nullptr;
    return hap_OK;
}

// A common header and its request, in line in the unit parser: a common
// query is a header and little else, so the calls were a good part of its
// cost.
[[gnu::always_inline]] inline Qzl_Happening scpi_semCommon(Scpi_IDInput* id, Scpi_OpInfo* info,
                                                           Qzl_Int32* firstSlot, const Scpi_Param* const** cursor,
                                                           Qzl_Index16 query, Scpi_MemoryPool* pool,
                                                           const Scpi_TreeStruct* commonRoot) {
    const Scpi_TreeNodeStruct* node = scpi_lookUpTree(commonRoot, id, nullptr);
    if (node == nullptr) return hap_headerNotFound;
    if (!node->treenode_info->infonode_param_info[query ? 1 : 0].terminal_node) return hap_treePathInvalid;
    return scpi_buildRequest(node, nullptr, query, info, pool, firstSlot, cursor);
}

// ---- the message-unit parser ---------------------------------------------------------------------
struct ParserHandle {
    STREAM* in_did;
    Scpi_LexInput lexIn;  // in_did and the run it lends
    Qzl_Boolean compiling;
    TreePosInfo* tree_pos;
    Scpi_OpInfo* op_info;
    Scpi_MemoryPool* pool;
    const Scpi_TreeStruct* language;
    const Scpi_TreeStruct* common_language;
    Scpi_KeptCommonQuery* kept_common;  // the connection's
};

extern const Se_DataType scpi_romDefaulted;

// Once at each parse entry: kept inline.
inline Qzl_Happening scpi_parseOpen(ParserHandle* ph, STREAM* in, Qzl_Boolean compiling, TreePosInfo* tp,
                                    Scpi_OpInfo* info, Scpi_MemoryPool* pool, const Scpi_TreeStruct* root,
                                    const Scpi_TreeStruct* commonRoot, Scpi_KeptCommonQuery* keptCommon) {
    ph->in_did = in;
    ph->lexIn = scpi_lexInput(in);
    ph->compiling = compiling;
    ph->tree_pos = tp;
    ph->op_info = info;
    ph->pool = pool;
    ph->language = root;
    ph->common_language = commonRoot;
    ph->kept_common = keptCommon;
    return hap_OK;
}

Qzl_Happening scpi_parseMessageElement(ParserHandle* ph, Qzl_Boolean* pmt, Sdbg_Handle* dbg);

// ---- execution steps -----------------------------------------------------------------------------
Qzl_Happening scpi_evalOpInfo(Scpi_OpInfo* info, Qzl_Boolean eom);
Qzl_Happening scpi_respFormatter(STREAM* out, const Scpi_Response* list, Scpi_OpInfo* info);

// The language handle's main language (for pointer translation); asked for
// at every header element, so inline.
inline const Scpi_Language* scpi_mainLanguage(const Scpi_OpInfo* info) {
    const Scpi_Handle* h = info ? info->scpi_handle : nullptr;
    return h && h->languageHandle ? h->languageHandle->language : nullptr;
}
