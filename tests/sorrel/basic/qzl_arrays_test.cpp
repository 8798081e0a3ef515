// The bound arrays without a state vector: defaults, element texts, sizes,
// the current index and the element the editor opens.
#include <gtest/gtest.h>

#include <memory>

#include "sorrel/basic/qzl_arrays.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/sorrel/basic/recording_handles.h"

namespace {

// Exercises the four bound array types with recording handles in place of the real framework.
// setIstate gives an array its variable and element count, setQzlHandles routes its requests to
// the recorder, and an active function lets it format text or open an editor. The tests then
// compare the sub-operation list that reached the recorder with the index that was asked for.
// Where an index object is attached, it chooses the element that the calls without an index refer
// to.
const Fp2_AF arraysFormatAF{};
const Fp2_AFPtr arraysAfunFormat = &arraysFormatAF;

TEST(UnboundArrays, FamilyDefaults) {
    CQzlFloat64ArrayObj fa;
    CQzlInt32ArrayObj ia;
    CQzlEnumArrayObj ea;
    CQzlBooleanArrayObj ba;
    EXPECT_EQ(fa.get(1), 666.0);
    EXPECT_EQ(fa.getMin(), 2.666);
    EXPECT_EQ(ia.get(1), 666);
    EXPECT_EQ(ia.getMax(), 2);
    EXPECT_EQ(ea.get(0), 0);
    EXPECT_FALSE(ba.get(0));

}

TEST(BoundArrays, ElementTextsAreSubopIPlusOneInsideTheArray) {
    RecordingHandles rec;
    CQzlBooleanArrayObj b;
    CQzlEnumArrayObj e;
    CQzlInt32ArrayObj i;
    CQzlFloat64ArrayObj f;
    b.setQzlHandles(&rec);
    e.setQzlHandles(&rec);
    i.setQzlHandles(&rec);
    f.setQzlHandles(&rec);
    EXPECT_STREQ(b.getString(0), "");  // no elements bound yet
    // The binding takes the address of a variable pointer. Here that pointer is null, yet the
    // element count passed with it still takes effect.
    const Is_IdStruct* const none = nullptr;
    b.setIstate(&none, 4);
    e.setIstate(&none, 4);
    i.setIstate(&none, 4);
    f.setIstate(&none, 4);
    // Elements are bound now but no format function is, so the text changes from empty to the
    // error word.
    EXPECT_STREQ(b.getString(0), "ERROR");
    for (CQzlBaseObj* o : std::initializer_list<CQzlBaseObj*>{&b, &e, &i, &f}) o->setFormatAfun(&arraysAfunFormat);
    struct Row {
        IArrayObj* a;
        tIndex i;
        const char* text;
    };
    // The texts come from the recorder as format, sub-operation kind, count and values. Index 3
    // must be sent as 3 + 1 = 4, hence "F1/60:1:4". Index 4 of four elements and index -1 yield an
    // empty text instead of a request for sub-operation 5 or 0.
    const Row rows[] = {
        {&b, 3, "F1/60:1:4"}, {&b, 4, ""}, {&b, -1, ""}, {&e, 0, "F1/60:1:1"}, {&e, 4, ""},
        {&i, 2, "F1/60:1:3"}, {&i, -1, ""}, {&f, 0, "F1/60:1:1"}, {&f, 4, ""},
    };
    for (const Row& r : rows) EXPECT_STREQ(r.a->getString(r.i), r.text) << r.i;
    EXPECT_EQ(rec.formatSizes.back(), kQzlOutStrSize);
}

TEST(BoundArrays, SizesAndTheCurrentIndex) {
    CQzlInt32ArrayObj a;
    const Is_IdStruct* const none = nullptr;
    a.setIstate(&none, 4);
    EXPECT_EQ(a.getSize(), 4);
    // The count bound by setIstate wins: neither a larger size nor zero changes what this array
    // reports.
    a.setSize(5);
    EXPECT_EQ(a.getSize(), 4);
    a.setSize(0);
    EXPECT_EQ(a.getSize(), 4);
    CQzlBooleanArrayObj b;
    b.setIstate(&none, 4);
    b.setSize(5);
    // The boolean array answers 0 here where the Int32 array kept 4, so getSize does not tell
    // which elements accept a state: index 3 still does.
    EXPECT_EQ(b.getSize(), 0);
    b.setState(3, STATE_fail);
    EXPECT_EQ(b.getState(3), STATE_fail);
    b.setState(4, STATE_fail);  // the states were sized to 5, the elements are 4
    EXPECT_EQ(b.getState(4), STATE_na);

    CSimpleObj<long> index;
    a.setpIndex(&index, &index, &index);
    struct Row {
        tIndex set, current;
    };
    // The rows share one index, so each starts from the result of the row before. After 3, the
    // request for -1 leaves 3, which shows that a bad index is ignored and not clamped to 0.
    for (const Row& r : {Row{3, 3}, Row{4, 3}, Row{-1, 3}, Row{0, 0}}) {
        a.setCurIndex(r.set);
        EXPECT_EQ(a.getCurIndex(), r.current) << r.set;
    }
}

TEST(BoundArrays, Int32EditsTheElementAtTheCurrentIndex) {
    RecordingHandles rec;
    CQzlInt32ArrayObj a;
    const Is_IdStruct* const none = nullptr;
    a.setIstate(&none, 4);
    a.setQzlHandles(&rec);
    a.setEditAfun(&arraysAfunFormat);
    // No index object is attached yet, so the editor opens on element 0, sent as sub-operation 1.
    a.activate();
    CSimpleObj<long> index;
    index.set(2);
    a.setpIndex(&index, &index, &index);
    a.activate();
    ASSERT_EQ(rec.activations.size(), 2u);
    EXPECT_EQ(rec.activations[0].subops, "60:1:1");
    EXPECT_EQ(rec.activations[1].subops, "60:1:3");
}

// Members of two elements (channels A and B) whose index can name C or D:
// beyond the bound size the array reads as unavailable (STATE_na, the empty
// text) and opens no editor; back inside it reads again.
TEST(BoundArrays, AnIndexBeyondTheBoundSizeLeavesTheArrayUnavailable) {
    RecordingHandles rec;
    CQzlBooleanArrayObj b;
    CQzlEnumArrayObj e;
    CQzlInt32ArrayObj i;
    CQzlFloat64ArrayObj f;
    const Is_IdStruct* const none = nullptr;
    CSimpleObj<long> channel;
    struct Member {
        CQzlBaseObj* obj;
        IArrayObj* array;
    };
    // Each object appears twice because its two bases offer different calls: state and text of the
    // whole object, and state by index.
    const Member members[] = {{&b, &b}, {&e, &e}, {&i, &i}, {&f, &f}};
    b.setIstate(&none, 2);
    e.setIstate(&none, 2);
    i.setIstate(&none, 2);
    f.setIstate(&none, 2);
    for (const Member& m : members) {
        m.obj->setQzlHandles(&rec);
        m.obj->setAfun(&arraysAfunFormat);
        m.array->setpIndex(&channel, &channel, &channel);
    }
    struct Row {
        long channel;
        tState state;
        const char* text;  // through the object's IObj face
        std::size_t activations;
    };
    // The last row returns to 0 after three bad channels, so an array that stayed unavailable
    // would fail there.
    const Row rows[] = {{1, STATE_ok, "F1/50", 1}, {2, STATE_na, "", 0}, {3, STATE_na, "", 0}, {-1, STATE_na, "", 0},
                        {0, STATE_ok, "F1/50", 1}};
    for (const Row& r : rows) {
        channel.set(r.channel);
        for (const Member& m : members) {
            // All four members write to the same recorder, so it is emptied before each one is
            // counted.
            rec.activations.clear();
            rec.requests.clear();
            EXPECT_EQ(m.obj->getState(), r.state) << r.channel;
            EXPECT_EQ(m.array->getState(r.channel), r.state) << r.channel;
            EXPECT_STREQ(m.obj->getString(), r.text) << r.channel;
            m.obj->activate();
            EXPECT_EQ(rec.activations.size(), r.activations) << r.channel;
        }
    }
    b.setState(2, STATE_fail);  // never onto the neighbour's state
    EXPECT_EQ(b.getState(1), STATE_ok);
}

TEST(BoundArrays, AnIndexChangeNotifiesOnce) {
    CSimpleObj<long> index;
    CQzlEnumArrayObj e;
    // One object fills all three parameters, and a change to it must still arrive as a single
    // update.
    e.setpIndex(&index, &index, &index);
    CountingObserver oe;
    oe.watch(&e);
    index.set(1);
    EXPECT_EQ(oe.updates, 1);
}

}  // namespace
