// The records of the front-panel control table: hard keys, key-action
// chains, menus and softkeys, active functions with their units, suffixes,
// formats and enumerations.  Every record is constant and generated; records
// reach menus, active functions, messages, suffixes and special functions
// through constant pointer cells (MENU_x, AFUN_x, MESS_x, SUFF_x), which the
// engine reads each time it follows the reference.  What lives above the
// records (the menu-action bodies, the evaluator's function codes, the units
// engine's scaling units) they name by id: the table's actions (Fp2_Actions
// below), which the application installs once at start-up.
#pragma once

#include <cstddef>

#include "qzl/core/hapreporter.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_module.h"
#include "qzl/core/qzl_types.h"

struct Fp2_HandleRec;
struct Fp2_MenuHandleRec;
struct Fp2_AFHandleRec;
typedef Fp2_HandleRec* Fp2_Handle;
typedef Fp2_MenuHandleRec* Fp2_MenuHandle;
typedef Fp2_AFHandleRec* Fp2_AFHandle;

struct Scum_ScalingUnitStruct;
struct Fp2_DisciplineData;
struct Fp2_ActiveInfo;
struct Fp2_MenuInfo;

typedef const Mcat_Message* Fp2_MessCell;  // a MESS_ cell

// ---- key actions ------------------------------------------------------------
enum Fp2_KeyActionTypes : Qzl_Int32 {
    FP2_KEY_AF = 0,
    FP2_KEY_AF_ASSIGN_ENUM = 1,
    FP2_KEY_AF_ASSIGN_NUM = 2,
    FP2_KEY_AF_DECREMENT = 3,
    FP2_KEY_AF_INCREMENT = 4,
    FP2_KEY_AF_TOGGLE = 5,
    FP2_KEY_BRANCH = 6,
    FP2_KEY_DISC_KEYCODE = 7,
    FP2_KEY_DISC_RPG = 8,
    FP2_KEY_DISC_STEP = 9,
    FP2_KEY_EXEC = 10,
    FP2_KEY_HELP_CONTINUOUS = 11,
    FP2_KEY_HELP_MCAT = 12,
    FP2_KEY_HELP_SINGLE = 13,
    FP2_KEY_LABEL_1_OF_N_ENUM = 14,
    FP2_KEY_LABEL_AF = 15,
    FP2_KEY_LABEL_SIMPLE = 16,
    FP2_KEY_LABEL_SIMPLE_NFCD = 17,
    FP2_KEY_LABEL_UNDERLINE_ENUM = 18,
    FP2_KEY_MENU = 19,
    FP2_KEY_MENU_KEY = 20,
    FP2_KEY_MENU_KEY_HELP = 21,
    FP2_KEY_POP_AF = 22,
    FP2_KEY_POP_MENU = 23,
    FP2_KEY_SFUN = 24,
    FP2_KEY_STEP_SIZE = 25,
    FP2_KEY_TERMINATE = 26,
    FP2_KEY_EXEC_RET = 27,
    FP2_KEY_CONST_IMM = 28,
};
inline constexpr Qzl_Int32 FP2_KEY_LAST_KIND = FP2_KEY_CONST_IMM;

// How a key code reaches a discipline.
enum Disc_KeyCodeType : Qzl_Int32 {
    FP2_EZR_KEY = 0,
    FP2_DESIGNER_KEY = 1,
    FP2_ASCII_KEY = 2,
    FP2_APPARENT_ASCII_KEY = 3,
    FP2_EZR_TKEY = 4,
};

struct Fp2_KeyAction {
    const Fp2_KeyAction* next;
    Fp2_KeyActionTypes actionType;
};
typedef const Fp2_KeyAction* Fp2_KeyActionPtr;

// Generated functions reached through the table's two dispatchers: an EXEC
// function does something, a value-returning one answers a word.
typedef void (*Fp2_ExecFunction)(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle menu, void* user0, void* user1,
                                 void* user2);
typedef void (*Fp2_RetValFunction)(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle menu, std::ptrdiff_t* result,
                                   void* user0, void* user1, void* user2);
typedef void (*Fp2_CallExec)(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_ExecFunction function);
typedef std::ptrdiff_t (*Fp2_CallRetValExec)(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_RetValFunction function);

// The ids by which the records name what lives above them: an index into
// the matching list of the table's actions (Fp2_Actions).  0 names nothing,
// so that a record left zero names nothing too.
enum class Fp2_ExecId : Qzl_Int32 { none = 0 };
enum class Fp2_RetValId : Qzl_Int32 { none = 0 };
enum class Fp2_FcodId : Qzl_Int32 { none = 0 };
enum class Fp2_UnitsId : Qzl_Int32 { none = 0 };

struct Fp2_AF;
typedef const Fp2_AF* const* Fp2_AfunCell;  // an AFUN_ cell
struct Fp2_MenuData;
typedef const Fp2_MenuData* const* Fp2_MenuCell;  // a MENU_ cell
struct Fp2_SuffixData;
typedef const Fp2_SuffixData* const* Fp2_SuffCell;  // a SUFF_ cell
struct Fp2_EnumItem;
struct Fp2_SfunData;
typedef const Fp2_SfunData* const* Fp2_SfunCell;

struct Fp2_KeyActionAF {
    Fp2_KeyAction head;
    Fp2_AfunCell af;
};
struct Fp2_KeyActionAFAssignEnum {
    Fp2_KeyAction head;
    Fp2_AfunCell af;
    const Fp2_EnumItem* enumItem;
};
struct Fp2_KeyActionAFAssignNum {
    Fp2_KeyAction head;
    Fp2_AfunCell af;
    Qzl_Float64 value;
};
struct Fp2_KeyActionBranch {
    Fp2_KeyAction head;
    Fp2_RetValId condition;
    Fp2_KeyActionPtr trueAction;
    Fp2_KeyActionPtr falseAction;
};
struct Fp2_KeyActionDiscKeyCode {
    Fp2_KeyAction head;
    Disc_KeyCodeType type;
    Qzl_Int16 keyCode;
};
struct Fp2_KeyActionDiscStep {
    Fp2_KeyAction head;
    Qzl_Int16 direction;
};
struct Fp2_KeyActionExec {
    Fp2_KeyAction head;
    Fp2_ExecId exec;
};
struct Fp2_KeyActionExecRet {
    Fp2_KeyAction head;
    Fp2_RetValId exec;
};
struct Fp2_KeyActionHelpMcat {
    Fp2_KeyAction head;
    Fp2_MessCell message;
};
// The value that means "no format" in a one-of-N label's message.
inline const Fp2_MessCell FP2_NO_MESSAGE = reinterpret_cast<Fp2_MessCell>(static_cast<std::intptr_t>(-1));
// Label fields: a constant, or a value-returning function (its Fp2_RetValId)
// where the matching bit of fieldTypes is set.
inline constexpr Qzl_Int8 FP2_FIELD_DISPLAY = 1, FP2_FIELD_FONT = 2, FP2_FIELD_COLOR1 = 4, FP2_FIELD_COLOR2 = 8;
struct Fp2_KeyActionLabel1ofN {
    Fp2_KeyAction head;
    Fp2_MessCell message;
    Qzl_Int8 fieldTypes;
    std::ptrdiff_t display, font, currentColor, normalColor;
    Fp2_AfunCell af;
    const Fp2_EnumItem* enumItem;
};
struct Fp2_KeyActionLabelAF {
    Fp2_KeyAction head;
    Fp2_MessCell message;
    Qzl_Int8 fieldTypes;
    std::ptrdiff_t display, font, activeColor, inactiveColor;
    Fp2_AfunCell af;
};
struct Fp2_KeyActionLabelSimple {
    Fp2_KeyAction head;
    Fp2_MessCell message;
    Qzl_Int8 fieldTypes;
    std::ptrdiff_t display, font, color;
};
struct Fp2_KeyActionLabelSimpleNoFCD {
    Fp2_KeyAction head;
    Fp2_MessCell message;
};
struct Fp2_KeyActionLabelUnderline {
    Fp2_KeyAction head;
    Fp2_MessCell message;
    Qzl_Int8 fieldTypes;
    std::ptrdiff_t display, font, color;
    Fp2_AfunCell af;
    const char* separator;
};
struct Fp2_KeyActionMenu {
    Fp2_KeyAction head;
    Fp2_MenuCell keyMenu;
    Qzl_Int16 userHandleNum;  // -1: the menu handle the chain runs for
};
struct Fp2_KeyActionMenuKey {
    Fp2_KeyAction head;
    Qzl_Int16 keyNumber;
    Qzl_Int16 userHandleNum;
};
struct Fp2_KeyActionPopMenu {
    Fp2_KeyAction head;
    Qzl_Int16 userHandleNum;
};
struct Fp2_KeyActionSfun {
    Fp2_KeyAction head;
    Fp2_SfunCell sfun;
};
struct Fp2_KeyActionTerminate {
    Fp2_KeyAction head;
    Qzl_Int8 power;
    Fp2_SuffCell suffix;  // null: the entry keeps its units
};
struct Fp2_KeyActionConstImm {
    Fp2_KeyAction head;
    Qzl_Int32 value;
};

// ---- hard keys ----------------------------------------------------------------
struct Fp2_Hardkey {
    Qzl_Int16 keyCode;
    Fp2_KeyActionPtr helpAction;
    Fp2_KeyActionPtr pressedAction;
};

// ---- menus and softkeys -----------------------------------------------------------
enum Fp2_SkeyStyles : Qzl_Int32 {
    FP2_SKEY_HEADER_ONLY = 0,
    FP2_SKEY_BLANK = 1,
    FP2_SKEY_LAB_PRES = 2,
    FP2_SKEY_LAB_PRES_HELP = 3,
    FP2_SKEY_LAB_PRES_HELP_SEL = 4,
};
// One record for all five styles; the fields a style lacks stay null.
struct Fp2_Softkey {
    Fp2_SkeyStyles keyStyle;
    Fp2_KeyActionPtr labelAction;
    Fp2_KeyActionPtr pressedAction;
    Fp2_KeyActionPtr helpAction;
    Fp2_KeyActionPtr selectedAction;
    Fp2_KeyActionPtr isSelectAction;
};
typedef const Fp2_Softkey* const* Fp2_SoftkeyCell;

struct Fp2_MenuData {
    Fp2_KeyActionPtr titleAction;
    Qzl_Int16 numSoftKeys;
    const Fp2_SoftkeyCell* softKeys;  // numSoftKeys entries; null: an empty position
    std::ptrdiff_t* cargo;            // the menu's one writable word
    Fp2_KeyActionPtr topAction;
    Fp2_KeyActionPtr ntopAction;
    const Fp2_MenuData* cascade;
    const void* keyGroup;
};
typedef Fp2_MenuData Fp2_Menu;

struct Fp2_MenuInfo {
    QZL_TABLE_HEAD(Fp2_MenuInfo)
    MemoryHandle memoryHandle;
    const void* ptpHandle;
    const void* knitCommands;
    Fp2_MenuCell initialMenu;
    Qzl_Int16 maxSoftkeys;
    Qzl_Int16 bufferSize;
    Qzl_Int16 stackDepth;
    const char* allEnhanceOn;
    const char* allEnhanceOff;
    const char* memEnhanceOn;
    const char* memEnhanceOff;
    const Fp2_MenuData* cascade;
    QZL_TABLE_TAIL
};

// ---- active functions ---------------------------------------------------------------
enum Fp2_AFTypes : Qzl_Int32 {
    FP2_GENERIC_AF = 0,
    FP2_NUMERIC_AF = 1,
    FP2_ENUM_AF = 2,
    FP2_ENUM_AF_TERM = 3,
};
// Input roles of an active function.
inline constexpr Qzl_Int8 FP2_ROLE_KEYPAD = 1, FP2_ROLE_RPG = 2, FP2_ROLE_STEP = 4, FP2_ROLE_ALL = 7;
// The knob algorithm word of an active function without a knob step mode.
inline constexpr Qzl_Int32 FP2_NO_RPGA = -987654320;

typedef Qzl_UInt16 Fp2_CurrInfo;  // index into the suffix or the cursor store

enum Fp2_SubopcodeTypes : Qzl_Int32 { FP2_NUM_SUBOP = 0, FP2_AF_SUBOP = 1, FP2_EXEC_SUBOP = 2 };
struct Fp2_Subopcode {
    const Fp2_Subopcode* next;
    Fp2_SubopcodeTypes subopType;
    Qzl_IntAlign num;            // FP2_NUM_SUBOP
    Fp2_AfunCell af;             // FP2_AF_SUBOP: the value of that active function
    Fp2_RetValId exec;           // FP2_EXEC_SUBOP: the function's answer
};
typedef const Fp2_Subopcode* Fp2_SubopcodePtr;

struct Fp2_Format {
    Fp2_MessCell formatString;  // a printf-style pattern
    Qzl_Int8 digits;
    Qzl_Int8 leftPower;
    Qzl_Int8 rightPower;
    Qzl_Int8 engMult;
    char leftPad;
    char rightPad;
};

struct Fp2_LinkedSuff {
    const Fp2_CurrInfo* suffCurrInfoPtr;  // null ends the list
    const Fp2_SuffCell* suffPtr;          // null-terminated
};

inline constexpr Qzl_Int8 FP2_NO_CURSOR = -128;
struct Fp2_SuffixData {
    Fp2_UnitsId sud;
    Fp2_MenuCell termKeyMenu;
    const Fp2_Format* afFormat;
    const Fp2_Format* softkeyFormat;
    Qzl_Int8 cursorIndexMin;
    Qzl_Int8 cursorIndexMax;
    Qzl_Int8 cursorIndexInit;
    Qzl_Int8 base;
    const Fp2_LinkedSuff* linkedSuffs;
};

struct Fp2_UnitsTKeyItem {
    Qzl_Int16 keyCode;
    Qzl_Int8 power;
    Fp2_SuffCell suffix;
};
struct Fp2_UnitsCommon {
    Fp2_UnitsId sud;
    const Fp2_SuffCell* suffList;
    Qzl_UInt16 suffCount;
    const Fp2_UnitsTKeyItem* tkeys;
    Qzl_UInt16 tkeyCount;
    Fp2_MenuCell termKeyMenu;
};
struct Fp2_Units {
    const Fp2_UnitsCommon* unitCommon;
    const Fp2_CurrInfo* const* currentCursorList;  // parallel to suffList; null: no digit cursor
    const Fp2_CurrInfo* currentSuffix;             // null: no remembered units
};

struct Fp2_EnumItem {
    Fp2_MessCell displayStr;
    Qzl_GenericEnum num;
};
struct Fp2_Enum {
    Qzl_Int16 count;
    const Fp2_EnumItem* const* enumItems;
};

struct Se_FcodeBodyS;
typedef const Se_FcodeBodyS* const* Fp2_FcodCell;   // an FCOD_ cell

// ---- discipline descriptors -----------------------------------------------------------
// The editor of an active function's value and its typed accessors.  Every
// operation after open takes the sub-operation selector and its arguments
// last; those that write text take the buffer's size, terminator included.
struct Fp2_DiscHandleRec;
struct Fp2_SopcType;
struct Se_ParmOp;
enum Fp2_Formats : Qzl_Int32;
enum Fp2_CommonValues : Qzl_Int32 {
    FP2_FLOAT64_COMMON_VALUE = 1,
    FP2_STRING_COMMON_VALUE = 2,
    FP2_ENUM_COMMON_VALUE = 3,
};
struct Fp2_DisciplineData {
    Fp2_DiscHandleRec* (*open)(const Fp2_DisciplineData* descriptor, Fp2_AFHandle af, const Fp2_AF* afPtr,
                               Qzl_IntAlign* subops);
    Qzl_Happening (*externalFormat)(Fp2_AFHandle af, const Fp2_AF* afPtr, char* buffer, std::size_t size,
                                    Fp2_Formats format, const Fp2_SopcType* sopc, ...);
    // A string value is written into data, at most size bytes.
    Qzl_Happening (*getCommonValue)(Fp2_AFHandle af, const Fp2_AF* afPtr, void* data, std::size_t size,
                                    Fp2_CommonValues type, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*setCommonValue)(Fp2_AFHandle af, const Fp2_AF* afPtr, const void* data, Fp2_CommonValues type,
                                    const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*getSpecifiedType)(Fp2_AFHandle af, const Fp2_AF* afPtr, Se_ParmOp* parm,
                                      const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*setSpecifiedType)(Fp2_AFHandle af, const Fp2_AF* afPtr, Se_ParmOp* parm,
                                      const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*internalFormat)(Fp2_AFHandle af, const Fp2_AF* afPtr, const Fp2_Format* format, char* buffer,
                                    std::size_t size, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*increment)(Fp2_AFHandle af, const Fp2_AF* afPtr, Qzl_Float64 amount, const Fp2_SopcType* sopc,
                               ...);
};
typedef const Fp2_DisciplineData* const* Fp2_DiscCell;  // a DISC_ cell

struct Fp2_AF {
    Fp2_FcodId fcode;
    Fp2_DiscCell discipline;
    Fp2_MessCell title;
    Fp2_SubopcodePtr subop;
    const char* scpiLogStr;
    Qzl_Int16 priority;
    Qzl_UInt16 sopcCount;
    Qzl_Int32 rpga;
    void* cargo;
    Fp2_AFTypes afType;
    Fp2_KeyActionPtr topAction;
    Fp2_KeyActionPtr ntopAction;
};
struct Fp2_AFNumeric {
    Fp2_AF header;
    Fp2_AfunCell stepsizeAF;
    const Fp2_Units* units;
};
struct Fp2_AFEnum {
    Fp2_AF header;
    const Fp2_Enum* fpEnum;
};
struct Fp2_AFEnumTerm {
    Fp2_AF header;
    const Fp2_Enum* fpEnum;
    const Fp2_Units* units;
};
// One word naming an active function; the record's afType says which kind
// it heads.
typedef const Fp2_AF* Fp2_AFPtr;
inline const Fp2_AFNumeric* fp2_numeric(Fp2_AFPtr af) { return reinterpret_cast<const Fp2_AFNumeric*>(af); }
inline const Fp2_AFEnum* fp2_enum(Fp2_AFPtr af) { return reinterpret_cast<const Fp2_AFEnum*>(af); }
inline const Fp2_AFEnumTerm* fp2_enumTerm(Fp2_AFPtr af) { return reinterpret_cast<const Fp2_AFEnumTerm*>(af); }

struct Fp2_SfunData {
    Fp2_FcodId fcod;
    const char* scpiLogStr;
    Fp2_SubopcodePtr subop;
    Qzl_UInt16 sopcCount;
};

struct Fp2_ActiveInfo {
    QZL_TABLE_HEAD(Fp2_ActiveInfo)
    MemoryHandle memoryHandle;
    const void* ptpHandle;
    const void* knitCommands;
    Qzl_Int16 numberOfPools;
    Qzl_Int16 poolSize;
    Qzl_Int16 maxSubops;
    Qzl_Int16 stackDepth;
    Qzl_UInt16 numCurrCursors;
    Qzl_UInt16 sizeofCurrCursor;
    const Qzl_Int8* currCursorInit;
    Qzl_UInt16 numCurrSuffs;
    Qzl_UInt16 sizeofCurrSuff;
    const Fp2_SuffCell* currSuffInit;
    Qzl_Int16 termkeyMenuHandleNum;
    Qzl_Boolean asciiFlag;
    Qzl_Int32 cursorEditRPGA;
    Qzl_Int16 numAfuns;
    const Fp2_AfunCell* afunList;
    const Fp2_CurrInfo* const* cursorStores;  // null-terminated
    const Fp2_CurrInfo* const* suffixStores;  // null-terminated
    QZL_TABLE_TAIL
};

// ---- the table's actions ----------------------------------------------------------------
typedef const Scum_ScalingUnitStruct* const* Fp2_UnitsCell;  // a sud_ cell

// The length of each list of a table's actions, its entry 0 (the id none,
// null) included.
struct Fp2_ActionCounts {
    Qzl_Int32 exec;
    Qzl_Int32 retVal;
    Qzl_Int32 fcodes;
    Qzl_Int32 units;
    bool operator==(const Fp2_ActionCounts&) const = default;
};

// What the ids of a table's records stand for, each list indexed by id.
// Generated beside the records, in the library of what it names; the
// application hands it to its table once at start-up (fp2_installActions).
struct Fp2_Actions {
    const Fp2_ExecFunction* exec;
    const Fp2_RetValFunction* retVal;
    const Fp2_FcodCell* fcodes;
    const Fp2_UnitsCell* units;
    Fp2_ActionCounts counts;
};

// What an id stands for in the installed actions: null for the id none, one
// out of the list, or no actions.
inline Fp2_ExecFunction fp2_execOf(const Fp2_Actions* a, Fp2_ExecId id) {
    const auto i = static_cast<Qzl_Int32>(id);
    return a != nullptr && i > 0 && i < a->counts.exec ? a->exec[i] : nullptr;
}
inline Fp2_RetValFunction fp2_retValOf(const Fp2_Actions* a, Fp2_RetValId id) {
    const auto i = static_cast<Qzl_Int32>(id);
    return a != nullptr && i > 0 && i < a->counts.retVal ? a->retVal[i] : nullptr;
}
inline const Se_FcodeBodyS* fp2_fcodeOf(const Fp2_Actions* a, Fp2_FcodId id) {
    const auto i = static_cast<Qzl_Int32>(id);
    return a != nullptr && i > 0 && i < a->counts.fcodes ? *a->fcodes[i] : nullptr;
}
inline const Scum_ScalingUnitStruct* fp2_unitsOf(const Fp2_Actions* a, Fp2_UnitsId id) {
    const auto i = static_cast<Qzl_Int32>(id);
    return a != nullptr && i > 0 && i < a->counts.units ? *a->units[i] : nullptr;
}

// ---- the control table ----------------------------------------------------------------
struct Fp2_ControlInfo {
    QZL_TABLE_HEAD(Fp2_ControlInfo)
    Qzl_Function verboseMessage;
    Qzl_Function errorMessage;
    Qzl_Function ptpOpen;
    void* vParm;
    void* eParm;
    void* ptpParm;
    const void* ptpHandle;
    const void* knitCommands;
    MemoryHandle memoryHandle;
    const char* const* handleNames;
    Qzl_Int16 numHandles;
    Fp2_CallExec callExec;
    Fp2_CallRetValExec callRetValExec;
    const Fp2_Hardkey* hardkeys;  // ascending key codes
    Qzl_UInt16 numHardkeys;
    const Qzl_Int16* menuHandleNumbers;
    Qzl_Int16 numMenuHandles;
    const Fp2_ActiveInfo* activeInfo;
    const Fp2_MenuInfo* const* menuInfo;
    Fp2_ActionCounts actionCounts;     // of the actions the records name
    const Fp2_Actions** actions;       // the table's cell of its installed actions
    QZL_TABLE_TAIL
};

// The engine's revision; a table is accepted within the same hundred.
inline constexpr Qzl_Int32 FP2_ENGINE_REV = 320;
