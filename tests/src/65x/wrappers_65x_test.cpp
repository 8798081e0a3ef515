// The emulation's semaphore wrapper: 1 and 2 give their semaphore, any
// other value gives none.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/process_signals.h"

namespace {

// Checks wLangSwitchSem against real kernel semaphores. SetUp starts the kernel first and creates
// both semaphores empty; TearDown deletes them before the kernel shuts down. Each case calls the
// wrapper once and then polls both semaphores.
class LangSwitchSem : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        LanguageSwitchSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        SCPIParserDataSending = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }
    void TearDown() override {
        semDelete(LanguageSwitchSemaphore);
        semDelete(SCPIParserDataSending);
        LanguageSwitchSemaphore = SCPIParserDataSending = nullptr;
        kernelShutdown();
    }
    // The poll also takes the semaphore, so whatever one case gave is used up and the next case
    // starts with both empty again.
    static bool given(SEM_ID sem) { return semTake(sem, NO_WAIT) == OK; }
};

TEST_F(LangSwitchSem, OnlyOneAndTwoGiveTheirSemaphore) {
    struct Case {
        int which;
        bool languageSwitch, dataSending;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}, {-1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        wLangSwitchSem(c.which);
        EXPECT_EQ(given(LanguageSwitchSemaphore), c.languageSwitch);
        EXPECT_EQ(given(SCPIParserDataSending), c.dataSending);
    }
}

}  // namespace
