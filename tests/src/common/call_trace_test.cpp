#include "tests/support/call_trace.h"

#include <gtest/gtest.h>

// A trace no one takes stays bounded and keeps its newest calls in order.
TEST(CallTrace, WhatNoOneTakesIsBoundedToTheNewest) {
    callTrace_take();
    constexpr int noted = 200000;
    for (int i = 0; i < noted; ++i) callTrace_note(std::to_string(i));
    std::vector<std::string> kept = callTrace_take();
    ASSERT_GE(kept.size(), 2048u);
    ASSERT_LE(kept.size(), 4096u);
    EXPECT_EQ(kept.back(), std::to_string(noted - 1));
    EXPECT_EQ(kept.front(), std::to_string(noted - static_cast<int>(kept.size())));
    EXPECT_TRUE(callTrace_take().empty());
}
