// What every discipline kind shares: opening from a pool, closing, the key
// dispatch, the edit modes with the terminator-key menu, the knob algorithm
// and the knob, step and increment requests.
#include <cmath>
#include <cstring>

#include "qzl/fpanel/fp2_disc.h"

namespace {

// Looks for a menu in the default suffix first, then in the units of an FP2_NUMERIC_AF or
// FP2_ENUM_AF_TERM function. Without a default suffix the units are not asked at all.
const Fp2_MenuData* termKeyMenuOf(Fp2_DiscHandle d) {
    const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(d->afHandle, d->afPtr);
    if (suffix == nullptr) return nullptr;
    if (suffix->termKeyMenu != nullptr && *suffix->termKeyMenu != nullptr) return *suffix->termKeyMenu;
    Fp2_AFTypes t = d->afPtr->afType;
    const Fp2_Units* units = t == FP2_NUMERIC_AF || t == FP2_ENUM_AF_TERM ? fpa_units(d->afPtr) : nullptr;
    const Fp2_UnitsCommon* c = units != nullptr ? units->unitCommon : nullptr;
    return c != nullptr && c->termKeyMenu != nullptr ? *c->termKeyMenu : nullptr;
}
// Null, for a missing control handle or an index outside the user handles, means that no menu can
// be shown or removed; both callers test for it.
Fp2_MenuHandle termKeyMenuHandle(Fp2_DiscHandle d) {
    Fp2_Handle fp = d->afHandle->fp2Handle;
    Qzl_Int16 i = d->afHandle->activeInfo->termkeyMenuHandleNum;
    if (fp == nullptr || fp->userHandles == nullptr || i < 0 || i >= fp->numHandles) return nullptr;
    return static_cast<Fp2_MenuHandle>(fp->userHandles[i]);
}

}  // namespace

Fp2_DiscHandle fp2d_openCommon(const Fp2_DiscHandleRec& rom, const Fp2_DisciplineData* desc, Fp2_AFHandle h,
                               Fp2_AFPtr af, Qzl_IntAlign* subops, std::size_t stateSize, Qzl_Int16 bufferSize) {
    Fp2_MemoryPool* pool = fpa_memGetPool(h);
    if (pool == nullptr) return nullptr;
    // The pool keeps each allocation aligned for the records of pointers and doubles.
    auto* d = reinterpret_cast<Fp2_DiscHandle>(fpa_memAlloc(pool, sizeof(Fp2_DiscHandleRec)));
    // Each allocation is tried only if the one before it succeeded, so the test of state below
    // also covers a failed record. A buffer size of 0 is valid and leaves the entry without a
    // buffer.
    auto* state = d == nullptr ? nullptr : reinterpret_cast<Fp2_CommonDiscState*>(fpa_memAlloc(pool, stateSize));
    char* buffer = state == nullptr || bufferSize == 0 ? nullptr : fpa_memAlloc(pool, static_cast<std::size_t>(bufferSize));
    if (state == nullptr || (bufferSize > 0 && buffer == nullptr)) {
        fpa_memReturnPool(h, pool);
        return nullptr;
    }
    *d = rom;
    // Zeroes the kind's own fields behind the common ones as well, so stateSize must be the size
    // of the full state record.
    std::memset(static_cast<void*>(state), 0, stateSize);
    state->editMode = state->lastEditMode = FP2_NO_MODE_SET;
    state->editBuf = state->editCursor = buffer;
    state->editBufSizLimit = buffer != nullptr ? bufferSize : 0;
    if (buffer != nullptr) buffer[0] = '\0';
    // These fields must be set after the template is copied, since the copy overwrites the whole
    // record. subops is kept as a pointer, so the caller's array has to live as long as the entry.
    d->memPool = pool;
    d->state = state;
    d->subops = subops;
    d->getSpecifiedType = desc->getSpecifiedType;
    d->setSpecifiedType = desc->setSpecifiedType;
    d->internalFormat = desc->internalFormat;
    d->afHandle = h;
    d->afPtr = af;
    return d;
}

Qzl_Happening fp2d_processKeycode(Fp2_DiscHandle d, Qzl_Int16 key, Disc_KeyCodeType type) {
    if (type == FP2_EZR_KEY) return d->QZLkeycode(d, key);
    if (type == FP2_ASCII_KEY) return d->ASCIIkeycode(d, key);
    return hap_FPUnknownKey;
}

Qzl_Happening fp2d_close(Fp2_DiscHandle d) {
    // The menu goes first, because the handle and its state live in the pool returned next; the
    // handle must not be used afterwards.
    fp2d_popTermKeyMenu(d);
    fpa_memReturnPool(d->afHandle, d->memPool);
    return hap_OK;
}

void fp2d_clearEntry(Fp2_DiscHandle d) {
    Fp2_CommonDiscState* st = fp2d_state(d);
    if (st->editBuf == nullptr) return;
    st->editBuf[0] = '\0';
    st->editCursor = st->editBuf;
}

// Answers 1 when the mode is in force and 0 when it is refused, which leaves editMode as it was.
Qzl_Boolean fp2d_setMode(Fp2_DiscHandle d, Fp2_DiscEditModes mode) {
    Fp2_CommonDiscState* st = fp2d_state(d);
    Fp2_DiscEditModes was = st->editMode;
    if (mode == was) return 1;
    // Only a mode that is not a text mode is remembered: going from none to insert to overwrite
    // leaves FP2_NO_MODE_SET here.
    if (!fp2d_textMode(was)) st->lastEditMode = was;
    switch (mode) {
        case FP2_NO_MODE_SET: st->editMode = mode; return 1;
        case FP2_TEXT_EDIT_MODE_INSERT:
        case FP2_TEXT_EDIT_MODE_OVERWRITE: {
            st->editMode = mode;
            // Between insert and overwrite the text and the menu stay; from another mode a new
            // entry starts, with its menu if it has one.
            if (fp2d_textMode(was)) return 1;
            fp2d_clearEntry(d);
            const Fp2_MenuData* menu = termKeyMenuOf(d);
            Fp2_MenuHandle m = menu != nullptr ? termKeyMenuHandle(d) : nullptr;
            if (m != nullptr) {
                st->termKeyMenuFlag = 1;
                m->displayTermKeyMenu(m, menu);
            }
            return 1;
        }
        case FP2_CURSOR_MODE:
            if (st->powerOfTenCur == nullptr) return 0;
            st->editMode = mode;
            fp2d_checkPowerOfTen(d);
            fp2d_set_rpg_alg(d, CURSOR_EDIT_RPG);
            fp2d_popTermKeyMenu(d);
            return 1;
        case FP2_RPG_STEP_MODE:
            if (d->afPtr->rpga == FP2_NO_RPGA) return 0;
            st->editMode = mode;
            fp2d_set_rpg_alg(d, REGULAR_RPG);
            fp2d_popTermKeyMenu(d);
            return 1;
    }
    return 0;
}

void fp2d_popTermKeyMenu(Fp2_DiscHandle d) {
    Fp2_CommonDiscState* st = fp2d_state(d);
    if (!st->termKeyMenuFlag) return;
    // Cleared before the removal, so a second call, even one made during it, does nothing.
    st->termKeyMenuFlag = 0;
    Fp2_MenuHandle m = termKeyMenuHandle(d);
    if (m != nullptr) m->removeTermKeyMenu(m);
}

void fp2d_set_rpg_alg(Fp2_DiscHandle d, Fp2_RPG_Alg type) {
    Qzl_Int32 value;
    if (type == CURSOR_EDIT_RPG)
        value = d->afHandle->activeInfo->cursorEditRPGA;
    else if (type == REGULAR_RPG)
        value = d->afPtr->rpga;
    else
        return;
    if (value != FP2_RPGA_UNCHANGED) d->afHandle->setRPGA(d->afHandle, d, value);
}

namespace {

// Sends one parameter as a command for the entry's function. The operation holds only the address
// of the caller's parameter, which must live until evaluateFOP returns. The menu change is flagged
// before the evaluation and so stands even if that fails.
Qzl_Happening request(Fp2_DiscHandle d, Se_Parm* parm) {
    Fp2_AFHandle h = d->afHandle;
    Se_FopN<1> fop{};
    fop.functionCode = fp2_fcodeOf(h->actions, d->afPtr->fcode);
    fop.operation = SE_COMMAND;
    fop.subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(d->subops);
    fop.nparms = 1;
    fop.parmPtr[0] = &parm->op;
    if (h->fp2Handle != nullptr) h->fp2Handle->updateChanges(h->fp2Handle, FP2_MENU_CHANGE);
    return h->evaluateFOP(h, fop.fop(), nullptr, d->afPtr);
}
const Scum_ScalingUnitStruct* currentUnit(Fp2_AFHandle h, Fp2_AFPtr af) {
    const Fp2_SuffixData* s = h->getCurrSuffix(h, af);
    return s != nullptr ? fp2_unitsOf(h->actions, s->sud) : nullptr;
}

}  // namespace

Qzl_Happening fp2d_rpg(Fp2_DiscHandle d, Qzl_Int16 count) {
    Se_Parm parm{};
    parm.rpg.dataType = SE_DATA_RPG;
    parm.rpg.value = count;
    return request(d, &parm);
}

Qzl_Happening fp2d_step(Fp2_DiscHandle d, Qzl_Int16 stepType) {
    Fp2_AFHandle h = d->afHandle;
    Se_Parm parm{};
    parm.step.dataType = SE_DATA_STEP;
    parm.step.value = stepType;
    Fp2_AFPtr af = d->afPtr;
    const Fp2_Units* units = af->afType == FP2_NUMERIC_AF ? fpa_units(af) : nullptr;
    // Without units, scumInfo stays as the initialisation left it and only the step type is sent.
    // The scaling handle is added only when both the state's and the user's unit are known.
    if (units != nullptr) {
        Se_ScumInfo& info = parm.step.scumInfo;
        info.istate = units->unitCommon != nullptr ? fp2_unitsOf(h->actions, units->unitCommon->sud) : nullptr;
        info.user = currentUnit(h, af);
        Fp2_AFPtr stepAF = h->getAFStepSizeAFPtr(h, af);
        if (stepAF != nullptr && stepAF->afType == FP2_NUMERIC_AF && fpa_units(stepAF) != nullptr)
            info.step = currentUnit(h, stepAF);
        if (info.istate != nullptr && info.user != nullptr) info.scumHandle = h->scumHandle;
    }
    return request(d, &parm);
}

Qzl_Happening fp2d_incrNum(Fp2_DiscHandle d, Qzl_Index8 base, Qzl_Int16 count) {
    Fp2_CommonDiscState* st = fp2d_state(d);
    int p = st->powerOfTenCur != nullptr ? *st->powerOfTenCur : 0;
    // With base 10 and the cursor on power -2, a count of 3 gives 0.03; without a power-of-ten
    // cursor the power is 0 and the amount is the count itself.
    Qzl_Float64 amount = count * std::pow(static_cast<Qzl_Float64>(base), p);
    const Fp2_DisciplineData* desc = fp2u_descriptor(d->afPtr);
    if (desc == nullptr || desc->increment == nullptr) return hap_fail;
    return desc->increment(d->afHandle, d->afPtr, amount, &fp2_useArrayPtr, d->subops);
}
