// The display-list lock's record of its holder: "L <function>" while held,
// 'U' in its first place once given back, a long name cut to the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/display/display_lock.h"
#include "tests/src/display/display_fixture.h"

namespace {

TEST_F(DisplayCore, TheLockRecordsItsHolderCutToTheRecord) {
    const std::string longName(300, 'x');
    const struct {
        const char* name;
        std::string held;
    } cases[] = {
        {"drawLines", "L drawLines"},
        {"", "L "},
        {longName.c_str(), "L " + std::string(LAST_FUNCTION_SIZE - 3, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.size());
        {
            DisplayListLock held(c.name);
            EXPECT_EQ(std::string(displayLock_lastFunction()), c.held);
            EXPECT_EQ(displayLock_holder(), taskIdSelf());
        }
        EXPECT_EQ(std::string(displayLock_lastFunction()), "U" + c.held.substr(1));
        EXPECT_EQ(displayLock_holder(), 0);
    }
}

}  // namespace
