#include "src/common/standin_trace.h"

#include <gtest/gtest.h>

// A trace no one takes stays bounded and keeps its newest milestones in order.
TEST(StandinTrace, WhatNoOneTakesIsBoundedToTheNewest) {
    standin_traceTake();
    constexpr int recorded = 200000;
    for (int i = 0; i < recorded; ++i) standin_trace(std::to_string(i));
    std::vector<std::string> kept = standin_traceTake();
    ASSERT_GE(kept.size(), 2048u);
    ASSERT_LE(kept.size(), 4096u);
    EXPECT_EQ(kept.back(), std::to_string(recorded - 1));
    EXPECT_EQ(kept.front(), std::to_string(recorded - static_cast<int>(kept.size())));
    EXPECT_TRUE(standin_traceTake().empty());
}
