// The key-action interpreter: runs a chain of key actions from the control
// table, action by action, until one fails or the chain ends.
#include "qzl/core/mcat.h"
#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2_internal.h"

namespace {

// Runs chains of key actions and answers two questions about label chains without running them.
// fp2_retValKeyAction walks the chain, lets fp2_takeBranches settle which action comes next, and
// gives it to perform, which sorts it by kind to the helpers for labels, menus, results or active
// functions. The open handle, the menu the chain belongs to and the caller's result cell travel
// unchanged through those helpers. The first action that fails ends the chain, and what earlier
// actions did is not undone.
struct Run {
    Fp2_Handle h;
    Fp2_MenuHandle thisMenu;
    std::ptrdiff_t* result;
};

// An unchecked cast from the common action header to the full record. The caller must have tested
// actionType first, since a wrong type would read members that are not there.
template <typename T>
const T& as(Fp2_KeyActionPtr a) {
    return *reinterpret_cast<const T*>(a);
}

// A negative number means the menu the chain runs in; other numbers pick a user handle. With 9
// handles there are 3 slots, so 2 is the last valid number and 3 gives null, which callers turn
// into hap_FPBadKeyAction.
Fp2_MenuHandle menuFor(const Run& r, Qzl_Int16 userHandleNum) {
    if (userHandleNum < 0) return r.thisMenu;
    int slots = r.h->numHandles - 6;
    if (userHandleNum >= slots || r.h->userHandles == nullptr) return nullptr;
    return static_cast<Fp2_MenuHandle>(r.h->userHandles[userHandleNum]);
}

// The cell is compared with the no-message marker before it is dereferenced. Null means no text:
// label actions pass it on, while helpMcat skips its callout.
const char* messageText(const Run& r, Fp2_MessCell cell) {
    if (cell == nullptr || cell == FP2_NO_MESSAGE || r.h->mcatHandle == nullptr) return nullptr;
    return fp2_message(r.h->mcatHandle, *cell);
}

// A clear bit means value is the number itself; a set bit means it is the id of a function whose
// result is used. With fieldTypes 0 nothing is called, which fp2_constantLabel relies on.
Qzl_Int32 field(const Run& r, Qzl_Int8 fieldTypes, Qzl_Int8 bit, std::ptrdiff_t value) {
    if (!(fieldTypes & bit)) return static_cast<Qzl_Int32>(value);
    return static_cast<Qzl_Int32>(fp2_callRetVal(r.h, r.thisMenu, static_cast<Fp2_RetValId>(value)));
}

// The cell points to a pointer that is read only now, when the action runs. A null cell gives a
// null setting.
Fp2_AFPtr afOf(Fp2_AfunCell cell) { return cell == nullptr ? nullptr : *cell; }

// Reads the setting as a boolean, inverts it and writes it back. If the read fails nothing is
// written, and that failure ends the chain.
Qzl_Happening toggle(Fp2_AFHandle af, Fp2_AFPtr target) {
    Se_Parm parm{};
    parm.boolean.dataType = SE_DATA_BOOLEAN;
    parm.boolean.value = 0;
    auto* op = reinterpret_cast<Se_ParmOp*>(&parm);
    Qzl_Happening hap = af->getSpecifiedType(af, target, op, &fp2_useTables);
    if (hap != hap_OK) return hap;
    // Logical negation leaves exactly 0 or 1: a stored 5 becomes 0, and 0 becomes 1.
    parm.boolean.value = !parm.boolean.value;
    return af->setSpecifiedType(af, target, op, nullptr, &fp2_useTables);
}

// The special function is evaluated under its own SCPI text (this table has
// no pointer translation).
Qzl_Happening sfun(Fp2_AFHandle af, const Fp2_KeyActionSfun& a) {
    return af->executeSFunction(af, *a.sfun, &fp2_useTables);
}

// Actions that need the active-function handle.
Qzl_Happening afAction(const Run& r, Fp2_KeyActionPtr a) {
    Fp2_AFHandle af = r.h->afHandle;
    // A panel opened without an active-function record has no such handle, so these kinds are
    // refused before the record is looked at.
    if (af == nullptr) return hap_FPBadKeyAction;
    switch (a->actionType) {
        case FP2_KEY_AF:
            af->activate(af, afOf(as<Fp2_KeyActionAF>(a).af), FP2_ROLE_ALL, &fp2_useTables);
            return hap_OK;
        case FP2_KEY_AF_ASSIGN_ENUM: {
            const auto& x = as<Fp2_KeyActionAFAssignEnum>(a);
            // Only the item's number is handed on, so enumItem must not be null. A refused value
            // comes back as the chain's failure.
            return af->setEnum(af, afOf(x.af), x.enumItem->num, &fp2_useTables);
        }
        case FP2_KEY_AF_ASSIGN_NUM: {
            const auto& x = as<Fp2_KeyActionAFAssignNum>(a);
            return af->setFloat64(af, afOf(x.af), x.value, nullptr, &fp2_useTables);
        }
        case FP2_KEY_AF_DECREMENT: return af->stepAF(af, afOf(as<Fp2_KeyActionAF>(a).af), -1, &fp2_useTables);
        case FP2_KEY_AF_INCREMENT: return af->stepAF(af, afOf(as<Fp2_KeyActionAF>(a).af), 1, &fp2_useTables);
        case FP2_KEY_AF_TOGGLE: return toggle(af, afOf(as<Fp2_KeyActionAF>(a).af));
        case FP2_KEY_DISC_KEYCODE: {
            const auto& x = as<Fp2_KeyActionDiscKeyCode>(a);
            af->keyCode(af, x.keyCode, x.type);
            return hap_OK;
        }
        case FP2_KEY_DISC_RPG: {
            STREAM* in = r.h->inStream;
            if (in == nullptr) return hap_FPBadKeyAction;
            // Takes the next item from the key stream as the knob's value. It must be consumed
            // here, or the key loop would read it as a key code. parseInput sets inStream, so
            // before its first run this action is refused.
            af->RPG(af, static_cast<Qzl_Int16>(in->getChar(in)));
            return hap_OK;
        }
        case FP2_KEY_DISC_STEP: af->step(af, as<Fp2_KeyActionDiscStep>(a).direction); return hap_OK;
        case FP2_KEY_POP_AF: af->popAFStack(af); return hap_OK;
        case FP2_KEY_SFUN: return sfun(af, as<Fp2_KeyActionSfun>(a));
        case FP2_KEY_STEP_SIZE: af->activateStepSize(af, FP2_ROLE_ALL, &fp2_useTables); return hap_OK;
        case FP2_KEY_TERMINATE: {
            const auto& x = as<Fp2_KeyActionTerminate>(a);
            af->termKey(af, x.power, x.suffix == nullptr ? nullptr : *x.suffix);
            return hap_OK;
        }
        default: return hap_FPBadKeyAction;
    }
}

Qzl_Happening labelAction(const Run& r, Fp2_KeyActionPtr a) {
    Fp2_MenuHandle m = r.thisMenu;
    // Hard keys run their chains without a menu, so a label action in one ends it with
    // hap_FPBadKeyAction.
    if (m == nullptr) return hap_FPBadKeyAction;
    switch (a->actionType) {
        case FP2_KEY_LABEL_1_OF_N_ENUM: {
            const auto& x = as<Fp2_KeyActionLabel1ofN>(a);
            // C++ does not fix the order in which arguments are evaluated, so functions that
            // compute font, colours and display must not depend on one another's effects.
            m->labelKeyEnumOneOfN(m, messageText(r, x.message), x.enumItem, field(r, x.fieldTypes, FP2_FIELD_FONT, x.font),
                                  field(r, x.fieldTypes, FP2_FIELD_COLOR1, x.normalColor),
                                  field(r, x.fieldTypes, FP2_FIELD_COLOR2, x.currentColor),
                                  field(r, x.fieldTypes, FP2_FIELD_DISPLAY, x.display), afOf(x.af), &fp2_useTables);
            return hap_OK;
        }
        case FP2_KEY_LABEL_AF: {
            const auto& x = as<Fp2_KeyActionLabelAF>(a);
            m->labelKeyAF(m, messageText(r, x.message), field(r, x.fieldTypes, FP2_FIELD_FONT, x.font),
                          field(r, x.fieldTypes, FP2_FIELD_COLOR1, x.activeColor),
                          field(r, x.fieldTypes, FP2_FIELD_COLOR2, x.inactiveColor),
                          field(r, x.fieldTypes, FP2_FIELD_DISPLAY, x.display), afOf(x.af), &fp2_useTables);
            return hap_OK;
        }
        case FP2_KEY_LABEL_SIMPLE: {
            const auto& x = as<Fp2_KeyActionLabelSimple>(a);
            m->labelKey(m, messageText(r, x.message), 0, field(r, x.fieldTypes, FP2_FIELD_FONT, x.font),
                        field(r, x.fieldTypes, FP2_FIELD_COLOR1, x.color),
                        field(r, x.fieldTypes, FP2_FIELD_DISPLAY, x.display));
            return hap_OK;
        }
        case FP2_KEY_LABEL_SIMPLE_NFCD:
            // This kind carries a message only, so font, colour and display go out as 0, as they
            // would for a simple label with those three literals.
            m->labelKey(m, messageText(r, as<Fp2_KeyActionLabelSimpleNoFCD>(a).message), 0, 0, 0, 0);
            return hap_OK;
        case FP2_KEY_LABEL_UNDERLINE_ENUM: {
            const auto& x = as<Fp2_KeyActionLabelUnderline>(a);
            m->labelKeyUnderline(m, messageText(r, x.message), x.separator,
                                 field(r, x.fieldTypes, FP2_FIELD_FONT, x.font),
                                 field(r, x.fieldTypes, FP2_FIELD_COLOR1, x.color),
                                 field(r, x.fieldTypes, FP2_FIELD_DISPLAY, x.display), afOf(x.af), &fp2_useTables);
            return hap_OK;
        }
        default: return hap_FPBadKeyAction;
    }
}

Qzl_Happening menuAction(const Run& r, Fp2_KeyActionPtr a) {
    switch (a->actionType) {
        case FP2_KEY_MENU: {
            const auto& x = as<Fp2_KeyActionMenu>(a);
            Fp2_MenuHandle m = menuFor(r, x.userHandleNum);
            if (m == nullptr) return hap_FPBadKeyAction;
            m->menu(m, *x.keyMenu);
            return hap_OK;
        }
        case FP2_KEY_MENU_KEY:
        case FP2_KEY_MENU_KEY_HELP: {
            const auto& x = as<Fp2_KeyActionMenuKey>(a);
            Fp2_MenuHandle m = menuFor(r, x.userHandleNum);
            if (m == nullptr) return hap_FPBadKeyAction;
            // Both kinds share one record and differ only in how the softkey is used. Its result
            // is returned, so a failing softkey also stops this chain.
            return m->softkeyAction(m, x.keyNumber, a->actionType == FP2_KEY_MENU_KEY ? FP2_KEY_PRESSED : FP2_KEY_HELP);
        }
        case FP2_KEY_POP_MENU: {
            Fp2_MenuHandle m = menuFor(r, as<Fp2_KeyActionPopMenu>(a).userHandleNum);
            if (m == nullptr) return hap_FPBadKeyAction;
            m->popMenu(m);
            return hap_OK;
        }
        default: return hap_FPBadKeyAction;
    }
}

Qzl_Happening helpMcat(const Run& r, const Fp2_KeyActionHelpMcat& a) {
    if (r.h->help == nullptr || r.h->mcatHandle == nullptr) return hap_FPBadKeyAction;
    const char* text = messageText(r, a.message);
    // A missing callout or catalogue is an error, but a missing text is not: help is simply left
    // out and the chain goes on.
    if (text != nullptr) r.h->help(text, r.h->helpParm);
    return hap_OK;
}

Qzl_Happening resultAction(const Run& r, Fp2_KeyActionPtr a) {
    // keyAction and the hard keys pass no result cell, so an action that yields a value fails
    // there. With a cell, a later value overwrites an earlier one.
    if (r.result == nullptr) return hap_FPBadKeyAction;
    if (a->actionType == FP2_KEY_EXEC_RET)
        *r.result = fp2_callRetVal(r.h, r.thisMenu, as<Fp2_KeyActionExecRet>(a).exec);
    else
        *r.result = as<Fp2_KeyActionConstImm>(a).value;
    return hap_OK;
}

// One action other than a Branch.
Qzl_Happening perform(const Run& r, Fp2_KeyActionPtr a) {
    switch (a->actionType) {
        case FP2_KEY_EXEC:
            fp2_callExec(r.h, r.thisMenu, as<Fp2_KeyActionExec>(a).exec);
            return hap_OK;
        // Works as a switch: continuous help that is on goes to mode 0, otherwise mode 2 turns it
        // on.
        case FP2_KEY_HELP_CONTINUOUS: r.h->helpMode(r.h, r.h->autoHelp ? 0 : 2); return hap_OK;
        case FP2_KEY_HELP_SINGLE: r.h->helpMode(r.h, 1); return hap_OK;
        case FP2_KEY_HELP_MCAT: return helpMcat(r, as<Fp2_KeyActionHelpMcat>(a));
        case FP2_KEY_LABEL_1_OF_N_ENUM:
        case FP2_KEY_LABEL_AF:
        case FP2_KEY_LABEL_SIMPLE:
        case FP2_KEY_LABEL_SIMPLE_NFCD:
        case FP2_KEY_LABEL_UNDERLINE_ENUM: return labelAction(r, a);
        case FP2_KEY_MENU:
        case FP2_KEY_MENU_KEY:
        case FP2_KEY_MENU_KEY_HELP:
        case FP2_KEY_POP_MENU: return menuAction(r, a);
        case FP2_KEY_EXEC_RET:
        case FP2_KEY_CONST_IMM: return resultAction(r, a);
        // Numbers outside the known range are refused here; a number in range that is not handled
        // above goes to afAction, whose default refuses what it does not know.
        default: return a->actionType < 0 || a->actionType > FP2_KEY_LAST_KIND ? hap_FPBadKeyAction : afAction(r, a);
    }
}

}  // namespace

// True when the label cannot change between drawings: each action is a plain label and none
// computes a field. One set bit in fieldTypes, another kind such as a branch, or an empty chain
// gives false.
bool fp2_constantLabel(Fp2_KeyActionPtr chain) {
    if (chain == nullptr) return false;
    for (Fp2_KeyActionPtr a = chain; a != nullptr; a = a->next) {
        // Tested first because this kind has no fieldTypes, and the cast below would be wrong for
        // it.
        if (a->actionType == FP2_KEY_LABEL_SIMPLE_NFCD) continue;
        if (a->actionType != FP2_KEY_LABEL_SIMPLE || as<Fp2_KeyActionLabelSimple>(a).fieldTypes != 0) return false;
    }
    return true;
}

// Answers only for a chain of exactly one underline label with no computed fields. Null covers the
// other chains and also a label without a setting.
Fp2_AFPtr fp2_underlineSetting(Fp2_KeyActionPtr chain) {
    if (chain == nullptr || chain->next != nullptr || chain->actionType != FP2_KEY_LABEL_UNDERLINE_ENUM) return nullptr;
    const auto& x = as<Fp2_KeyActionLabelUnderline>(chain);
    return x.fieldTypes == 0 ? afOf(x.af) : nullptr;
}

Qzl_Happening fp2_retValKeyAction(Fp2_Handle h, Fp2_KeyActionPtr chain, Fp2_MenuHandle thisMenu,
                                  std::ptrdiff_t* result) {
    // An empty chain is reported as ignored, not as done, so a caller can tell the two apart.
    if (chain == nullptr) return hap_keyIgnored;
    const Run r{h, thisMenu, result};
    // Branches are settled again after each action, so a branch sees the effects of the action
    // before it. A chain whose branches lead to no action still ends with hap_OK.
    for (Fp2_KeyActionPtr a = fp2_takeBranches(h, chain, thisMenu); a != nullptr;
         a = fp2_takeBranches(h, a->next, thisMenu)) {
        Qzl_Happening hap = perform(r, a);
        if (hap != hap_OK) return hap;
    }
    return hap_OK;
}
