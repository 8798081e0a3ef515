// Service requests over the VXI-11 interrupt channel, to a callback server of
// the test's own.
#include "tests/qzl/kvil_lan/callback_server.h"
#include "tests/qzl/kvil_lan/vxi11_fixture.h"

namespace {
constexpr unsigned long ANOTHER_HOST = 0x0A010203;  // 10.1.2.3

class Vxi11CallbackTest : public Vxi11Test {
protected:
    long createIntrChan(CLIENT* c, unsigned short cbPort, unsigned long prog = DEVICE_INTR,
                        unsigned long host = INADDR_LOOPBACK) {
        return call([=] {
            Device_RemoteFunc f{host, cbPort, prog, 1, DEVICE_TCP};
            Device_Error* r = create_intr_chan_1(&f, c);
            return r ? r->error : -1L;
        });
    }
    long destroyIntrChan(CLIENT* c) {
        return call([=] {
            Device_Error* r = destroy_intr_chan_1(nullptr, c);
            return r ? r->error : -1L;
        });
    }
    long enableSrq(CLIENT* c, long lid, bool on, const std::string& handle) {
        return call([=] {
            Device_EnableSrqParms p{lid, on, {u_int(handle.size()), const_cast<char*>(handle.data())}};
            Device_Error* r = device_enable_srq_1(&p, c);
            return r ? r->error : -1L;
        });
    }
    // The meter's parser sets an enabled status bit: the driver requests service.
    void requestService() {
        inet_sen_set(s(), 0x10);
        inet_spoll_set(s(), 0x10);
        kernelRunUntilIdle();
    }
    void serviceDone() {
        inet_spoll_clear(s(), 0x10);
        kernelRunUntilIdle();
    }
};
}  // namespace

TEST_F(Vxi11CallbackTest, OneServiceRequestReachesTheChannelWithTheLastHandle) {
    CallbackServer cb;
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ASSERT_EQ(l.error, 0);
    ASSERT_EQ(enableSrq(c, l.lid, true, "first"), 0);
    ASSERT_EQ(enableSrq(c, l.lid, true, "0123456789"), 0);
    requestService();  // no channel yet: dropped
    serviceDone();
    EXPECT_EQ(enableSrq(c, l.lid + 1000, true, "x"), 4);
    EXPECT_EQ(createIntrChan(c, cb.port, LAN_CB), 8);
    EXPECT_EQ(createIntrChan(c, cb.port, DEVICE_INTR, ANOTHER_HOST), 5);  // only the client's own address
    EXPECT_EQ(createIntrChan(c, cb.port), 0);
    EXPECT_EQ(createIntrChan(c, cb.port), 29);
    requestService();
    ASSERT_TRUE(runUntil([&] { return !cb.calls().empty(); }));
    EXPECT_EQ(call([&] {
        Device_GenericParms p{l.lid, 0, 0, 1000};
        return device_readstb_1(&p, c)->stb & 0x50;
    }), 0x50);
    EXPECT_EQ(destroyIntrChan(c), 0);
    ASSERT_TRUE(runUntil([&] { return cb.closed() == 1; }));  // every call sent before is read
    std::vector<CallbackServer::Call> calls = cb.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].prog, unsigned(DEVICE_INTR));
    EXPECT_EQ(calls[0].proc, unsigned(device_intr_srq));
    EXPECT_EQ(calls[0].handle, "0123456789");
    EXPECT_EQ(destroyIntrChan(c), 6);
    EXPECT_EQ(createIntrChan(c, cb.port), 0);  // again after the destroy
}

TEST_F(Vxi11CallbackTest, DisabledOrUnreachableChannelsSendNothing) {
    CallbackServer cb;
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    unsigned short closedPort = 0;
    {
        CallbackServer gone(false);
        closedPort = gone.port;
    }
    EXPECT_EQ(createIntrChan(c, closedPort), 18);  // nobody listens
    ASSERT_EQ(createIntrChan(c, cb.port), 0);
    ASSERT_EQ(enableSrq(c, l.lid, true, "h"), 0);
    ASSERT_EQ(enableSrq(c, l.lid, false, "off"), 0);
    requestService();
    ASSERT_EQ(destroyIntrChan(c), 0);
    ASSERT_TRUE(runUntil([&] { return cb.closed() == 1; }));
    EXPECT_TRUE(cb.calls().empty());
}

// One client's callback server accepts nothing and reads nothing; another
// client's still gets its call, and the meter serves on.
TEST_F(Vxi11CallbackTest, AStalledCallbackServerDelaysNoOtherClient) {
    CallbackServer stalled(false), good;
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    ASSERT_EQ(createIntrChan(a, stalled.port), 0);
    ASSERT_EQ(createIntrChan(b, good.port), 0);
    ASSERT_EQ(enableSrq(a, la.lid, true, "A"), 0);
    ASSERT_EQ(enableSrq(b, lb.lid, true, "B"), 0);
    for (int i = 0; i < 3; ++i) {
        requestService();
        serviceDone();
    }
    ASSERT_TRUE(runUntil([&] { return good.calls().size() == 3; }));
    for (const CallbackServer::Call& k : good.calls()) EXPECT_EQ(k.handle, "B");
    EXPECT_EQ(write(a, la.lid, "*CLS\n"), 0);
    EXPECT_EQ(readInput(5), "*CLS\n");
}

// Callbacks that no longer fit into a stalled client's connection close its
// channel (the client may then open a new one) instead of waiting.
TEST_F(Vxi11CallbackTest, ACallbackThatDoesNotFitClosesTheChannel) {
    CallbackServer stalled(false, 2048), good;
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ASSERT_EQ(createIntrChan(c, stalled.port), 0);
    ASSERT_EQ(enableSrq(c, l.lid, true, std::string(40, 'h')), 0);
    bool closed = false;
    for (int round = 0; round < 100 && !closed; ++round) {
        for (int i = 0; i < 50; ++i) {
            requestService();
            serviceDone();
        }
        closed = createIntrChan(c, good.port) == 0;
    }
    ASSERT_TRUE(closed);
    requestService();
    ASSERT_TRUE(runUntil([&] { return good.calls().size() == 1; }));
    EXPECT_EQ(good.calls()[0].handle, std::string(40, 'h'));
}

// A client that leaves with its channel open: the channel goes with it.
TEST_F(Vxi11CallbackTest, TheChannelGoesWithItsClient) {
    CallbackServer cb;
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ASSERT_EQ(createIntrChan(c, cb.port), 0);
    ASSERT_EQ(enableSrq(c, l.lid, true, "h"), 0);
    clnt_destroy(c);
    clients.clear();
    ASSERT_TRUE(runUntil([&] { return cb.closed() == 1 && lan_availServers() == 20; }));
}
