// Simple arrays and array objects: the clamped index, sizing, element texts
// and the index object that chooses the element shown.
#include <gtest/gtest.h>

#include "sorrel/basic/array_obj.h"
#include "tests/sorrel/basic/counting_observer.h"

namespace {

// Checks the plain array first, then the array object that adds texts, states, observers and a
// current index. An attached index object drives the array: changing it notifies the array's
// observers, and the current index then names the element to show. close ends that link, open
// restores it, and destruction must end it too. The helper padded builds the expected texts by
// right-aligning a value, so "12" becomes ten spaces and "12", while a longer value stays as it
// is.
std::string padded(const std::string& value, int width = 12) {
    return std::string(value.size() < std::size_t(width) ? width - value.size() : 0, ' ') + value;
}

TEST(SimpleArray, IndicesAreClampedToTheEnds) {
    CSimpleArray<long> a;
    a.setSize(5);
    for (int i = 0; i < 5; ++i) a.set(i, 10 + i);
    // Out-of-range writes land on the nearest end: -3 overwrites element 0 and 9 overwrites
    // element 4.
    a.set(-3, 100);
    a.set(9, 104);
    EXPECT_EQ(a.get(0), 100);
    EXPECT_EQ(a.get(4), 104);
    EXPECT_EQ(a.get(100), 104);
    EXPECT_EQ(a[2], 12);
}

TEST(SimpleArray, ResizingKeepsOnlyTheSameSize) {
    CSimpleArray<double> a;
    a.setSize(5);
    a.set(1, 1.5);
    a.setSize(5);
    EXPECT_EQ(a.get(1), 1.5);
    // A different size starts afresh, so the 1.5 in element 1 is lost even though the array grew.
    a.setSize(6);
    ASSERT_EQ(a.getSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.get(i), 0.0);
    CSimpleArray<tState> states;
    states.setSize(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(states.get(i), STATE_ok);
    CSimpleArray<tString> texts;
    texts.setSize(2);
    texts.set(1, "x");
    EXPECT_EQ(texts.get(0), "");
    EXPECT_EQ(texts.get(1), "x");
}

TEST(SimpleArray, NoElementsNoAccess) {
    CSimpleArray<short> a;
    // An empty array has no end to clamp to, so the write must be dropped and the read must answer
    // zero.
    a.set(0, 7);  // ignored
    EXPECT_EQ(a.get(0), 0);
    // A negative size counts as none and leaves no storage behind.
    a.setSize(-2);
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(a.getpData(), nullptr);
}

TEST(SimpleArrayObj, ElementTextsInTheObjectsFormat) {
    CSimpleArrayObj<double> a;
    a.setSize(4);
    a.set(2, 1.5);
    EXPECT_EQ(a.getString(2), padded("1.5"));
    a.setStringFormat(12, 5, "W");
    a.set(2, 0.0012345);
    // With a unit the value is scaled: 0.0012345 W is shown as 1.2345 mW. The width of 12 covers
    // the number, and the unit follows it.
    EXPECT_EQ(a.getString(2), padded("1.2345") + " mW");
    a.setState(2, STATE_na);
    // Sets the state of the whole object, which is kept apart from the element states: element 2
    // still answers STATE_na.
    a.setState(STATE_hidden);
    EXPECT_EQ(a.getString(2), padded("1.2345") + " mW");  // no state changes the text
    EXPECT_EQ(a.getState(2), STATE_na);
    IArrayObj& whole = a;
    EXPECT_STREQ(whole.getString(), "SIMP GS");
    // The string is a temporary that is gone after this statement, so the object has to keep its
    // own copy of the name.
    a.setName(std::string("values"));
    EXPECT_STREQ(whole.getName(), "values");
}

TEST(SimpleArrayObj, EverySetNotifies) {
    CSimpleArrayObj<long> a;
    a.setSize(2);
    CountingObserver o;
    o.watch(static_cast<CSimpleBaseObj*>(&a));
    a.set(1, 5);
    // Storing the same value again is announced as well, unlike in the simple scalar, which stays
    // silent when nothing changes.
    a.set(1, 5);
    EXPECT_EQ(o.updates, 2);
}

TEST(SimpleArrayObj, StatesBeforeSizingAreIgnored) {
    CSimpleArrayObj<float> a;
    // There is no element yet to hold this state, and it is not remembered for later: sizing
    // starts element 0 at STATE_ok.
    a.setState(0, STATE_fail);
    a.setSize(1);
    EXPECT_EQ(a.getState(0), STATE_ok);
}

TEST(SimpleArrayObj, TheCurrentIndexStaysWithinTheElements) {
    CSimpleArrayObj<long> a;
    a.setSize(4);
    // Even 0 to 3, which lie within the elements, have no effect, because the current index is
    // stored in the index object.
    for (tIndex i : {0, 3, 4, 5, -1}) a.setCurIndex(i);  // nothing bound: every one ignored
    EXPECT_EQ(a.getCurIndex(), 0);

    CSimpleObj<long> index;
    index.setName("channel");
    a.setpIndex(&index, &index, &index);
    struct Row {
        tIndex set;
        tIndex current;
    };
    for (const Row& r : {Row{3, 3}, Row{4, 3}, Row{5, 3}, Row{-1, 3}, Row{0, 0}}) {
        a.setCurIndex(r.set);
        EXPECT_EQ(a.getCurIndex(), r.current) << r.set;
    }
    // The name is that of the attached index object, not of the array.
    EXPECT_STREQ(a.getIndexName(), "channel");
    a.close();
}

TEST(SimpleArrayObj, AnIndexChangeNotifiesOnceAndShowsTheNewElement) {
    CSimpleArrayObj<long> a;
    a.setSize(3);
    a.set(0, 10);
    a.set(2, 12);
    CSimpleObj<long> index;
    a.setpIndex(&index, &index, &index);
    CountingObserver o;
    o.watch(static_cast<CSimpleBaseObj*>(&a));
    index.set(2);
    EXPECT_EQ(o.updates, 1);
    IArrayObj& shown = a;
    EXPECT_EQ(shown.getString(a.getCurIndex()), padded("12"));
}

TEST(SimpleArrayObj, CloseTwiceIsHarmlessAndStopsTheIndexNotices) {
    CSimpleArrayObj<long> a;
    a.setSize(2);
    CSimpleObj<long> index;
    a.setpIndex(&index, &index, &index);
    CountingObserver o;
    o.watch(static_cast<CSimpleBaseObj*>(&a));
    a.close();
    a.close();
    index.set(1);
    EXPECT_EQ(o.updates, 0);
    // Takes up the index given before close again, without another setpIndex. The following set
    // goes from 1 to 0, a real change, so it notifies.
    a.open();
    index.set(0);
    EXPECT_EQ(o.updates, 1);
}

TEST(SimpleArrayObj, DestroyedBeforeItsIndexWithoutClose) {
    CSimpleObj<long> index;
    {
        // The inner scope destroys the array while the index still knows it, so its destructor
        // must withdraw it. Otherwise the set below would call into a dead object.
        CSimpleArrayObj<long> a;
        a.setSize(2);
        a.setpIndex(&index, &index, &index);
    }
    index.set(1);  // reaches no destroyed array
    SUCCEED();
}

}  // namespace
