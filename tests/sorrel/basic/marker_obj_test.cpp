// Markers: watching that starts with open (), changes passed on through the
// marker's own switch, and the trace marker that snaps to a sample and
// writes its y, its nesting through an announcing x one level deep.
#include <gtest/gtest.h>

#include <type_traits>

#include "sorrel/basic/marker_obj.h"
#include "tests/sorrel/basic/counting_observer.h"

namespace {

// A value object that counts its writes, announcing changes as any simple
// object does.
struct CountedObj : CSimpleObj<double> {
    void set(double v) override {
        ++writes;
        CSimpleObj<double>::set(v);
    }
    int writes = 0;
};

// A value that announces nothing.
struct SilentValue : CSimpleScalar<double> {};

struct MarkerOn : ::testing::Test {
    CountedObj x, y;
    CountingObserver seen;
};

TEST_F(MarkerOn, BasicMarkerWatchesOnlyOnceOpened) {
    CMarkerBaseObj<double> m;
    seen.watch(&m);
    m.open(&x, &x, &y, &y);
    x.set(1.0);
    EXPECT_EQ(seen.updates, 0) << "bound, not watching";
    m.open();
    x.set(2.0);
    y.set(3.0);
    EXPECT_EQ(seen.updates, 2);
    EXPECT_EQ(seen.from.back(), static_cast<ISubject*>(&m));
    EXPECT_EQ(m.getX(), 2.0);
    EXPECT_EQ(m.getY(), 3.0);

    m.setNotification(0);
    x.set(4.0);
    EXPECT_EQ(seen.updates, 2) << "the marker's switch is off";
    m.setNotification(1);

    m.close();
    m.close();  // harmless
    x.set(5.0);
    EXPECT_EQ(seen.updates, 2);
}

TEST_F(MarkerOn, SetOnASilentValueIsStoredAndToldToNobody) {
    SilentValue silent;
    CMarkerBaseObj<double> m;
    seen.watch(&m);
    m.setpData(&silent, nullptr, &y, nullptr);
    m.open();  // null subjects: nothing to watch
    m.setX(2.5);
    EXPECT_EQ(silent.get(), 2.5);
    EXPECT_EQ(m.getX(), 2.5);
    EXPECT_EQ(seen.updates, 0);
    m.close();
}

TEST(Marker, UnboundAndBareInterfaceReadZero) {
    struct Bare : IMarker<long> {};
    Bare bare;
    EXPECT_EQ(bare.getX(), 0.0);
    EXPECT_EQ(bare.getY(), 0L);
    CMarkerBaseObj<long long> unbound;
    unbound.setX(1.0);
    unbound.setY(2);
    EXPECT_EQ(unbound.getX(), 0.0);
    EXPECT_EQ(unbound.getY(), 0LL);
}

// The graph screens' trace, 260 points from 0 to 260, y = i for point i.
struct Ramp : CSimpleTraceData<double> {
    Ramp() {
        setStart(0.0);
        setStop(260.0);
        setSize(260);
        for (int i = 0; i < 260; ++i) setY(i, i);
    }
};

struct TraceMarker : MarkerOn {
    Ramp trace;
    CMarkerTraceObj<double> m;
    void SetUp() override { seen.watch(&m); }
    void TearDown() override { m.close(); }
};

TEST_F(TraceMarker, OnASampleTellsOnceAndWritesNoX) {
    x.set(trace.getX(100));
    m.open(&trace, &x, &x, &y, &y);
    x.writes = 0;
    trace.notify();
    EXPECT_EQ(x.writes, 0);
    EXPECT_EQ(y.get(), 100.0);
    EXPECT_EQ(seen.updates, 1);
}

TEST_F(TraceMarker, OffASampleSnapsAndIsToldTwiceThroughAnAnnouncingX) {
    m.open(&trace, &x, &x, &y, &y);
    x.set(100.0);  // not a sample's x: sample 100 lies at 100 * 260 / 259
    EXPECT_DOUBLE_EQ(x.get(), 100.0 * 260 / 259);
    EXPECT_EQ(x.get(), trace.getX(100));
    EXPECT_EQ(y.get(), 100.0);
    EXPECT_EQ(y.writes, 2) << "the nested run and the outer one, the same value";
    EXPECT_EQ(seen.updates, 2);

    for (int i = 0; i < 260; ++i) trace.setY(i, 2.0 * i);
    trace.notify();  // new values, x unchanged
    EXPECT_EQ(y.get(), 200.0);
    EXPECT_EQ(seen.updates, 3);
}

TEST_F(TraceMarker, AtStopEndsOnTheLastSample) {
    m.open(&trace, &x, &x, &y, &y);
    x.set(260.0);
    EXPECT_EQ(x.get(), trace.getX(259));
    EXPECT_EQ(y.get(), 259.0);
    x.set(1e6);  // far beyond: the last sample too
    EXPECT_EQ(y.get(), 259.0);
    EXPECT_EQ(x.get(), trace.getX(259));
}

// A trace whose index of a sample's x is the next sample: the marker never
// finds its x on the sample it asks for.
struct Restless : Ramp {
    int getIfromX(double x) override { return (CSimpleTraceData<double>::getIfromX(x) + 1) % 260; }
};

TEST_F(MarkerOn, NestingThroughAnAnnouncingXIsOneLevelDeep) {
    Restless trace;
    CMarkerTraceObj<double> m;
    seen.watch(&m);
    m.open(&trace, &x, &x, &y, &y);
    x.set(10.0);  // without a bound this would recurse without end
    EXPECT_EQ(x.writes, 2) << "the caller's and the outer run's";
    EXPECT_EQ(seen.updates, 2);
    m.close();
}

TEST_F(TraceMarker, WithoutYNothingHappens) {
    m.open(&trace, &x, &x, nullptr, nullptr);
    x.set(100.0);
    EXPECT_EQ(x.get(), 100.0) << "not snapped";
    EXPECT_EQ(seen.updates, 0);
}

TEST_F(TraceMarker, SetpTraceDataMovesTheWatchOfAClosedMarker) {
    Ramp other;
    m.setpData(&trace, &x, &x, &y, &y);  // bound, never opened
    m.setptraceData(&trace);
    m.setptraceData(&other);
    trace.notify();
    EXPECT_EQ(seen.updates, 0) << "the old trace is no longer watched";
    other.setY(0, 42.0);
    other.notify();
    EXPECT_EQ(seen.updates, 1);
    EXPECT_EQ(y.get(), 42.0);
    m.setptraceData(&trace);  // off the other trace before it goes
}

TEST(TraceMarkerTypes, EveryElementTypeTakesItsSample) {
    auto check = [](auto& trace, auto& y) {
        trace.setStart(0.0);
        trace.setStop(10.0);
        trace.setSize(11);
        trace.setY(4, 9);
        CSimpleObj<double> x;
        using T = std::remove_reference_t<decltype(trace.getY(0))>;
        CMarkerTraceObj<T> m;
        m.open(&trace, &x, &x, &y, &y);
        x.set(4.0);
        EXPECT_EQ(y.get(), 9);
        m.close();
    };
    CSimpleTraceData<long> tl;
    CSimpleObj<long> yl;
    check(tl, yl);
    CSimpleTraceData<long long> tll;
    CSimpleObj<long long> yll;
    check(tll, yll);
    CSimpleTraceData<float> tf;
    CSimpleObj<float> yf;
    check(tf, yf);
}

}  // namespace
