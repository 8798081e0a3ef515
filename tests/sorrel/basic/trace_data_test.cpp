// Trace data: the two mappings between point index and x, limited to the
// points; fills that tell nobody and one announcement per source change.
#include <gtest/gtest.h>

#include <cmath>

#include "sorrel/basic/trace_data.h"
#include "tests/sorrel/basic/counting_observer.h"

namespace {

// The graph screens' trace: 260 points from 0 to 260.
struct ScreenTrace : CSimpleTraceData<double> {
    ScreenTrace() {
        setStart(0.0);
        setStop(260.0);
        setSize(260);
    }
};

TEST(TraceData, EvenlySpacedPointsAndTheirIndices) {
    ScreenTrace t;
    EXPECT_EQ(t.getX(0), 0.0);
    EXPECT_DOUBLE_EQ(t.getX(259), 260.0);
    EXPECT_DOUBLE_EQ(t.getX(1), 260.0 / 259);
    for (int i = 0; i <= 259; ++i) EXPECT_EQ(t.getIfromX(t.getX(i)), i) << i;
    struct Row {
        double x;
        int i;
    };
    const Row rows[] = {
        {260.0, 259},   // stop: the last point, not one past it
        {1e9, 259},     // far above
        {-0.5, 0},      // the first slice below start
        {-1.5, 0},      // below that
        {-1e9, 0},      // far below
        {NAN, 0},       // no number
        {130.0, 130},   // a slice in the middle
    };
    for (const Row& r : rows) EXPECT_EQ(t.getIfromX(r.x), r.i) << r.x;
}

TEST(TraceData, DegenerateSpansAndSizesGiveStartOrZero) {
    CSimpleTraceData<double> flat;
    flat.setStart(5.0);
    flat.setStop(5.0);
    flat.setSize(10);
    EXPECT_EQ(flat.getX(3), 0.0);  // start equals stop
    EXPECT_EQ(flat.getIfromX(5.0), 0);
    EXPECT_EQ(flat.getIfromX(7.0), 0);

    struct Row {
        int n;
    };
    for (const Row& r : {Row{0}, Row{1}}) {
        CSimpleTraceData<double> t;
        t.setStart(2.0);
        t.setStop(12.0);
        t.setSize(r.n);
        EXPECT_EQ(t.getX(0), 2.0) << r.n;  // fewer than two points: start
        EXPECT_EQ(t.getX(5), 2.0) << r.n;
        EXPECT_EQ(t.getIfromX(7.0), 0) << r.n;
        EXPECT_EQ(t.getY(0), 0.0) << r.n;
    }

    CBaseTraceData<double> none;  // no sources at all
    EXPECT_EQ(none.getSize(), 0);
    EXPECT_EQ(none.getStart(), 0.0);
    EXPECT_EQ(none.getStop(), 0.0);
    EXPECT_EQ(none.getX(4), 0.0);
    EXPECT_EQ(none.getY(4), 0.0);
    none.setY(0, 1.0);
    none.setStart(3.0);
    EXPECT_EQ(none.getIfromX(1.0), 0);
}

TEST(TraceData, AnXyTraceReadsItsXArrayAndIndexesNothing) {
    CSimpleArrayObj<double> xs, ys;
    xs.setSize(3);
    ys.setSize(3);
    for (int i = 0; i < 3; ++i) {
        xs.CSimpleArray<double>::set(i, 10.0 * i + 1);
        ys.CSimpleArray<double>::set(i, -i);
    }
    CBaseTraceData<double> t;
    t.open(&xs, static_cast<CSimpleBaseObj*>(&xs), &ys, static_cast<CSimpleBaseObj*>(&ys));
    EXPECT_EQ(t.getX(2), 21.0);
    EXPECT_EQ(t.getY(2), -2.0);
    for (double x : {1.0, 11.0, 21.0, -5.0}) EXPECT_EQ(t.getIfromX(x), 0) << x;
    CountingObserver o;
    o.watch(&t);
    xs.set(0, 2.0);  // the array object tells, and so the trace
    EXPECT_EQ(o.updates, 1);
    t.close();
}

TEST(TraceData, FillingTellsNobodyAndAStartChangeTellsOnce) {
    ScreenTrace t;
    CountingObserver o;
    o.watch(&t);
    t.values().setNotification(0);
    for (int i = 0; i < 260; ++i) t.setY(i, 0.5 * i);
    EXPECT_EQ(o.updates, 0) << "setY tells nobody";
    t.notify();  // the producer's one announcement
    EXPECT_EQ(o.updates, 1);
    EXPECT_EQ(t.getY(-1), 0.0);  // the first
    EXPECT_EQ(t.getY(260), 0.5 * 259);  // the last
    t.setStart(1.0);
    EXPECT_EQ(o.updates, 2);
    ASSERT_EQ(o.from.size(), 2u);
    EXPECT_EQ(o.from[1], static_cast<ISubject*>(&t));
    t.setStart(1.0);  // the same value
    t.setStop(260.0);
    EXPECT_EQ(o.updates, 2);

    t.setSize(260);  // the same size keeps the values
    EXPECT_EQ(t.getY(3), 1.5);
    t.setSize(100);  // a new size discards them
    EXPECT_EQ(t.getSize(), 100);
    EXPECT_EQ(t.getY(3), 0.0);

    t.close();
    t.setStop(300.0);
    EXPECT_EQ(o.updates, 2) << "closed: the sources are no longer watched";
}

TEST(TraceData, OpenWithStartStopAndSizeTakesTheirValues) {
    CSimpleTraceData<float> t;
    CSimpleObj<double> start, stop;
    start.set(-10.0);
    stop.set(10.0);
    t.open(start, stop, 21);
    EXPECT_EQ(t.getSize(), 21);
    EXPECT_EQ(t.getStart(), -10.0);
    EXPECT_EQ(t.getX(20), 10.0);
    EXPECT_EQ(t.getIfromX(0.0), 10);
    CountingObserver o;
    o.watch(&t);
    t.setStop(20.0);  // still watched after the members were replaced
    EXPECT_EQ(o.updates, 1);
}

TEST(TraceData, EveryElementTypeMapsAlike) {
    auto check = [](auto& t) {
        t.setStart(0.0);
        t.setStop(10.0);
        t.setSize(10);
        t.setY(9, 7);
        EXPECT_EQ(t.getY(9), 7);
        EXPECT_EQ(t.getIfromX(10.0), 9);
        EXPECT_DOUBLE_EQ(t.getX(9), 10.0);
    };
    CSimpleTraceData<long> l;
    CSimpleTraceData<long long> ll;
    CSimpleTraceData<float> f;
    CSimpleTraceData<double> d;
    check(l);
    check(ll);
    check(f);
    check(d);
}

}  // namespace
