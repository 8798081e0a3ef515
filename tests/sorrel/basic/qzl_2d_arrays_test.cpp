// The bound two-dimensional arrays without a state vector: defaults, the
// texts of the current and of a given element, and the two index objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sorrel/basic/qzl_2d_arrays.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/sorrel/basic/recording_handles.h"

namespace {

const Fp2_AF formatAF{};
const Fp2_AFPtr AFUN_format = &formatAF;

TEST(UnboundTwoDArrays, FamilyDefaults) {
    CQzlFloat64TwoDArrayObj f2;
    CQzlInt32TwoDArrayObj i2;
    CQzlEnum2DArrayObj e2;
    EXPECT_EQ(f2.get(0, 0), 1987.0);
    EXPECT_EQ(f2.getMin(), 2.666);
    EXPECT_EQ(i2.get(0, 0), 1987);
    EXPECT_EQ(i2.getMax(), 42);
    EXPECT_EQ(e2.get(0, 0), 0);
    tIndex ci = 0, cj = 0;
    e2.getCurIndex(&ci, &cj);
    EXPECT_EQ(ci, -1);
    EXPECT_EQ(cj, -1);

}

TEST(TwoDArrays, TextsOfTheCurrentElement) {
    RecordingHandles rec;
    CQzlFloat64TwoDArrayObj f;
    CQzlInt32TwoDArrayObj i;
    CQzlEnum2DArrayObj e;
    const Is_IdStruct* const none = nullptr;
    f.setIstate(&none, 2, 4);
    i.setIstate(&none, 2, 4);
    e.setIstate(&none, 5, 2);
    for (CQzlBaseObj* o : std::initializer_list<CQzlBaseObj*>{&f, &i, &e}) {
        o->setQzlHandles(&rec);
        o->setFormatAfun(&AFUN_format);
    }
    EXPECT_STREQ(f.getString(), "ERROR");  // no index values bound
    CSimpleObj<long> channel, gate;
    channel.set(1);
    gate.set(3);
    f.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    i.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    EXPECT_STREQ(f.getString(), "F1/60:2:2,3");
    EXPECT_STREQ(i.getString(), "F1/60:2:2,4");
    EXPECT_STREQ(static_cast<CQzlBaseObj&>(e).getString(), "F1/50");
    EXPECT_STREQ(f.getString(1, 3), "F1/60:2:2,4");
    EXPECT_STREQ(f.getString(2, 0), "");
    EXPECT_STREQ(e.getString(4, 1), "F1/60:2:5,2");
    EXPECT_STREQ(e.getString(5, 0), "");
    EXPECT_STREQ(e.getString(0, 2), "");
}

// A current pair outside the dimensions (channel C of a member of two
// channels) leaves the array unavailable: STATE_na, the empty text, no
// editor.
TEST(TwoDArrays, ACurrentPairOutsideLeavesTheArrayUnavailable) {
    RecordingHandles rec;
    CQzlFloat64TwoDArrayObj f;  // its second index is the 1-based gate
    CQzlEnum2DArrayObj e;
    const Is_IdStruct* const none = nullptr;
    f.setIstate(&none, 2, 4);
    e.setIstate(&none, 2, 2);
    CSimpleObj<long> channel, second;
    f.setpIndex(&channel, &channel, &channel, &second, &second, &second);
    e.setpIndex(&channel, &channel, &channel, &second, &second, &second);
    for (CQzlBaseObj* o : std::initializer_list<CQzlBaseObj*>{&f, &e}) {
        o->setQzlHandles(&rec);
        o->setAfun(&AFUN_format);
    }
    struct Row {
        long channel, second;
        bool floatShown, enumShown;
    };
    const Row rows[] = {{1, 1, true, true}, {2, 1, false, false}, {1, 4, true, false},
                        {1, 5, false, false}, {1, 0, false, true}, {-1, 1, false, false}};
    for (const Row& r : rows) {
        channel.set(r.channel);
        second.set(r.second);
        const std::string at = std::to_string(r.channel) + "," + std::to_string(r.second);
        EXPECT_EQ(f.getState(), r.floatShown ? STATE_ok : STATE_na) << at;
        EXPECT_EQ(std::string(f.getString()).empty(), !r.floatShown) << at;
        EXPECT_EQ(static_cast<CQzlBaseObj&>(e).getState(), r.enumShown ? STATE_ok : STATE_na) << at;
        EXPECT_EQ(std::string(static_cast<CQzlBaseObj&>(e).getString()).empty(), !r.enumShown) << at;
        rec.activations.clear();
        e.activate();
        EXPECT_EQ(rec.activations.size(), r.enumShown ? 1u : 0u) << at;
    }
}

// One state per element of the variable's 2 x 4; a pair outside is never
// clamped onto a neighbour's state.
TEST(TwoDArrays, ElementStatesCoverTheVariableOnly) {
    CQzlInt32TwoDArrayObj counts;
    const Is_IdStruct* const none = nullptr;
    counts.setIstate(&none, 2, 4);
    auto states = [&counts] {
        std::vector<tState> all;
        for (tIndex i = 0; i < 2; ++i)
            for (tIndex j = 0; j < 4; ++j) all.push_back(counts.getState(i, j));
        return all;
    };
    EXPECT_EQ(states(), std::vector<tState>(8, STATE_ok));
    counts.setState(1, 3, STATE_fail);
    counts.setState(0, 1, STATE_na);
    EXPECT_EQ(counts.getState(1, 3), STATE_fail);
    EXPECT_EQ(counts.getState(0, 1), STATE_na);
    const auto set = states();
    EXPECT_EQ(std::count(set.begin(), set.end(), STATE_ok), 6);
    const struct {
        tIndex i, j;
    } outside[] = {{2, 0}, {0, 4}, {-1, 0}, {0, -1}, {1, 4}, {2, 3}, {-1, 4}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << "(" << c.i << ", " << c.j << ")");
        counts.setState(c.i, c.j, STATE_hidden);
        EXPECT_EQ(states(), set);
        EXPECT_EQ(counts.getState(c.i, c.j), STATE_ok);
    }
    EXPECT_EQ(counts.getState(), STATE_ok);  // the whole object's state apart
    counts.setIstate(&none, 2, 4);             // the same dimensions keep them
    EXPECT_EQ(states(), set);
    counts.setSizeState(4, 2);  // other dimensions: all STATE_ok again
    EXPECT_EQ(counts.getState(0, 1), STATE_ok);
    EXPECT_EQ(counts.getState(3, 1), STATE_ok);
}

TEST(TwoDArrays, DimensionsWithoutElementsHoldNoStates) {
    const struct {
        tIndex i, j;
    } sizes[] = {{0, 4}, {2, 0}, {-1, 3}, {3, -1}, {65536, 65536}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(testing::Message() << c.i << " x " << c.j);
        CQzlFloat64TwoDArrayObj a;
        a.setSizeState(c.i, c.j);
        a.setState(0, 0, STATE_fail);
        EXPECT_EQ(a.getState(0, 0), STATE_ok);
        CSimpleObj<long> i, j;
        i.set(7);
        a.setpIndex(&i, &i, &i, &j, &j, &j);
        a.setCurIndex(0, 0);  // ignored: the array has no element (0, 0)
        EXPECT_EQ(i.get(), 7);
    }
}

// setCurIndex chooses an element of the variable and nothing past it: the
// current-element text then formats the pair the index objects hold.
TEST(TwoDArrays, SetCurIndexChoosesOnlyElementsOfTheVariable) {
    RecordingHandles rec;
    CQzlInt32TwoDArrayObj counts;
    const Is_IdStruct* const none = nullptr;
    counts.setIstate(&none, 2, 4);
    counts.setQzlHandles(&rec);
    counts.setFormatAfun(&AFUN_format);
    CSimpleObj<long> channel, gate;
    counts.setCurIndex(1, 1);  // no index objects: ignored
    counts.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    const struct {
        tIndex i, j;
        long wantI, wantJ;
    } cases[] = {
        {1, 3, 1, 3}, {0, 0, 0, 0}, {1, 2, 1, 2},
        {2, 0, 1, 2},  // one past each dimension, and below: ignored
        {0, 4, 1, 2}, {-1, 1, 1, 2}, {1, -1, 1, 2}, {2, 4, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.i << ", " << c.j << ")");
        counts.setCurIndex(c.i, c.j);
        EXPECT_EQ(channel.get(), c.wantI);
        EXPECT_EQ(gate.get(), c.wantJ);
    }
    tIndex i = -1, j = -1;
    counts.getCurIndex(&i, &j);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);
    EXPECT_STREQ(counts.getString(), "F1/60:2:2,3");

    CQzlEnum2DArrayObj mode;  // only with both index value objects bound
    mode.setIstate(&none, 5, 2);
    mode.setpIndex(&channel, &channel, &channel, nullptr, nullptr, nullptr);
    mode.setCurIndex(0, 0);
    EXPECT_EQ(channel.get(), 1);
}

TEST(TwoDArrays, IndexNamesAreTheIndexObjects) {
    CQzlFloat64TwoDArrayObj length;
    EXPECT_STREQ(length.getIndexName(0), "");
    CSimpleObj<long> channel, gate;
    channel.setName("Channel");
    gate.setName("Gate");
    length.setpIndex(&channel, &channel, &channel, &gate, &gate, &gate);
    EXPECT_STREQ(length.getIndexName(0), "Channel");
    EXPECT_STREQ(length.getIndexName(1), "Gate");
    EXPECT_STREQ(length.getIndexName(2), "");
    EXPECT_STREQ(length.getIndexName(-1), "");
}

// A widget holding the template alone reaches the element texts.
TEST(TwoDArrays, TheTemplateGivesTheElementText) {
    RecordingHandles rec;
    CQzlEnum2DArrayObj mode;
    const Is_IdStruct* const none = nullptr;
    mode.setIstate(&none, 5, 2);
    mode.setQzlHandles(&rec);
    mode.setFormatAfun(&AFUN_format);
    TwoDArray<int>& shown = mode;
    EXPECT_STREQ(shown.getString(4, 1), "F1/60:2:5,2");
    EXPECT_STREQ(shown.getString(5, 1), "");
}

// ---- the coupling registry ------------------------------------------------------------------------

TEST(TwoDArrays, EitherIndexChangeNotifiesOnce) {
    CSimpleObj<long> index, gate;
    CQzlFloat64TwoDArrayObj f;
    f.setpIndex(&index, &index, &index, &gate, &gate, &gate);
    CountingObserver of;
    of.watch(&f);
    index.set(1);
    EXPECT_EQ(of.updates, 1);
    gate.set(3);
    EXPECT_EQ(of.updates, 2);
}

}  // namespace
