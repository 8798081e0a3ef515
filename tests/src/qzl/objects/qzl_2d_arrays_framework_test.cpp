// The bound two-dimensional arrays on the real framework: elements counted
// from 0 in both indices, the enumeration's request and direct write, pairs
// outside the variable, and the Int32 variant's debug lines.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "include/meas_types.h"
#include "sorrel/basic/qzl_2d_arrays.h"
#include "sorrel/basic/simple_obj.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/qzl/objects/framework_fixture.h"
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

// The Int32 variant counts both index values from 0: its current text is
// the engine's for sub-operations (I + 1, J + 1), where the Float64 one on
// the same function and indices formats (I + 1, J).
TEST_F(SorrelFramework, Int32CurrentTextIsTheEnginesForBothIndicesPlusOne) {
    CQzlInt32TwoDArrayObj counts;
    CQzlFloat64TwoDArrayObj length;
    CSimpleObj<long> channel, gate;
    channel.set(0);
    gate.set(2);
    for (CQzlBaseObj* o : std::initializer_list<CQzlBaseObj*>{&counts, &length}) {
        o->setQzlHandles(handles);
        o->setFormatAfun(&AFUN_timeGatingLength1);
    }
    counts.setIstate(&IST_sense_timeGatingLength, 2, 4);
    length.setIstate(&IST_sense_timeGatingLength, 2, 4);
    counts.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    length.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    length.set(0, 1, 0.002);
    length.set(0, 2, 0.25);
    const std::string both = engineFormat(AFUN_timeGatingLength1, 2, 1, 3);
    const std::string second = engineFormat(AFUN_timeGatingLength1, 2, 1, 2);
    ASSERT_NE(both, second);
    EXPECT_EQ(counts.getString(), both);
    EXPECT_EQ(length.getString(), second);
    EXPECT_EQ(counts.getString(0, 2), both);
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

// The Int32 variant and the element helpers on the same 2 x 4: the pair
// (2, 0) lies one past the first dimension, where an unchecked flat index
// would be element 8, the next variable's first.
TEST_F(SorrelFramework, Int32PairsOutsideAndElementHelpersTouchNoState) {
    CQzlInt32TwoDArrayObj counts;
    counts.setQzlHandles(handles);
    counts.setIstate(&IST_sense_timeGatingLength, 2, 4);
    CSimpleObj<long> channel, gate;
    counts.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    const auto before = groups();
    const struct {
        long i, j;
    } outside[] = {{2, 0}, {0, 4}, {-1, 0}, {0, -1}, {1, 4}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << "(" << c.i << ", " << c.j << ")");
        EXPECT_EQ(counts.get(c.i, c.j), 1987);
        EXPECT_EQ(counts[c.i][c.j], 1987);
        counts.set(c.i, c.j, 77);
        counts.setState(c.i, c.j, STATE_fail);
        counts.setCurIndex(c.i, c.j);
        EXPECT_EQ(groups(), before);
    }
    counts.setState(1, 3, STATE_fail);
    counts.setCurIndex(1, 3);
    EXPECT_EQ(groups(), before);  // states and indices live in the objects
    EXPECT_EQ(channel.get(), 1);
    EXPECT_EQ(gate.get(), 3);
}

// a[i][j] reads the element get (i, j) reads.
TEST_F(SorrelFramework, TheSubscriptReadsTheElement) {
    CQzlFloat64TwoDArrayObj length;
    length.setQzlHandles(handles);
    length.setIstate(&IST_sense_timeGatingLength, 2, 4);
    length.set(0, 2, 0.125);
    length.set(1, 3, 0.25);
    EXPECT_EQ(length[0][2], 0.125);
    EXPECT_EQ(length[1][3], 0.25);
    EXPECT_EQ(length[1][3], readF64(IST_sense_timeGatingLength, 1 * 4 + 3));
    EXPECT_EQ(length[2][0], 1987.0);
}

// The measurement mode per window and feed through the real evaluator and
// its handler: the element the sub-operations name changes, the rest of the
// variable does not, and the observers hear of it through the group signal.
TEST_F(SorrelFramework, EnumTwoDimensionalSetRunsTheRealCommand) {
    CQzlEnum2DArrayObj mode;
    mode.setQzlHandles(handles);
    mode.setIstate(&IST_calc_measMode, 5, 2);
    mode.setFcode(&FCOD_fcod_measMode);
    CountingObserver o;
    o.watch(&mode);
    auto elements = [this] {
        std::vector<Qzl_GenericEnum> all;
        for (int w = 0; w < 5; ++w)
            for (int f = 0; f < 2; ++f) {
                Qzl_GenericEnum v = -1;
                is->safeRead(is, IST_calc_measMode, &v, is->calcFlatIndex(is, IST_calc_measMode, 2, w, f),
                             QZL_TYPE_ENUM);
                all.push_back(v);
            }
        return all;
    };
    auto want = elements();
    const Qzl_GenericEnum next = want[2 * 2 + 1] == PEAK ? AVERAGE : PEAK;
    mode.set(2, 1, next);
    want[2 * 2 + 1] = next;
    EXPECT_EQ(elements(), want);
    EXPECT_EQ(mode.get(2, 1), next);
    EXPECT_GE(o.updates, 1);
    const int told = o.updates;
    const auto before = groups();
    mode.set(2, 1, next);  // equal: nothing evaluated, nothing told
    EXPECT_EQ(o.updates, told);
    EXPECT_EQ(groups(), before);
    mode.set(5, 0, next);  // outside the 5 x 2
    mode.set(0, 2, next);
    EXPECT_EQ(groups(), before);
    EXPECT_EQ(o.updates, told);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
