// Simple scalars: engineering notation, the text by state, the buffer each
// task shares per type, copy against assignment and when set notifies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "sorrel/basic/eng_format.h"
#include "sorrel/basic/simple_obj.h"
#include "tests/sorrel/basic/counting_observer.h"

namespace {

// Tests the number formatter by itself and then the scalar objects whose texts follow the same
// rules. The helper eng returns the formatter's output as a string of its own, and objPadded
// builds the right-aligned value to compare it with. For the scalars, the format, unit and state
// together decide what getString returns, and the text lies in a buffer that other objects of the
// same type overwrite. The last tests cover which setters notify and how much of an object a copy
// or an assignment carries over.
std::string eng(double num, const char* units, int width = 12, int precision = 5) {
    char buf[kSimpleStringSize];
    formatEngUnits(buf, sizeof buf, num, units, width, precision);
    return buf;
}

std::string objPadded(const std::string& value, int width = 12) {
    return std::string(value.size() < std::size_t(width) ? width - value.size() : 0, ' ') + value;
}

TEST(FormatEngUnits, ValuePrefixAndUnit) {
    struct Row {
        double num;
        const char* units;
        int width, precision;
        const char* value;
        const char* prefix;
    };
    // The prefix is chosen before rounding, so 999.996 becomes "1000.0" without a prefix and not
    // "1.0000 k". Values too small or too large for the prefixes, such as 1e-20 and 2e18, fall
    // back to an exponent. Decibel values are not scaled and drop trailing zeros: -3.5 stays
    // "-3.5".
    const Row rows[] = {
        {0.0012345, "W", 12, 5, "1.2345", "m"},   {1234.5, "W", 12, 5, "1.2345", "k"},
        {0.0, "W", 12, 5, "0.0000", ""},          {-0.25, "W", 12, 5, "-250.00", "m"},
        {3.3e-18, "W", 12, 5, "3.3000", "a"},     {1e-20, "W", 12, 5, "1.0000e-20", ""},
        {5e15, "W", 12, 5, "5.0000", "EX"},       {2e18, "W", 12, 5, "2.0000e+18", ""},
        {999.996, "W", 12, 5, "1000.0", ""},      {0.99999996, "W", 12, 5, "1000.0", "m"},
        {-3.5, "dBm", 12, 5, "-3.5", ""},         {12.3456789, "dB", 12, 5, "12.346", ""},
        {0.5, "W", 8, 3, "500.", "m"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(eng(r.num, r.units, r.width, r.precision),
                  objPadded(r.value, r.width) + " " + r.prefix + r.units)
            << r.num << " " << r.units;
}

TEST(FormatEngUnits, OnlyDecibelUnitsStayUnscaled) {
    EXPECT_EQ(eng(0.002, "DB"), objPadded("0.002") + " DB");
    EXPECT_EQ(eng(0.002, "dB/div"), objPadded("0.002") + " dB/div");
    // A leading d alone is not enough. Without a following B the unit is scaled like any other, so
    // 0.002 becomes 2.0000 with the prefix m.
    EXPECT_EQ(eng(0.002, "d"), objPadded("2.0000") + " md");
    EXPECT_EQ(eng(0.002, "dx"), objPadded("2.0000") + " mdx");
}

TEST(FormatEngUnits, AWideValueIsCutToItsFifteenCharacters) {
    // Width 20 puts 14 spaces before "1.5000". The value is cut after 15 characters, which leaves
    // the spaces and the "1", and the unit is still added.
    EXPECT_EQ(eng(1.5, "W", 20, 5), std::string(kEngValueChars - 1, ' ') + "1 W");  // of "  ...  1.5000"
    // Room for seven characters and the terminator: six spaces of padding and the "1" of "1.2345".
    char small[8];
    formatEngUnits(small, sizeof small, 0.0012345, "W", 12, 5);
    EXPECT_EQ(std::string(small), std::string(6, ' ') + "1");  // cut to the caller's buffer
}

TEST(SimpleObj, TextByState) {
    CSimpleObj<double> d;
    d.set(2.5);
    struct Row {
        int state;
        std::string text;
    };
    const Row rows[] = {
        {STATE_ok, objPadded("2.5")},          {STATE_pass, objPadded("2.5") + "\xC0"},
        {STATE_fail, objPadded("2.5") + "\xC1"}, {STATE_na, "----"},
        {STATE_questionable, objPadded("2.5") + "*"}, {STATE_hidden, ""},
        {17, "????"},
    };
    for (const Row& r : rows) {
        d.setState(static_cast<tState>(r.state));
        EXPECT_EQ(d.getString(), r.text) << r.state;
    }
    // Back to a state that shows the value, so the dashes below can only come from reset.
    d.setState(STATE_ok);
    d.reset();
    EXPECT_STREQ(d.getString(), "----");
}

TEST(SimpleObj, FormatsOfTheFamily) {
    CSimpleObj<long> l;
    l.set(42);
    EXPECT_EQ(l.getString(), objPadded("42"));
    l.setStringFormat("<%d>");
    EXPECT_STREQ(l.getString(), "<42>");
    CSimpleObj<long long> ll;
    ll.set(1LL << 40);
    // The value 2 to the power of 40 does not fit in 32 bits, so the format has to name the long
    // long type.
    ll.setStringFormat("%lld");
    EXPECT_STREQ(ll.getString(), "1099511627776");
    CSimpleObj<bool> b;
    b.set(true);
    b.setStringFormat(12, 5, "W");
    EXPECT_EQ(b.getString(), objPadded("1.0000") + " W");
    CSimpleObj<tString> t;
    t.set("probe");
    // A string object returns its text unchanged, so the conversion in this format is not applied.
    t.setStringFormat("%d never used");
    EXPECT_STREQ(t.getString(), "probe");
    CSimpleObj<double> wide;
    wide.setStringFormat(400, 5, nullptr);
    EXPECT_EQ(std::strlen(wide.getString()), kSimpleStringSize - 1);  // cut to the buffer
}

TEST(SimpleObj, TheBufferIsSharedPerTypeWithinATask) {
    CSimpleObj<double> a, b;
    a.set(1.0);
    b.set(2.0);
    const char* first = a.getString();
    std::string own;
    // The text is copied into own inside the thread, because the thread's buffer need not outlive
    // it.
    std::thread other([&] { own = b.getString(); });
    other.join();
    EXPECT_EQ(std::string(first), objPadded("1"));  // another task's getString leaves it alone
    EXPECT_EQ(own, objPadded("2"));
    // The result is ignored on purpose. The call is made for its side effect on the buffer that
    // first still points to.
    b.getString();
    EXPECT_EQ(std::string(first), objPadded("2"));  // this task's next one overwrites it
}

TEST(SimpleObj, SetNotifiesOnlyOnAChange) {
    CSimpleObj<double> d;
    CountingObserver o;
    o.watch(&d);
    // A new object already holds 0.0, so this is no change.
    d.set(0.0);
    EXPECT_EQ(o.updates, 0);
    d.set(1.0);
    d.set(1.0);
    EXPECT_EQ(o.updates, 1);
    // NaN is not equal even to itself, so both calls count as changes and the total goes from 1 to
    // 3.
    d.set(NAN);
    d.set(NAN);
    EXPECT_EQ(o.updates, 3);
    d.setEnabled(true);  // also without a change
    EXPECT_EQ(o.updates, 4);
    d.setState(STATE_fail);
    d.setName("n");
    EXPECT_EQ(o.updates, 4);

    CSimpleObj<tString> t;
    // The same observer now watches a second object and its count runs on from 4, so one update
    // gives 5.
    o.watch(&t);
    t.set("a");
    t.set("a");
    EXPECT_EQ(o.updates, 5);
}

TEST(SimpleObj, CopyTakesTheValueAssignmentEverything) {
    CSimpleObj<double> source;
    source.set(0.5);
    source.setName("gate");
    source.setStringFormat(8, 3, "W");
    source.setState(STATE_questionable);
    source.setEnabled(false);
    CountingObserver o;
    o.watch(&source);
    source.setNotification(0);

    // Only the value comes along. The format does not either, so the text is a plain "0.5" and not
    // the scaled "500. mW".
    CSimpleObj<double> copy(source);
    EXPECT_EQ(copy.get(), 0.5);
    EXPECT_EQ(copy.getName(), nullptr);
    EXPECT_EQ(copy.getState(), STATE_ok);
    EXPECT_TRUE(copy.getEnabled());
    EXPECT_EQ(copy.getString(), objPadded("0.5"));
    copy.set(0.25);
    EXPECT_EQ(o.updates, 0);  // no observers came along

    CSimpleObj<double> assigned;
    // Assigns to an existing object. Written as an initialisation it would be the copy tested
    // above.
    assigned = source;
    EXPECT_EQ(o.updates, 0);  // nobody told
    EXPECT_EQ(assigned.get(), 0.5);
    ASSERT_NE(assigned.getName(), nullptr);
    EXPECT_NE(assigned.getName(), source.getName());  // its own copy
    EXPECT_STREQ(assigned.getName(), "gate");
    // Value, unit and state all show here: 0.5 W in width 8 with three digits gives "500. mW", and
    // the questionable state adds the star.
    EXPECT_EQ(assigned.getString(), objPadded("500.", 8) + " mW*");
    EXPECT_FALSE(assigned.getEnabled());
    assigned.set(0.75);
    EXPECT_EQ(o.updates, 0);  // the switch came along, off
    assigned.setNotification(1);
    // The observer was attached only to source, so this update proves that assignment copied the
    // list of observers.
    assigned.set(0.8);
    EXPECT_EQ(o.updates, 1);  // and so did the observer
    source.setName(nullptr);
    EXPECT_STREQ(assigned.getName(), "gate");
}

}  // namespace
