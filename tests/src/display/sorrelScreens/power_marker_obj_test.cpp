// The power marker on the real framework: x is the element of a
// two-dimensional state variable that the array's index objects choose,
// written and read at the same pair, its diagnostics in the debug log.
#include <gtest/gtest.h>

#include "src/display/sorrelScreens/power_marker_obj.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/support/output_capture.h"

namespace {

class PowerMarker : public SorrelFramework {
protected:
    void SetUp() override {
        SorrelFramework::SetUp();
        if (HasFatalFailure()) return;
        length.setQzlHandles(handles);
        length.setIstate(&IST_sense_timeGatingLength, 2, 4);
    }
    CQzlFloat64TwoDArrayObj length;  // two channels by four gates
    CSimpleObj<long> gate, channel;
    CSimpleObj<double> power;
};

TEST_F(PowerMarker, WritesAndReadsTheCurrentPairsElement) {
    channel.set(0);
    gate.set(3);
    length.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    length.set(1, 0, 7.0);
    CPowerMarkerObj<double> m;
    m.setpData(&length, &length, &power, &power);
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelDebug);
    m.setX(12.5);
    const double x = m.getX();
    SetV1PrintfLogThresholdLevel(logLevelFatal);
    EXPECT_EQ(readF64(IST_sense_timeGatingLength, 0 * 4 + 3), 12.5);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(length.get(1, 0), 7.0) << "(1, 0) untouched";
    EXPECT_EQ(out.console(), "") << "nothing on standard output";
    const std::string log = out.log();
    EXPECT_NE(log.find("index i: 0, j: 3"), std::string::npos) << log;
    EXPECT_NE(log.find("power marker x(1, 0) = 7"), std::string::npos) << log;
    length.close();
}

TEST_F(PowerMarker, WithoutIndexObjectsNothingIsWritten) {
    CPowerMarkerObj<double> m;
    m.setpData(&length, &length, &power, &power);
    const auto before = groups();
    m.setX(12.5);  // the pair (-1, -1) lies outside the variable
    EXPECT_EQ(groups(), before);
}

TEST_F(PowerMarker, TellsItsObserversOfArrayAndValueOnceOpened) {
    CPowerMarkerObj<double> m;
    CountingObserver seen;
    seen.watch(&m);
    m.open(&length, &length, &power, &power);
    power.set(1.0);
    EXPECT_EQ(seen.updates, 0) << "bound, not watching";
    m.open();
    m.setY(2.0);
    EXPECT_EQ(m.getY(), 2.0);
    length.set(0, 0, 3.0);  // the direct write couples
    EXPECT_GE(seen.updates, 2);
    m.close();
    m.close();
    const int told = seen.updates;
    power.set(4.0);
    EXPECT_EQ(seen.updates, told);
}

TEST(PowerMarkerTypes, UnboundReadsZero) {
    CPowerMarkerObj<long> l;
    CPowerMarkerObj<long long> ll;
    CPowerMarkerObj<float> f;
    l.setX(1.0);
    EXPECT_EQ(l.getX(), 0.0);
    EXPECT_EQ(ll.getY(), 0LL);
    EXPECT_EQ(f.getY(), 0.0f);
}

}  // namespace
