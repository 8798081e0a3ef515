// The virtual front panel's tokens on the virtual clock: a token lives while
// it is used within its idle time, ends after it, and a fifth token ends the
// one unused for longest.
#include "src/web/web_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"

namespace {

class WebTokensTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        webTokensReset();
    }
    void TearDown() override {
        webTokensReset();
        kernelShutdown();
    }
    static uint32_t seconds(int s) { return uint32_t(s) * uint32_t(sysClkRateGet()); }
};

TEST_F(WebTokensTest, ATokenEndsAfterItsIdleTimeAndUseKeepsItLive) {
    const std::string kept = webIssueToken();
    const std::string left = webIssueToken();
    ASSERT_EQ(kept.size(), 32u);
    ASSERT_NE(kept, left);

    kernelAdvance(seconds(WEB_TOKEN_IDLE_S - 1));
    EXPECT_TRUE(webTokenValid(kept));           // its idle time starts again
    kernelAdvance(seconds(2));
    EXPECT_FALSE(webTokenValid(left));          // unused for the whole idle time
    EXPECT_TRUE(webTokenValid(kept));
    kernelAdvance(seconds(WEB_TOKEN_IDLE_S));
    EXPECT_FALSE(webTokenValid(kept));
}

TEST_F(WebTokensTest, AFifthTokenEndsTheOneUnusedForLongest) {
    std::vector<std::string> issued;
    for (int i = 0; i < WEB_TOKENS_LIVE; ++i) {
        issued.push_back(webIssueToken());
        kernelAdvance(seconds(1));
    }
    EXPECT_TRUE(webTokenValid(issued[0]));      // now the second is the oldest
    const std::string fifth = webIssueToken();
    EXPECT_TRUE(webTokenValid(fifth));
    EXPECT_FALSE(webTokenValid(issued[1]));
    for (int i : {0, 2, 3}) EXPECT_TRUE(webTokenValid(issued[i])) << i;
}

TEST_F(WebTokensTest, OnlyAWholeIssuedTokenIsTaken) {
    const std::string token = webIssueToken();
    for (const std::string& bad : {std::string(), token.substr(0, 31), token + "0",
                                   std::string(32, '0'), token.substr(0, 31) + (token[31] == 'a' ? "b" : "a")})
        EXPECT_FALSE(webTokenValid(bad)) << bad;
    EXPECT_TRUE(webTokenValid(token));
}

}  // namespace
