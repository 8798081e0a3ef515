// The self test of a USB sensor on channel C: the sensor's own *TST? through
// the pass-through, answered by the simulated sensor.
#include "src/bist/path_tests.h"
#include "tests/src/meas/usb_channel_fixture.h"

namespace {

class UsbSelfTest : public UsbChannelFixture {};

TEST_F(UsbSelfTest, TheSensorsAnswerDecides) {
    struct Case {
        const char* reply;
        bool failed;
    } const cases[] = {{"0", false}, {"1", true}, {"+1", true}};
    attachC();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply);
        answer("*TST?", k.reply);
        const SelfTestResults_t r = selfTestChC();
        EXPECT_EQ(r.failedTest, k.failed);
        EXPECT_EQ(r.numDisplayResultLines, 1);
        EXPECT_STREQ(r.text_s[0], k.failed ? "Failed" : "Passed");
    }
    EXPECT_EQ(count("*TST?"), 3);
}

}  // namespace
