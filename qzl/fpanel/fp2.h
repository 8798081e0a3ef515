// The front-panel engine's three handles: the control handle (key loop,
// chains, registries, display signals), the softkey-menu handle and the
// active-function handle.  Each is a record of operation slots copied from a
// constant template, followed by its data; every operation takes the handle
// first.  Other tasks reach them through the globals fp2Handle, menuHandle
// and afHandle, published by the framework manager.
#pragma once

#include <cstdarg>

#include "qzl/core/istate.h"
#include "qzl/core/os_wrap.h"
#include "qzl/drivers/stream.h"
#include "qzl/fpanel/fp2_table.h"

struct Mcat_Handle;
struct Se_HandleRec;
struct Scum_Handle;
struct Se_Fop;
struct Se_ParmOp;

// ---- shared values -----------------------------------------------------------------
enum Fp2_Changes : Qzl_UInt8 {
    FP2_NO_CHANGES = 0,
    FP2_AF_CHANGE = 1,
    FP2_MENU_CHANGE = 2,
    FP2_ALL_CHANGES = 127,
    FP2_CLEAR_CHANGES = 128,  // read and clear; never stored
};
enum Fp2_KeyExecuteTypes : Qzl_Int32 { FP2_KEY_PRESSED = 0, FP2_KEY_HELP = 1, FP2_KEY_SELECTED = 2 };
enum Fp2_MenuChanges : Qzl_Int32 {
    FP2_MENU_PUSHED = 0,
    FP2_MENU_POPPED = 1,
    FP2_MENUS_CLEARED = 2,
    FP2_TERMKEY_MENU_DISPLAYED = 3,
    FP2_TERMKEY_MENU_REMOVED = 4,
};
enum Fp2_FlashMode : Qzl_Int32 { FP2_FM_OFF = 0, FP2_FM_KEY_DISP_ONLY = 1, FP2_FM_OPT_UPDATE = 2, FP2_FM_FULL_UPDATE = 3 };
enum Fp2_Formats : Qzl_Int32 { FP2_SOFTKEY_FORMAT = 1, FP2_AFAREA_FORMAT = 2 };

// How a value access gets its sub-operation indices: passed by address,
// followed by its further arguments.
enum Fp2_SopcKind : Qzl_UInt8 { FP2_USE_TABLES = 50, FP2_USE_SOPC = 60, FP2_USE_ARRAY_PTR = 70 };
struct Fp2_SopcType {
    Fp2_SopcKind kind;
};
inline constexpr Fp2_SopcType fp2_useTables{FP2_USE_TABLES};
inline constexpr Qzl_Int32 fp2_use_tables = FP2_USE_TABLES;

// Specialness bits of a key display record.
inline constexpr Qzl_Int32 FP2_SPECIAL_KEYPAD_AF = 1, FP2_SPECIAL_CURRENT_CHOICE = 2, FP2_SPECIAL_SELECTED = 4,
                           FP2_SPECIAL_HELD = 8, FP2_SPECIAL_STEP_AF = 16;

inline constexpr Qzl_Int32 FP2_CONTROL_MAGIC = static_cast<Qzl_Int32>(0xFC1324FC);
inline constexpr Qzl_Int32 FP2_MENU_MAGIC = static_cast<Qzl_Int32>(0xAFE23AFE);
inline constexpr Qzl_Int32 FP2_AF_MAGIC = static_cast<Qzl_Int32>(0xAF1234AF);

// ---- callouts ----------------------------------------------------------------------
typedef Qzl_Boolean (*Fp2_KeyPressCallout)(Qzl_Int16 keyCode, void* parm);
typedef void (*Fp2_HelpCallout)(const char* text, void* parm);
typedef void (*Fp2_AFEventCallout)(Fp2_AFHandle af, void* parm);
// The characters the text entry of `af` may hold (what its value keeps);
// 0 or less: as many as the entry's own buffer.
typedef Qzl_Int16 (*Fp2_EntryRoomCallout)(Fp2_AFPtr af, void* parm);
typedef void (*Fp2_MenuTitleCallout)(const char* title, Qzl_Boolean menuChanged, void* parm);
typedef void (*Fp2_MenuTitle2Callout)(Qzl_Boolean menuChanged, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color,
                                      Qzl_Int32 display, const char* title, void* parm);
typedef void (*Fp2_MenuDoneCallout)(void* parm);
typedef void (*Fp2_KeyDisplayCallout)(Qzl_Int16 position, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color,
                                      Qzl_Int32 display, const char* label, void* parm);
typedef void (*Fp2_MenuEventCallout)(Fp2_MenuHandle menu, Qzl_Boolean optimise, void* parm);
typedef void (*Fp2_MenuChangedCallout)(Fp2_MenuHandle menu, Fp2_MenuChanges change, void* parm);

// ---- control handle ------------------------------------------------------------------
struct Fp2_HandleRec {
    Qzl_Int32 (*getRev)(Fp2_Handle h);
    void (*close)(Fp2_Handle h);
    Qzl_Happening (*parseInput)(Fp2_Handle h, STREAM* in);
    void (*instPresetInitialize)(Fp2_Handle h);
    Qzl_Happening (*registerHandle)(Fp2_Handle h, const char* name, void* handle);
    Qzl_Happening (*registerFunction)(Fp2_Handle h, const char* name, const Qzl_Callback& function, void* parm);
    void* (*getHandle)(Fp2_Handle h, const char* name);
    Qzl_Callback (*getFunction)(Fp2_Handle h, const char* name, void** parm);
    void (*helpMode)(Fp2_Handle h, Qzl_Int16 mode);
    Qzl_Boolean (*setIsFlag)(Fp2_Handle h, Qzl_Boolean update);
    void (*closeControl)(Fp2_Handle h);
    void (*exit)(Fp2_Handle h);
    void (*signalDisplay)(Fp2_Handle h);
    Qzl_Happening (*keyAction)(Fp2_Handle h, Fp2_KeyActionPtr chain, Fp2_MenuHandle menu);
    Qzl_Happening (*setDisplayOptimization)(Fp2_Handle h, Qzl_Boolean on);
    Qzl_UInt8 (*updateChanges)(Fp2_Handle h, Qzl_UInt8 changes);
    Qzl_Happening (*retValKeyAction)(Fp2_Handle h, Fp2_KeyActionPtr chain, Fp2_MenuHandle menu, std::ptrdiff_t* result);

    const char* const* handleNames;
    void** userHandles;  // one per handle name after the engine's six
    Qzl_Int16 numHandles;
    const Qzl_Int16* menuHandleNumbers;
    Qzl_Int16 numMenuHandles;
    Fp2_AFHandle afHandle;
    MemoryHandle memHandle;
    HrHandle* hrHandle;
    STREAM* inStream;
    Mcat_Handle* mcatHandle;
    const Fp2_Hardkey* hardkeys;
    Qzl_UInt16 numHardkeys;
    Qzl_Int32 magic;
    const Fp2_ControlInfo* controlInfo;
    Qzl_Boolean helpFlag;
    Qzl_Boolean autoHelp;
    Qzl_Boolean exitFlag;
    Qzl_Boolean optimizeDisplay;
    Fp2_KeyPressCallout keyPress;
    void* keyPressParm;
    Fp2_HelpCallout help;
    void* helpParm;
    Fp2_CallExec callExec;
    Fp2_CallRetValExec callRetValExec;
    const Fp2_Actions* actions;  // the table's, installed before the open
    OS_SemaphoreStruct* signalDisplayInfoLock;  // "SDIL": guards changes and the two running flags
    Qzl_UInt8 changes;
    Qzl_Boolean signalDisplayRunningFlag;
    Qzl_Boolean parseInputRunningFlag;
    OS_SemaphoreStruct* signalDisplayRunningLock;  // "SDRL": held while a display signal runs
};

// Hands a table the actions its records name by id, once at start-up,
// before the engine opens it: hap_OK, or hap_fail for a list made for
// another table (its lengths are not the ones the table's records count).
Qzl_Happening fp2_installActions(const Fp2_ControlInfo* info, const Fp2_Actions* actions);

// Opens the engine (control, active-function and menu handles) on a table;
// null on a bad revision, a table without its actions, lack of memory or a
// lock that cannot be made.
Fp2_Handle fp2_open(MemoryHandle mgr, const Fp2_ControlInfo* info, Qzl_Boolean init, Fp2_Handle old);
Fp2_Handle fp2_openControl(MemoryHandle mgr, const Fp2_ControlInfo* info, Qzl_Boolean init, Fp2_Handle old);

// ---- softkey-menu handle ---------------------------------------------------------------
struct Fp2_KeyDisplayData {
    Qzl_Int32 display;
    Qzl_Int32 font;
    Qzl_Int32 color;
    Qzl_Int32 specialness;
    char* buffer;  // bufferSize + 1 bytes
};
// What built a label record, while nothing else has written it: a label
// chain that reads nothing, or one setting for an underline label, in the
// catalogue and language it was built in.
struct Fp2_RecordSource {
    Fp2_KeyActionPtr chain;  // null: the record is made anew
    const Mcat_Handle* mcat;
    Qzl_UInt8 language;
    Qzl_GenericEnum value;  // the underline label's setting as it read it
};
struct Fp2_MenuStackEntry {
    const Fp2_MenuData* menu;
    Qzl_Int16 selectedKey;
    Qzl_Int16 numKeys;
    Qzl_Int16 startKey;
};

struct Fp2_MenuHandleRec {
    Qzl_Int32 (*getRev)(Fp2_MenuHandle h);
    void (*close)(Fp2_MenuHandle h);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    void (*menu)(Fp2_MenuHandle h, const Fp2_MenuData* menu);
    const Fp2_MenuData* (*getMenu)(Fp2_MenuHandle h);
    Qzl_Boolean (*isActiveMenu)(Fp2_MenuHandle h, const Fp2_MenuData* menu);
    const Fp2_MenuData* (*popMenu)(Fp2_MenuHandle h);
    void (*pushMenu)(Fp2_MenuHandle h, const Fp2_MenuData* menu);
    void (*removeTermKeyMenu)(Fp2_MenuHandle h);
    void (*displayTermKeyMenu)(Fp2_MenuHandle h, const Fp2_MenuData* menu);
    std::ptrdiff_t (*getMenuCargo)(Fp2_MenuHandle h, const Fp2_MenuData* menu);
    void (*setMenuCargo)(Fp2_MenuHandle h, const Fp2_MenuData* menu, std::ptrdiff_t cargo);
    void (*labelKey)(Fp2_MenuHandle h, const char* text, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color,
                     Qzl_Int32 display);
    void (*labelKeyAF)(Fp2_MenuHandle h, const char* format, Qzl_Int32 font, Qzl_Int32 activeColor,
                       Qzl_Int32 inactiveColor, Qzl_Int32 display, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*labelKeyOneOfN)(Fp2_MenuHandle h, const char* format, Qzl_GenericEnum value, Qzl_Int32 font,
                                    Qzl_Int32 normalColor, Qzl_Int32 currentColor, Qzl_Int32 display, Fp2_AFPtr af,
                                    const Fp2_SopcType* sopc, ...);
    void (*labelKeyEnumOneOfN)(Fp2_MenuHandle h, const char* format, const Fp2_EnumItem* item, Qzl_Int32 font,
                               Qzl_Int32 normalColor, Qzl_Int32 currentColor, Qzl_Int32 display, Fp2_AFPtr af,
                               const Fp2_SopcType* sopc, ...);
    void (*labelKeyUnderline)(Fp2_MenuHandle h, const char* format, const char* separator, Qzl_Int32 font,
                              Qzl_Int32 color, Qzl_Int32 display, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...);
    void (*labelKeyMofN)(Fp2_MenuHandle h, const char* format, Qzl_Int32 font, Qzl_Int32 color, Qzl_Int32 display);
    Qzl_Int32 (*getSpecialness)(Fp2_MenuHandle h);
    void (*setSpecialness)(Fp2_MenuHandle h, Qzl_Int32 specialness);
    void (*menuEvent)(Fp2_MenuHandle h, Qzl_Boolean optimise);
    void (*menuUpdate)(Fp2_MenuHandle h, Qzl_Boolean optimise);
    void (*softkeyEvent)(Fp2_MenuHandle h, Qzl_Int16 position, Qzl_Boolean down);
    Qzl_Happening (*pushKey)(Fp2_MenuHandle h, Qzl_Int16 keyNumber, const Fp2_MenuData* menu);
    Qzl_Happening (*selectKey)(Fp2_MenuHandle h, Qzl_Boolean relative, Qzl_Int16 startKey);
    Qzl_Happening (*execSelectedKey)(Fp2_MenuHandle h, Fp2_KeyExecuteTypes type);
    Qzl_Int16 (*getSelect)(Fp2_MenuHandle h);
    Qzl_Happening (*setFlashMode)(Fp2_MenuHandle h, Fp2_FlashMode mode);
    Qzl_Happening (*softkeyAction)(Fp2_MenuHandle h, Qzl_Int16 position, Fp2_KeyExecuteTypes type);
    void (*clearMenuStack)(Fp2_MenuHandle h);
    Qzl_Callback (*getFunction)(Fp2_MenuHandle h, const char* name, void** parm);
    void* (*getHandle)(Fp2_MenuHandle h, const char* name);
    Qzl_Happening (*registerFunction)(Fp2_MenuHandle h, const char* name, const Qzl_Callback& function,
                                      void* parm);
    Qzl_Happening (*registerHandle)(Fp2_MenuHandle h, const char* name, void* handle);
    void (*instPresetInitialize)(Fp2_MenuHandle h);
    void (*lockHandle)(Fp2_MenuHandle h);
    void (*unlockHandle)(Fp2_MenuHandle h);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

    Fp2_Handle fp2Handle;
    MemoryHandle memHandle;
    // "MENU" (recursive): guards everything below; held while the callouts
    // draw.  Taken after the active-function handle's lock by every operation
    // that runs chains or callouts under it; the plain reads take it alone.
    OS_SemaphoreStruct* lock;
    Qzl_Int32 magic;
    const Fp2_MenuInfo* menuInfo;
    const Fp2_MenuData* initialMenu;
    Fp2_MenuStackEntry* stack;  // entry 0 is the top
    Qzl_Int16 maxStackSize;
    Qzl_Int16 currentSoftKeyNum;
    Qzl_Int16 maxNumSoftkeys;
    Qzl_Int16 maxBufSize;
    Qzl_Int16 bufType;
    Fp2_KeyDisplayData optimData;
    Fp2_KeyDisplayData* keyData;  // maxNumSoftkeys + 1; the last one is the title
    Fp2_RecordSource* keySources;  // one per record of keyData: an update draws such a record as it is
    Fp2_MenuTitleCallout menuTitleCallout;
    Fp2_KeyDisplayCallout keyDisplayCallout;
    Fp2_MenuDoneCallout menuDoneCallout;
    Fp2_MenuEventCallout menuEventCallout;
    Fp2_MenuChangedCallout menuChangedCallout;
    Fp2_MenuTitle2Callout menuTitle2Callout;
    void* menuTitleCallParm;
    void* keyDisplayCallParm;
    void* menuDoneCallParm;
    void* menuEventCallParm;
    void* menuChangedCallParm;
    void* menuTitle2CallParm;
    Qzl_Boolean menuChange;
    Fp2_FlashMode flashMode;
    Qzl_Boolean termKeyMenuActive;
    const Fp2_MenuData* cascade;
    Fp2_MenuData displayMenu;
    const Fp2_SoftkeyCell* cascadeSoftkeys;
    Fp2_SoftkeyCell* cascadeRow;  // storage behind cascadeSoftkeys
    const Fp2_Softkey** cascadeTargets;
};

Fp2_MenuHandle fp2_openMenu(MemoryHandle mgr, const Fp2_MenuInfo* info, Qzl_Boolean init, Fp2_MenuHandle old);

// ---- active-function handle ------------------------------------------------------------
struct Fp2_DiscHandleRec;
typedef Fp2_DiscHandleRec* Fp2_DiscHandle;
struct Fp2_MemoryPool;

struct Fp2_AFStack {
    Fp2_AFPtr keypadAF;
    Fp2_AFPtr stepAF;
    Fp2_AFPtr rpgAF;
    Qzl_Int16 priority;
};

struct Fp2_AFHandleRec {
    Qzl_Int32 (*getRev)(Fp2_AFHandle h);
    void (*close)(Fp2_AFHandle h);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    Qzl_Happening (*activate)(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 roles, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*pushAFStack)(Fp2_AFHandle h);
    Qzl_Happening (*popAFStack)(Fp2_AFHandle h);
    Qzl_Happening (*clearAFStack)(Fp2_AFHandle h);
    Qzl_Happening (*keyCode)(Fp2_AFHandle h, Qzl_Int16 key, Disc_KeyCodeType type);
    Qzl_Happening (*RPG)(Fp2_AFHandle h, Qzl_Int16 count);
    Qzl_Happening (*step)(Fp2_AFHandle h, Qzl_Int16 direction);
    Qzl_Happening (*termKey)(Fp2_AFHandle h, Qzl_Int8 power, const Fp2_SuffixData* suffix);
    Fp2_AFPtr (*getAFPtr)(Fp2_AFHandle h, Qzl_Int8 role);
    Qzl_Boolean (*isAFActive)(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 role);
    void (*instPresetInitialize)(Fp2_AFHandle h);
    Qzl_Happening (*registerHandle)(Fp2_AFHandle h, const char* name, void* handle);
    void* (*getHandle)(Fp2_AFHandle h, const char* name);
    Qzl_Happening (*registerFunction)(Fp2_AFHandle h, const char* name, const Qzl_Callback& function,
                                      void* parm);
    Qzl_Callback (*getFunction)(Fp2_AFHandle h, const char* name, void** parm);
    void (*setNlsRadix)(Fp2_AFHandle h, char radix);
    const char* (*getTitle)(Fp2_AFHandle h, Fp2_AFPtr af);
    // Writes at most size bytes, terminator included.
    Qzl_Happening (*format)(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, Fp2_Formats type,
                            const Fp2_SopcType* sopc, ...);
    Qzl_Int8 (*getDispCursor)(Fp2_AFHandle h, Qzl_Int8 roles);
    Qzl_Happening (*getSpecifiedType)(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* parm, const Fp2_SopcType* sopc, ...);
    Qzl_Float64 (*getFloat64)(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*getString)(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, const Fp2_SopcType* sopc,
                               ...);
    Qzl_GenericEnum (*getEnum)(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*getEnumString)(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size,
                                   const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*setSpecifiedType)(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* parm, const Fp2_SuffixData* suffix,
                                      const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*setFloat64)(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Float64 value, const Fp2_SuffixData* suffix,
                                const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*setEnum)(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_GenericEnum value, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*setString)(Fp2_AFHandle h, Fp2_AFPtr af, const char* value, const Fp2_SopcType* sopc, ...);
    Qzl_Happening (*stepAF)(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int16 stepType, const Fp2_SopcType* sopc, ...);
    Qzl_Int8 (*getCurrCursor)(Fp2_AFHandle h, Fp2_AFPtr af);
    void (*setCurrCursor)(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 value);
    const Fp2_SuffixData* (*getCurrSuffix)(Fp2_AFHandle h, Fp2_AFPtr af);
    Qzl_Boolean (*setCurrSuffix)(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SuffixData* suffix);
    Qzl_Happening (*activateStepSize)(Fp2_AFHandle h, Qzl_Int8 roles, const Fp2_SopcType* sopc, ...);
    void (*reportHap)(Fp2_AFHandle h, Qzl_Happening hap);
    const Qzl_IntAlign* (*getActiveSubop)(Fp2_AFHandle h, Qzl_Int8 role);
    void (*callAFEvent)(Fp2_AFHandle h);
    Qzl_Happening (*evaluateFOP)(Fp2_AFHandle h, Se_Fop* fop, void* outData, Fp2_AFPtr af);
    void (*termKeyMenuRemoved)(Fp2_AFHandle h);
    void (*setRPGA)(Fp2_AFHandle h, Fp2_DiscHandle discipline, Qzl_Int32 algorithm);
    void (*setEngMultipliers)(Fp2_AFHandle h, const char* letters, Qzl_Int8 min, Qzl_Int8 max);
    void* (*getAFCargo)(Fp2_AFHandle h, Fp2_AFPtr af);
    void (*setAFCargo)(Fp2_AFHandle h, Fp2_AFPtr af, void* cargo);
    void (*lockHandle)(Fp2_AFHandle h);
    void (*unlockHandle)(Fp2_AFHandle h);
    void (*trackDefaultSuffix)(Fp2_AFHandle h, Qzl_Boolean on);
    Fp2_AFPtr (*getAFStepSizeAFPtr)(Fp2_AFHandle h, Fp2_AFPtr af);
    Qzl_Happening (*executeSFunction)(Fp2_AFHandle h, const Fp2_SfunData* sfun, const Fp2_SopcType* sopc, ...);
    std::intptr_t (*discControl)(Fp2_AFHandle h, Qzl_Int8 role, Qzl_UInt16 opcode, std::intptr_t param);
    Fp2_AFTypes (*getAFType)(Fp2_AFHandle h, Fp2_AFPtr af);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_;
    Qzl_SpareFunction _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

    Se_HandleRec* semHandle;
    MemoryHandle memHandle;
    Scum_Handle* scumHandle;
    void* scpiHandle;
    Fp2_MenuHandle termKeyMenuHandle;
    Fp2_Handle fp2Handle;
    HrHandle* hrHandle;
    Mcat_Handle* mcatHandle;
    Qzl_Int32 magic;
    const Fp2_ActiveInfo* activeInfo;
    const Fp2_Actions* actions;  // the control table's
    Qzl_Callback IBLog;  // kept and handed back with the type it came with; never called
    void* IBLogParm;
    Fp2_AFEventCallout activeFunctEvent;
    void* afeParm;
    Fp2_EntryRoomCallout entryRoom;
    void* entryRoomParm;
    char nlsradix;
    // Recursive: guards the stack, the disciplines, the stores and the pools;
    // taken before a menu handle's lock.
    OS_SemaphoreStruct* lock;
    Fp2_AFStack* afStack;      // item 0 is the top
    Qzl_Int16 afStackDepth;
    Qzl_UInt8 maxSubops;
    Qzl_IntAlign* keypadSubops;
    Qzl_IntAlign* stepSubops;
    Qzl_IntAlign* rpgSubops;
    Fp2_DiscHandle keypadDiscipline;
    Fp2_DiscHandle stepDiscipline;
    Fp2_DiscHandle rpgDiscipline;
    Fp2_MemoryPool* firstPool;
    const Fp2_SuffixData** currSuffs;
    Qzl_Int8* currCursors;
    const char* engMultipliers;
    Qzl_Int8 minEngMult;
    Qzl_Int8 maxEngMult;
    std::intptr_t internalCargo;
    Qzl_Boolean trackUserSuffix;
    void** cargoWords;  // the cargo word of each active function of the table's list
};

Fp2_AFHandle fp2_openActive(MemoryHandle mgr, const Fp2_ActiveInfo* info, const Fp2_Actions* actions, Qzl_Boolean init,
                            Fp2_AFHandle old);

// ---- the generated table and its cells that other code names ---------------------------
extern const Fp2_ControlInfo* const inst_fpanel;
extern const Fp2_MenuData* const MENU_initial_menu;
extern const Fp2_MenuData* const MENU_batteryWarningTerminationMenu;
extern const Fp2_MenuData* const MENU_batteryShutdownTerminationMenu;
extern const Fp2_MenuData* const MENU_presetTerminationMenu;
// The screen lock's entries and the power-down notice's menu.
extern const Fp2_MenuData* const MENU_secureBlankPasswordMenu;
extern const Fp2_MenuData* const MENU_secureBlankConfirmPasswordMenu;
extern const Fp2_MenuData* const MENU_secureBlankConfirmationMenu;
extern const Fp2_MenuData* const MENU_secureBlankDeactPasswordAttemptMenu;
extern const Fp2_MenuData* const MENU_batteryShutdownMenu;
// The trace and CCDF screens' menus, and the list, table-editor and
// information menus the full-screen removal closes.
extern const Fp2_MenuData* const MENU_CCDF_Marker_Ctrl;
extern const Fp2_MenuData* const MENU_CCDF_Full_Ctrl;
extern const Fp2_MenuData* const MENU_fullTraceMenu;
extern const Fp2_MenuData* const MENU_GtcsMenu;
extern const Fp2_MenuData* const MENU_FullCcdfTable;
extern const Fp2_MenuData* const MENU_TagsMenu;
extern const Fp2_MenuData* const MENU_CcdfTable;
extern const Fp2_MenuData* const MENU_SensorCalTablesMenu;
extern const Fp2_MenuData* const MENU_EditCalTableMenu;
extern const Fp2_MenuData* const MENU_EditCalTable_FreqTerminationMenu;
extern const Fp2_MenuData* const MENU_EditCalTable_ChangeFreqTerminationMenu;
extern const Fp2_MenuData* const MENU_EditCalTable_ChangeCfTerminationMenu;
extern const Fp2_MenuData* const MENU_EditCalTable_ChangeNameTerminationMenu;
extern const Fp2_MenuData* const MENU_FDOTablesMenu;
extern const Fp2_MenuData* const MENU_USBFDOTablesChCMenu;
extern const Fp2_MenuData* const MENU_USBFDOTablesChDMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableMenu2;
extern const Fp2_MenuData* const MENU_EditFDOTableChCMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableChDMenu;
extern const Fp2_MenuData* const MENU_EditFDOTable_FreqTerminationMenu;
extern const Fp2_MenuData* const MENU_EditFDOTable_ChangeFreqTerminationMenu;
extern const Fp2_MenuData* const MENU_EditFDOTable_ChangeOffsetTerminationMenu;
extern const Fp2_MenuData* const MENU_EditFDOTable_ChangeNameTerminationMenu;
extern const Fp2_MenuData* const MENU_Save_Recall;
extern const Fp2_MenuData* const MENU_SaveRecall_EditFilenameTerminationMenu;
extern const Fp2_MenuData* const MENU_SaveTerminationMenu;
extern const Fp2_MenuData* const MENU_RecallTerminationMenu;
extern const Fp2_MenuData* const MENU_ErrorsMenu;
extern const Fp2_MenuData* const MENU_VersionTermMenu;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu2;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu3;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu4;
extern const Fp2_MenuData* const MENU_battery;
extern const Fp2_AF* const AFUN_secureBlank;
extern const Fp2_AF* const AFUN_secureBlankConfirmPasswd;
extern const Fp2_AF* const AFUN_secureBlankDeactPasswdAttempt;
// The value entries the display's undo, multiplier and clip act through, and
// their suffixes.
extern const Fp2_AF* const AFUN_Offset;
extern const Fp2_AF* const AFUN_OffsetOnOff;
extern const Fp2_AF* const AFUN_setFilter;
extern const Fp2_AF* const AFUN_dutyCycle;
extern const Fp2_AF* const AFUN_dutyCycleOnOff;
extern const Fp2_AF* const AFUN_displayOffset;
extern const Fp2_AF* const AFUN_displayOffsetOnOff;
extern const Fp2_AF* const AFUN_traceStart;
extern const Fp2_AF* const AFUN_traceLength;
extern const Fp2_AF* const AFUN_traceXScaleDiv;
extern const Fp2_AF* const AFUN_traceYScaleDiv_dB;
extern const Fp2_AF* const AFUN_traceYScaleDiv_W;
extern const Fp2_AF* const AFUN_traceMin_W;
extern const Fp2_AF* const AFUN_traceMax_W;
extern const Fp2_AF* const AFUN_refCalFacChA;
extern const Fp2_AF* const AFUN_refCalFacChB;
extern const Fp2_AF* const AFUN_calFacChA;
extern const Fp2_AF* const AFUN_calFacChB;
extern const Fp2_AF* const AFUN_resolution;
extern const Fp2_AF* const AFUN_recorderOutput;
extern const Fp2_AF* const AFUN_timeGatingStart;
extern const Fp2_AF* const AFUN_timeGatingLength;
extern const Fp2_AF* const AFUN_sensorMode;
extern const Fp2_AF* const AFUN_videoAvgCount;
extern const Fp2_AF* const AFUN_videoAvgState;
extern const Fp2_AF* const AFUN_trigLevel;
extern const Fp2_AF* const AFUN_trigDelay;
extern const Fp2_AF* const AFUN_sampleCounts;
extern const Fp2_AF* const AFUN_marker1RefAutoGate1Setting;
extern const Fp2_AF* const AFUN_marker1RefAutoGate2Setting;
extern const Fp2_AF* const AFUN_marker1RefAutoGate3Setting;
extern const Fp2_AF* const AFUN_marker1RefAutoGate4Setting;
extern const Fp2_AF* const AFUN_marker2RefAutoGate1Setting;
extern const Fp2_AF* const AFUN_marker2RefAutoGate2Setting;
extern const Fp2_AF* const AFUN_marker2RefAutoGate3Setting;
extern const Fp2_AF* const AFUN_marker2RefAutoGate4Setting;
extern const Fp2_AF* const AFUN_trigHoldoff;
extern const Fp2_AF* const AFUN_trigHysteresis;
extern const Fp2_AF* const AFUN_anaMax;
extern const Fp2_AF* const AFUN_anaMin;
extern const Fp2_AF* const AFUN_calcLimMax;
extern const Fp2_AF* const AFUN_calcLimMin;
extern const Fp2_AF* const AFUN_recorderMax;
extern const Fp2_AF* const AFUN_recorderMin;
// The menus and entries the application's callouts tell apart.
extern const Fp2_MenuData* const MENU_SensorCalTablesMenu;
extern const Fp2_MenuData* const MENU_displayMenu;
extern const Fp2_MenuData* const MENU_sorrelInputSettingsMenu;
extern const Fp2_MenuData* const MENU_sorrelInputSettingsUSBOptionMenu;
extern const Fp2_MenuData* const MENU_remote_interfaces;
extern const Fp2_MenuData* const MENU_remote_interfaces2;
extern const Fp2_MenuData* const MENU_commandSet;
extern const Fp2_MenuData* const MENU_QV651AModes;
extern const Fp2_MenuData* const MENU_network_dhcp;
extern const Fp2_MenuData* const MENU_network_autoip;
extern const Fp2_MenuData* const MENU_network_manual;
extern const Fp2_MenuData* const MENU_connection_usb;
extern const Fp2_MenuData* const MENU_MeasSetupMenu;
extern const Fp2_MenuData* const MENU_MeasConfigMenu;
extern const Fp2_MenuData* const MENU_sorrelAcqnTraceMenu;
extern const Fp2_MenuData* const MENU_sorrelGatesMenu;
extern const Fp2_MenuData* const MENU_sorrelOffsetsMenu;
extern const Fp2_MenuData* const MENU_EditCalTableMenu;
extern const Fp2_MenuData* const MENU_FDOTablesMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableMenu2;
extern const Fp2_MenuData* const MENU_USBFDOTablesChCMenu;
extern const Fp2_MenuData* const MENU_USBFDOTablesChDMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableChCMenu;
extern const Fp2_MenuData* const MENU_EditFDOTableChDMenu;
extern const Fp2_MenuData* const MENU_Save_Recall;
extern const Fp2_MenuData* const MENU_ErrorsMenu;
extern const Fp2_MenuData* const MENU_VersionTermMenu;
extern const Fp2_MenuData* const MENU_battery;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu2;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu3;
extern const Fp2_MenuData* const MENU_SelfTestTermMenu4;
extern const Fp2_MenuData* const MENU_InputSettingsMenu;
extern const Fp2_MenuData* const MENU_GateMenu;
extern const Fp2_MenuData* const MENU_TraceSetupMenu;
extern const Fp2_MenuData* const MENU_fullTraceMenu;
extern const Fp2_MenuData* const MENU_TagsMenu;
extern const Fp2_MenuData* const MENU_TagsMenu2;
extern const Fp2_MenuData* const MENU_AutoGateSettingsMenu;
extern const Fp2_MenuData* const MENU_CCDF_Marker_Ctrl;
extern const Fp2_MenuData* const MENU_CCDF_Marker_Trace;
extern const Fp2_MenuData* const MENU_CCDF_Marker_Trace_Ctrl;
extern const Fp2_MenuData* const MENU_CCDF_Trace_Display;
extern const Fp2_MenuData* const MENU_StatisticalSettingsMenuOne;
extern const Fp2_MenuData* const MENU_StatisticalSettingsMenu;
extern const Fp2_MenuData* const MENU_CCDF_Full_Ctrl;
extern const Fp2_MenuData* const MENU_CcdfTable;
extern const Fp2_MenuData* const MENU_FullCcdfTable;
extern const Fp2_MenuData* const MENU_GtcsMenu;
extern const Fp2_MenuData* const MENU_stepSecTerminationMenu;
extern const Fp2_MenuData* const MENU_dBStepTempTerminationMenu;
extern const Fp2_MenuData* const MENU_stepWattsTerminationMenu;
extern const Fp2_AF* const AFUN_editTableName;
extern const Fp2_AF* const AFUN_editFileName;
extern const Fp2_AF* const AFUN_lanHostNameStr;
extern const Fp2_AF* const AFUN_lanDomainNameStr;
extern const Fp2_AF* const AFUN_CCDFtraceCtrl_ScaleDiv;
extern const Fp2_AF* const AFUN_traceMax_dBm;
extern const Fp2_AF* const AFUN_traceMin_dBm;
extern const Fp2_AF* const AFUN_filterMode;
extern const Fp2_AF* const AFUN_getAddress;
extern const Fp2_SuffixData* const SUFF_watt;
extern const Fp2_SuffixData* const SUFF_sec;
extern const Fp2_SuffixData* const SUFF_dbm;
extern const Fp2_SuffixData* const SUFF_db;
extern const Fp2_SuffixData* const SUFF_percent;
extern const Fp2_SuffixData* const SUFF_unitLessCounts;
extern const Fp2_SuffixData* const SUFF_refPercentage;

// The engine's handles, published by the framework manager (src/qzl,
// QzlInit) at start-up for every layer; nullptr until then.
extern Fp2_Handle fp2Handle;
extern Fp2_MenuHandle menuHandle;
extern Fp2_AFHandle afHandle;

// What the engine calls of the layers above it, handed down at start-up, one
// slot each (none before): what a change of a state variable of the
// front-panel groups does to the display objects bound to it (the screens'
// coupling).  The group signals call it after asking the engine for a full
// redraw.
struct Fp2Services {
    void (*istateCoupling)(Is_IdNumber isid) = nullptr;
};
extern Fp2Services fp2_services;

// The table's two dispatchers: call a generated function with the control
// handle, its active-function handle, the menu handle and the first three
// user handles (the value-returning one with a result word that starts at 0).
void a_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_ExecFunction function);
std::ptrdiff_t b_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_RetValFunction function);

// A body the control handle's table names by id, called through the
// table's dispatcher; an id that names nothing does nothing (the
// value-returning one answers 0).
inline void fp2_callExec(Fp2_Handle h, Fp2_MenuHandle menu, Fp2_ExecId id) {
    if (Fp2_ExecFunction f = fp2_execOf(h->actions, id)) h->callExec(h, menu, f);
}
inline std::ptrdiff_t fp2_callRetVal(Fp2_Handle h, Fp2_MenuHandle menu, Fp2_RetValId id) {
    Fp2_RetValFunction f = fp2_retValOf(h->actions, id);
    return f != nullptr ? h->callRetValExec(h, menu, f) : 0;
}
