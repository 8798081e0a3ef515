/*
 * Checks how NotifierBase files listeners under the bits its EventBase allows and calls them for a
 * single-bit event. The event source is set up first and handed to the notifier, which passes its
 * type on; listeners read the event back from the notifier.
 */
#include "src/common/notifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Events : public EventBase {
public:
    explicit Events(uint32_t masks) {
        UpdateEventMasks(masks);
        SetEventType(BATTERY_EVENTS_TYPE);
    }
};

struct NotifierRecorder : ListenerBase {
    std::vector<uint32_t> seen;
    void eventOccurred(NotifierBase* n) override { seen.push_back(n->GetEvent()); }
};

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override { kernelInit(KernelClock::Virtual); }
    void TearDown() override { kernelShutdown(); }
};

TEST_F(NotifierTest, NewEventBaseIsAllZero) {
    EventBase e;
    EXPECT_EQ(e.event_masks, 0u);
    EXPECT_EQ(e.GetEvent(), 0u);
    EXPECT_EQ(e.GetEventType(), SYSTEM_EVENTS_TYPE);
}

TEST_F(NotifierTest, AttachTable) {
    struct Step {
        uint32_t mask;
        // True only when the attach is wholly new. 0x3 after 0x1 returns false, yet event 0x2 then
        // reaches the listener, so the new bit was taken.
        bool result;
    };
    struct Case {
        const char* what;
        uint32_t masks;
        std::vector<Step> attaches;   // same listener each time
        uint32_t event;
        size_t calls;
    };
    // Masks should run without a gap from bit 0. 0xb has bits 0x1, 0x2 and 0x8 but lacks 0x4, so
    // sets exist for 0x1 and 0x2 only; attaching with 0xb still returns true, though 0x8 calls no
    // one.
    const Case cases[] = {
        {"twice on the same bit: false, still called once", 0x1f, {{0x4, true}, {0x4, false}}, 0x4, 1},
        {"overlapping second attach is false", 0x1f, {{0x1, true}, {0x3, false}}, 0x2, 1},
        {"mask sharing no bit", 0x3, {{0x4, false}}, 0x4, 0},
        {"bits above the first gap get no set", 0xb, {{0xb, true}}, 0x8, 0},
        {"bits below the gap still work", 0xb, {{0xb, true}}, 0x2, 1},
        {"an event of two bits notifies no one", 0x3, {{0x3, true}}, 0x3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Events events(c.masks);
        NotifierBase notifier(&events);
        NotifierRecorder r;
        for (const Step& s : c.attaches) EXPECT_EQ(notifier.attach(s.mask, &r), s.result);
        notifier.notify(c.event);
        EXPECT_EQ(r.seen.size(), c.calls);
        // The event is recorded even when no listener was called for it.
        EXPECT_EQ(notifier.GetEvent(), c.event);
        EXPECT_EQ(notifier.GetEventType(), BATTERY_EVENTS_TYPE);
    }
}

TEST_F(NotifierTest, DetachRemovesNothingAndListenersRunInPointerOrder) {
    Events events(0x3);
    NotifierBase notifier(&events);
    NotifierRecorder pair[2];
    struct Tagged : ListenerBase {
        std::vector<const void*>* order;
        void eventOccurred(NotifierBase*) override { order->push_back(this); }
    } t[2];
    std::vector<const void*> order;
    t[0].order = t[1].order = &order;
    // t[1] is attached first but called second: t[0] has the lower address, and the order follows
    // addresses, not attachment.
    EXPECT_TRUE(notifier.attach(0x1, &t[1]));
    EXPECT_TRUE(notifier.attach(0x1, &t[0]));
    EXPECT_FALSE(notifier.detach(&t[0]));
    notifier.notify(0x1);
    EXPECT_EQ(order, (std::vector<const void*>{&t[0], &t[1]}));
    // The guard was given back by notify and detach: a later attach does not block.
    EXPECT_TRUE(notifier.attach(0x2, &pair[0]));
}

}  // namespace
