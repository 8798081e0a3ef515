#include "src/utils/version.h"

#include "src/utils/build_stamp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Version, TextsOfThisBuild) {
    char buffer[16];
    version_getVersion(buffer);
    EXPECT_STREQ(buffer, "A2.01.02");
    version_getDate(buffer);
    EXPECT_STREQ(buffer, DUO_BUILD_DATE);
    EXPECT_EQ(std::strlen(buffer), 11u) << "as \"Mar  9 2010\"";
    EXPECT_EQ(buffer[3], ' ');
    version_getTime(buffer);
    EXPECT_STREQ(buffer, DUO_BUILD_TIME);
    EXPECT_EQ(std::strlen(buffer), 8u) << "as \"19:09:09\"";
    EXPECT_FALSE(version_isPrototype());
}

TEST(Version, CompareOrdersByLengthThenBytes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"9.9", "10.0", -1},          // the shorter text is the smaller
        {"10.0", "9.9", 1},
        {"A2.01.02", "A2.01.10", -1},
        {"A2.01.10", "A2.01.02", 1},
        {"A2.01.02", "A2.01.02", 0},
        {"", "", 0},
        {"", "1", -1},
        {"3.20", "3.2", 1},
    };
    for (const Case& c : cases) {
        int16_t result = versionCmp(c.a, c.b);
        EXPECT_EQ(sign(result), c.expected) << c.a << " vs " << c.b;
        if (std::strlen(c.a) != std::strlen(c.b)) {
            EXPECT_EQ(result, c.expected);
        }
    }
}

TEST(Version, FindValueInATableKeyedByVersion) {
    static int dflt, one, two, above;
    const versionElement table[] = {
        {"", &dflt}, {"1.0", &one}, {"2.0", &two}, {".", &above},
    };
    struct Case {
        const char* version;
        void* expected;
    } cases[] = {
        {"", &dflt}, {"0.5", &dflt}, {"1.0", &one}, {"1.5", &one},
        {"2.0", &two}, {"3.0", &above}, {"10.0", &above},
    };
    for (const Case& c : cases) EXPECT_EQ(version_findValue(c.version, table), c.expected) << c.version;
}

}  // namespace
