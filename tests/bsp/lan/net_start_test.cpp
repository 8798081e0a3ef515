#include "tests/bsp/lan/lan_fixture.h"

using NetStartTest = LanTest;

namespace {
const char* kBootLine = "emac(0,0)host:vxWorks e=10.1.2.3:ffffff00 g=10.1.2.254 u=meter pw=secret tn=lab-meter1";
}

TEST_F(NetStartTest, FailedDhcpRollsOverToAFreeStaticAddress) {
    setBootLine(std::string(kBootLine) + "");
    setFlags(NETFLAG_DHCP | NETFLAG_STATIC);
    BOOT_PARAMS* p = kmcbGetBootParams();
    p->flags = BOOT_FLAG_DHCP;
    EXPECT_EQ(runTask([p] { return ipSetup(p); }), 0);
    EXPECT_EQ(kmcbNet.ipConfigMethod, 2);
    EXPECT_EQ(p->flags & BOOT_FLAG_DHCP, 0);
    EXPECT_STREQ(p->ead, "10.1.2.3:ffffff00");
    EXPECT_EQ(net_->address(), ip(10, 1, 2, 3));
    EXPECT_EQ(net_->mask(), ip(255, 255, 255, 0));
    EXPECT_EQ(net_->defaultGateway(), ip(10, 1, 2, 254));
    // The client's wait for offers ran at half the clock rate.
    EXPECT_EQ(net_->dhcp.offerWaitTicks, net_->dhcp.offerWaitSeconds * 50);
}

TEST_F(NetStartTest, DhcpAsksForTheOptionsAndSendsTheHostName) {
    setBootLine(kBootLine);
    setFlags(NETFLAG_DHCP | NETFLAG_DYNAMIC_DNS);
    kmcbSetDomainName("lab.example");
    net_->dhcp.answers = true;
    net_->dhcp.lease.address = ip(10, 0, 0, 50);
    net_->dhcp.lease.mask = ip(255, 255, 255, 0);
    net_->dhcp.lease.router = ip(10, 0, 0, 1);
    net_->dhcp.lease.dns = {ip(10, 0, 0, 2)};
    net_->dhcp.lease.hasDnsList = true;
    net_->dhcp.lease.domain = "lab.example";
    volatile int status = 99;
    BOOT_PARAMS* p = kmcbGetBootParams();
    runTask([&] { return deferredNetworkStart(&status, p, 1, 0, 0); });
    EXPECT_EQ(status, NET_STATUS_CONFIGURED);
    EXPECT_EQ(kmcbNet.ipConfigMethod, 4);
    EXPECT_EQ(net_->dhcp.requestedOptions, (std::vector<int>{3, 6, 28, 47}));
    EXPECT_EQ(net_->dhcp.hostName, "lab-meter1");
    EXPECT_EQ(net_->dhcp.domainName, "lab.example");
    EXPECT_EQ(kmcbNet.gotDNSResolver, 0);
    EXPECT_STREQ(kmcbGetCurDNSServer(), "10.0.0.2");
    EXPECT_EQ(kmcbGetCurDefaultGateway(), ip(10, 0, 0, 1));
    // Lease events reach the listener.
    net_->leaseEvent(NET_LEASE_INVALID);
    net_->leaseEvent(NET_LEASE_NEW);
    EXPECT_EQ(events(), (std::vector<int>{NET_EVENT_LEASE_INVALID, NET_EVENT_LEASE_NEW}));
}

TEST_F(NetStartTest, NoMethodEnabledEndsTheRunWithMinusThree) {
    setBootLine(kBootLine);
    setFlags(0);
    volatile int status = 99;
    BOOT_PARAMS* p = kmcbGetBootParams();
    runTask([&] { return deferredNetworkStart(&status, p, 1, 0, 0); });
    EXPECT_EQ(status, NET_STATUS_NO_ADDRESS);
}

TEST_F(NetStartTest, StaticResolverTakesTheThreeServersInOrder) {
    setBootLine(kBootLine);
    setFlags(NETFLAG_STATIC);
    kmcbSetDNSServer(ip(10, 0, 0, 1));
    volatile int status = 99;
    BOOT_PARAMS* p = kmcbGetBootParams();
    runTask([&] { return deferredNetworkStart(&status, p, 1, ip(10, 0, 0, 2), ip(10, 0, 0, 3)); });
    EXPECT_EQ(status, NET_STATUS_CONFIGURED);
    EXPECT_EQ(kmcbNet.ipConfigMethod, 1);
    EXPECT_STREQ(kmcbGetCurDNSServers(), "10.0.0.1, 10.0.0.2, 10.0.0.3");
}

TEST_F(NetStartTest, AStaticAddressInUseFailsWithEventEleven) {
    setBootLine(kBootLine);
    setFlags(NETFLAG_STATIC);
    net_->addressesInUse.insert(ip(10, 1, 2, 3));
    BOOT_PARAMS* p = kmcbGetBootParams();
    EXPECT_EQ(runTask([p] { return ipSetup(p); }), -1);
    EXPECT_EQ(events(), std::vector<int>{NET_EVENT_STATIC_IN_USE});
}

TEST_F(NetStartTest, AProbeIsFourRequestsThenTwoAnnouncements) {
    setBootLine(kBootLine);
    uint8_t other[6];
    EXPECT_EQ(runTask([&] { return dupIPAddrDetect(ip(169, 254, 7, 7), other); }), 0);
    auto frames = net_->takeFrames();
    ASSERT_EQ(frames.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(arpOp(frames[i]), 1);
        EXPECT_EQ(arpTarget(frames[i]), ip(169, 254, 7, 7));
        if (i > 0) {
            EXPECT_EQ(frames[i].tick - frames[i - 1].tick, 20u);  // 200 ms
        }
    }
    EXPECT_EQ(arpOp(frames[4]), 2);
    EXPECT_EQ(arpOp(frames[5]), 2);
    EXPECT_EQ(frames[4].tick - frames[3].tick, 20u);
    EXPECT_EQ(frames[5].tick - frames[4].tick, 200u);                       // 2 s
}

TEST_F(NetStartTest, AnAnswerFromOurOwnAddressIsNoConflict) {
    setBootLine(kBootLine);
    uint8_t other[6];
    int result = -2;
    taskSpawn("tProbe", 100, 0, 20000,
              [](long r, long, long, long, long, long, long, long, long, long) {
                  uint8_t o[6];
                  *reinterpret_cast<int*>(r) = dupIPAddrDetect(ip(169, 254, 7, 7), o);
                  return 0;
              },
              reinterpret_cast<long>(&result));
    kernelAdvance(21);
    net_->injectFrame(arpFrom(net_->mac, ip(169, 254, 7, 7)));
    kernelAdvance(400);
    EXPECT_EQ(result, 0);
    (void)other;
    uint8_t stranger[6] = {0x02, 0x99, 0, 0, 0, 1};
    result = -2;
    taskSpawn("tProbe", 100, 0, 20000,
              [](long r, long, long, long, long, long, long, long, long, long) {
                  uint8_t o[6];
                  *reinterpret_cast<int*>(r) = dupIPAddrDetect(ip(169, 254, 7, 7), o);
                  return 0;
              },
              reinterpret_cast<long>(&result));
    kernelAdvance(21);
    net_->injectFrame(arpFrom(stranger, ip(169, 254, 7, 7)));
    kernelAdvance(400);
    EXPECT_EQ(result, 1);
}

TEST_F(NetStartTest, ElevenConflictsInARowFailAutoIp) {
    setBootLine(kBootLine);
    net_->answerAllProbes = true;
    uint32_t mask = 0;
    BOOT_PARAMS* p = kmcbGetBootParams();
    EXPECT_EQ(runTask([&] { return tryAUTOIP(p, &mask); }), -1);
    int probes = 0;
    for (auto& f : net_->takeFrames()) {
        probes += arpOp(f) == 1;
        uint32_t t = arpTarget(f);
        EXPECT_GE(t, ip(169, 254, 1, 0));
        EXPECT_LE(t, ip(169, 254, 254, 255));
    }
    EXPECT_EQ(probes, 11);
}

TEST_F(NetStartTest, AStoredLinkLocalAddressIsReusedOnlyInsideTheRange) {
    setBootLine(kBootLine);
    BOOT_PARAMS* p = kmcbGetBootParams();
    uint32_t mask = 0;
    kmcbSetAutoIPAddress(ip(169, 254, 9, 9));
    EXPECT_EQ(runTask([&] { return tryAUTOIP(p, &mask); }), 0);
    EXPECT_EQ(net_->address(), ip(169, 254, 9, 9));
    EXPECT_EQ(mask, ip(255, 255, 0, 0));
    EXPECT_STREQ(p->ead, "169.254.9.9");

    kmcbSetAutoIPAddress(ip(169, 254, 0, 5));
    EXPECT_EQ(runTask([&] { return tryAUTOIP(p, &mask); }), 0);
    EXPECT_NE(net_->address(), ip(169, 254, 0, 5));
    EXPECT_EQ(kmcbGetNvAutoIPAddress(), net_->address());
}

TEST_F(NetStartTest, ConflictsTwelveSecondsApartAreDefendedWithinNineTheAddressIsLost) {
    setBootLine(kBootLine);
    BOOT_PARAMS* p = kmcbGetBootParams();
    uint32_t mask = 0;
    kmcbSetAutoIPAddress(ip(169, 254, 9, 9));
    ASSERT_EQ(runTask([&] { return tryAUTOIP(p, &mask); }), 0);
    net_->takeFrames();
    uint8_t stranger[6] = {0x02, 0x99, 0, 0, 0, 1};
    kernelAdvance(1000);
    EXPECT_TRUE(net_->injectFrame(arpFrom(stranger, ip(169, 254, 9, 9))));
    kernelAdvance(1200);
    EXPECT_TRUE(net_->injectFrame(arpFrom(stranger, ip(169, 254, 9, 9))));
    auto frames = net_->takeFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(arpOp(frames[0]), 2);
    EXPECT_EQ(arpOp(frames[1]), 2);
    EXPECT_TRUE(events().empty());
    // Our own announcements are no conflict.
    EXPECT_FALSE(net_->injectFrame(arpFrom(net_->mac, ip(169, 254, 9, 9))));
    kernelAdvance(500);
    EXPECT_TRUE(net_->injectFrame(arpFrom(stranger, ip(169, 254, 9, 9))));
    EXPECT_EQ(events(), std::vector<int>{NET_EVENT_AUTOIP_ADDRESS_LOST});
    EXPECT_TRUE(net_->takeFrames().empty());
    EXPECT_EQ(netStartAddressNotToTry(), ip(169, 254, 9, 9));
    EXPECT_FALSE(net_->isUp());
    // The lost address is not taken again.
    EXPECT_EQ(runTask([&] { return tryAUTOIP(p, &mask); }), 0);
    EXPECT_NE(net_->address(), ip(169, 254, 9, 9));
}

TEST_F(NetStartTest, DnsOverrideSkipsAZeroFirstServer) {
    setBootLine(kBootLine);
    setFlags(NETFLAG_DHCP | NETFLAG_DNS_OVERRIDE);
    kmcbSetDNSServer(0);
    net_->dhcp.answers = true;
    net_->dhcp.lease.address = ip(10, 0, 0, 50);
    net_->dhcp.lease.mask = ip(255, 255, 255, 0);
    net_->dhcp.lease.hasDnsList = true;
    net_->dhcp.lease.dns = {ip(10, 9, 9, 9)};
    volatile int status = 99;
    BOOT_PARAMS* p = kmcbGetBootParams();
    runTask([&] { return deferredNetworkStart(&status, p, 1, ip(10, 0, 0, 2), ip(10, 0, 0, 3)); });
    EXPECT_EQ(status, NET_STATUS_CONFIGURED);
    EXPECT_STREQ(kmcbGetCurDNSServer(), "10.0.0.2");
    EXPECT_STREQ(kmcbGetCurDNSServer2(), "10.0.0.3");
    EXPECT_STREQ(kmcbGetCurDNSServer3(), "");
}
