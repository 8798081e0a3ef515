// The bound two-dimensional arrays without a state vector: defaults, the
// texts of the current and of a given element, and the two index objects.
#include <gtest/gtest.h>

#include <memory>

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
