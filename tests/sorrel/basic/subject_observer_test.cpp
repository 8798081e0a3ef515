// Subjects and observers: each observer once, in address order, the switch
// without replay, and lifetimes that end in either order without a close.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "sorrel/basic/event_handler.h"
#include "sorrel/basic/simple_subject.h"
#include "tests/sorrel/basic/counting_observer.h"

namespace {

class Subject : public CSimpleSubject {};

TEST(SimpleSubject, HoldsEachObserverOnceAndIgnoresStrangers) {
    Subject s;
    CountingObserver o, stranger;
    s.attach(&o);
    s.attach(&o);
    s.detach(&stranger);
    s.notify();
    EXPECT_EQ(o.updates, 1);
    ASSERT_EQ(o.from.size(), 1u);
    EXPECT_EQ(o.from[0], &s);
    s.detach(&o);
    s.notify();
    EXPECT_EQ(o.updates, 1);
    EXPECT_EQ(stranger.updates, 0);
}

TEST(SimpleSubject, NotifiesInAscendingAddressOrder) {
    std::vector<const void*> log;
    std::vector<std::unique_ptr<OrderObserver>> observers;
    for (int i = 0; i < 3; ++i) observers.push_back(std::make_unique<OrderObserver>(&log));
    Subject s;
    s.attach(observers[2].get());
    s.attach(observers[0].get());
    s.attach(observers[1].get());
    s.notify();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(std::is_sorted(log.begin(), log.end()));
}

TEST(SimpleSubject, SwitchedOffNotifiesNobodyAndReplaysNothing) {
    Subject s;
    CountingObserver o;
    o.watch(&s);
    s.setNotification(0);
    s.notify();
    s.notify();
    EXPECT_EQ(o.updates, 0);
    s.setNotification(7);
    EXPECT_EQ(o.updates, 0);
    s.notify();
    EXPECT_EQ(o.updates, 1);
}

TEST(SimpleObserver, WatchAndDontWatchSkipNull) {
    CountingObserver o;
    o.watch(nullptr);
    o.dontWatch(nullptr);
    Subject s;
    o.watch(&s);
    o.dontWatch(&s);
    s.notify();
    EXPECT_EQ(o.updates, 0);
}

TEST(SimpleSubject, AnObserverDetachedDuringTheWalkIsSkipped) {
    Subject s;
    CountingObserver a, b;
    a.watch(&s);
    b.watch(&s);
    CountingObserver& first = &a < &b ? a : b;
    CountingObserver& second = &a < &b ? b : a;
    first.onUpdate = [&](ISubject*) { s.detach(&second); };
    s.notify();
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(second.updates, 0);
}

// The lifetimes: an observer destroyed without leaving its subject, a
// subject destroyed before its observers, an observer that destroys itself
// or its subject while being told.  AddressSanitizer reports any call that
// reaches freed memory.
TEST(SimpleSubject, AnObserverDestroyedWithoutCloseIsNotCalled) {
    Subject s;
    CountingObserver kept;
    kept.watch(&s);
    {
        auto gone = std::make_unique<CountingObserver>();
        gone->watch(&s);
    }
    s.notify();
    EXPECT_EQ(kept.updates, 1);
}

TEST(SimpleSubject, ASubjectDestroyedFirstIsForgottenByItsObservers) {
    CountingObserver o;
    {
        Subject s;
        o.watch(&s);
    }
    Subject other;
    o.watch(&other);
    other.notify();
    EXPECT_EQ(o.updates, 1);
}  // o's destructor leaves only `other`

TEST(SimpleSubject, AnUpdateMayDestroyItsObserverOrItsSubject) {
    auto s = std::make_unique<Subject>();
    auto* self = new CountingObserver;
    CountingObserver other;
    self->watch(s.get());
    other.watch(s.get());
    self->onUpdate = [&](ISubject*) { delete self; };
    s->notify();
    EXPECT_EQ(other.updates, 1);

    CountingObserver killer, survivor;
    killer.watch(s.get());
    survivor.watch(s.get());
    killer.onUpdate = [&](ISubject*) { s.reset(); };
    s->notify();
    EXPECT_EQ(survivor.updates, &survivor < &killer ? 1 : 0);
    EXPECT_EQ(s, nullptr);
}

// ---- the event chain -----------------------------------------------------------------------

class Handler : public CEventHandler {
public:
    explicit Handler(std::function<tSorrelEvent(tSorrelEvent)> react) : react(std::move(react)) {}
    tSorrelEvent onEvent(tSorrelEvent e) override {
        seen.push_back(e);
        return react(e);
    }
    bool setFocus() override { return true; }
    bool onGetFocus() override { return true; }
    void onLoseFocus() override {}

    std::function<tSorrelEvent(tSorrelEvent)> react;
    std::vector<tSorrelEvent> seen;
};

TEST(EventChain, ConsumedStopsPassedOnCodeReachesEachParentOnce) {
    Handler top([](tSorrelEvent e) { return e; });
    Handler middle([](tSorrelEvent e) { return e == 3 ? 9 : 0; });
    Handler child([](tSorrelEvent e) { return e; });
    child.setpParentEventHandler(&middle);
    middle.setpParentEventHandler(&top);

    child.handleEvent(3);  // middle passes 9 on, top drops it at the top
    child.handleEvent(4);  // middle consumes
    EXPECT_EQ(child.seen, (std::vector<tSorrelEvent>{3, 4}));
    EXPECT_EQ(middle.seen, (std::vector<tSorrelEvent>{3, 4}));
    EXPECT_EQ(top.seen, (std::vector<tSorrelEvent>{9}));
}

TEST(EventChain, CallEventHandlerGoesToTheCurrentHandlerOnly) {
    pCurrentEventHandler = nullptr;
    callEventHandler(5);  // nobody: nothing happens
    Handler h([](tSorrelEvent) { return 0; });
    pCurrentEventHandler = &h;
    callEventHandler(5);
    pCurrentEventHandler = nullptr;
    EXPECT_EQ(h.seen, (std::vector<tSorrelEvent>{5}));
}

class BareArray : public IArrayObj {
public:
    void setState(tIndex, tState) override {}
    tState getState(tIndex) override { return STATE_ok; }
    const char* getName() override { return ""; }
    const char* getLabel() override { return ""; }
    const char* getString() override { return ""; }
    const char* getString(tIndex) override { return ""; }
    void setpIndex(IObj*, ISubject*, IScalar<long>*) override {}
    void setCurIndex(tIndex) override {}
};

TEST(ArrayObjInterface, DefaultsOfTheIndexOperations) {
    BareArray a;
    IArrayObj& i = a;
    EXPECT_EQ(i.getCurIndex(), 0);
    EXPECT_STREQ(i.getIndexName(), "");
}

}  // namespace
