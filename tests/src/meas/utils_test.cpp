// The name and text helpers, on strings in buffers sized as the callers'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "src/meas/utils.h"

namespace {

// Only blanks go, wherever they stand; a tab is kept.
TEST(TextHelpers, RemoveSpaces) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a b c", "abc"}, {"   ", ""}, {"", ""}, {"a\tb ", "a\tb"}, {" CAL1 ", "CAL1"}};
    for (const auto& c : cases) {
        char s[32];
        std::strcpy(s, c.in);
        removeSpaces(s);
        EXPECT_STREQ(s, c.out) << '\'' << c.in << '\'';
    }
}

// A blank is added only at an end that lacks one. The empty string gets one blank, not two, since
// that blank is both its first and last character.
TEST(TextHelpers, AddLeadingAndTrailingSpaces) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"CAL1", " CAL1 "}, {" CAL1", " CAL1 "}, {"CAL1 ", " CAL1 "}, {"", " "}, {" ", " "},
                 {" CAL1 ", " CAL1 "}, {"a", " a "}};
    for (const auto& c : cases) {
        char s[32];
        std::strcpy(s, c.in);
        addLeadingAndTrailingSpaces(s);
        EXPECT_STREQ(s, c.out) << '\'' << c.in << '\'';
    }
}

// 252 characters still get both blanks; a longer string is cut to 252 and
// nothing is written past the result (the caller's bytes beyond stay).
TEST(TextHelpers, AddLeadingAndTrailingSpacesStaysInItsBuffer) {
    for (size_t length : {size_t(251), size_t(252), size_t(253), size_t(400)}) {
        // The marks after the terminator play the caller's further bytes; with 251 or 252
        // characters the two added blanks push the result over the first two marks.
        std::string original = std::string(length, 'x') + '\0' + std::string(8, '#');
        std::string buffer = original;
        addLeadingAndTrailingSpaces(buffer.data());
        size_t kept = std::min(length, size_t(252));
        EXPECT_EQ(std::string(buffer.c_str()), " " + std::string(kept, 'x') + " ") << length;
        // Text, two blanks and terminator take kept + 3 bytes: for 400 characters that is indexes
        // 0 to 254, so the old text from 255 on must survive.
        EXPECT_EQ(buffer.substr(kept + 3), original.substr(kept + 3)) << length;
    }
}

// Letters, digits and underscores pass up to 12 characters, and so does the empty name.
TEST(TextHelpers, ValidName) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"Table_01", true}, {"", true},          {"abcdefghijkl", true}, {"abcdefghijklm", false},
                 {"a-b", false},     {"a b", false},      {"Z9_z", true},         {"caf\xe9", false}};
    for (const auto& c : cases) EXPECT_EQ(validName(c.name), c.valid) << c.name;
}

// The count limits the change to the first characters; a count of 0 changes nothing, and a hyphen
// passes through unaltered.
TEST(TextHelpers, CaseOfAPrefix) {
    char s[] = "ABC";
    downCase(s, 2);
    EXPECT_STREQ(s, "abC");
    char t[] = "abc-d";
    upCase(t, 5);
    EXPECT_STREQ(t, "ABC-D");
    char u[] = "AbC";
    downCase(u, 0);
    EXPECT_STREQ(u, "AbC");
}

}  // namespace
