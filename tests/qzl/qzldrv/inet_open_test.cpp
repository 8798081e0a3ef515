// Opening and closing the driver, the driver table, link creation and the
// handle's registry, with the interface registry the open fills.
#include <cstdio>

#include "qzl/kvil/kvil_os.h"
#include "tests/qzl/qzldrv/inet_fixture.h"

namespace {

using InetOpen = InetDriverTest;

TEST_F(InetOpen, OpenRegistersTheBusThenTheInstrumentAndCloseRemovesThem) {
    ASSERT_EQ(open(), 0);
    std::vector<std::string> seen;
    reg_hwconfig_struct* h = kvil_open_hwconfig();
    ASSERT_NE(h, nullptr);
    kvil_hwconfig_info info{};
    while (kvil_getnext_hwconfig(h, &info)) {
        char line[80];
        std::snprintf(line, sizeof line, "%d %s %s %d", info.logical_unit, info.symname, info.cardname, info.busaddr);
        seen.push_back(line);
    }
    kvil_close_hwconfig(h);
    EXPECT_EQ(seen, (std::vector<std::string>{"7 qvib7 qvinst 21", "8 inst0 qvinst 21"}));
    closeDriver();
    EXPECT_EQ(kvil_open_hwconfig(), nullptr);
}

TEST_F(InetOpen, ASecondDriverWithAUsedNameOrUnitIsRefused) {
    ASSERT_EQ(open(), 0);
    struct Case {
        const char* inst;
        Qzl_Int32 instLu;
        const char* bus;
        Qzl_Int32 busLu;
        Qzl_Int32 address;
        Qzl_Int32 expected;
    };
    const Case cases[] = {
        {"inst0", 9, "", -1, 13, DRVR_ERR_CHANNEL_ESTABLISHED},    // instrument name
        {"inst1", 8, "", -1, 13, DRVR_ERR_CHANNEL_ESTABLISHED},    // instrument unit
        {"inst1", 9, "qvib7", -1, 13, DRVR_ERR_CHANNEL_ESTABLISHED},  // bus name
        {"inst1", 9, "", 7, 13, DRVR_ERR_CHANNEL_ESTABLISHED},     // bus unit
        {"inst1", 10001, "", -1, 13, DRVR_ERR_INVALID_ADDRESS},    // unit out of range
        {"inst1", 9, "qvib9", 9, 31, DRVR_ERR_INVALID_ADDRESS},    // bus address out of range
    };
    for (const Case& c : cases) {
        Qzl_Int32 status = -1;
        EXPECT_EQ(inet_open(c.inst, c.instLu, c.bus, c.busLu, c.address, 16, 128, 4, mem, nullptr, nullptr, &status),
                  nullptr);
        EXPECT_EQ(status, c.expected) << c.inst << " " << c.instLu << " " << c.bus << " " << c.busLu;
    }
}

TEST_F(InetOpen, TheSeventeenthEntryFindsNoIdentifier) {
    std::vector<Drvr_Handle*> opened;
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "dev%d", i);
        Qzl_Int32 status = -1;
        opened.push_back(inet_open(name, -1, "", -1, 0, 16, 128, 4, mem, nullptr, nullptr, &status));
        ASSERT_EQ(status, 0) << i;
    }
    Qzl_Int32 status = -1;
    EXPECT_EQ(inet_open("dev16", -1, "", -1, 0, 16, 128, 4, mem, nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status, DRVR_ERR_OUT_OF_RESOURCES);
    inet_close(&opened[3]->stream);  // its identifier is free again
    opened[3] = inet_open("dev16", -1, "", -1, 0, 16, 128, 4, mem, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0);
    for (Drvr_Handle* d : opened) inet_close(&d->stream);
}

TEST_F(InetOpen, LinkAddressesGiveTheirSessionTypeOrAnError) {
    ASSERT_EQ(open(), 0);
    struct Case {
        const char* name;
        Qzl_Int32 address;
        Qzl_Int32 error;
        Qzl_Int32 type;
    };
    const Case cases[] = {
        {"inst0", -1, 0, LAN_INST},
        {"inst0", 5, DRVR_ERR_INVALID_ADDRESS, 0},   // an instrument name takes no address
        {"8", -1, DRVR_ERR_INVALID_ADDRESS, 0},      // its unit needs one
        {"8", 5, 0, LAN_INST},
        {"qvib7", -1, 0, LAN_INTERFACE},
        {"qvib7", 2, 0, LAN_DEVICE},
        {"0x7", -1, 0, LAN_INTERFACE},               // units in any base
        {"inst9", -1, DRVR_ERR_INVALID_ADDRESS, 0},
        {"", -1, DRVR_ERR_INVALID_ADDRESS, 0},
    };
    for (const Case& c : cases) {
        Qzl_Int32 error = -1, type = -1;
        QzlInet_Lid* l = link(c.name, c.address, &error, &type);
        EXPECT_EQ(error, c.error) << c.name << " " << c.address;
        EXPECT_EQ(l != nullptr, c.error == 0) << c.name;
        if (l) {
            EXPECT_EQ(type, c.type) << c.name;
            destroy(l);
        }
    }
}

TEST_F(InetOpen, TheFifthLinkIsRefusedAndLinkCountsReachTheConnectCallback) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* a = link();
    QzlInet_Lid* b = link();
    kernelRunUntilIdle();
    EXPECT_EQ(connects, (std::vector<ConnectRecord>{{1, true}, {2, true}}));
    link();
    link();
    Qzl_Int32 error = 0;
    EXPECT_EQ(link("inst0", -1, &error), nullptr);
    EXPECT_EQ(error, DRVR_ERR_OUT_OF_RESOURCES);
    while (!links.empty()) destroy(links.back());
    kernelRunUntilIdle();
    ASSERT_EQ(connects.size(), 8u);
    EXPECT_EQ(connects.back(), (ConnectRecord{0, false}));
    (void)a;
    (void)b;
}

TEST_F(InetOpen, RegistryKeepsTheLastPairAndKnowsOnlyItsNames) {
    ASSERT_EQ(open(), 0);
    auto first = Drvr_Function(+[](Qzl_Int32, void*) {});
    auto second = Drvr_Function(+[](Qzl_Int32, void*) {});
    int p1 = 0, p2 = 0;
    EXPECT_EQ(drvr->registerFunction(drvr, "MACNotify", first, &p1), hap_OK);
    EXPECT_EQ(drvr->registerFunction(drvr, "MACNotify", second, &p2), hap_OK);
    void* user = nullptr;
    EXPECT_EQ(drvr->getFunction(drvr, "MACNotify", &user), second);
    EXPECT_EQ(user, &p2);
    user = &p1;
    EXPECT_EQ(drvr->getFunction(drvr, "Foo", &user), nullptr);
    EXPECT_EQ(user, &p1);  // untouched
    EXPECT_EQ(drvr->registerFunction(drvr, "Foo", first, nullptr), hap_systemError);
    EXPECT_EQ(drvr->registerHandle(drvr, "hapreporter", &p1), hap_OK);
    EXPECT_EQ(drvr->getHandle(drvr, "hapreporter"), &p1);
    EXPECT_EQ(drvr->registerHandle(drvr, "other", &p1), hap_systemError);
    EXPECT_EQ(drvr->getHandle(drvr, "other"), nullptr);
}

TEST_F(InetOpen, ClosingEndsAWaitingReadAndTheLinkThenFreesTheEntry) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    Op read;
    startRead(read, l, 100, QZLINET_FLAG_TERMCHR, 100000);
    kernelRunUntilIdle();
    ASSERT_FALSE(read.done);
    closeDriver();
    kernelRunUntilIdle();
    EXPECT_TRUE(read.done);
    EXPECT_EQ(read.result, DRVR_ERR_NOT_ACCESSIBLE);
    Qzl_Int32 actual = -1;
    EXPECT_EQ(qzlinet_write(l, 100, 0, "x", 1, &actual), DRVR_ERR_NOT_ACCESSIBLE);
    Qzl_UInt8 stb = 0;
    EXPECT_EQ(qzlinet_readstb(l, 100, &stb), DRVR_ERR_NOT_ACCESSIBLE);
    EXPECT_EQ(qzlinet_trigger(l, 100), DRVR_ERR_NOT_ACCESSIBLE);
    EXPECT_GT(inet_mutexCount(), baseMutexes);  // the entry's objects live on with the link
    destroy(l);
    EXPECT_EQ(inet_mutexCount(), baseMutexes);
    EXPECT_EQ(inet_eventCount(), 0);
    ASSERT_EQ(open(), 0);  // the names are free again
}

}  // namespace
