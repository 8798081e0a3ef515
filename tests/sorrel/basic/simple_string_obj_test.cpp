// The editable string: appends counted per call up to the limit, backspace,
// and who is told.
#include <gtest/gtest.h>

#include "sorrel/basic/simple_string_obj.h"
#include "tests/sorrel/basic/counting_observer.h"

namespace {

// Checks the editable string, which grows by append, shrinks by backSpace and is replaced by set.
// A counter beside the text decides whether an append is accepted. An accepted append and a
// backspace notify the observers, whereas set does not.
TEST(SimpleStringObj, NewIsEmpty) {
    CSimpleStringObj s;
    EXPECT_STREQ(s.getString(), "");
    EXPECT_STREQ(s.getName(), "");
    s.setName("file");
    EXPECT_STREQ(s.getName(), "file");
}

TEST(SimpleStringObj, FifteenAppendsThenNoMore) {
    CSimpleStringObj s;
    CountingObserver o;
    o.watch(&s);
    for (int i = 0; i < 15; ++i) s.append("a");
    EXPECT_EQ(std::string(s.get()), std::string(15, 'a'));
    EXPECT_EQ(o.updates, 15);
    // The sixteenth call is dropped without a notice, so the observer's count shows whether an
    // append was accepted.
    s.append("b");
    EXPECT_EQ(std::string(s.get()), std::string(15, 'a'));
    EXPECT_EQ(o.updates, 15);
}

TEST(SimpleStringObj, TheLimitCountsCallsAndBackspaceMakesRoom) {
    CSimpleStringObj s;
    s.setMaxChars(3);
    s.append("ab");  // two characters, one count
    s.append("c");
    s.append("d");
    s.append("e");  // the fourth call: dropped
    EXPECT_STREQ(s.get(), "abcd");
    // Removes the "d" and lowers the count from 3 to 2, so "f" fits and "g" is dropped again.
    s.backSpace();
    s.append("f");
    EXPECT_STREQ(s.get(), "abcf");
    s.append("g");
    EXPECT_STREQ(s.get(), "abcf");
}

TEST(SimpleStringObj, BackspaceOnEmptyStillNotifies) {
    CSimpleStringObj s;
    CountingObserver o;
    o.watch(&s);
    s.backSpace();
    EXPECT_EQ(o.updates, 1);
    s.append("x");
    EXPECT_STREQ(s.get(), "x");
}

TEST(SimpleStringObj, SetReplacesSilentlyAndSetsTheCount) {
    CSimpleStringObj s;
    CountingObserver o;
    o.watch(&s);
    s.set("hello");
    EXPECT_EQ(o.updates, 0);
    // The five characters of "hello" count as five, so ten of these eleven calls are accepted.
    for (int i = 0; i < 11; ++i) s.append("!");
    EXPECT_EQ(std::string(s.get()), "hello" + std::string(10, '!'));
    s.set("a text longer than fifteen");
    EXPECT_STREQ(s.get(), "a text longer than fifteen");
    s.append("x");
    EXPECT_STREQ(s.get(), "a text longer than fifteen");
    // set is not held to the limit: the text has 26 characters. Twelve backspaces leave 14, one
    // below the limit, so a single append fits again.
    for (int i = 0; i < 12; ++i) s.backSpace();
    s.append("x");
    EXPECT_STREQ(s.get(), "a text longer x");
    s.set(nullptr);
    EXPECT_STREQ(s.get(), "");
}

}  // namespace
