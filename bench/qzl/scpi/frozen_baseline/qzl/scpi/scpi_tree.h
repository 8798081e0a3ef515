// The records of a generated SCPI language: keyword tree levels and nodes,
// the info records with the parameter and response descriptions, the
// character (mnemonic) and unit-suffix tables, and the build-routine and
// formatter signatures they name.  All of it is constant data shared by
// every parser instance.
#pragma once

#include "qzl/core/qzl_types.h"

struct STREAM;
struct Scpi_OpInfo;
struct Scpi_MemoryPool;
struct Scum_ScalingUnitStruct;
struct Se_FcodeBodyS;

typedef Qzl_Int16 Scpi_Tristate;  // -1 before, 0 equal, 1 after

// ---- lexed parameter tokens (filled by scpi_lex) ---------------------------
inline constexpr int SCPI_ID_CHARS = 15;
inline constexpr int SCPI_MAX_MNEMONIC = 12;
inline constexpr int SCPI_MAX_SUFFIX = 13;
inline constexpr int SCPI_TEXT_BUFFER = 255;  // strings, non-decimal digits, extension digits

struct Scpi_IDInput {
    Qzl_Index16 index;  // number of characters
    char data[SCPI_ID_CHARS];  // upper case, no NUL
};
struct Scpi_NondInput {
    Qzl_Index16 base;   // 16, 8 or 2
    char* ptr;          // significant digits, upper case, NUL-terminated, in the pool
    Qzl_Index16 shift;  // bits per digit
    Qzl_UInt32 mask;
    Qzl_Int64 mask64;
};
struct Scpi_StringInput {
    Qzl_Index16 index;  // number of characters
    char* ptr;          // the text, NUL-terminated, in the pool
};
struct Scpi_Suffix {
    Qzl_Index16 index;  // length, 0 when none
    char string[SCPI_ID_CHARS];
    Qzl_Index16 power;  // power of ten of the prefix or fixed spelling
    Qzl_Index16 value;  // 1-based index of the matched table element, 0 when none
};
struct Scpi_DecimalInput {
    Qzl_EBCD ebcd;
    Scpi_Suffix suffix;
};
struct Scpi_BlockInput {
    Qzl_Int32 count;  // declared length of a definite block
    Qzl_Boolean indefinite;
};
struct Scpi_MacroParmInput {
    Qzl_Index16 parm_num;
};
union Scpi_InputItem {
    Scpi_IDInput id;
    Scpi_NondInput nond;
    Scpi_StringInput string;
    Scpi_DecimalInput decimal;
    Scpi_BlockInput block;
    Scpi_MacroParmInput macro;
};

// ---- unit suffixes and mnemonics ---------------------------------------------
// Element 0 is the header: `suffix` its default spelling (normal order) or
// null, `sud` the unit the state holds the value in (null: no conversion),
// `eng_prefix` 127 (a bare number is in element 1's unit) or 126 (in the unit
// named by the header's text).  Further elements: the spelling reversed, its
// unit, and -128 when SI prefixes may stand in front, else the fixed power of
// ten it carries.  The list ends with a null spelling.
struct Scpi_SuffixElement {
    const char* suffix;
    const Scum_ScalingUnitStruct* sud;
    Qzl_Index16 eng_prefix;
};
inline constexpr Qzl_Index16 SCPI_ENG_ANY_PREFIX = -128;
inline constexpr Qzl_Index16 SCPI_SUFFIX_DEFAULT_ELEMENT1 = 127;
inline constexpr Qzl_Index16 SCPI_SUFFIX_DEFAULT_NAMED = 126;

// Mnemonic entries are stored "SHORT\0rest\0" (DISP, LAY: "DISP\0LAY\0").
struct Scpi_EnumTable {
    const char* const* character_table;  // null-terminated
    const Qzl_Index16* value_table;
};

// ---- build routines and formatters -------------------------------------------
typedef Qzl_Happening (*Scpi_BuildDecimal)(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                           const Scpi_SuffixElement* suffixTable);
typedef Qzl_Happening (*Scpi_BuildString)(Scpi_StringInput* in, Scpi_OpInfo* info, void* slot);
typedef Qzl_Happening (*Scpi_BuildChar)(Scpi_IDInput* in, Scpi_OpInfo* info, void* slot, Scpi_MemoryPool* pool,
                                        const Scpi_EnumTable* table);
typedef Qzl_Happening (*Scpi_BuildBlock)(Scpi_BlockInput* in, Scpi_OpInfo* info, void* slot,
                                         Qzl_Boolean compiling, STREAM* input, Scpi_MemoryPool* pool);
typedef Qzl_Happening (*Scpi_BuildNonD)(Scpi_NondInput* in, Scpi_OpInfo* info, void* slot);
typedef Qzl_Happening (*Scpi_BuildExpr)(Scpi_OpInfo* info, void* slot, Qzl_Boolean compiling, STREAM* input,
                                        Scpi_MemoryPool* pool);

// Parameter kinds (index of the routine set and of the listable flags).
enum : Qzl_Index16 {
    SCPI_KIND_DECIMAL = 0,
    SCPI_KIND_STRING = 1,
    SCPI_KIND_CHARACTER = 2,
    SCPI_KIND_BLOCK = 3,
    SCPI_KIND_NONDECIMAL = 4,
    SCPI_KIND_EXPRESSION = 5,
    SCPI_KINDS = 6,
};

// One routine per kind; null: the kind is not accepted.
struct Scpi_BuildArray {
    Scpi_BuildDecimal decimal;
    Scpi_BuildString string;
    Scpi_BuildChar character;
    Scpi_BuildBlock block;
    Scpi_BuildNonD nondecimal;
    Scpi_BuildExpr expression;
};

typedef Qzl_Happening (*Scpi_FormatRoutine)(STREAM* out, void* slot, const Scpi_EnumTable* characterTable,
                                            Scpi_OpInfo* info, const Scpi_SuffixElement* suffixTable);

// ---- parameter and response descriptions ---------------------------------------
struct Scpi_Param {
    Qzl_Index16 max_size;  // room of the value area in the request
    Qzl_Index16 optional;
    Qzl_Index16 handleIndex;  // list builder; -1 none
    const void* cargo;
    const Scpi_SuffixElement* suffix_table;
    const Scpi_EnumTable* character_table;
    const Scpi_BuildArray* routine;
    const Qzl_Boolean* listable;  // SCPI_KINDS flags, or null (none listable)
};

struct Scpi_Response {
    Scpi_FormatRoutine format_routine;  // null ends a list
    Qzl_Index16 size;                   // room of the result slot
    const Scpi_EnumTable* character_table;
    const Scpi_SuffixElement* suffix_table;
    Qzl_Index16 handleIndex;
    const void* cargo;
    Qzl_Boolean listable;
};

// ---- the keyword tree ----------------------------------------------------------------
struct Scpi_ParamInfo {
    Qzl_Index16 terminal_node;                 // non-zero: a header ending here is complete
    const Scpi_Param* const* parameter_list;   // null-terminated, or null: no parameters
};

struct Scpi_InfoNode {
    Scpi_ParamInfo infonode_param_info[2];        // 0 command form, 1 query form
    const Scpi_Response* infonode_response_info;  // null when there is no query form
};

struct Scpi_TreeStruct;

struct Scpi_TreeNodeStruct {
    const Scpi_TreeStruct* next_level;  // null for a leaf
    const Scpi_InfoNode* treenode_info;
    Qzl_Index16 sub_opcode;  // -1 none, 1..10 numbered spelling, -2 any suffix ('*' entries)
    const Se_FcodeBodyS* const* fcod;  // null when neither form is complete
    const Scpi_TreeNodeStruct* synonym;
};
inline constexpr Qzl_Index16 SCPI_SUBOP_NONE = -1;
inline constexpr Qzl_Index16 SCPI_SUBOP_ANY = -2;

struct Scpi_TreeEntry {
    const Scpi_TreeNodeStruct* entryNode;
    const char* entryName;  // "SHORT\0rest\0", sorted by the long form
};

struct Scpi_TreeStruct {
    Qzl_Index16 extension;  // tree number (key of pointer translation)
    Qzl_Index16 size;
    Qzl_Index16 def;        // default entry, -1 none
    Qzl_Index16 maxEntries;
    const Scpi_TreeEntry* treeEntry;
};

// ---- a language -------------------------------------------------------------------------
struct Scpi_PtpHandle {
    // Translates a tree pointer; the translated pointer through `out`.
    Qzl_Happening (*xlate)(Scpi_PtpHandle* ptp, const void* pointer, int key, const void** out);
};

struct Scpi_LangConf {
    const void* unused;
};

struct Scpi_Language {
    Qzl_Int32 (*getRev)(const Scpi_Language* lang);
    Qzl_Happening (*control)(const Scpi_Language* lang, Qzl_Int32 op, void* in, void* out);
    const Scpi_TreeStruct* tree;  // root level
    Qzl_UInt16 maxHandles;
    const char* const* handleNames;
    const Scpi_LangConf* config;
    Scpi_PtpHandle* ptpHandle;  // null: tree pointers are used as they are
    Qzl_Int32 numTreeId;
    Qzl_Int32 _moduleRevNumber_;
    Qzl_Int32 _qzlRevNumber_;
};

// The tree pointer after translation (the identity without a ptpHandle).
const void* scpi_xlate(const Scpi_Language* lang, const void* pointer, int key);
inline const Scpi_TreeStruct* scpi_xlateTree(const Scpi_Language* lang, const Scpi_TreeStruct* tree) {
    return tree ? static_cast<const Scpi_TreeStruct*>(scpi_xlate(lang, tree, tree->extension)) : nullptr;
}
