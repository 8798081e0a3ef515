// Notifications through the callback queues, the status byte and service
// requests to the links.
#include "tests/qzl/qzldrv/inet_fixture.h"

namespace {

using InetCallbacks = InetDriverTest;

struct SrqcLog {
    std::vector<int> values;
    SEM_ID gate = nullptr;  // the first callback waits here when set
    static void notify(Qzl_Int32 value, void* self) {
        auto* log = static_cast<SrqcLog*>(self);
        log->values.push_back(value);
        if (log->gate && log->values.size() == 1) semTake(log->gate, WAIT_FOREVER);
    }
};

TEST_F(InetCallbacks, AnEnabledStatusBitRequestsServiceOnce) {
    ASSERT_EQ(open(), 0);
    SrqcLog log;
    drvr->registerFunction(drvr, "SRQCNotify", SrqcLog::notify, &log);
    s()->vectors->spollEnSet(s(), 0xFF);
    EXPECT_EQ(s()->vectors->spollEnRead(s()), 0xBF);  // never the request bit itself
    s()->vectors->spollEnSet(s(), 0x10);
    s()->vectors->spollSet(s(), 0x10);
    s()->vectors->spollSet(s(), 0x10);
    EXPECT_EQ(s()->vectors->spollRead(s()), 0x50);
    kernelRunUntilIdle();
    EXPECT_EQ(log.values, (std::vector<int>{1}));
    QzlInet_Lid* l = link();
    Qzl_UInt8 stb = 0;
    ASSERT_EQ(qzlinet_readstb(l, 1000, &stb), 0);
    EXPECT_EQ(stb, 0x50);
    ASSERT_EQ(qzlinet_readstb(l, 1000, &stb), 0);
    EXPECT_EQ(stb, 0x10);  // read once, the request is gone
    kernelRunUntilIdle();
    EXPECT_EQ(log.values, (std::vector<int>{1, 0}));
    EXPECT_EQ(status(9), 0);
    EXPECT_EQ(status(Ios_CONNECTION_TYPE), 1);
    EXPECT_EQ(status(Ios_GET_ADDRESS), 13);
}

TEST_F(InetCallbacks, AFullQueueHoldsThePosterAndLosesNothing) {
    ASSERT_EQ(open(), 0);
    SrqcLog log;
    log.gate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    drvr->registerFunction(drvr, "SRQCNotify", SrqcLog::notify, &log);
    s()->vectors->spollEnSet(s(), 0x10);
    ClientTask poster;
    int posted = 0;
    poster.fn = [&] {
        for (int i = 0; i < 20; ++i) {
            s()->vectors->spollSet(s(), 0x10);
            ++posted;
            s()->vectors->spollClear(s(), 0x10);
            ++posted;
        }
    };
    poster.start();
    kernelRunUntilIdle();
    // One notification in the blocked callback, 32 queued, the 34th waits.
    EXPECT_EQ(log.values.size(), 1u);
    EXPECT_EQ(posted, 33);
    EXPECT_FALSE(poster.done);
    semGive(log.gate);
    kernelRunUntilIdle();
    EXPECT_TRUE(poster.done);
    ASSERT_EQ(log.values.size(), 40u);
    for (size_t i = 0; i < log.values.size(); ++i) EXPECT_EQ(log.values[i], i % 2 == 0 ? 1 : 0) << i;
    semDelete(log.gate);
}

TEST_F(InetCallbacks, AStoppedThreadFreesQueuedItemsUnrun) {
    ASSERT_EQ(open(), 0);
    SrqcLog log;
    log.gate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    drvr->registerFunction(drvr, "SRQCNotify", SrqcLog::notify, &log);
    s()->vectors->spollEnSet(s(), 0x10);
    for (int i = 0; i < 3; ++i) {
        s()->vectors->spollSet(s(), 0x10);
        s()->vectors->spollClear(s(), 0x10);
    }
    kernelRunUntilIdle();
    ASSERT_EQ(log.values.size(), 1u);  // in the callback, five queued
    ClientTask closer;
    closer.fn = [&] { closeDriver(); };
    closer.start();
    kernelAdvance(5);
    EXPECT_FALSE(closer.done);  // the close waits for the callback to return
    semGive(log.gate);
    kernelAdvance(5);
    EXPECT_TRUE(closer.done);
    EXPECT_EQ(log.values.size(), 1u);
    semDelete(log.gate);
}

struct SrqLog {
    std::vector<void*> channels;
    static void handler(void* chan, void*) { static_cast<SrqLog*>(chanOwner)->channels.push_back(chan); }
    static void* chanOwner;
};
void* SrqLog::chanOwner = nullptr;

TEST_F(InetCallbacks, AServiceRequestReachesOnlyTheLinkThatEnabledIt) {
    ASSERT_EQ(open(), 0);
    SrqLog log;
    SrqLog::chanOwner = &log;
    QzlInet_Lid* a = link();
    QzlInet_Lid* b = link();
    int chanA = 0, chanB = 0;
    ASSERT_EQ(qzlinet_createIntrChan(a, SrqLog::handler, &chanA), 0);
    ASSERT_EQ(qzlinet_createIntrChan(b, SrqLog::handler, &chanB), 0);
    EXPECT_EQ(qzlinet_createIntrChan(b, SrqLog::handler, &chanB), DRVR_ERR_CHANNEL_ESTABLISHED);
    ASSERT_EQ(qzlinet_enableSrq(a, 1, nullptr), 0);
    s()->vectors->spollEnSet(s(), 0x10);
    s()->vectors->spollSet(s(), 0x10);
    kernelRunUntilIdle();
    EXPECT_EQ(log.channels, (std::vector<void*>{&chanA}));
    EXPECT_EQ(qzlinet_destroyIntrChan(b), 0);
    EXPECT_EQ(qzlinet_destroyIntrChan(b), DRVR_ERR_NO_CHANNEL);
    EXPECT_EQ(qzlinet_enableSrq(b, 1, nullptr), DRVR_ERR_NO_CHANNEL);
    Qzl_Int32 outSize = -1;
    EXPECT_EQ(qzlinet_docmd(a, 1000, 0, 9, 0, nullptr, &outSize, nullptr), DRVR_ERR_PARAMETER);
}

}  // namespace
