/*
 * Checks two pure text helpers: block_header, which writes '#', the number of digits in the length
 * and then the length (65536 has five digits, hence "#565536"), and escaped, which makes
 * instrument replies printable.
 */
#include <gtest/gtest.h>

#include <string>

#include "upgrader/release_images.h"
#include "upgrader/upgrade_ui.h"

namespace {

TEST(UpgradeTexts, BlockHeaders) {
    const std::pair<std::size_t, const char*> cases[] = {{9, "#19"}, {65536, "#565536"}, {262144, "#6262144"}};
    for (const auto& [length, header] : cases) EXPECT_EQ(block_header(length), header);
}

TEST(UpgradeTexts, RepliesAreEscapedForTheTerminal) {
    // The second row is a terminal's set-title sequence, which must reach the screen as plain
    // characters.
    const std::pair<std::string, const char*> cases[] = {
        {"+0,\"No error\"", "+0,\"No error\""},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a\\b\r\n", "a\\\\b\\r\\n"},
        {std::string("\x7f\xff", 2), "\\x7F\\xFF"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escaped(text), shown);
}

}  // namespace
