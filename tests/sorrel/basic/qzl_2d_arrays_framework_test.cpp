// The bound two-dimensional arrays on the real framework: elements counted
// from 0 in both indices, the enumeration's request and direct write, pairs
// outside the variable, and the Int32 variant's debug lines.
#include <gtest/gtest.h>

#include <cstring>

#include "sorrel/basic/qzl_2d_arrays.h"
#include "sorrel/basic/simple_obj.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/sorrel/basic/framework_fixture.h"
#include "tests/sorrel/basic/recording_handles.h"
#include "tests/support/output_capture.h"

namespace {
TEST_F(SorrelFramework, TwoDimensionalElementsCountFromZero) {
    CQzlFloat64TwoDArrayObj length;
    length.setQzlHandles(handles);
    length.setIstate(&IST_sense_timeGatingLength, 2, 4);
    CountingObserver o;
    o.watch(&length);
    length.set(1, 3, 0.25);
    EXPECT_EQ(readF64(IST_sense_timeGatingLength, 1 * 4 + 3), 0.25);
    EXPECT_EQ(length.get(1, 3), 0.25);
    EXPECT_GE(o.updates, 1);  // the direct write couples

    RecordingHandles rec(is);
    rec.levels = 2;
    CQzlEnum2DArrayObj mode;
    mode.setQzlHandles(&rec);
    mode.setIstate(&IST_calc_measMode, 5, 2);
    const Se_Fcode fcode = FCOD_fcod_measMode;
    mode.setFcode(&fcode);
    const int stored = mode.get(2, 1);
    mode.set(2, 1, stored);
    EXPECT_TRUE(rec.requests.empty());
    mode.set(2, 1, stored + 1);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].subops, (std::vector<int>{3, 2}));
    EXPECT_EQ(rec.requests[0].value, std::to_string(stored + 1));
    EXPECT_EQ(rec.requests[0].eom, 1);
    mode.evaluateValue(false);
    mode.set(2, 1, stored + 1);
    EXPECT_EQ(rec.requests.size(), 1u);
    const Is_Index flat = is->calcFlatIndex(is, IST_calc_measMode, 2, 2, 1);
    Qzl_GenericEnum v = 0;
    is->safeRead(is, IST_calc_measMode, &v, flat, QZL_TYPE_ENUM);
    EXPECT_EQ(v, stored + 1);
}

// The gate lengths' texts come from the engine through the generated gate
// length function: the current pair as sub-operations (I + 1, J), a given
// pair as (i + 1, j + 1), a pair outside the variable none.
TEST_F(SorrelFramework, TwoDimensionalTextsAreTheEnginesOwn) {
    CQzlFloat64TwoDArrayObj length;
    length.setQzlHandles(handles);
    length.setIstate(&IST_sense_timeGatingLength, 2, 4);
    EXPECT_STREQ(length.getString(), "ERROR");  // no format function yet
    length.setFormatAfun(&AFUN_timeGatingLength1);
    CSimpleObj<long> channel, gate;
    channel.set(1);
    gate.set(3);
    length.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    length.set(1, 2, 0.002);
    length.set(1, 3, 0.25);
    const std::string current = engineFormat(AFUN_timeGatingLength1, 2, 2, 3);
    const std::string given = engineFormat(AFUN_timeGatingLength1, 2, 2, 4);
    EXPECT_NE(current, "");
    EXPECT_NE(current, given);
    EXPECT_EQ(length.getString(), current);
    EXPECT_EQ(length.getString(1, 3), given);
    EXPECT_STREQ(length.getString(2, 0), "");
    EXPECT_STREQ(length.getString(0, 4), "");
}

TEST_F(SorrelFramework, Int32TwoDimensionalAccessLogsAtDebugLevel) {
    OutputCapture out;
    CQzlInt32TwoDArrayObj counts;
    counts.get(0, 0);
    SetV1PrintfLogThresholdLevel(logLevelDebug);
    counts.get(0, 0);  // no handles: nothing
    EXPECT_EQ(out.log().find("CQzlInt32TwoDArray"), std::string::npos);
    counts.setQzlHandles(handles);
    counts.setIstate(&IST_sense_timeGatingLength, 2, 4);
    counts.set(1, 2, 5);
    counts.get(2, 0);
    SetV1PrintfLogThresholdLevel(logLevelFatal);
    const std::string log = out.log();
    EXPECT_NE(log.find("CQzlInt32TwoDArray::set(1,2,5) flat_index=6"), std::string::npos) << log;
    EXPECT_NE(log.find("CQzlInt32TwoDArray::get(2,0)=1987 flat_index=-1"), std::string::npos) << log;
}


TEST_F(SorrelFramework, PairsOutsideTouchNoState) {
    CQzlFloat64TwoDArrayObj length;
    length.setQzlHandles(handles);
    length.setIstate(&IST_sense_timeGatingLength, 2, 4);
    CQzlEnum2DArrayObj mode;
    mode.setQzlHandles(handles);
    mode.setIstate(&IST_calc_measMode, 5, 2);
    mode.evaluateValue(false);
    const auto before = groups();
    EXPECT_EQ(length.get(2, 0), 1987.0);
    length.set(2, 0, 1.0);
    length.set(0, 4, 1.0);
    length.set(-1, 0, 1.0);
    EXPECT_EQ(mode.get(5, 0), 0);
    mode.set(5, 0, 3);
    mode.set(0, -1, 3);
    mode.set(3);  // no index objects: (-1, -1)
    EXPECT_EQ(groups(), before);
}

}  // namespace
