#include "bsp/lan/boot_line.h"
#include "tests/bsp/lan/lan_fixture.h"

using LanConfigTest = LanTest;

TEST_F(LanConfigTest, AddressAndMaskShareTheAddressField) {
    setBootLine("emac(0,0)host:vxWorks e=10.1.2.3:ffffff00 u=meter pw=secret tn=lab-meter1");
    EXPECT_TRUE(isBootlineValid());
    EXPECT_EQ(kmcbGetNvIPAddress(), ip(10, 1, 2, 3));
    EXPECT_EQ(kmcbGetNvSubnetMask(), ip(255, 255, 255, 0));

    ASSERT_EQ(kmcbSetIPAddress(ip(10, 1, 2, 9)), 0);
    EXPECT_STREQ(kmcbGetBootParams()->ead, "10.1.2.9:ffffff00");
    ASSERT_EQ(kmcbSetSubnetMask(0), 0);
    EXPECT_STREQ(kmcbGetBootParams()->ead, "10.1.2.9");
    EXPECT_EQ(kmcbGetNvSubnetMask(), 0u);

    // The stored line parses back to the same fields.
    bootParamsReset();
    EXPECT_EQ(kmcbGetNvIPAddress(), ip(10, 1, 2, 9));
    EXPECT_STREQ(kmcbGetNvFTPUserName(), "meter");
    EXPECT_STREQ(kmcbGetNvFTPPassword(), "secret");
    EXPECT_STREQ(kmcbGetNvHostname(), "lab-meter1");
    EXPECT_STREQ(kmcbGetBootParams()->bootDev, "emac");
}

TEST_F(LanConfigTest, BootLineFormatRoundTrips) {
    const char* line = "emac(0,0)host:vxWorks e=10.1.2.3:ffffff00 h=10.0.0.1 g=10.1.2.254 u=a pw=b f=0x40 tn=x";
    BOOT_PARAMS p;
    EXPECT_EQ(*bootStringToStruct(line, &p), '\0');
    EXPECT_EQ(p.flags, 0x40);
    char out[BOOT_LINE_BUFFER];
    bootStructToString(out, &p);
    EXPECT_STREQ(out, line);
    EXPECT_NE(*bootStringToStruct("emac(0,0)host:file junk", &p), '\0');
}

TEST_F(LanConfigTest, TextFieldsAreCutToTheirSize) {
    setBootLine("emac(0,0)host:vxWorks e=10.1.2.3");
    ASSERT_EQ(kmcbSetHostname("abcdefghijklmnopqrstuvwxy"), 0);
    EXPECT_STREQ(kmcbGetNvHostname(), "abcdefghijklmnopqrs");
    ASSERT_EQ(kmcbSetIPAddress(ip(10, 1, 2, 4)), 0);
    EXPECT_STREQ(kmcbGetBootParams()->ead, "10.1.2.4");
}

// A text the boot line would not give back as it was set (a blank or a
// control byte, a ':' in the remote host name) is refused, and the line kept.
TEST_F(LanConfigTest, ATextTheLineWouldNotGiveBackIsRefused) {
    setBootLine("emac(0,0)host:vxWorks e=10.1.2.3 u=meter pw=secret tn=lab");
    const std::string before = storedBootLine();
    struct Setter {
        const char* name;
        int (*set)(const char*);
        const char* (*get)();
    };
    const Setter setters[] = {{"user", kmcbSetFTPUserName, kmcbGetNvFTPUserName},
                              {"password", kmcbSetFTPPassword, kmcbGetNvFTPPassword},
                              {"file", kmcbSetBootFilename, kmcbGetNvBootFilename},
                              {"remote host", kmcbSetRemoteHostName, kmcbGetNvRemoteHostName},
                              {"host name", kmcbSetHostname, kmcbGetNvHostname}};
    for (const Setter& f : setters) {
        const std::string kept = f.get();
        for (const char* text : {"a b", "a\tb", "\x1b[2Jx", "x\x7f", "line\nu=intruder", " lead"}) {
            SCOPED_TRACE(std::string(f.name) + " \"" + text + "\"");
            EXPECT_EQ(f.set(text), BOOT_TEXT_REFUSED);
            EXPECT_EQ(f.get(), kept);
        }
    }
    EXPECT_EQ(kmcbSetRemoteHostName("host:file"), BOOT_TEXT_REFUSED);
    EXPECT_EQ(storedBootLine(), before);
    // What is taken reads back the same from the stored line.
    for (const Setter& f : setters) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.set("p@ss=w0rd:x"), f.set == kmcbSetRemoteHostName ? BOOT_TEXT_REFUSED : 0);
    }
    ASSERT_EQ(kmcbSetRemoteHostName("p@ss=w0rd"), 0);
    bootParamsReset();
    EXPECT_STREQ(kmcbGetNvFTPUserName(), "p@ss=w0rd:x");
    EXPECT_STREQ(kmcbGetNvFTPPassword(), "p@ss=w0rd:x");
    EXPECT_STREQ(kmcbGetNvBootFilename(), "p@ss=w0rd:x");
    EXPECT_STREQ(kmcbGetNvRemoteHostName(), "p@ss=w0rd");
}

TEST_F(LanConfigTest, ALineTooLongForTheItemIsRefusedAndTheOldOneKept) {
    setBootLine("emac(0,0)host:vxWorks e=10.1.2.3 u=meter pw=secret");
    std::string before = storedBootLine();
    std::string file(159, 'f');
    ASSERT_EQ(kmcbSetBootFilename(file.c_str()), 0);   // still fits
    std::string fits = storedBootLine();
    EXPECT_NE(fits, before);
    EXPECT_EQ(kmcbSetRemoteHostName("remote-host-name-19"), 0);
    EXPECT_EQ(kmcbSetDefaultGateway(ip(10, 100, 200, 254)), 0);   // 234 bytes
    EXPECT_EQ(kmcbSetHostname("own-host-name-19chr"), -1);   // the line would pass 255 bytes
    EXPECT_STREQ(kmcbGetNvHostname(), "");
    EXPECT_STREQ(kmcbGetNvFTPPassword(), "secret");
    bootParamsReset();
    EXPECT_STREQ(kmcbGetNvFTPPassword(), "secret");
    EXPECT_STREQ(kmcbGetNvRemoteHostName(), "remote-host-name-19");
}

TEST_F(LanConfigTest, FlagSettersChangeOnlyTheirBit) {
    setFlags(0x5f);
    kmcbSetAutoIPState(0);
    char b[2];
    sysNvRamGet(b, 1, NV_NETWORK_FLAGS);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x5e);
    setFlags(0x00);
    kmcbSetDHCPState(1);
    sysNvRamGet(b, 1, NV_NETWORK_FLAGS);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x40);
    EXPECT_EQ(kmcbGetNvDHCPState(), 1);
    EXPECT_EQ(kmcbGetNvStaticState(), 0);
}

TEST_F(LanConfigTest, TheWebPasswordIsKeptAsASaltedDigestOfItsFirstTenCharacters) {
    kmcbSetWebPassword("ab");
    EXPECT_TRUE(kmcbWebPasswordMatches("ab"));
    EXPECT_FALSE(kmcbWebPasswordMatches("ab\x01"));
    EXPECT_FALSE(kmcbWebPasswordMatches("AB"));
    kmcbSetWebPassword("0123456789abc");
    EXPECT_TRUE(kmcbWebPasswordMatches("0123456789"));
    EXPECT_TRUE(kmcbWebPasswordMatches("0123456789xyz"));
    EXPECT_FALSE(kmcbWebPasswordMatches("012345678"));
    char image[NV_RAM_SIZE + 1];
    sysNvRamGet(image, NV_RAM_SIZE, 0);
    EXPECT_EQ(std::string(image, NV_RAM_SIZE).find("0123456789"), std::string::npos);
}

TEST_F(LanConfigTest, AddressHelpers) {
    char text[16];
    ipAddrIntToString(ip(192, 168, 10, 255), text);
    EXPECT_STREQ(text, "192.168.10.255");
    EXPECT_EQ(ipAddrStringToInt("not an address"), 0xffffffffu);
    ipAddrIntToHexString(ip(255, 255, 255, 0), text);
    EXPECT_STREQ(text, "ffffff00");
    EXPECT_EQ(ipAddrHexStringToInt("ffff0000"), ip(255, 255, 0, 0));
    // MAC 02:00:00:00:0a:ff
    EXPECT_EQ(getRandomSeedValue(), (uint32_t(0x02) << 24) + 0 + (0x0au << 8) + 0xff);
}

TEST_F(LanConfigTest, CurrentGatewayAndDomainFollowTheMethod) {
    setBootLine("emac(0,0)host:vxWorks e=10.1.2.3 g=10.1.2.254");
    kmcbNet.ipConfigMethod = 5;
    EXPECT_EQ(kmcbGetCurDefaultGateway(), 0u);
    kmcbNet.ipConfigMethod = 1;
    EXPECT_EQ(kmcbGetCurDefaultGateway(), ip(10, 1, 2, 254));
    NetResolverParams r;
    r.domain = "lab.example.";
    net_->resolverSet(r);
    EXPECT_STREQ(kmcbGetCurDomainName(), ".lab.example");
    net_->resolverSet(NetResolverParams{});
    EXPECT_STREQ(kmcbGetCurDomainName(), "");
}

TEST_F(LanConfigTest, HostnameFromNetbiosWhenDnsHasNone) {
    setBootLine("emac(0,0)host:vxWorks e=10.1.2.3 tn=lab-meter1");
    kmcbNet.ipConfigMethod = 5;
    kmcbNet.netBIOSState = 1;
    char name[128] = "x";
    runTask([&] {
        kmcbGetCurHostname(name);
        return 0;
    });
    EXPECT_STREQ(name, "lab-meter1");
    EXPECT_EQ(kmcbNet.nameFromNetBIOS, 1);
    kmcbNet.ipConfigMethod = 0;
    EXPECT_EQ(runTask([] { return kmcbHostnameExists(); }), 0);
}

TEST_F(LanConfigTest, MediaSenseReportsLossAfterTwentySecondsAndReturn) {
    setFlags(NETFLAG_MEDIA_SENSE);
    kernelAdvance(100 * 30);
    start_media_sense();
    kernelRunUntilIdle();
    net_->linkUp = false;
    kernelAdvance(100 * 20);
    EXPECT_TRUE(events().empty());
    kernelAdvance(100 * 6);
    EXPECT_EQ(events(), std::vector<int>{NET_EVENT_DISCONNECTED});
    net_->linkUp = true;
    kernelAdvance(100 * 6);
    EXPECT_EQ(events(), (std::vector<int>{NET_EVENT_DISCONNECTED, NET_EVENT_RECONNECTED}));
    stop_media_sense();
    EXPECT_EQ(kmcbGetCurMediaSenseState(), 0);
}
