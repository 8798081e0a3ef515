// What every set-up screen shares: it is at once an object bound to the
// framework and a form window, holds its widgets as members, draws into the
// window whose tag it keeps, starts numeric entry of its numeric fields
// through the front panel's engine and shows the conflict pop-up.  Its
// widgets reach the state only through their bound objects (the evaluator)
// and the engine's active functions.
//
// Tasks: keys and pop-ups in the front-panel task, the periodic refresh in
// the display task, the couplings and re-synchronisation in the task that
// changed the state.  Every entry from outside holds the screens lock
// (sorrel/display/screens_lock.h), which a pop-up's wait lets go.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qzl/core/istate.h"
#include "qzl/fpanel/fp2.h"
#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/display/base_form_window.h"
#include "src/fpanel/fpan_screens.h"

class CTextualObjFormDisplay;
class CVellochPopupEnumObjFormDisplay;

// Activation roles of an edit started by a screen: all of them.
inline constexpr Qzl_Int8 kScreenEditRoles = 7;

// One element of a per-window or per-channel boolean array, the one
// `element` names as it is asked for (the selected window's, the
// input-settings channel's), whatever index a check box asks for.
class CurrentElementBool final : public IArray<bool> {
public:
    CurrentElementBool(CQzlBooleanArrayObj& a, int (*element)()) : array(a), element(element) {}
    void set(tIndex, bool v) override { array.set(element(), v); }
    bool get(tIndex) override { return array.get(element()); }
    void setSize(tIndex) override {}
    tIndex getSize() override { return 1; }

private:
    CQzlBooleanArrayObj& array;   // the collection's
    int (*element)();
};

class SetupScreen : public CQzlBaseObj, public CVellochBaseFormWindow {
public:
    // Binds nothing and sets no handles.
    SetupScreen() = default;
    ~SetupScreen() override;

    void setParentWindow(DsWindow w) { m_parentWindow = w; }
    DsObject getParentWindow() override { return m_parentWindow; }

    // The state the collection does not re-read by itself read again and
    // what depends on it drawn (after preset, recall, remote changes).
    virtual void synchronizeParameters() {}
    // The display task's refresh while the screen is current.
    virtual void updateScreen() {}

    // The screen opened (when asked), made the current window, drawn and its
    // default field focused; and taken away again with its focused field.
    void showOn(bool openIt);
    void hideOff(bool closeIt);

    // Whether the screen is the current window.
    bool isCurrent() const;

    // The life cycle the settings screens share, each under the screens
    // lock: shown in window `w`, opened at its first show only; hidden with
    // its focused field, left open; whether it is the current window.
    void showOpenedOnce(DsWindow w);
    void hideLeftOpen();
    bool isCurrentLocked() const;
    // The trace forms' show: opened at the first show, drawn and its default
    // field focused (the default taken again first when asked), then its
    // window shown and raised.
    void showDrawnFirst(bool takeDefault);

protected:
    // Sets the framework handles from the manager (the constructor with a
    // collection).
    void bindHandles();
    // Registration's first step: every widget registered afterwards draws
    // into the window whose tag the screen keeps.
    void registerParentWindow() { setpParentWindow(&m_parentWindow); }

    // Numeric entry of a field: the value saved for Cancel (with its
    // companion, or none), the termination softkeys shown, the active
    // function made the one edited on the given 1-based sub-operation
    // indices.  Returns 0: the key is consumed.
    static tSorrelEvent numericEntry(const Is_IdStruct* saved, const Is_IdStruct* companion, uint16_t index,
                                     const Fp2_MenuData* termination, Fp2_AFPtr af,
                                     std::initializer_list<int> subops);
    // Activates an active function on 1-based sub-operation indices.
    static void activateOn(Fp2_AFPtr af, std::initializer_list<int> subops);

    // A refused or side-effecting choice explained: the attention pop-up
    // for 5 s, in which the front-panel task handles no key, then cleared.
    static void conflictPopUp(const char* message);

    // A field usable or not: its object enabled (a disabled one refuses the
    // focus), its texts in pen 1 or 9 on its background 8 or 16, redrawn.
    static void setUsable(CTextualObjFormDisplay& field, CQzlBaseObj& object, bool usable);

    DsWindow m_parentWindow = 0;   // the display-list window drawn into
    bool opened = false;           // opened at a show, kept open since
};

// The one screen of its type, made on the collection start-up made for it
// (none before the collection) and kept in `slot`: a second call returns the
// first one.  A parent window given (not 0) is set as it is made.
template <class Screen, class Params, class Slot>
Screen* makeScreenOnce(Slot& slot, DsWindow parent = 0) {
    if (slot != nullptr) return slot;
    Params* params = FpanMade<Params>::get();
    if (params == nullptr) return nullptr;
    auto* s = new Screen(params);
    if (parent != 0) s->setParentWindow(parent);
    slot = s;
    return s;
}
