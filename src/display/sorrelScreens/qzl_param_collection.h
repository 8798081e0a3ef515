// The base of the parameter collections: the model behind one settings
// screen.  A collection is itself a bound object (a subject the screen can
// watch, with a name, label, state and enabled flag) and an observer of the
// value objects it owns; each concrete collection binds its members in open
// and reacts to their changes in update.  Collections have no task and no
// lock of their own: they are made and driven in the front-panel task, and
// update runs in whichever task changed a watched state variable.
#pragma once

#include <string>

#include "qzl/core/qzl_types.h"
#include "sorrel/basic/qzl_base_obj.h"
#include "sorrel/basic/simple_subject.h"

class CQzlParamCollection : public CQzlBaseObj, public CSimpleObserver {
public:
    CQzlParamCollection() = default;
    // A concrete collection calls leaveCoupling () and stopWatching () first
    // in its own destructor.
    ~CQzlParamCollection() override = default;

    // Binds the collection to the framework manager's handles (none before
    // the manager exists); a concrete collection's open binds its members.
    virtual void open();
    // Re-reads the collection from the instrument state: nothing here.
    virtual void reSyncCollection() {}
    // Whether a change of the subject may be applied now: false (with one
    // settings conflict reported) for a disabled bound or simple object,
    // true for anything else, a null subject included.
    virtual bool preupdate(ISubject* subject);
    // Reports the settings-conflict happening with the text as its detail.
    virtual void ReportSettingsConflict(std::string text);
    // The application's reporter of happenings, which lives above the
    // collections: start-up hands it over (null: nothing is reported).
    static inline void (*reportHappening)(Qzl_Happening happening, const char* text) = nullptr;

    // A collection has no single value to show.
    const char* getString() override { return "nothing here yet"; }

    void update(ISubject* subject) override = 0;
};
