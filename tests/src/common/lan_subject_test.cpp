/*
 * Checks how LanSubject files observers under event bits and calls them for an event. Each test
 * makes its subject after the virtual kernel is up and drops it before the kernel goes down.
 */
#include "src/common/lan_subject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorder : LanObserver {
    std::vector<uint32_t> seen;
    // Update() isn't handed the event, so Notify() must store it before calling anyone.
    void Update(LanSubject* s) override { seen.push_back(s->GetEvent()); }
};

class LanSubjectTest : public ::testing::Test {
protected:
    void SetUp() override { kernelInit(KernelClock::Virtual); }
    void TearDown() override { kernelShutdown(); }
};

TEST_F(LanSubjectTest, NewSubjectReportsTheMask) {
    LanSubject s;
    // Before the first Notify() this is the mask of all 14 event bits, 0x1 to 0x2000, not 0.
    EXPECT_EQ(s.GetEvent(), 0x3fffu);
}

TEST_F(LanSubjectTest, AttachAndNotifyTable) {
    struct Step {
        uint32_t mask;
        // False doesn't mean nothing happened: 0x6 after 0x5 meets 0x4 already held and returns
        // false, yet 0x2 is added.
        bool result;
    };
    struct Case {
        const char* what;
        std::vector<Step> attaches;
        std::vector<uint32_t> notified;
        std::vector<uint32_t> seen;
    };
    const Case cases[] = {
        {"0x5 puts it into 0x1 and 0x4 only", {{0x5, true}}, {0x1, 0x2, 0x4}, {0x1, 0x4}},
        {"second attach with 0x4 is false, held once", {{0x5, true}, {0x4, false}}, {0x4}, {0x4}},
        {"0x6 after 0x5 is false but adds 0x2", {{0x5, true}, {0x6, false}}, {0x2, 0x4}, {0x2, 0x4}},
        {"mask outside the events", {{0x4000, false}}, {0x4000}, {}},
        {"two bits at once call nobody", {{0x3fff, true}}, {0x3, 0x0, 0x3fff}, {}},
        {"the last event bit", {{0x2000, true}}, {0x2000}, {0x2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanSubject s;
        Recorder r;
        for (const Step& st : c.attaches) EXPECT_EQ(s.Attach(st.mask, &r), st.result);
        for (uint32_t e : c.notified) {
            s.Notify(e);
            EXPECT_EQ(s.GetEvent(), e);  // recorded even when nobody is called
        }
        EXPECT_EQ(r.seen, c.seen);
    }
}

TEST_F(LanSubjectTest, DetachKeepsTheObserver) {
    LanSubject s;
    Recorder a, b;
    EXPECT_TRUE(s.Attach(0x7, &a));
    EXPECT_TRUE(s.Attach(0x7f, &b));
    // The call returns false and a is still notified below, so an observer has to outlive the
    // subject's last Notify(). 0x40 lies outside a's mask 0x7 and reaches b alone.
    EXPECT_FALSE(s.Detach(&a));
    s.Notify(LanSubject::EVENT_NETWORK_RESTARTING);
    s.Notify(LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED);
    EXPECT_EQ(a.seen, std::vector<uint32_t>{0x2});
    EXPECT_EQ(b.seen, (std::vector<uint32_t>{0x2, 0x40}));
    EXPECT_EQ(s.GetEvent(), 0x40u);
}

}  // namespace
