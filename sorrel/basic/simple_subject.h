// The ready-made subject and observer.  A subject holds its observers once
// each and notifies them in ascending address order; an observer remembers
// the subjects it watches.  Either side's destructor unties the two: a
// destroyed observer leaves the subjects it still watched, a destroyed
// subject makes its observers forget it, and a notification in progress in
// another task finishes before either is gone (sorrel/basic/lifetime.h).
#pragma once

#include <set>

#include "sorrel/basic/interfaces.h"

class CSimpleObserver;

class CSimpleSubject : public ISubject {
public:
    CSimpleSubject() = default;
    CSimpleSubject(const CSimpleSubject&) = delete;
    CSimpleSubject& operator=(const CSimpleSubject&) = delete;

    void attach(IObserver* o) override;
    void detach(IObserver* o) override;
    // Walks a snapshot of the observers; one detached meanwhile is skipped.
    void notify() override;
    void setNotification(int on) override;
    virtual ~CSimpleSubject();

protected:
    // Takes the other subject's observers (in place of its own) and switch (value assignment of
    // the scalars); nobody is notified.
    void copySubject(const CSimpleSubject& other);

private:
    friend class CSimpleObserver;
    std::set<IObserver*> observers;  // guarded by sorrel_lifetime::lock()
    int notification = 1;            // guarded by sorrel_lifetime::lock()
};

class CSimpleObserver : public IObserver {
public:
    CSimpleObserver() = default;
    CSimpleObserver(const CSimpleObserver&) = delete;
    CSimpleObserver& operator=(const CSimpleObserver&) = delete;

    void update(ISubject* subject) override = 0;
    void watch(ISubject* s) override;
    virtual ~CSimpleObserver();
    virtual void dontWatch(ISubject* s);

protected:
    // Leaves every subject still watched and waits for other tasks' updates
    // of this observer to return.  A deriving class whose update reads its
    // own members calls it first in its destructor.
    void stopWatching();

private:
    friend class CSimpleSubject;
    std::set<CSimpleSubject*> watched;  // guarded by sorrel_lifetime::lock()
};
