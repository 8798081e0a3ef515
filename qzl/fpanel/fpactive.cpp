// The active-function module: the stack of active functions per input role,
// the disciplines opened for the top, the remembered units and digit
// cursors, and the road from every value change to the evaluator.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2_disc.h"
#include "qzl/fpanel/fp2_internal.h"

namespace {

constexpr Drvr_IoWord FP_SET_RPGA = 24;
// Marks an item that holds no functions. An item below the top with a higher priority than this
// counts as occupied, which afterEntry uses to decide whether a finished entry may be popped.
constexpr Qzl_Int16 EMPTY_PRIORITY = -1;
const Fp2_AFStack romAFStack{nullptr, nullptr, nullptr, EMPTY_PRIORITY};
// Stands in the knob slot while a discipline is being opened for it, so that
// its knob algorithm is accepted; never called.
const Fp2_DiscHandle OPENING = reinterpret_cast<Fp2_DiscHandle>(static_cast<std::intptr_t>(1));

// The module lock, taken and given by scope.
struct Locked {
    // Scopes nest on one task: keyCode calls termKey, and afterEntry calls popAFStack, each taking
    // the lock again. The semaphore must therefore let its holder lock it repeatedly, with one
    // release for each.
    Fp2_AFHandle h;
    explicit Locked(Fp2_AFHandle handle) : h(handle) { os_lockSemaphore(h->lock); }
    ~Locked() { os_unlockSemaphore(h->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Does nothing until a control handle is registered under "fp2Handle", so the module can be opened
// and preset before that.
void changed(Fp2_AFHandle h, Qzl_UInt8 what) {
    if (h->fp2Handle != nullptr) h->fp2Handle->updateChanges(h->fp2Handle, what);
}
// Chains run with no menu handle and no place for a result. They run while the caller holds the
// module lock, so an action may come back into this module on the same task before the caller has
// finished.
void runChain(Fp2_AFHandle h, Fp2_KeyActionPtr chain) {
    if (h->fp2Handle != nullptr && chain != nullptr) h->fp2Handle->retValKeyAction(h->fp2Handle, chain, nullptr, nullptr);
}
// OPENING is a marker and not an address, so any code about to call through a slot has to ask this
// and not merely test for null.
bool isOpen(Fp2_DiscHandle d) { return d != nullptr && d != OPENING; }

// ---- roles ----
constexpr Qzl_Int8 ROLES[] = {FP2_ROLE_KEYPAD, FP2_ROLE_STEP, FP2_ROLE_RPG};
// Returns a reference, so callers can assign through it. Any role other than knob or step falls to
// the keypad.
Fp2_AFPtr& roleAF(Fp2_AFStack& item, Qzl_Int8 role) {
    return role == FP2_ROLE_RPG ? item.rpgAF : role == FP2_ROLE_STEP ? item.stepAF : item.keypadAF;
}
Fp2_DiscHandle& roleDisc(Fp2_AFHandle h, Qzl_Int8 role) {
    return role == FP2_ROLE_RPG ? h->rpgDiscipline : role == FP2_ROLE_STEP ? h->stepDiscipline : h->keypadDiscipline;
}
// Each role has a table of afStackDepth rows, maxSubops words wide, and row n belongs to
// afStack[n]. With maxSubops 4, row 2 starts 8 words past the base.
Qzl_IntAlign* roleRow(Fp2_AFHandle h, Qzl_Int8 role, int row = 0) {
    Qzl_IntAlign* base = role == FP2_ROLE_RPG ? h->rpgSubops : role == FP2_ROLE_STEP ? h->stepSubops : h->keypadSubops;
    return base + row * h->maxSubops;
}
Qzl_Int8 heldRoles(const Fp2_AFStack& item) {
    return static_cast<Qzl_Int8>((item.keypadAF ? FP2_ROLE_KEYPAD : 0) | (item.stepAF ? FP2_ROLE_STEP : 0) |
                                 (item.rpgAF ? FP2_ROLE_RPG : 0));
}
// The discipline of the first role of the mask that has one open.
Fp2_DiscHandle firstOpen(Fp2_AFHandle h, Qzl_Int8 roles) {
    // Where several roles of the mask are open, keypad wins over step and step over knob, by the
    // order of ROLES.
    for (Qzl_Int8 role : ROLES)
        if ((roles & role) && isOpen(roleDisc(h, role))) return roleDisc(h, role);
    return nullptr;
}

// ---- disciplines of the top ----
void closeDisciplines(Fp2_AFHandle h, Qzl_Int8 mask) {
    // One discipline can sit in several slots. It is closed just once, and not at all while a role
    // outside the mask still uses it. If all three slots share one and the mask is keypad and
    // step, those two slots are emptied and the discipline lives on for the knob.
    Fp2_DiscHandle kept[3] = {}, closed[3] = {};
    int nKept = 0, nClosed = 0;
    for (Qzl_Int8 role : ROLES)
        if (!(mask & role)) kept[nKept++] = roleDisc(h, role);
    auto among = [](Fp2_DiscHandle d, const Fp2_DiscHandle* list, int n) {
        for (int i = 0; i < n; ++i)
            if (list[i] == d) return true;
        return false;
    };
    for (Qzl_Int8 role : ROLES) {
        if (!(mask & role)) continue;
        Fp2_DiscHandle d = roleDisc(h, role);
        // The slot is emptied before the leaving chain runs, so an action that comes back into the
        // module does not find the discipline that is about to close.
        roleDisc(h, role) = nullptr;
        if (!isOpen(d) || among(d, kept, nKept) || among(d, closed, nClosed)) continue;
        // The leaving chain is taken from the top item, so the stack must not be moved until this
        // function has returned.
        Fp2_AFPtr af = roleAF(h->afStack[0], role);
        if (af != nullptr) runChain(h, af->ntopAction);
        d->close(d);
        closed[nClosed++] = d;
    }
    changed(h, FP2_ALL_CHANGES);
}

// The entering chain runs just when the open succeeded. The caller stores the result afterwards,
// so during the chain the role's slot does not yet hold the new discipline.
Fp2_DiscHandle openFor(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* row) {
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr || desc->open == nullptr) return nullptr;
    Fp2_DiscHandle d = desc->open(desc, h, af, row);
    if (d != nullptr) runChain(h, af->topAction);
    return d;
}

// Opens disciplines for the masked roles of the top item, whose functions must already be entered
// and whose rows must be loaded, since open receives the row. The masked slots are expected to be
// closed; they are overwritten without a close.
void animateTopOfAFStack(Fp2_AFHandle h, Qzl_Int8 mask) {
    Fp2_AFStack& top = h->afStack[0];
    if (mask == FP2_ROLE_ALL) {
        h->rpgDiscipline = OPENING;
        // For a full mask one discipline is opened, with the keypad function and the keypad row,
        // and all three slots share it.
        Fp2_DiscHandle d = top.keypadAF != nullptr ? openFor(h, top.keypadAF, h->keypadSubops) : nullptr;
        h->keypadDiscipline = h->stepDiscipline = h->rpgDiscipline = d;
    } else {
        struct Opened {
            Fp2_AFPtr af;
            const Fp2_DisciplineData* desc;
            Fp2_DiscHandle d;
        } opened[3];
        int n = 0;
        // Collects what is already open for the other roles. When a function active on the keypad
        // is now activated for the knob too, the knob joins the same discipline and no second
        // editor is opened.
        for (Qzl_Int8 role : ROLES)
            if (!(mask & role) && isOpen(roleDisc(h, role)))
                opened[n++] = {roleAF(top, role), fp2u_descriptor(roleAF(top, role)), roleDisc(h, role)};
        // ROLES has the knob last, so the marker stands while keypad and step are opened as well,
        // until the knob's own turn replaces it.
        if (mask & FP2_ROLE_RPG) h->rpgDiscipline = OPENING;
        for (Qzl_Int8 role : ROLES) {
            if (!(mask & role)) continue;
            Fp2_AFPtr af = roleAF(top, role);
            Fp2_DiscHandle d = nullptr;
            for (int i = 0; i < n && af != nullptr && d == nullptr; ++i)
                if (opened[i].af == af && opened[i].desc == fp2u_descriptor(af)) d = opened[i].d;
            if (d == nullptr && af != nullptr) {
                d = openFor(h, af, roleRow(h, role));
                // A role adds at most one entry, either from the loop above or here, so three
                // places are enough.
                if (d != nullptr && n < 3) opened[n++] = {af, fp2u_descriptor(af), d};
            }
            roleDisc(h, role) = d;
        }
    }
    // A role left without a discipline loses its function, so getAFPtr does not name a function
    // that takes no input. This covers roles outside the mask too: whoever closed them must reopen
    // them before animating others, or their functions are forgotten.
    for (Qzl_Int8 role : ROLES)
        if (roleDisc(h, role) == nullptr) roleAF(top, role) = nullptr;
    changed(h, FP2_AF_CHANGE);
}

// ---- the stack ----
void moveRows(Fp2_AFHandle h, bool down) {
    // Moves depth - 1 rows in each table, so the row at the far end is lost. With depth 3 and
    // maxSubops 4, 8 words move in each. The ranges overlap, hence memmove. After a push, row 0
    // still holds the old words until new ones are loaded.
    std::size_t rowBytes = h->maxSubops * sizeof(Qzl_IntAlign);
    std::size_t bytes = (h->afStackDepth - 1) * rowBytes;
    for (Qzl_Int8 role : ROLES) {
        Qzl_IntAlign* base = roleRow(h, role);
        if (down)
            std::memmove(base + h->maxSubops, base, bytes);
        else
            std::memmove(base, base + h->maxSubops, bytes);
    }
}
// The disciplines are closed first because closing reads the old top. On a full stack the bottom
// item drops off without notice.
void pushItems(Fp2_AFHandle h) {
    closeDisciplines(h, FP2_ROLE_ALL);
    for (int i = h->afStackDepth - 1; i > 0; --i) h->afStack[i] = h->afStack[i - 1];
    h->afStack[0] = romAFStack;
    moveRows(h, true);
}
// Leaves the disciplines alone: callers must have closed them already, as the item that supplies
// their leaving chains is overwritten here.
void popItems(Fp2_AFHandle h) {
    for (int i = 0; i < h->afStackDepth - 1; ++i) h->afStack[i] = h->afStack[i + 1];
    h->afStack[h->afStackDepth - 1] = romAFStack;
    moveRows(h, false);
}
Qzl_Int16 belowPriority(Fp2_AFHandle h) { return h->afStackDepth > 1 ? h->afStack[1].priority : EMPTY_PRIORITY; }

// Pops every item above one of priority p; true when the top stays.  The
// popping ends after a stack's depth, whatever the priorities.
bool clipToPriority(Fp2_AFHandle h, Qzl_Int16 p) {
    // For a stack of priorities 30, 20, 10 and p = 20, the 30 is popped and the 20 stays, giving
    // true. For p = 15, the 30 is popped too, then the 20 is replaced by an empty item of priority
    // 15 above the 10, giving false. All disciplines are closed either way.
    closeDisciplines(h, FP2_ROLE_ALL);
    // Empty items have priority -1, so with p at -1 or lower the comparison alone would not stop
    // the loop; the count does.
    for (int i = 0; i < h->afStackDepth - 1 && belowPriority(h) >= p; ++i) popItems(h);
    if (h->afStack[0].priority > p) {
        h->afStack[0] = romAFStack;
        h->afStack[0].priority = p;
        return false;
    }
    return true;
}

// Leaves an empty top of priority -1, so the next activation with a priority of 0 or more pushes
// once more.
Qzl_Happening pushAFStack(Fp2_AFHandle h) {
    Locked l(h);
    pushItems(h);
    return hap_OK;
}
Qzl_Happening popAFStack(Fp2_AFHandle h) {
    Locked l(h);
    closeDisciplines(h, FP2_ROLE_ALL);
    popItems(h);
    // The uncovered item's disciplines were closed when it was covered, so they are opened anew
    // for the roles it holds. With an empty item the mask is 0, nothing is opened and the change
    // is still signalled.
    animateTopOfAFStack(h, heldRoles(h->afStack[0]));
    return hap_OK;
}
Qzl_Happening clearAFStack(Fp2_AFHandle h) {
    {
        // The inner scope gives the lock back before the change is signalled, unless a caller such
        // as activate holds it as well.
        Locked l(h);
        closeDisciplines(h, FP2_ROLE_ALL);
        for (int i = 0; i < h->afStackDepth; ++i) h->afStack[i] = romAFStack;
    }
    changed(h, FP2_AF_CHANGE);
    return hap_OK;
}

void loadAFSubops(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 roles, const Fp2_Sopc& sopc) {
    // The indices are worked out once, into the row of the first role present, and then copied to
    // the other roles, so all of them get the same values from a single evaluation.
    Qzl_Int8 first = roles & FP2_ROLE_KEYPAD ? FP2_ROLE_KEYPAD : roles & FP2_ROLE_STEP ? FP2_ROLE_STEP : FP2_ROLE_RPG;
    Qzl_IntAlign* row = roleRow(h, first);
    const Qzl_IntAlign* indices = row;
    Qzl_UInt16 count = 0;
    Qzl_Happening hap = fp2u_genericGetSubops(&indices, &count, af->subop, af->sopcCount, h, row, sopc);
    if (hap != hap_OK) {
        // A failure does not stop the activation: the whole row is zeroed, and count is set to its
        // full width so that the copies below zero the other roles' rows too.
        std::memset(row, 0, h->maxSubops * sizeof(Qzl_IntAlign));
        count = h->maxSubops;
        h->reportHap(h, hap);
    } else if (indices != row && indices != nullptr) {
        // The call may answer with a pointer to indices stored elsewhere instead of filling the
        // row, so they are brought in here.
        std::memmove(row, indices, count * sizeof(Qzl_IntAlign));
    }
    for (Qzl_Int8 role : ROLES)
        if ((roles & role) && role != first) std::memmove(roleRow(h, role), row, count * sizeof(Qzl_IntAlign));
}

// The order matters: rows, then functions, then disciplines, because animateTopOfAFStack reads
// both of the former. A function without sub-operations leaves the rows as they were.
void setRoles(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 roles, const Fp2_Sopc& sopc) {
    if (af->subop != nullptr) loadAFSubops(h, af, roles, sopc);
    for (Qzl_Int8 role : ROLES)
        if (roles & role) roleAF(h->afStack[0], role) = af;
    animateTopOfAFStack(h, roles);
}

// The function's priority against the top's decides the stack move. With a top of 10, a function
// of 20 is pushed above it, one of 5 clips the stack down, and another of 10 shares the item and
// replaces just the given roles.
Qzl_Happening activate(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 roles, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    // An empty mask is accepted and changes nothing, even with a null function; a null function
    // with any role clears the whole stack.
    if ((roles & FP2_ROLE_ALL) == 0) return hap_OK;
    Locked l(h);
    if (af == nullptr) return clearAFStack(h);
    Fp2_AFStack& top = h->afStack[0];
    if (af->priority > top.priority) {
        pushItems(h);
        h->afStack[0].priority = af->priority;
    } else if (af->priority < top.priority) {
        if (clipToPriority(h, af->priority) && roles != FP2_ROLE_ALL) {
            // Clipping closed all disciplines, but functions in the surviving item's other roles
            // are to stay. They must be reopened before setRoles, whose animation would otherwise
            // drop them for having no discipline.
            Qzl_Int8 others = static_cast<Qzl_Int8>(heldRoles(h->afStack[0]) & ~roles);
            if (others != 0) animateTopOfAFStack(h, others);
        }
    } else {
        closeDisciplines(h, roles);
    }
    setRoles(h, af, roles, s);
    return hap_OK;
}

Qzl_Happening activateStepSize(Fp2_AFHandle h, Qzl_Int8 roles, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if ((roles & FP2_ROLE_ALL) == 0) return hap_OK;
    Locked l(h);
    // The step size belongs to the function in the step role, whichever roles are being asked for.
    // Having none is not an error.
    Fp2_AFPtr af = h->getAFStepSizeAFPtr(h, h->afStack[0].stepAF);
    if (af == nullptr) return hap_OK;
    // One above the current top, so the step-size entry lies over the function it serves and
    // popping it brings that function back. With a top of 20 it gets 21, and a later activation at
    // 20 clips it away again.
    Qzl_Int16 priority = static_cast<Qzl_Int16>(h->afStack[0].priority + 1);
    pushItems(h);
    h->afStack[0].priority = priority;
    setRoles(h, af, roles, s);
    return hap_OK;
}

// ---- input routing ----
Qzl_Happening afterEntry(Fp2_AFHandle h, Qzl_Happening hap) {
    if (hap == hap_OK) return hap;
    if (hap == hap_FPDisciplineCancel || (hap == hap_FPDisciplineDone && belowPriority(h) > EMPTY_PRIORITY))
        popAFStack(h);
    else if (hap != hap_FPDisciplineDone)
        h->reportHap(h, hap);
    return hap;
}
// Knob and step results never pop the stack here: anything but OK is reported and handed back.
Qzl_Happening afterValue(Fp2_AFHandle h, Qzl_Happening hap) {
    if (hap != hap_OK) h->reportHap(h, hap);
    return hap;
}

Qzl_Happening termKey(Fp2_AFHandle h, Qzl_Int8 power, const Fp2_SuffixData* suffix) {
    Locked l(h);
    Fp2_DiscHandle d = h->keypadDiscipline;
    // With no keypad discipline open the key is swallowed and counts as handled.
    if (!isOpen(d)) return hap_OK;
    Qzl_Happening hap = d->termKey(d, power, suffix);
    changed(h, FP2_AF_CHANGE);
    return afterEntry(h, hap);
}

Qzl_Happening keyCode(Fp2_AFHandle h, Qzl_Int16 key, Disc_KeyCodeType type) {
    Locked l(h);
    // A terminator key is looked up in the numeric function's units, where the first entry with
    // its code gives power and suffix. A key that is not listed, or a function of another type,
    // still ends the entry, with power 0 and no suffix.
    if (type == FP2_EZR_TKEY) {
        Fp2_AFPtr af = h->afStack[0].keypadAF;
        const Fp2_Units* units = af != nullptr && af->afType == FP2_NUMERIC_AF ? fp2_numeric(af)->units : nullptr;
        const Fp2_UnitsCommon* common = units != nullptr ? units->unitCommon : nullptr;
        for (Qzl_UInt16 i = 0; common != nullptr && i < common->tkeyCount; ++i)
            if (common->tkeys[i].keyCode == key)
                return termKey(h, common->tkeys[i].power,
                               common->tkeys[i].suffix == nullptr ? nullptr : *common->tkeys[i].suffix);
        return termKey(h, 0, nullptr);
    }
    // Such keys reach the discipline as plain ASCII keys if the table's asciiFlag is set;
    // otherwise they are dropped with OK.
    if (type == FP2_APPARENT_ASCII_KEY) {
        if (!h->activeInfo->asciiFlag) return hap_OK;
        type = FP2_ASCII_KEY;
    }
    Fp2_DiscHandle d = h->keypadDiscipline;
    if (!isOpen(d)) return hap_OK;
    Qzl_Happening hap = d->processKeycode(d, key, type);
    changed(h, FP2_AF_CHANGE);
    return afterEntry(h, hap);
}

// Feeds QZL_CLEAR to the open keypad discipline as if the key had been pressed. The answer goes
// through afterEntry, so a cancel pops the stack.
void termKeyMenuRemoved(Fp2_AFHandle h) {
    Locked l(h);
    Fp2_DiscHandle d = h->keypadDiscipline;
    if (!isOpen(d)) return;
    Qzl_Happening hap = d->processKeycode(d, QZL_CLEAR, FP2_EZR_KEY);
    changed(h, FP2_AF_CHANGE);
    afterEntry(h, hap);
}

Qzl_Happening rpg(Fp2_AFHandle h, Qzl_Int16 count) {
    Locked l(h);
    Fp2_DiscHandle d = h->rpgDiscipline;
    // The marker fails this test too, so turns that arrive on the same task while a knob
    // discipline is being opened are ignored.
    if (!isOpen(d)) return hap_OK;
    Qzl_Happening hap = d->processRPG(d, count);
    changed(h, FP2_AF_CHANGE);
    return afterValue(h, hap);
}
Qzl_Happening step(Fp2_AFHandle h, Qzl_Int16 direction) {
    Locked l(h);
    Fp2_DiscHandle d = h->stepDiscipline;
    if (!isOpen(d)) return hap_OK;
    Qzl_Happening hap = d->processStep(d, direction);
    changed(h, FP2_AF_CHANGE);
    return afterValue(h, hap);
}

// ---- the top ----
// Under the module lock, as every reader of the stack and the disciplines:
// the menu module, which asks while it builds its labels, takes this lock
// before its own.
Fp2_AFPtr getAFPtr(Fp2_AFHandle h, Qzl_Int8 role) {
    Locked l(h);
    // A combined mask such as FP2_ROLE_ALL equals neither single role and so asks for the keypad's
    // function.
    return roleAF(h->afStack[0], role == FP2_ROLE_RPG || role == FP2_ROLE_STEP ? role : FP2_ROLE_KEYPAD);
}
Qzl_Boolean isAFActive(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 role) { return af != nullptr && getAFPtr(h, role) == af; }
// Points into the live row 0, so its contents change with the next push, pop or activation.
const Qzl_IntAlign* getActiveSubop(Fp2_AFHandle h, Qzl_Int8 role) {
    return roleRow(h, role == FP2_ROLE_RPG || role == FP2_ROLE_STEP ? role : FP2_ROLE_KEYPAD);
}

// The entry-area text and its cursor are read from the display task while
// FPAN edits the entry: both under the module lock.
Qzl_Happening format(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, Fp2_Formats type,
                     const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    // Written first, so an early failure leaves an empty string and not old text.
    if (size > 0) buffer[0] = '\0';
    if (type != FP2_SOFTKEY_FORMAT && type != FP2_AFAREA_FORMAT) return hap_fail;
    // If the function is active in some role of the top, its open discipline writes the text, as
    // it may hold an unfinished entry. Otherwise, and for softkey texts, the descriptor formats
    // the value outside this lock.
    if (type == FP2_AFAREA_FORMAT && af != nullptr) {
        Locked l(h);
        for (Qzl_Int8 role : ROLES)
            if (roleAF(h->afStack[0], role) == af && isOpen(roleDisc(h, role)))
                return roleDisc(h, role)->formatForAFArea(roleDisc(h, role), af, buffer, size);
    }
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr || desc->externalFormat == nullptr) return hap_fail;
    return fp2u_forward(s, desc->externalFormat, h, af, buffer, size, type);
}
Qzl_Int8 getDispCursor(Fp2_AFHandle h, Qzl_Int8 roles) {
    Locked l(h);
    Fp2_DiscHandle d = firstOpen(h, roles);
    return d == nullptr ? FP2_NO_CURSOR : d->getDispCursor(d);
}
// 0 can mean that no discipline of these roles is open or that the discipline itself answered 0;
// the caller cannot tell them apart.
std::intptr_t discControl(Fp2_AFHandle h, Qzl_Int8 roles, Qzl_UInt16 opcode, std::intptr_t param) {
    Locked l(h);
    Fp2_DiscHandle d = firstOpen(h, roles);
    return d == nullptr ? 0 : d->control(d, opcode, param);
}

// ---- values ----
Qzl_Happening getSpecified(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* parm, const Fp2_SopcType* sopc, ...) {
    // The value accessors go through the function's own descriptor and not through the stack, so
    // the function need not be active. FP2_TAKE_SOPC gathers the trailing sub-operation arguments
    // into s, which fp2u_forward passes on.
    FP2_TAKE_SOPC(s, sopc);
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr) return hap_fail;
    return fp2u_forward(s, desc->getSpecifiedType, h, af, parm);
}
Qzl_Happening setSpecified(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* parm, const Fp2_SuffixData* suffix,
                           const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr) return hap_fail;
    return fp2u_forward(s, desc->setSpecifiedType, h, af, parm, suffix);
}
// The shared road of the typed getters below. out must point to the type that kind names, with
// size its room in bytes.
Qzl_Happening getCommon(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size, Fp2_CommonValues kind,
                        const Fp2_Sopc& s) {
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr || desc->getCommonValue == nullptr) return hap_fail;
    return fp2u_forward(s, desc->getCommonValue, h, af, out, size, kind);
}
Qzl_Happening setCommon(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                        const Fp2_SuffixData* suffix, const Fp2_Sopc& s) {
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr || desc->setCommonValue == nullptr) return hap_fail;
    return fp2u_forward(s, desc->setCommonValue, h, af, in, kind, suffix);
}
Qzl_Float64 getFloat64(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    Qzl_Float64 v = 0;
    // Failure gives NaN, since every ordinary number could be a real value. NaN compares unequal
    // to itself, so callers have to test with isnan.
    if (getCommon(h, af, &v, sizeof v, FP2_FLOAT64_COMMON_VALUE, s) != hap_OK)
        return std::numeric_limits<Qzl_Float64>::quiet_NaN();
    return v;
}
Qzl_GenericEnum getEnum(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    Qzl_GenericEnum v = 0;
    // A failed read gives 0, which looks the same as a real value of 0.
    return getCommon(h, af, &v, sizeof v, FP2_ENUM_COMMON_VALUE, s) == hap_OK ? v : 0;
}
Qzl_Happening getString(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, const Fp2_SopcType* sopc,
                        ...) {
    FP2_TAKE_SOPC(s, sopc);
    Qzl_Happening hap = getCommon(h, af, buffer, size, FP2_STRING_COMMON_VALUE, s);
    // A failed read may have left part of a text behind, so the buffer is emptied; with size 0 it
    // is not touched.
    if (hap != hap_OK && size > 0) buffer[0] = '\0';
    return hap;
}
Qzl_Happening setFloat64(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Float64 value, const Fp2_SuffixData* suffix,
                         const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return setCommon(h, af, &value, FP2_FLOAT64_COMMON_VALUE, suffix, s);
}
Qzl_Happening setEnum(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_GenericEnum value, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return setCommon(h, af, &value, FP2_ENUM_COMMON_VALUE, nullptr, s);
}
Qzl_Happening setString(Fp2_AFHandle h, Fp2_AFPtr af, const char* value, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return setCommon(h, af, value, FP2_STRING_COMMON_VALUE, nullptr, s);
}
Qzl_Happening stepAF(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int16 stepType, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (af == nullptr) return hap_fail;
    // The step is sent as a command with one parameter of type SE_DATA_STEP. The evaluator takes a
    // list of parameter pointers, hence the address of p. The redraw is requested before
    // evaluating, whatever the outcome.
    Se_Parm parm{};
    parm.step.dataType = SE_DATA_STEP;
    parm.step.value = stepType;
    Se_ParmOp* p = &parm.op;
    changed(h, FP2_ALL_CHANGES);
    return fp2u_semEvaluate(h, af, SE_COMMAND, &p, s);
}

// ---- units and digit cursors ----
const Fp2_SuffixData* getCurrSuffix(Fp2_AFHandle h, Fp2_AFPtr af) {
    const Fp2_Units* units = fpa_units(af);
    if (units == nullptr || units->unitCommon == nullptr) return nullptr;
    if (units->currentSuffix == nullptr) {
        const Fp2_UnitsCommon* c = units->unitCommon;
        return c->suffCount > 0 && c->suffList[0] != nullptr ? *c->suffList[0] : nullptr;
    }
    Fp2_CurrInfo i = *units->currentSuffix;
    return i < h->activeInfo->numCurrSuffs ? h->currSuffs[i] : nullptr;
}

// True means a real change, so that setting the present units again causes no redraw. An index
// past the store is ignored.
bool store(Fp2_AFHandle h, Fp2_CurrInfo index, const Fp2_SuffixData* value) {
    if (index >= h->activeInfo->numCurrSuffs || h->currSuffs[index] == value) return false;
    h->currSuffs[index] = value;
    return true;
}
// Compares the suffixes the cells point to, not the cells; list itself must not be null.
bool holds(const Fp2_SuffCell* list, const Fp2_SuffixData* s) {
    for (; *list != nullptr; ++list)
        if (**list == s) return true;
    return false;
}
// Besides the function's own units, the desired suffix can carry other stores along through its
// links. The result is 1 if at least one store changed; functions that are not numeric or remember
// no units give 0.
Qzl_Boolean setAFDefaultSuff(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SuffixData* desired) {
    const Fp2_Units* units = af != nullptr && af->afType == FP2_NUMERIC_AF ? fpa_units(af) : nullptr;
    if (units == nullptr || units->currentSuffix == nullptr || desired == nullptr) return 0;
    bool any = false;
    for (const Fp2_LinkedSuff* l = desired->linkedSuffs; l != nullptr && l->suffCurrInfoPtr != nullptr; ++l) {
        if (l->suffPtr == nullptr || l->suffPtr[0] == nullptr) continue;
        Fp2_CurrInfo i = *l->suffCurrInfoPtr;
        const Fp2_SuffixData* present = i < h->activeInfo->numCurrSuffs ? h->currSuffs[i] : nullptr;
        const Fp2_SuffixData* value = *l->suffPtr[0];
        // A link with one suffix forces it. With several, the desired suffix is taken if listed,
        // else the present one is kept if listed, else the first is used. For a list of A and B
        // with B present, desiring C keeps B.
        if (l->suffPtr[1] != nullptr) value = holds(l->suffPtr, desired) ? desired : holds(l->suffPtr, present) ? present : value;
        any |= store(h, i, value);
    }
    // Stored last, so the desired suffix wins even if a link named this same index.
    any |= store(h, *units->currentSuffix, desired);
    if (any) changed(h, FP2_ALL_CHANGES);
    return any ? 1 : 0;
}
Qzl_Boolean setCurrSuffix(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SuffixData* desired) {
    Locked l(h);
    struct Noted {
        Fp2_DiscHandle d;
        const Fp2_SuffixData* units;
    } noted[3];
    // The units of each distinct open discipline are noted before the change, because afterwards
    // the old ones are gone. The comparison below then tells just those disciplines whose units
    // really moved, including ones changed through a link.
    int n = 0;
    for (Fp2_DiscHandle d : {h->keypadDiscipline, h->stepDiscipline, h->rpgDiscipline}) {
        bool seen = false;
        for (int i = 0; i < n; ++i) seen |= noted[i].d == d;
        if (isOpen(d) && !seen) noted[n++] = {d, getCurrSuffix(h, d->afPtr)};
    }
    Qzl_Boolean result = setAFDefaultSuff(h, af, desired);
    // 0 means that nothing changed or that a discipline answered 0 to the change, even though the
    // stores then already hold the new units.
    if (!result) return 0;
    for (int i = 0; i < n; ++i)
        if (getCurrSuffix(h, noted[i].d->afPtr) != noted[i].units)
            result = result && noted[i].d->control(noted[i].d, FP2_DISC_SUFFIX_CHANGED, 0) != 0;
    return result;
}

Qzl_Int8 getCurrCursor(Fp2_AFHandle h, Fp2_AFPtr af) {
    Qzl_Int8* p = fpa_getAFCurrCursorPtr(h, af);
    // Not FP2_NO_CURSOR, which is -128 and comes from getDispCursor: -99 says that the function
    // has no remembered cursor for its present units.
    return p == nullptr ? -99 : *p;
}
void setCurrCursor(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int8 value) {
    {
        Locked l(h);
        Qzl_Int8* p = fpa_getAFCurrCursorPtr(h, af);
        if (p != nullptr) *p = value;
    }
    changed(h, FP2_AF_CHANGE);
}

// ---- evaluation ----
Qzl_Happening evaluateFOP(Fp2_AFHandle h, Se_Fop* fop, void* outData, Fp2_AFPtr) {
    Se_Handle se = h->semHandle;
    if (se == nullptr) return hap_fail;
    Qzl_Boolean queryFlag = 0;
    Qzl_Happening hap = se->evaluate(se, fop, static_cast<Se_Parm**>(outData), &queryFlag, 1);
    // An error the evaluator has already reported counts as success, so callers that pass results
    // to reportHap do not report it a second time.
    if (hap == hap_hapReported) return hap_OK;
    // A language switch also leaves the front-panel engine, and the result is still handed on to
    // the caller.
    if (hap == hap_languageSwitch && h->fp2Handle != nullptr) h->fp2Handle->exit(h->fp2Handle);
    return hap;
}
Qzl_Happening executeSFunction(Fp2_AFHandle h, const Fp2_SfunData* sfun, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (sfun == nullptr) return hap_fail;
    Se_FopN<1> fop{};
    // The index array is a local handed to the builder and has to outlive the evaluation, which is
    // why both happen in this function.
    Qzl_IntAlign indices[FP2_MAX_SUBOPS] = {};
    Qzl_Happening hap = fp2u_buildSfunFOP(fop.fop(), sfun, h, indices, s);
    return hap != hap_OK ? hap : h->evaluateFOP(h, fop.fop(), nullptr, nullptr);
}
void reportHap(Fp2_AFHandle h, Qzl_Happening hap) {
    if (h->hrHandle != nullptr) h->hrHandle->write(h->hrHandle, hap);
}
void callAFEvent(Fp2_AFHandle h) {
    if (h->activeFunctEvent != nullptr) h->activeFunctEvent(h, h->afeParm);
}
void setRPGA(Fp2_AFHandle h, Fp2_DiscHandle discipline, Qzl_Int32 algorithm) {
    Locked l(h);
    // Just the discipline that owns the knob may choose its algorithm. While it is being opened
    // its pointer is not in the slot yet, so the OPENING marker lets the request through.
    if (discipline != h->rpgDiscipline && h->rpgDiscipline != OPENING) return;
    STREAM* in = h->fp2Handle != nullptr ? h->fp2Handle->inStream : nullptr;
    if (in == nullptr || in->vectors == nullptr || in->vectors->control == nullptr) return;
    // The driver gets two words, the operation and then the algorithm. Without an input stream
    // that has a control entry the request is dropped.
    Drvr_IoWord record[2] = {FP_SET_RPGA, algorithm};
    in->vectors->control(in, record);
}

// ---- registries and settings ----
const char* const handleNames[] = {"semeval", "scum", "scpi", "fp2Handle", "hapreporter", "mcat"};
void** handleSlot(Fp2_AFHandle h, const char* name) {
    // The slots stand in the order of handleNames: "fp2Handle" is at 3 in both. A new name needs
    // an entry at the same place in each list and a higher loop bound.
    void** slots[] = {reinterpret_cast<void**>(&h->semHandle), reinterpret_cast<void**>(&h->scumHandle),
                      &h->scpiHandle, reinterpret_cast<void**>(&h->fp2Handle),
                      reinterpret_cast<void**>(&h->hrHandle), reinterpret_cast<void**>(&h->mcatHandle)};
    for (int i = 0; name != nullptr && i < 6; ++i)
        if (std::strcmp(handleNames[i], name) == 0) return slots[i];
    return nullptr;
}
Qzl_Happening registerHandle(Fp2_AFHandle h, const char* name, void* handle) {
    void** slot = handleSlot(h, name);
    if (slot == nullptr) return hap_systemError;
    *slot = handle;
    return hap_OK;
}
void* getHandle(Fp2_AFHandle h, const char* name) {
    void** slot = handleSlot(h, name);
    return slot == nullptr ? nullptr : *slot;
}
// Each entry points at a function slot and its parameter inside this handle, so registering
// through the returned array writes the handle itself, although the array is a temporary.
std::array<Qzl_FunctionEntry, 3> functionNames(Fp2_AFHandle h) {
    return {{{"AFDisplay", {&h->activeFunctEvent, &h->afeParm}},
             {"IBLog", {&h->IBLog, &h->IBLogParm}},
             {"EntryRoom", {&h->entryRoom, &h->entryRoomParm}}}};
}
Qzl_Happening registerFunction(Fp2_AFHandle h, const char* name, const Qzl_Callback& f, void* parm) {
    return qzl_registerFunction(functionNames(h), name, f, parm, hap_systemError);
}
Qzl_Callback getFunction(Fp2_AFHandle h, const char* name, void** parm) {
    return qzl_getFunction(functionNames(h), name, parm);
}
void setNlsRadix(Fp2_AFHandle h, char radix) {
    h->nlsradix = radix;
    changed(h, FP2_ALL_CHANGES);
    if (h->fp2Handle != nullptr) h->fp2Handle->signalDisplay(h->fp2Handle);
}
// The answer is never null: a missing function, title, catalogue or message gives an empty string.
const char* getTitle(Fp2_AFHandle h, Fp2_AFPtr af) {
    if (af == nullptr || af->title == nullptr || h->mcatHandle == nullptr) return "";
    const char* text = fp2_message(h->mcatHandle, *af->title);
    return text == nullptr ? "" : text;
}
void setEngMultipliers(Fp2_AFHandle h, const char* letters, Qzl_Int8 min, Qzl_Int8 max) {
    // The string is kept by pointer, so it has to outlive its use by the handle.
    h->engMultipliers = letters;
    h->minEngMult = min;
    h->maxEngMult = max;
}
// Cargo words live beside the table, one per listed active function.
int afIndex(Fp2_AFHandle h, Fp2_AFPtr af) {
    const Fp2_ActiveInfo* info = h->activeInfo;
    for (int i = 0; af != nullptr && i < info->numAfuns; ++i)
        if (info->afunList[i] != nullptr && *info->afunList[i] == af) return i;
    return -1;
}
void* getAFCargo(Fp2_AFHandle h, Fp2_AFPtr af) {
    int i = afIndex(h, af);
    // An unlisted function still answers the cargo of its constant record, but setAFCargo has no
    // word for it and does nothing.
    return i >= 0 ? h->cargoWords[i] : af == nullptr ? nullptr : af->cargo;
}
void setAFCargo(Fp2_AFHandle h, Fp2_AFPtr af, void* cargo) {
    int i = afIndex(h, af);
    if (i >= 0) h->cargoWords[i] = cargo;
}
void lockHandle(Fp2_AFHandle h) { os_lockSemaphore(h->lock); }
void unlockHandle(Fp2_AFHandle h) { os_unlockSemaphore(h->lock); }
void trackDefaultSuffix(Fp2_AFHandle h, Qzl_Boolean on) { h->trackUserSuffix = on; }
Fp2_AFPtr getStepSizeAF(Fp2_AFHandle, Fp2_AFPtr af) {
    // The step-size field exists just in numeric records, so the type is tested before the cast.
    if (af == nullptr || af->afType != FP2_NUMERIC_AF || fp2_numeric(af)->stepsizeAF == nullptr) return nullptr;
    return *fp2_numeric(af)->stepsizeAF;
}
Fp2_AFTypes getAFType(Fp2_AFHandle, Fp2_AFPtr af) { return af == nullptr ? FP2_GENERIC_AF : af->afType; }
Qzl_Int32 getRev(Fp2_AFHandle) { return FP2_ENGINE_REV; }

// Restores the remembered units and cursors from the table's initial lists, then empties the
// stack. A missing list or entry gives a null suffix, and a missing cursor list gives 0.
// fp2_openActive also uses this for the first filling.
void preset(Fp2_AFHandle h) {
    const Fp2_ActiveInfo* info = h->activeInfo;
    for (Qzl_UInt16 i = 0; i < info->numCurrSuffs; ++i)
        h->currSuffs[i] = info->currSuffInit != nullptr && info->currSuffInit[i] != nullptr ? *info->currSuffInit[i]
                                                                                            : nullptr;
    for (Qzl_UInt16 i = 0; i < info->numCurrCursors; ++i)
        h->currCursors[i] = info->currCursorInit != nullptr ? info->currCursorInit[i] : 0;
    clearAFStack(h);
}

// Also cleans up after an opening that failed halfway, so each pointer may be null and the pools
// may not have been set up. The step and knob rows lie inside the keypadSubops block and are not
// freed on their own.
void freeParts(Fp2_AFHandle h) {
    MemoryHandle mgr = h->memHandle;
    fpa_memClosePools(h);
    if (h->lock != nullptr) os_deleteSemaphore(mgr, h->lock);
    for (void* p : {static_cast<void*>(h->currSuffs), static_cast<void*>(h->currCursors),
                    static_cast<void*>(h->afStack), static_cast<void*>(h->keypadSubops),
                    static_cast<void*>(h->cargoWords)})
        if (p != nullptr) mgr->free(mgr, p);
}
void closeActive(Fp2_AFHandle h) {
    h->magic = 0;
    freeParts(h);
    // The handle goes last, as memHandle is still read from it here.
    h->memHandle->free(h->memHandle, h);
}

Fp2_AFHandleRec makeTemplate() {
    Fp2_AFHandleRec r{};
    r.getRev = getRev;
    r.close = closeActive;
    r.activate = activate;
    r.pushAFStack = pushAFStack;
    r.popAFStack = popAFStack;
    r.clearAFStack = clearAFStack;
    r.keyCode = keyCode;
    r.RPG = rpg;
    r.step = step;
    r.termKey = termKey;
    r.getAFPtr = getAFPtr;
    r.isAFActive = isAFActive;
    r.instPresetInitialize = preset;
    r.registerHandle = registerHandle;
    r.getHandle = getHandle;
    r.registerFunction = registerFunction;
    r.getFunction = getFunction;
    r.setNlsRadix = setNlsRadix;
    r.getTitle = getTitle;
    r.format = format;
    r.getDispCursor = getDispCursor;
    r.getSpecifiedType = getSpecified;
    r.getFloat64 = getFloat64;
    r.getString = getString;
    r.getEnum = getEnum;
    // Text of an enumeration is read by the same function as any other string value.
    r.getEnumString = getString;
    r.setSpecifiedType = setSpecified;
    r.setFloat64 = setFloat64;
    r.setEnum = setEnum;
    r.setString = setString;
    r.stepAF = stepAF;
    r.getCurrCursor = getCurrCursor;
    r.setCurrCursor = setCurrCursor;
    r.getCurrSuffix = getCurrSuffix;
    r.setCurrSuffix = setCurrSuffix;
    r.activateStepSize = activateStepSize;
    r.reportHap = reportHap;
    r.getActiveSubop = getActiveSubop;
    r.callAFEvent = callAFEvent;
    r.evaluateFOP = evaluateFOP;
    r.termKeyMenuRemoved = termKeyMenuRemoved;
    r.setRPGA = setRPGA;
    r.setEngMultipliers = setEngMultipliers;
    r.getAFCargo = getAFCargo;
    r.setAFCargo = setAFCargo;
    r.lockHandle = lockHandle;
    r.unlockHandle = unlockHandle;
    r.trackDefaultSuffix = trackDefaultSuffix;
    r.getAFStepSizeAFPtr = getStepSizeAF;
    r.executeSFunction = executeSFunction;
    r.discControl = discControl;
    r.getAFType = getAFType;
    fp2_fillSpares(r);
    return r;
}
// Filled in once at program start and copied into each new handle, so fp2_openActive must not be
// called from another file's static initialisers, which may run earlier.
const Fp2_AFHandleRec romActive = makeTemplate();

template <typename T>
bool allocate(MemoryHandle mgr, T*& out, std::size_t n) {
    // A count of 0 succeeds with a null pointer. Other blocks come zeroed from calloc, so
    // disciplines see zero indices before any are loaded.
    out = n == 0 ? nullptr : static_cast<T*>(mgr->calloc(mgr, n, sizeof(T)));
    return n == 0 || out != nullptr;
}

}  // namespace

// afType decides the cast, because units lie at different places in numeric and enumerated
// records.
const Fp2_Units* fpa_units(Fp2_AFPtr af) {
    if (af == nullptr) return nullptr;
    if (af->afType == FP2_NUMERIC_AF) return fp2_numeric(af)->units;
    if (af->afType == FP2_ENUM_AF_TERM) return fp2_enumTerm(af)->units;
    return nullptr;
}
const Fp2_SuffixData* fpa_getAFDefaultSuff(Fp2_AFHandle h, Fp2_AFPtr af) { return getCurrSuffix(h, af); }
// Each of a function's units can have its own digit cursor. If the present suffix is third in
// suffList, currentCursorList[2] gives the index into currCursors. Null means no cursor: other
// function types, no list, no entry, an index past the store, or a suffix not listed.
Qzl_Int8* fpa_getAFCurrCursorPtr(Fp2_AFHandle h, Fp2_AFPtr af) {
    const Fp2_Units* units = af != nullptr && af->afType == FP2_NUMERIC_AF ? fpa_units(af) : nullptr;
    if (units == nullptr || units->currentCursorList == nullptr || units->unitCommon == nullptr) return nullptr;
    const Fp2_SuffixData* current = getCurrSuffix(h, af);
    const Fp2_UnitsCommon* c = units->unitCommon;
    for (Qzl_UInt16 i = 0; i < c->suffCount; ++i) {
        if (c->suffList[i] == nullptr || *c->suffList[i] != current) continue;
        const Fp2_CurrInfo* entry = units->currentCursorList[i];
        if (entry == nullptr || *entry >= h->activeInfo->numCurrCursors) return nullptr;
        return &h->currCursors[*entry];
    }
    return nullptr;
}

Fp2_AFHandle fp2_openActive(MemoryHandle mgr, const Fp2_ActiveInfo* info, const Fp2_Actions* actions, Qzl_Boolean init,
                            Fp2_AFHandle old) {
    if (mgr == nullptr || info == nullptr || info->getRev == nullptr) return nullptr;
    // Integer division compares the hundreds: with the engine at 320, tables of revision 300 to
    // 399 pass.
    if (info->getRev(info) / 100 != FP2_ENGINE_REV / 100) return nullptr;
    if (old == nullptr) init = 1;
    // The old handle is returned as it stands, with its stack and units, just when init is 0 and
    // table, actions and memory manager are all the same. Otherwise a new handle is made and the
    // old one is not closed here.
    if (!init && old->magic == FP2_AF_MAGIC && old->activeInfo == info && old->actions == actions &&
        old->memHandle == mgr)
        return old;
    auto* h = static_cast<Fp2_AFHandle>(mgr->malloc(mgr, sizeof(Fp2_AFHandleRec)));
    if (h == nullptr) return nullptr;
    *h = romActive;
    h->memHandle = mgr;
    h->activeInfo = info;
    h->actions = actions;
    // At least one item and one index, so afStack[0] and row 0 exist whatever the table says;
    // indices are also capped at FP2_MAX_SUBOPS.
    h->afStackDepth = info->stackDepth < 1 ? 1 : info->stackDepth;
    h->maxSubops = static_cast<Qzl_UInt8>(info->maxSubops < 1 ? 1 : info->maxSubops > FP2_MAX_SUBOPS ? FP2_MAX_SUBOPS
                                                                                                      : info->maxSubops);
    h->nlsradix = '.';
    // One character for each multiplier from minEngMult to maxEngMult: 13 for -6 to 6, with the
    // blank at 0.
    h->engMultipliers = "afpnum kMGTPX";
    h->minEngMult = -6;
    h->maxEngMult = 6;
    h->trackUserSuffix = 1;
    // One block holds the rows of all three roles and one row more. With depth 5 and maxSubops 4
    // it has 64 words: keypad rows from 0, step rows from 20 and knob rows from 40.
    std::size_t rows = (static_cast<std::size_t>(h->afStackDepth) * 3 + 1) * h->maxSubops;
    // The chain stops at the first failure. Pointers not reached are still null from the template,
    // which freeParts depends on.
    bool ok = allocate(mgr, h->currSuffs, info->numCurrSuffs) && allocate(mgr, h->currCursors, info->numCurrCursors) &&
              (h->lock = os_createLockingSemaphore(mgr, "AFUN")) != nullptr &&
              allocate(mgr, h->afStack, static_cast<std::size_t>(h->afStackDepth)) &&
              allocate(mgr, h->keypadSubops, rows) &&
              allocate(mgr, h->cargoWords, static_cast<std::size_t>(info->numAfuns < 0 ? 0 : info->numAfuns)) &&
              fpa_memInitPools(h, static_cast<Qzl_Int8>(info->numberOfPools), info->poolSize) == hap_OK;
    if (!ok) {
        freeParts(h);
        mgr->free(mgr, h);
        return nullptr;
    }
    h->stepSubops = h->keypadSubops + h->afStackDepth * h->maxSubops;
    h->rpgSubops = h->stepSubops + h->afStackDepth * h->maxSubops;
    // The records are constant, so their cargo words are copied into the handle, where setAFCargo
    // can change them.
    for (int i = 0; i < info->numAfuns; ++i)
        h->cargoWords[i] = info->afunList[i] != nullptr && *info->afunList[i] != nullptr ? (*info->afunList[i])->cargo
                                                                                          : nullptr;
    // Set once all parts exist; preset comes after it because it needs the stores, the lock and
    // the stack.
    h->magic = FP2_AF_MAGIC;
    preset(h);
    return h;
}
