#include "sorrel/basic/simple_subject.h"

#include <vector>

#include "sorrel/basic/lifetime.h"

using sorrel_lifetime::Call;
using sorrel_lifetime::Kind;

void CSimpleSubject::attach(IObserver* o) {
    if (o == nullptr) return;
    auto held = sorrel_lifetime::lock();
    observers.insert(o);
    if (auto* tracked = dynamic_cast<CSimpleObserver*>(o)) tracked->watched.insert(this);
}

void CSimpleSubject::detach(IObserver* o) {
    auto held = sorrel_lifetime::lock();
    if (observers.erase(o) == 0) return;
    if (auto* tracked = dynamic_cast<CSimpleObserver*>(o)) tracked->watched.erase(this);
}

void CSimpleSubject::notify() {
    auto held = sorrel_lifetime::lock();
    if (notification == 0) return;
    const std::vector<IObserver*> snapshot(observers.begin(), observers.end());
    Call self{Kind::subject, this};
    sorrel_lifetime::enter(self);
    for (IObserver* o : snapshot) {
        if (self.gone) break;
        if (observers.count(o) == 0) continue;
        Call call{Kind::observer, o};
        sorrel_lifetime::enter(call);
        held.unlock();
        o->update(this);
        held.lock();
        sorrel_lifetime::leave(call);
    }
    sorrel_lifetime::leave(self);
}

void CSimpleSubject::setNotification(int on) {
    auto held = sorrel_lifetime::lock();
    notification = on;
}

void CSimpleSubject::copySubject(const CSimpleSubject& other) {
    if (&other == this) return;
    auto held = sorrel_lifetime::lock();
    for (IObserver* o : observers)
        if (auto* tracked = dynamic_cast<CSimpleObserver*>(o)) tracked->watched.erase(this);
    observers.clear();
    for (IObserver* o : other.observers) {
        observers.insert(o);
        if (auto* tracked = dynamic_cast<CSimpleObserver*>(o)) tracked->watched.insert(this);
    }
    notification = other.notification;
}

CSimpleSubject::~CSimpleSubject() {
    auto held = sorrel_lifetime::lock();
    for (IObserver* o : observers)
        if (auto* tracked = dynamic_cast<CSimpleObserver*>(o)) tracked->watched.erase(this);
    observers.clear();
    sorrel_lifetime::forget(held, Kind::subject, this);
}

void CSimpleObserver::watch(ISubject* s) {
    if (s != nullptr) s->attach(this);
}

void CSimpleObserver::dontWatch(ISubject* s) {
    if (s != nullptr) s->detach(this);
}

void CSimpleObserver::stopWatching() {
    auto held = sorrel_lifetime::lock();
    for (CSimpleSubject* s : watched) s->observers.erase(this);
    watched.clear();
    sorrel_lifetime::forget(held, Kind::observer, static_cast<IObserver*>(this));
}

CSimpleObserver::~CSimpleObserver() { stopWatching(); }
