// Inside the parser: the current header path, header matching in the keyword
// tree, unit-suffix resolution, the message-unit parser and the execution
// steps of the parse loop.
#pragma once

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

const Scpi_TreeNodeStruct* scpi_lookUpTree(const Scpi_TreeStruct* level, const Scpi_IDInput* id,
                                           const Scpi_Language* lang);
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
Qzl_Happening scpi_semCommon(Scpi_IDInput* id, Scpi_OpInfo* info, Qzl_Int32* firstSlot,
                             const Scpi_Param* const** cursor, Qzl_Index16 query, Scpi_MemoryPool* pool,
                             const Scpi_TreeStruct* commonRoot);
const Scpi_TreeNodeStruct* scpi_treeFindTrg(const Scpi_TreeStruct* commonRoot, Qzl_Boolean* query,
                                            const Scpi_Language* lang);

// Compares count mnemonic characters with an entry name ("SHORT\0rest\0").
Scpi_Tristate scpi_compare(const char* chars, Qzl_Index16 count, const char* name);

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
    void* program;
    void* macro_pool;
};

extern const Se_DataType scpi_romDefaulted;

// Once at each parse entry: kept inline.
inline Qzl_Happening scpi_parseOpen(ParserHandle* ph, STREAM* in, Qzl_Boolean compiling, TreePosInfo* tp,
                                    Scpi_OpInfo* info, Scpi_MemoryPool* pool, void* macroPool,
                                    const Scpi_TreeStruct* root, const Scpi_TreeStruct* commonRoot) {
    ph->in_did = in;
    ph->lexIn = scpi_lexInput(in);
    ph->compiling = compiling;
    ph->tree_pos = tp;
    ph->op_info = info;
    ph->pool = pool;
    ph->language = root;
    ph->common_language = commonRoot;
    ph->program = nullptr;
    ph->macro_pool = macroPool;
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
