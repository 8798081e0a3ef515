// L488 bus operations on the meter and on the emulated bus, with the test's
// root task as the meter's parser.
#include <vector>

#include "qzl/drivers/drvr_os.h"
#include "qzl/qzldrv/l488.h"
#include "qzl/qzldrv/qvib_emul.h"
#include "tests/qzl/qzldrv/inet_fixture.h"

namespace {

class L488Test : public InetDriverTest {
protected:
    void SetUp() override {
        InetDriverTest::SetUp();
        ASSERT_EQ(open(), 0);
    }
    void TearDown() override {
        for (L488_Handle* h : handles) L488_close(h);
        InetDriverTest::TearDown();
    }
    L488_Handle* l488(const char* intf, Qzl_Int32 controller, Qzl_Int32 device, L488_Error* error = nullptr) {
        MemoryHandle m = nullptr;
        void* base = nullptr;
        Qzl_Int32 id = 0, inst = 0, type = 0;
        L488_Error e = 0;
        L488_Handle* h = L488_open(intf, controller, device, &m, &base, &id, &inst, &type, &e);
        if (error) *error = e;
        if (h) handles.push_back(h);
        return h;
    }
    QvibEmul_Handle* bus(L488_Handle* h) { return qvibEmul_handle(h->linkId); }
    std::vector<L488_Handle*> handles;
};

TEST_F(L488Test, OpenGivesTheSessionKindAndChecksTheControllerAddress) {
    struct Case {
        const char* intf;
        Qzl_Int32 controller, device;
        L488_Error error;
        Qzl_Int32 type;
    } cases[] = {
        {"inst0", 21, -1, 0, 1}, {"qvib7", 21, 13, 0, 2}, {"qvib7", 21, -1, 0, 3},
        {"qvib7", 13, -1, 5, 0}, {"qvib7", 31, -1, 5, 0}, {"qvib7", 21, 21, 5, 0},
        {"nosuch", 21, -1, 21, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.intf) + " " + std::to_string(c.controller) + " " + std::to_string(c.device));
        L488_Error e = -1;
        L488_Handle* h = l488(c.intf, c.controller, c.device, &e);
        EXPECT_EQ(e, c.error);
        EXPECT_EQ(h != nullptr, c.error == 0);
        if (h) {
            EXPECT_EQ(h->sessType, c.type);
        }
    }
}

TEST_F(L488Test, WritingToTheMeterAsABusDeviceNeedsAddressing) {
    L488_Handle* h = l488("qvib7", 21, 13);
    ASSERT_NE(h, nullptr);
    Qzl_Int32 count = 2, reason = -1;
    EXPECT_EQ(L488_writeBytes(h, 1000, "AB", &count, &reason, L488_WRITE_WITH_END), 8);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(L488_addressBus(h, 1000, 21, -1, 13, -1), 0);
    count = 2;
    EXPECT_EQ(L488_writeBytes(h, 1000, "AB", &count, &reason, L488_WRITE_WITH_END), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(reason, L488_END_COUNT);
    EXPECT_EQ(readWords(2), wordsOf("AB"));
}

TEST_F(L488Test, ReadingFromAnotherDeviceWaitsTheFullTimeLimit) {
    L488_Handle* h = l488("qvib7", 21, 5);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(L488_addressBus(h, 1000, 5, -1, 21, -1), 0);
    Op op;
    op.fn = [&] {
        Qzl_Int32 count = 10, reason = 0;
        op.result = L488_readBytes(h, 500, op.data, &count, &reason, '\n');
    };
    op.start();
    kernelRunUntilIdle();
    kernelAdvance(std::uint32_t(calculateTicks(500) - 2));
    EXPECT_FALSE(op.done);
    kernelAdvance(3);
    ASSERT_TRUE(op.done);
    EXPECT_EQ(op.result, 15);
}

TEST_F(L488Test, SerialPollOfTheMeterReturnsItsStatusByteAndUnaddressesIt) {
    L488_Handle* h = l488("qvib7", 21, 13);
    ASSERT_NE(h, nullptr);
    inet_sen_set(s(), 0x10);
    inet_spoll_set(s(), 0x10);
    Qzl_UInt8 stb = 0;
    ASSERT_EQ(L488_getStatusByte(h, 1000, 13, -1, &stb), 0);
    EXPECT_EQ(stb, 0x50);
    EXPECT_EQ(bus(h)->instState.talkerState, QVIB_TALK_IDLE);
    EXPECT_EQ(bus(h)->instState.serialPollState, QVIB_SPOLL_IDLE);
    EXPECT_EQ(L488_getStatusByte(h, 1000, 31, -1, &stb), 5);
}

TEST_F(L488Test, RemoteOnABusDeviceHasNoLockoutOnTheInstrumentItHas) {
    L488_Handle* dev = l488("qvib7", 21, 13);
    ASSERT_EQ(L488_remote(dev, 1000, 13, -1), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0x80);
    ASSERT_EQ(L488_goToLocal(dev, 1000, 13, -1), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0x00);
    L488_Handle* inst = l488("inst0", 21, -1);
    ASSERT_EQ(L488_remote(inst, 1000, 0, -1), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0xC0);
    ASSERT_EQ(L488_goToLocal(inst, 1000, 0, -1), 0);
    EXPECT_EQ(entry()->addressStatus & 0xC0, 0x00);
}

TEST_F(L488Test, InterfaceOperationsCheckTheControllerState) {
    L488_Handle* h = l488("qvib7", 21, -1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(L488_passControl(h, 1000, 31, L488_IKVIL_DEVICE_SIDE), 5);
    ASSERT_EQ(L488_passControl(h, 1000, 5, L488_IKVIL_DEVICE_SIDE), 0);
    EXPECT_FALSE(L488_activeControllerQuery(h));
    EXPECT_EQ(L488_lineATN(h, true), 8);
    EXPECT_EQ(L488_setMyAddress(h, 13), 5);
    EXPECT_EQ(L488_setMyAddress(h, 31), 5);
    EXPECT_EQ(L488_setMyAddress(h, 20), 0);
    EXPECT_EQ(L488_myAddressQuery(h), 20);
    EXPECT_TRUE(L488_activeControllerQuery(h));  // a new address resets the controller
    for (int cycles : {3, 6, 11}) EXPECT_EQ(L488_9914_T1Delay(h, cycles), 0);
    for (int cycles : {0, 4, 12}) EXPECT_EQ(L488_9914_T1Delay(h, cycles), 5);
}

TEST_F(L488Test, InstrumentSessionWithoutABusHasNoBusOperations) {
    L488_Handle* h = l488("inst0", 21, -1);
    Qzl_Int32 count = 1, reason = 0;
    EXPECT_EQ(L488_writeBytes(h, 1000, "\x14", &count, &reason, L488_WRITE_WITH_ATN), 8);
    EXPECT_EQ(L488_localLockout(h, 1000), 8);
    EXPECT_EQ(L488_deviceClear(h, 1000), 8);
    EXPECT_EQ(L488_setMyAddress(h, 20), 8);
}

TEST_F(L488Test, ServiceRequestHandlerRunsOnTheLinksThreadAndRemovingANoneIs6) {
    L488_Handle* h = l488("inst0", 21, -1);
    EXPECT_EQ(L488_registerSRQ(h, nullptr, nullptr), 6);
    static int calls;
    calls = 0;
    int cargo = 0;
    auto handler = [](void* c) {
        ++calls;
        EXPECT_NE(c, nullptr);
    };
    ASSERT_EQ(L488_registerSRQ(h, handler, &cargo), 0);
    ASSERT_EQ(L488_registerSRQ(h, handler, &cargo), 0);  // the channel is made again
    inet_sen_set(s(), 0x10);
    inet_spoll_set(s(), 0x10);
    kernelRunUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(L488_registerSRQ(h, nullptr, nullptr), 0);
}

TEST_F(L488Test, InterfaceInterruptsReachTheInterfaceSession) {
    L488_Handle* intf = l488("qvib7", 21, -1);
    static std::vector<int> whys;
    whys.clear();
    ASSERT_EQ(L488_registerINTR(intf, [](L488_WhyCallBack why, void*) { whys.push_back(why); }, nullptr), 0);
    ASSERT_EQ(L488_lineIFC(intf), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(whys, std::vector<int>{8});
    // GET with the controller addressed to listen triggers the interface.
    Qzl_Int32 count = 3, reason = 0;
    ASSERT_EQ(L488_writeBytes(intf, 1000, "\x3F\x35\x08", &count, &reason, L488_WRITE_WITH_ATN), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(whys, (std::vector<int>{8, 4}));
    ASSERT_EQ(L488_registerINTR(intf, nullptr, nullptr), 0);
}

TEST_F(L488Test, AnAbortEndsAReadWaitingInTheLinkWith23) {
    L488_Handle* h = l488("inst0", 21, -1);
    ASSERT_EQ(write(h->linkId, "Q?\n"), 0);
    Op op;
    op.fn = [&] {
        Qzl_Int32 count = 10, reason = 0;
        op.result = L488_readBytes(h, 100000, op.data, &count, &reason, '\n');
    };
    op.start();
    kernelRunUntilIdle();
    ASSERT_FALSE(op.done);
    EXPECT_EQ(L488_abort(h), 0);
    kernelRunUntilIdle();
    ASSERT_TRUE(op.done);
    EXPECT_EQ(op.result, 23);
}

}  // namespace
