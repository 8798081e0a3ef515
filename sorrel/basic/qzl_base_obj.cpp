/*
 * Binds setting objects to their state variables and carries a variable's change to the objects
 * bound to it. setIstate enters an object in a fixed table shared by all of them, doIstateCoupling
 * picks the matching entries and calls notify on each, and leaveCoupling takes an object out
 * before it is destroyed. The table is touched only under the lifetime lock, which is released
 * while an object is being notified. The remaining methods reach texts, editors and menus through
 * the handles accessor.
 */
#include "sorrel/basic/qzl_base_obj.h"

#include <cstring>
#include <vector>

#include "sorrel/basic/lifetime.h"
#include "sorrel/basic/sorrel_log.h"

using sorrel_lifetime::Call;
using sorrel_lifetime::Kind;

namespace {

// Slot i: the identifier and the object registered there; both null for a
// free slot.  Guarded by sorrel_lifetime::lock(), so that coupling sees an
// entry only whole.
Qzl_IstCell istateList[kCouplingSlots];
CQzlBaseObj* istateObjList[kCouplingSlots];

const Fp2_SopcType kUseSopc{FP2_USE_SOPC};

}  // namespace

void CQzlBaseObj::setIstate(Qzl_IstCell ist) {
    IST_cur = ist;
    auto held = sorrel_lifetime::lock();
    int slot = -1;
    // The object's own slot is looked for before a free one, so binding again overwrites the old
    // entry and an object never fills two slots.
    for (int i = 0; i < kCouplingSlots && slot == -1; ++i)
        if (istateObjList[i] == this) slot = i;
    if (ist == nullptr) {
        if (slot != -1) {
            istateList[slot] = nullptr;
            istateObjList[slot] = nullptr;
        }
        return;
    }
    for (int i = 0; i < kCouplingSlots && slot == -1; ++i)
        if (istateList[i] == nullptr) slot = i;
    if (slot != -1) {
        istateList[slot] = ist;
        istateObjList[slot] = this;
        return;
    }
    // The table is full: the binding in IST_cur stands and the value can still be read and
    // written, but changes no longer notify this object. The lock is given up before logging,
    // which needs nothing from the table.
    held.unlock();
    sorrelLog(SorrelLogLevel::Warning,
              "CQzlBaseObj::setIstate: all %d coupling slots are taken, isid %ld not coupled\n", kCouplingSlots,
              *ist != nullptr ? static_cast<long>((*ist)->idNumber) : -1L);
}

void CQzlBaseObj::leaveCoupling() {
    auto held = sorrel_lifetime::lock();
    for (int i = 0; i < kCouplingSlots; ++i)
        if (istateObjList[i] == this) {
            istateList[i] = nullptr;
            istateObjList[i] = nullptr;
        }
    sorrel_lifetime::forget(held, Kind::coupled, this);
}

// A second call after the one in a concrete class's destructor finds no slot left to clear.
CQzlBaseObj::~CQzlBaseObj() { leaveCoupling(); }

void doIstateCoupling(Is_IdNumber isid) {
    auto held = sorrel_lifetime::lock();
    std::vector<Call> calls;
    for (int i = 0; i < kCouplingSlots; ++i) {
        Qzl_IstCell ist = istateList[i];
        // The identifier is read through its cell at each signal, not at binding, so a cell that
        // was still null when bound matches once it is filled.
        if (ist != nullptr && *ist != nullptr && (*ist)->idNumber == isid)
            calls.push_back(Call{Kind::coupled, istateObjList[i]});
    }
    for (Call& c : calls) sorrel_lifetime::enter(c);  // no growth from here: the list holds their addresses
    for (Call& c : calls) {
        if (!c.gone) {
            auto* object = const_cast<CQzlBaseObj*>(static_cast<const CQzlBaseObj*>(c.target));
            // notify runs without the lock because what it reaches may bind or destroy objects,
            // and both setIstate and leaveCoupling take this same lock. That is also why the loop
            // walks the collected calls instead of the table, and tests gone under the lock before
            // using each target.
            held.unlock();
            object->notify();
            held.lock();
        }
        sorrel_lifetime::leave(c);
    }
}

const char* CQzlBaseObj::getName() { return qzl != nullptr ? qzl->getMessage(name) : "?"; }
const char* CQzlBaseObj::getLabel() { return qzl != nullptr ? qzl->getMessage(label) : "?"; }

void CQzlBaseObj::setEnabled(bool b) {
    m_enabled = b;
    notify();
}

const char* CQzlBaseObj::getString() {
    // Tested first, so an unavailable value gives the empty text even where no format function is
    // set.
    if (!available()) return "";
    Fp2_AFHandle af = afHandle();
    if (AFUN_format == nullptr || af == nullptr) return "ERROR";
    af->format(af, *AFUN_format, gOutStr, sizeof gOutStr, FP2_SOFTKEY_FORMAT, &fp2_useTables);
    return gOutStr;
}

// The text lies in the object's one buffer, so the next formatting call on the same object
// overwrites it; copy it to keep two elements' texts. second is used only when count is not 1.
const char* CQzlBaseObj::formatSubops(int count, int first, int second) {
    Fp2_AFHandle af = afHandle();
    if (AFUN_format == nullptr || af == nullptr) return "ERROR";
    if (count == 1)
        af->format(af, *AFUN_format, gOutStr, sizeof gOutStr, FP2_SOFTKEY_FORMAT, &kUseSopc, 1, first);
    else
        af->format(af, *AFUN_format, gOutStr, sizeof gOutStr, FP2_SOFTKEY_FORMAT, &kUseSopc, 2, first, second);
    return gOutStr;
}

void CQzlBaseObj::activate() {
    if (qzl == nullptr || !available()) return;
    Fp2_AFHandle af = qzl->Fp2AF();
    if (AFUN_edit != nullptr && af != nullptr) af->activate(af, *AFUN_edit, FP2_ROLE_ALL, &fp2_useTables);
    Fp2_MenuHandle menu = qzl->Fp2Menu();
    if (pFormMenu != nullptr && menu != nullptr) menu->menu(menu, *pFormMenu);
}

void CQzlBaseObj::deactivate() {
    // Availability is not asked here, unlike in activate: an editor opened earlier can still be
    // closed after the index has moved to an element that does not exist.
    if (qzl == nullptr) return;
    Fp2_AFHandle af = qzl->Fp2AF();
    if (AFUN_edit != nullptr && af != nullptr && af->isAFActive(af, *AFUN_edit, FP2_ROLE_ALL)) af->popAFStack(af);
    Fp2_MenuHandle menu = qzl->Fp2Menu();
    if (pFormMenu != nullptr && menu != nullptr && menu->getMenu(menu) == *pFormMenu) menu->popMenu(menu);
}

Is_Index CQzlBaseObj::flatIndex(int i) {
    // Has to come first, since it ensures that both the handle and IST_cur used below are
    // non-null.
    if (!CurIsAccessible()) return -1;
    Is_Handle h = istate();
    return h->calcFlatIndex(h, *IST_cur, 1, i);
}

Is_Index CQzlBaseObj::flatIndex(int i, int j) {
    if (!CurIsAccessible()) return -1;
    Is_Handle h = istate();
    return h->calcFlatIndex(h, *IST_cur, 2, i, j);
}
