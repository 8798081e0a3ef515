// The base of every object that stands for an instrument setting: the state
// variables it shows, the function code of a change, the active functions
// that format and edit it, its name and label messages and the handles
// accessor through which all of them are reached.  Beside it the coupling
// registry, through which a changed state variable notifies every object
// bound to it, in the task that changed it.
#pragma once

#include <cstddef>

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2.h"
#include "sorrel/basic/base_obj.h"
#include "sorrel/basic/qzl_handles.h"

typedef const Is_IdStruct* const* Qzl_IstCell;  // the address of an IST_ identifier
typedef const Se_Fcode* Qzl_FcodCell;           // the address of an FCOD_ identifier
typedef const Fp2_AFPtr* Qzl_AfunCell;          // an AFUN_ identifier
typedef const Fp2_MenuData* const* Qzl_MenuCell;  // the address of a MENU_ identifier

// Registrations the coupling registry holds for all objects together.
inline constexpr int kCouplingSlots = 1024;
// Bytes of an object's formatted text, terminator included.
inline constexpr std::size_t kQzlOutStrSize = 1000;
// What a floating-point object's minimum or maximum reads while no readable
// state variable bounds it.
inline constexpr double kUnboundLimit = 2.666;

class CQzlBaseObj : public CBaseObj {
public:
    CQzlBaseObj() = default;
    // Leaves the coupling registry; a concrete class calls leaveCoupling ()
    // first in its own destructor, so that no coupling reaches it half
    // destroyed.
    ~CQzlBaseObj() override;

    virtual void setQzlHandles(IQzlHandles* handles) { qzl = handles; }
    virtual IQzlHandles* getQzlHandles() { return qzl; }
    // Binds the value's state variable and registers for its coupling.  An
    // object holds one registration: binding it again moves that one to the
    // new variable (null: it leaves the coupling), so re-binding costs no
    // slot.
    virtual void setIstate(Qzl_IstCell ist);
    virtual Qzl_IstCell getIstate() { return IST_cur; }
    virtual void setMinMaxIstate(Qzl_IstCell min, Qzl_IstCell max) {
        IST_min = min;
        IST_max = max;
    }
    virtual void setMinIstate(Qzl_IstCell min) { IST_min = min; }
    virtual void setMaxIstate(Qzl_IstCell max) { IST_max = max; }
    virtual void setFcode(Qzl_FcodCell fcode) { FCOD = fcode; }
    virtual Qzl_FcodCell getFcode() { return FCOD; }
    virtual void setAfun(Qzl_AfunCell af) { AFUN_format = AFUN_edit = af; }
    virtual void setFormatAfun(Qzl_AfunCell af) { AFUN_format = af; }
    virtual Qzl_AfunCell getFormatAfun() { return AFUN_format; }
    virtual void setEditAfun(Qzl_AfunCell af) { AFUN_edit = af; }
    virtual Qzl_AfunCell getEditAfun() { return AFUN_edit; }
    virtual void setEditMenu(Qzl_MenuCell menu) { pFormMenu = menu; }
    virtual void setTermMenu(Qzl_MenuCell menu) { pTermMenu = menu; }
    virtual Qzl_MenuCell getTermMenu() { return pTermMenu; }
    virtual void setNameMess(const Mcat_MessageNode* node) { name = node; }
    virtual void setLabelMess(const Mcat_MessageNode* node) { label = node; }

    // "?" without a handles accessor (chosen).
    const char* getName() override;
    const char* getLabel() override;
    void setState(tState s) override { _state = s; }
    // STATE_na while the value is unavailable.
    tState getState() override { return available() ? _state : STATE_na; }
    void setEnabled(bool b) override;
    bool getEnabled() override { return m_enabled; }
    void reset() override { setState(STATE_na); }
    // The format active function's text with its own sub-operations;
    // "ERROR" without one (or without the handles to format it); the empty
    // text while the value is unavailable.
    const char* getString() override;
    // Opens the front-panel editor: the edit active function on every input
    // and the form menu; nothing while the value is unavailable.
    void activate() override;
    // Closes what activate opened, unless something else took over since.
    void deactivate() override;
    // Whether the value the object stands for exists: an array whose index
    // names an element beyond its bound size (a channel it has no element
    // for) has none, and reads and edits nothing.
    virtual bool available() { return true; }

    bool CurIsAccessible() { return accessible(IST_cur); }
    bool MinIsAccessible() { return accessible(IST_min); }
    bool MaxIsAccessible() { return accessible(IST_max); }

protected:
    void leaveCoupling();
    Is_Handle istate() { return qzl != nullptr ? qzl->Istate() : nullptr; }
    Fp2_AFHandle afHandle() { return qzl != nullptr ? qzl->Fp2AF() : nullptr; }
    // Formats the format active function with sub-operation mode 60 and the
    // given one-based indices into gOutStr; "ERROR" without one.
    const char* formatSubops(int count, int first, int second = 0);
    // One element of a variable; the default when it cannot be read.
    template <typename T>
    T readElement(Qzl_IstCell ist, Is_Index index, Qzl_Type type, T fallback) {
        T v = fallback;
        if (!accessible(ist) || index < 0) return fallback;
        Is_Handle h = istate();
        if (h->safeReadAtomic(h, *ist, &v, index, type) != hap_OK) return fallback;
        return v;
    }
    template <typename T>
    void writeElement(Qzl_IstCell ist, Is_Index index, Qzl_Type type, T v) {
        if (!accessible(ist) || index < 0) return;
        Is_Handle h = istate();
        h->safeWriteAtomic(h, *ist, &v, index, type);
    }
    // The flat index of an element of the value's variable; -1 when it has
    // no such element.
    Is_Index flatIndex(int i);
    Is_Index flatIndex(int i, int j);

    tState _state = STATE_ok;
    bool m_enabled = true;
    char gOutStr[kQzlOutStrSize] = "";
    const Mcat_MessageNode* name = nullptr;
    const Mcat_MessageNode* label = nullptr;
    Qzl_IstCell IST_cur = nullptr;
    Qzl_IstCell IST_min = nullptr;
    Qzl_IstCell IST_max = nullptr;
    IQzlHandles* qzl = nullptr;
    Qzl_AfunCell AFUN_format = nullptr;
    Qzl_AfunCell AFUN_edit = nullptr;
    Qzl_FcodCell FCOD = nullptr;
    Qzl_MenuCell pFormMenu = nullptr;
    Qzl_MenuCell pTermMenu = nullptr;

private:
    bool accessible(Qzl_IstCell ist) { return qzl != nullptr && qzl->Istate() != nullptr && ist != nullptr; }
};

// Notifies every object registered for the changed state variable, in
// registration order, in the caller's task.  The front-panel groups' change
// signals call it (fp2_services.istateCoupling, set at start-up).
void doIstateCoupling(Is_IdNumber isid);
