// Data-entry disciplines: the editor an active function opens for its input
// roles, the descriptor in the control table that names its opener and its
// typed accessors, the state every kind begins with, the key codes and the
// edit modes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzl/core/semeval.h"
#include "qzl/fpanel/fputils.h"

enum Disc_KeyPressed : Qzl_Int16 {
    QZL_DIGIT0 = 0, QZL_DIGIT9 = 9, QZL_DIGITA = 10, QZL_DIGITF = 15,
    QZL_DEC_PT = 16, QZL_PLUS = 17, QZL_MINUS = 18, QZL_EEX = 19, QZL_PLUS_MINUS = 20,
    QZL_LEFT = 21, QZL_RIGHT = 22, QZL_BACKSP = 23, QZL_BACKSP_CHS = 24, QZL_DEL = 25,
    QZL_INSERT_MODE_ON = 26, QZL_INSERT_MODE_OFF = 27, QZL_INSERT_MODE_TOGGLE = 28,
    QZL_CANCEL = 29, QZL_CLEAR = 30,
};
enum Fp2_DiscEditModes : Qzl_Int32 {
    FP2_NO_MODE_SET = 0,
    FP2_TEXT_EDIT_MODE_INSERT = 1,
    FP2_TEXT_EDIT_MODE_OVERWRITE = 2,
    FP2_CURSOR_MODE = 3,
    FP2_RPG_STEP_MODE = 4,
};
enum Fp2_RPG_Alg : Qzl_Int32 { CURSOR_EDIT_RPG = 0, REGULAR_RPG = 1 };
inline constexpr Qzl_Int32 FP2_RPGA_UNCHANGED = -987654321;
inline constexpr Qzl_Int8 FP2_CURSOR_PARKED = -127;
// A common value of a kind the discipline does not keep (chosen: the free
// framework code next to hap_FPUnknownKey).
inline constexpr Qzl_Happening hap_FPInvalidCommonType = -91;
// Control operations of a discipline.
inline constexpr Qzl_UInt16 FP2_DISC_EDIT_MODE = 1, FP2_DISC_SUFFIX_CHANGED = 2;

// The descriptor's operations (Fp2_DisciplineData, fp2_table.h); every text
// operation writes at most size bytes.
typedef decltype(Fp2_DisciplineData::open) Fp2_DiscOpen;
typedef decltype(Fp2_DisciplineData::externalFormat) Fp2_ExternalFormat;
typedef decltype(Fp2_DisciplineData::getCommonValue) Fp2_GetCommonValue;
typedef decltype(Fp2_DisciplineData::setCommonValue) Fp2_SetCommonValue;
typedef decltype(Fp2_DisciplineData::getSpecifiedType) Fp2_GetSpecified;
typedef decltype(Fp2_DisciplineData::setSpecifiedType) Fp2_SetSpecified;
typedef decltype(Fp2_DisciplineData::internalFormat) Fp2_InternalFormat;
typedef decltype(Fp2_DisciplineData::increment) Fp2_Increment;

struct Fp2_DiscHandleRec {
    Qzl_Happening (*processKeycode)(Fp2_DiscHandle d, Qzl_Int16 key, Disc_KeyCodeType type);
    Qzl_Happening (*processRPG)(Fp2_DiscHandle d, Qzl_Int16 count);
    Qzl_Happening (*processStep)(Fp2_DiscHandle d, Qzl_Int16 direction);
    Qzl_Happening (*termKey)(Fp2_DiscHandle d, Qzl_Int8 power, const Fp2_SuffixData* suffix);
    Qzl_Happening (*formatForAFArea)(Fp2_DiscHandle d, Fp2_AFPtr af, char* buffer, std::size_t size);
    Fp2_GetSpecified getSpecifiedType;
    Fp2_SetSpecified setSpecifiedType;
    Fp2_InternalFormat internalFormat;
    Qzl_Int8 (*getDispCursor)(Fp2_DiscHandle d);
    std::intptr_t (*control)(Fp2_DiscHandle d, Qzl_UInt16 opcode, std::intptr_t param);
    Qzl_Happening (*close)(Fp2_DiscHandle d);
    // The kind's routines behind processKeycode: key codes and characters.
    Qzl_Happening (*QZLkeycode)(Fp2_DiscHandle d, Qzl_Int16 key);
    Qzl_Happening (*ASCIIkeycode)(Fp2_DiscHandle d, Qzl_Int16 ch);

    Fp2_AFHandle afHandle;
    Fp2_AFPtr afPtr;
    Fp2_MemoryPool* memPool;
    Qzl_IntAlign* subops;
    void* state;  // begins with Fp2_CommonDiscState
};

struct Fp2_CommonDiscState {
    char* editBuf;
    Qzl_Int16 editBufSizLimit;  // bytes, the terminator included
    char* editCursor;
    Fp2_DiscEditModes editMode;
    Fp2_DiscEditModes lastEditMode;
    Qzl_Int8* powerOfTenCur;  // null: no digit cursor
    Qzl_Int8 powerOfTenCurMem;
    Qzl_Boolean powerMinZero;
    Qzl_Boolean termKeyMenuFlag;
    Qzl_Int8 lastCursorIndex;
};
struct Fp2_DiscStateInt {
    Fp2_CommonDiscState common;
    Qzl_Index8 base;
    Qzl_Boolean baseKnown;
};
struct Fp2_DiscStateStr {
    Fp2_CommonDiscState common;
    Qzl_Boolean displayVal;
    Qzl_Boolean dymoCurFlag;
    const char* dymoCursor;
    Qzl_Int16 dymoLength;
};
inline Fp2_CommonDiscState* fp2d_state(Fp2_DiscHandle d) { return static_cast<Fp2_CommonDiscState*>(d->state); }
inline bool fp2d_textMode(Fp2_DiscEditModes m) {
    return m == FP2_TEXT_EDIT_MODE_INSERT || m == FP2_TEXT_EDIT_MODE_OVERWRITE;
}

// ---- the framework ----
// A discipline of template rom with a state of stateSize bytes and an entry
// buffer of bufferSize bytes (0: none), taken from one pool; null when no
// pool is free or it is too small.
Fp2_DiscHandle fp2d_openCommon(const Fp2_DiscHandleRec& rom, const Fp2_DisciplineData* desc, Fp2_AFHandle h,
                               Fp2_AFPtr af, Qzl_IntAlign* subops, std::size_t stateSize, Qzl_Int16 bufferSize);
Qzl_Happening fp2d_processKeycode(Fp2_DiscHandle d, Qzl_Int16 key, Disc_KeyCodeType type);
Qzl_Happening fp2d_close(Fp2_DiscHandle d);
Qzl_Boolean fp2d_setMode(Fp2_DiscHandle d, Fp2_DiscEditModes mode);
void fp2d_popTermKeyMenu(Fp2_DiscHandle d);
void fp2d_set_rpg_alg(Fp2_DiscHandle d, Fp2_RPG_Alg type);
Qzl_Happening fp2d_rpg(Fp2_DiscHandle d, Qzl_Int16 count);
Qzl_Happening fp2d_step(Fp2_DiscHandle d, Qzl_Int16 stepType);
Qzl_Happening fp2d_incrNum(Fp2_DiscHandle d, Qzl_Index8 base, Qzl_Int16 count);
void fp2d_clearEntry(Fp2_DiscHandle d);
// Knob (count) or step key (direction) of a number kind, by its mode.
Qzl_Happening fp2d_numKnob(Fp2_DiscHandle d, Qzl_Int16 count, Qzl_Index8 base, bool step);

// ---- entry editing, digit cursor and conversion ----
// What a character the full entry has no room for answers: the entry keeps
// what it holds and the front panel's reporter tells the user the key was
// not taken.
inline constexpr Qzl_Happening FP2_ENTRY_FULL = hap_tooMuchData;
char fp2d_keyToCh(Qzl_Int16 key);
Qzl_Happening fp2d_addCh(Fp2_DiscHandle d, char ch);
Qzl_Happening fp2d_insertCh(Fp2_DiscHandle d, char ch);
Qzl_Happening fp2d_overwriteCh(Fp2_DiscHandle d, char ch);
Qzl_Happening fp2d_moveCursorRight(Fp2_DiscHandle d);
Qzl_Happening fp2d_moveCursorLeft(Fp2_DiscHandle d);
Qzl_Happening fp2d_backspace(Fp2_DiscHandle d);
Qzl_Happening fp2d_deleteCh(Fp2_DiscHandle d);
Qzl_Happening fp2d_changeSign(Fp2_DiscHandle d, Qzl_Int16 key);
Qzl_Boolean fp2d_setPowerOfTenCur(Fp2_DiscHandle d, Qzl_Int8 value, const Fp2_SuffixData* suffix);
void fp2d_checkPowerOfTen(Fp2_DiscHandle d);
Qzl_Happening fp2d_left_right(Fp2_DiscHandle d, Qzl_Int16 key);
Fp2_DiscEditModes fp2d_initNumCurPtrAndMode(Fp2_DiscHandle d, const Fp2_SuffixData* suffix);
std::intptr_t fp2d_numControl(Fp2_DiscHandle d, Qzl_UInt16 opcode, std::intptr_t param);
void fp2d_numStrToBCD(Fp2_DiscHandle d, Qzl_Int8 powerTen, Qzl_BCD* bcd);
typedef Qzl_Happening (*Fp2d_BuildRoutine)(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData* suffix,
                                           Se_TypeId numType, Se_Parm* parm);
Qzl_Happening fp2d_numStrToParm(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData* suffix,
                                Se_TypeId numType, Se_Parm* parm);
Qzl_Happening fp2d_baseStrToFloat64(const char* text, Qzl_Index8 base, Qzl_Int32 powerBase, Qzl_Float64* out);
// Refuses (hap_fail) a value beyond 64 bits.
Qzl_Happening fp2d_baseStrToUInt64(const char* text, Qzl_Index8 base, Qzl_UInt64* out);
Qzl_Happening fp2d_intStrToParm(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData* suffix,
                                Se_TypeId numType, Se_Parm* parm);
Qzl_Happening fp2d_genericTermKey(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData* suffix,
                                  Se_TypeId numType, Fp2d_BuildRoutine build);

// ---- openers and descriptor operations of the kinds ----
Fp2_DiscHandle fp2d_numOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_decOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_hexOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_octOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_binOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_baseOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_uint64hexOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_enumOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_strOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle fp2d_strRecallOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle quillonDisc_strOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);
Fp2_DiscHandle quillonDisc_strRecallOpenDisc(const Fp2_DisciplineData*, Fp2_AFHandle, Fp2_AFPtr, Qzl_IntAlign*);

Qzl_Happening fp2d_numExternalFormat(Fp2_AFHandle, Fp2_AFPtr, char*, std::size_t, Fp2_Formats, const Fp2_SopcType*,
                                     ...);
Qzl_Happening fp2d_numGetCommonValue(Fp2_AFHandle, Fp2_AFPtr, void*, std::size_t, Fp2_CommonValues,
                                     const Fp2_SopcType*, ...);
Qzl_Happening fp2d_numSetCommonValue(Fp2_AFHandle, Fp2_AFPtr, const void*, Fp2_CommonValues, const Fp2_SuffixData*,
                                     const Fp2_SopcType*, ...);
Qzl_Happening fp2d_uint64GetCommonValue(Fp2_AFHandle, Fp2_AFPtr, void*, std::size_t, Fp2_CommonValues,
                                        const Fp2_SopcType*, ...);
Qzl_Happening fp2d_uint64SetCommonValue(Fp2_AFHandle, Fp2_AFPtr, const void*, Fp2_CommonValues,
                                        const Fp2_SuffixData*, const Fp2_SopcType*, ...);
Qzl_Happening fp2d_enumExternalFormat(Fp2_AFHandle, Fp2_AFPtr, char*, std::size_t, Fp2_Formats, const Fp2_SopcType*,
                                      ...);
Qzl_Happening fp2d_enumGetCommonValue(Fp2_AFHandle, Fp2_AFPtr, void*, std::size_t, Fp2_CommonValues,
                                      const Fp2_SopcType*, ...);
Qzl_Happening fp2d_enumSetCommonValue(Fp2_AFHandle, Fp2_AFPtr, const void*, Fp2_CommonValues, const Fp2_SuffixData*,
                                      const Fp2_SopcType*, ...);
Qzl_Happening fp2d_boolGetCommonValue(Fp2_AFHandle, Fp2_AFPtr, void*, std::size_t, Fp2_CommonValues,
                                      const Fp2_SopcType*, ...);
Qzl_Happening fp2d_boolSetCommonValue(Fp2_AFHandle, Fp2_AFPtr, const void*, Fp2_CommonValues, const Fp2_SuffixData*,
                                      const Fp2_SopcType*, ...);
Qzl_Happening fp2d_strExternalFormat(Fp2_AFHandle, Fp2_AFPtr, char*, std::size_t, Fp2_Formats, const Fp2_SopcType*,
                                     ...);
Qzl_Happening fp2d_strGetCommonValue(Fp2_AFHandle, Fp2_AFPtr, void*, std::size_t, Fp2_CommonValues,
                                     const Fp2_SopcType*, ...);
Qzl_Happening fp2d_strSetCommonValue(Fp2_AFHandle, Fp2_AFPtr, const void*, Fp2_CommonValues, const Fp2_SuffixData*,
                                     const Fp2_SopcType*, ...);

// The descriptors the control table's active functions name.
extern const Fp2_DisciplineData* const DISC_std_float64;
extern const Fp2_DisciplineData* const DISC_std_int32;
extern const Fp2_DisciplineData* const DISC_std_int32Decimal;
extern const Fp2_DisciplineData* const DISC_std_int16Decimal;
extern const Fp2_DisciplineData* const DISC_std_uint8Decimal;
extern const Fp2_DisciplineData* const DISC_std_enum;
extern const Fp2_DisciplineData* const DISC_std_boolean;
extern const Fp2_DisciplineData* const DISC_std_string;
extern const Fp2_DisciplineData* const DISC_quillon_stringRecall;
