// The emulated GPIB bus: bus commands and line signals through the
// interface-function machines of the controller (21) and the meter (13).
#include <vector>

#include "qzl/qzldrv/qvib_emul.h"
#include "tests/qzl/qzldrv/inet_fixture.h"

namespace {

class EmulatedBus : public InetDriverTest {
protected:
    void SetUp() override {
        InetDriverTest::SetUp();
        ASSERT_EQ(open(), 0);
        lid = link("qvib7");
        ASSERT_NE(lid, nullptr);
        ASSERT_EQ(qvibEmul_open(lid, 21, 13), 0);
        bus = qvibEmul_handle(lid);
    }
    // Parses the bytes; the actions of the last one.
    std::pair<int, int> cmds(std::vector<int> bytes) {
        std::int32_t inst = 0, cntrl = 0;
        for (int b : bytes) qvibEmul_parseCmd(lid, std::uint8_t(b), &inst, &cntrl);
        return {inst, cntrl};
    }
    std::pair<int, int> sig(int s) {
        std::int32_t inst = 0, cntrl = 0;
        qvibEmul_parseSignal(lid, s, &inst, &cntrl);
        return {inst, cntrl};
    }
    QzlInet_Lid* lid = nullptr;
    QvibEmul_Handle* bus = nullptr;
};

TEST_F(EmulatedBus, StartsWithAnActiveSystemControllerAndRenAsserted) {
    EXPECT_EQ(bus->cntrlState.activeCntrlrState, 0x73);
    EXPECT_EQ(bus->cntrlState.systemCntrlrState, 0x82);
    EXPECT_EQ(bus->instState.activeCntrlrState, 0x71);
    EXPECT_EQ(bus->cntrlState.busStatus, 0x21);
    EXPECT_EQ(bus->instState.busStatus, 0x21);
    EXPECT_EQ(entry()->qvibEmulHandle, bus);
    QzlInet_Lid* other = link("inst0");
    EXPECT_TRUE(qvibEmul_Needed(other));  // the entry's bus is shared
    EXPECT_EQ(qvibEmul_handle(other), bus);
}

TEST_F(EmulatedBus, ListenAddressWithRenMakesTheInstrumentRemote) {
    EXPECT_EQ(cmds({0x3F, 0x20 + 13}), std::make_pair(1, 0));
    EXPECT_EQ(bus->instState.remoteLocalState, 0x43);
    EXPECT_EQ(bus->instState.addressStatus & 0x84, 0x84);
}

TEST_F(EmulatedBus, ClearAndTriggerFollowTheListenerState) {
    struct Case {
        const char* name;
        std::vector<int> bytes;
        int instAction;
    } cases[] = {
        {"DCL unaddressed", {0x3F, 0x14}, 9},
        {"DCL addressed", {0x3F, 0x2D, 0x14}, 9},
        {"SDC unaddressed", {0x3F, 0x04}, 0},
        {"SDC addressed", {0x3F, 0x2D, 0x04}, 9},
        {"GET unaddressed", {0x3F, 0x08}, 0},
        {"GET addressed", {0x3F, 0x2D, 0x08}, 11},
        {"secondary address", {0x3F, 0x6D}, 0},
        {"parallel poll configure", {0x05}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmds(c.bytes).first, c.instAction);
    }
}

TEST_F(EmulatedBus, SerialPollEnableThenTalkAddressThenAtnReleasedIsSerialPollActive) {
    sig(18);
    cmds({0x18, 0x40 + 13});
    EXPECT_EQ(sig(19).first, 12);
    EXPECT_EQ(bus->instState.talkerState, 4);
    sig(18);
    cmds({0x19, 0x5F});
    EXPECT_EQ(bus->instState.talkerState, 1);
    EXPECT_EQ(bus->instState.serialPollState, 0x11);
}

TEST_F(EmulatedBus, TakeControlWithTheInstrumentTalkerGivesItControl) {
    EXPECT_EQ(cmds({0x3F, 0x40 + 13, 0x09}), std::make_pair(14, 13));
    EXPECT_EQ(bus->instState.activeCntrlrState, 0x72);
    EXPECT_EQ(bus->cntrlState.activeCntrlrState, 0x71);
    sig(19);
    EXPECT_EQ(bus->instState.activeCntrlrState, 0x73);
}

TEST_F(EmulatedBus, IfcFromTheSystemControllerLeavesItActive) {
    sig(21);
    EXPECT_EQ(bus->cntrlState.activeCntrlrState, 0x73);
    cmds({0x3F, 0x40 + 13, 0x09});  // control given away
    EXPECT_EQ(sig(21).second, 0);
    EXPECT_EQ(bus->cntrlState.activeCntrlrState, 0x72);
}

TEST_F(EmulatedBus, RenReleasedEndsRemoteAndLockout) {
    struct Case {
        const char* name;
        std::vector<int> bytes;
        int action;
    } cases[] = {
        {"remote with lockout", {0x3F, 0x2D, 0x11}, 8},
        {"remote", {0x3F, 0x2D}, 3},
        {"local with lockout", {0x11}, 7},
        {"local", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sig(22);
        cmds(c.bytes);
        EXPECT_EQ(sig(23).first, c.action);
        EXPECT_EQ(bus->instState.remoteLocalState, 0x41);
        EXPECT_EQ(bus->instState.addressStatus & 0xC0, 0);
        EXPECT_EQ(bus->instState.busStatus & 0x01, 0);
    }
}

TEST_F(EmulatedBus, GoToLocalAndReturnToLocal) {
    cmds({0x3F, 0x2D});
    EXPECT_EQ(cmds({0x01}).first, 3);
    cmds({0x3F, 0x2D});
    EXPECT_EQ(sig(24).first, 3);
    EXPECT_EQ(bus->instState.addressStatus & 0x80, 0);
}

TEST_F(EmulatedBus, HandshakeLinesFollowAtnAndAddressing) {
    sig(18);
    qvibEmul_DavNdacNrfd(lid, 0);
    EXPECT_EQ(bus->cntrlState.busStatus & 0x70, 0x20);
    cmds({0x40 + 21, 0x3F, 0x2D});
    sig(19);
    qvibEmul_DavNdacNrfd(lid, 15);
    EXPECT_EQ(bus->instState.busStatus & 0x70, 0x30);
    qvibEmul_DavNdacNrfd(lid, 0);
    EXPECT_EQ(bus->instState.busStatus & 0x70, 0x20);
}

TEST_F(EmulatedBus, BusStatusShowsTheMetersServiceRequestAsSrq) {
    EXPECT_EQ(qvibEmul_busStatus(lid) & 0x04, 0);
    inet_sen_set(s(), 0x10);
    inet_spoll_set(s(), 0x10);
    EXPECT_EQ(qvibEmul_busStatus(lid) & 0x04, 0x04);
}

TEST_F(EmulatedBus, AnotherControllerAddressResetsTheController) {
    cmds({0x3F, 0x40 + 13, 0x09});
    ASSERT_EQ(bus->cntrlState.activeCntrlrState, 0x71);
    qvibEmul_setMyAddress(lid, 20);
    EXPECT_EQ(bus->cntrlState.activeCntrlrState, 0x73);
    EXPECT_EQ(bus->controllerAddress, 20);
}

}  // namespace
