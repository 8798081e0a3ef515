// The settings store and the page accessors on the real NV store, with the
// LAN manager on the in-memory network.
#include "tests/src/web/web_fixture.h"

#include "bsp/lan/netbios.h"
#include "src/lan/lan_factory_settings.h"
#include "src/utils/version.h"

namespace {

std::string friendlyName() { return getNVFriendlyName(); }

TEST_F(WebTest, FactoryDefaultsKeepWhatTheUserGaveAndReplaceTheModelDefault) {
    struct Case {
        std::string stored;
        std::string after;
    };
    const Case cases[] = {
        {"Bench 3", "Bench 3"},
        {"", "Corvane K2204A (MY12345)"},
        {"K2204A old default", "Corvane K2204A (MY12345)"},
        {"K2204", "K2204"},
    };
    setNvProductSerialNumber("MY12345");
    setMac(0x1A, 0x2B);
    for (const Case& c : cases) {
        setNVFriendlyName(c.stored);
        setKeepAliveValue(4321);
        setFlags(NETFLAG_STATIC);
        setGPIBAddress(3);
        setWebDNSServer2(reinterpret_cast<const unsigned char*>("\x0a\x01\x02\x03"));
        testing::internal::CaptureStdout();
        nvResetDataDefaults();
        EXPECT_NE(testing::internal::GetCapturedStdout().find("defaultAddress c0a81a2b\n"), std::string::npos);
        EXPECT_EQ(friendlyName(), c.after) << c.stored;
        char flags[2];
        sysNvRamGet(flags, 1, NV_NETWORK_FLAGS);
        EXPECT_EQ(static_cast<unsigned char>(flags[0]), 0x5F);
        EXPECT_EQ(getWebNvIPAddress(), "192.168.26.43");
        EXPECT_EQ(getWebNvSubnetMask(), "255.255.0.0");
        EXPECT_EQ(getWebNvDefaultGateway(), "0.0.0.0");
        EXPECT_EQ(getWebNvDNSServer2(), "0.0.0.0");
        EXPECT_EQ(getNvGPIBAddress(), 10);
        EXPECT_EQ(getNvKeepAliveValue(), 4321);   // the reset keeps it
        EXPECT_TRUE(webPasswordMatches(LAN_FACTORY_WEB_PASSWORD));
    }
}

TEST_F(WebTest, AProductSerialNumberNeverProgrammedReadsAsNone) {
    const struct {
        std::string text;
        char fill;
        std::string read;
    } cases[] = {{"", char(0xFF), "None"}, {"-12", 0, "None"}, {"", 0, "None"}, {"MY1", 0, "MY1"}, {"7Q", 0, "7Q"}};
    for (const auto& c : cases) {
        char field[32];
        std::memset(field, c.fill, sizeof field);
        std::memcpy(field, c.text.data(), c.text.size());
        kmcbNvProductSerialNumberWrite(field, 32);
        EXPECT_EQ(getWebNvProductSerialNumber(), c.read) << c.text;
    }
}

TEST_F(WebTest, OnlyAChangedNetworkSettingAsksForARestart) {
    startLan();
    setHostname("lab-meter1");
    setDomainName("");
    struct Case {
        const char* what;
        void (*change)();
        int apply;
    };
    const Case cases[] = {
        {"same address", [] { setWebIPAddress(reinterpret_cast<const unsigned char*>("\x0a\x01\x02\x03")); }, 0},
        {"other address", [] { setWebIPAddress(reinterpret_cast<const unsigned char*>("\x0a\x01\x02\x04")); }, 1},
        {"same mask", [] { setWebSubnetMask(reinterpret_cast<const unsigned char*>("\xff\xff\xff\x00")); }, 0},
        {"same host", [] { setWebHostname("lab-meter1"); }, 0},
        {"other host", [] { setWebHostname("lab-meter2"); }, 1},
        {"same DHCP", [] { setWebDHCPState(0x100); }, 0},   // only the low 8 bits count
        {"other DHCP", [] { setWebDHCPState(1); }, 1},
        {"same domain", [] { setWebDomainName(""); }, 0},
        {"other domain", [] { setWebDomainName("lab.example"); }, 1},
        {"keep-alive", [] { setWebKeepAliveValue(99); }, 0},
        {"GPIB", [] { setWebGPIBAddress(0x107); }, 0},
        {"friendly name", [] { setWebNv_FriendlyName("x"); }, 0},
    };
    for (const Case& c : cases) {
        setApplyRequired(0);
        c.change();
        EXPECT_EQ(isApplyRequired(), c.apply) << c.what;
    }
    EXPECT_EQ(getWebNvGPIBAddress(), "7");
    EXPECT_EQ(getWebNvKeepAliveValue(), "99");

}

TEST_F(WebTest, NetBIOSOffStopsTheNameServiceAtOnce) {
    setFlags(NETFLAG_STATIC | NETFLAG_NETBIOS);
    startLan();
    setWebNetBIOSState(0);
    EXPECT_EQ(getWebCurNetBIOSState(), "OFF");
    EXPECT_EQ(getWebNvNetBIOSState(), "OFF");
    EXPECT_EQ(isApplyRequired(), 0);
    setWebMediaSenseState(1);
    EXPECT_EQ(getWebCurMediaSenseState(), "ON");
    setWebMediaSenseState(0);
    EXPECT_EQ(getWebCurMediaSenseState(), "OFF");
    EXPECT_EQ(isApplyRequired(), 0);
}

TEST_F(WebTest, AddressConversionsRefuseAllButFourDecimalOctets) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t number;
    };
    const Case cases[] = {
        {"10.1.2.3", true, 0x0A010203u},   {"255.255.255.255", true, 0xFFFFFFFFu}, {"0.0.0.0", true, 0},
        {"256.1.2.3", false, 0},           {"1.2.3", false, 0},                    {"1.2.3.4.5", false, 0},
        {"", false, 0},                    {"a.b.c.d", false, 0},                  {"1..2.3", false, 0},
        {"1.2.3.4 ", false, 0},            {" 1.2.3.4", false, 0},                 {"-1.2.3.4", false, 0},
        {"1.2.3.0004", false, 0},          {"1.2.3.+4", false, 0},
    };
    for (const Case& c : cases) {
        unsigned char quad[4] = {9, 9, 9, 9};
        EXPECT_EQ(ipStringToQuad(c.text, quad), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ipStringToInteger(quad), c.number) << c.text;
            EXPECT_EQ(ipIntegerToString(c.number), c.text);
        } else {
            EXPECT_EQ(quad[0], 9) << c.text;   // nothing applied
        }
    }
}

TEST_F(WebTest, ThePasswordNoteFollowsTheLowerCaseForm) {
    struct Case {
        const char* password;
        int isDefault;
        bool note;
    };
    const Case cases[] = {{"lorimex", 1, true}, {"LoRiMeX", 0, true}, {"lorimex1", 0, false}, {"Secret12", 0, false}};
    for (const Case& c : cases) {
        setWebPassword(c.password);
        EXPECT_EQ(isDefaultPassword(), c.isDefault) << c.password;
        EXPECT_EQ(!getPWMsg().empty(), c.note) << c.password;
        EXPECT_EQ(getPWMsg().find(c.password), std::string::npos);
        EXPECT_TRUE(webPasswordMatches(c.password));
    }
    EXPECT_EQ(getlcPasswd("AbCdEfGhIjKl"), "abcdefghij");
}

TEST_F(WebTest, NoStoreOrLogHoldsThePasswordInForce) {
    setWebPassword("Secret12");
    EXPECT_EQ(nvImage().find("Secret12"), std::string::npos);
    EXPECT_TRUE(webPasswordMatches("Secret12"));
    EXPECT_FALSE(webPasswordMatches("secret12"));
    EXPECT_FALSE(webPasswordMatches(""));
    nvResetDataDefaults();
    EXPECT_EQ(nvImage().find("lorimex"), std::string::npos);
    EXPECT_FALSE(webPasswordMatches("Secret12"));
    EXPECT_EQ(messages().find("lorimex"), std::string::npos);
    // The store reopened from its file still knows the password.
    setWebPassword("Secret12");
    kernelShutdown();
    lanBoardDown(net_);
    kernelInit(KernelClock::Virtual);
    net_ = lanBoardUp();
    EXPECT_TRUE(webPasswordMatches("Secret12"));
    EXPECT_EQ(messages().find("Secret12"), std::string::npos);
}

TEST_F(WebTest, AClearPasswordLeftInTheStoreIsConvertedAtStart) {
    char clear[NV_WEB_PASSWORD_SIZE] = "Old1234";
    sysNvRamSet(clear, NV_WEB_PASSWORD_SIZE, NV_WEB_PASSWORD);
    const char form = char(0xFF);   // an older firmware never wrote the form byte
    kmcbNvProjectWrite(&form, 1, NV_WEB_PASSWORD_FORM);
    ASSERT_NE(nvImage().find("Old1234"), std::string::npos);
    startLan();   // the network start converts it
    EXPECT_EQ(nvImage().find("Old1234"), std::string::npos);
    EXPECT_TRUE(webPasswordMatches("Old1234"));
    nvInitData();   // a second start leaves the digest alone
    EXPECT_TRUE(webPasswordMatches("Old1234"));
}

TEST_F(WebTest, LanStatusFollowsTheLanManagersCalls) {
    setFlags(NETFLAG_STATIC);
    startLan();   // static address: config_static
    changeLanStatusState(1);
    EXPECT_EQ(getLanStatusState(), 1);
    setDHCPLeaseRenewalFail();
    changeLanStatusState(0);   // after a failed renewal, only a DHCP address clears the fault
    EXPECT_EQ(getLanStatusState(), 1);
    changeLanStatusState(0);
    EXPECT_EQ(getLanStatusState(), 0);
    changeLanStatusState(2);
    changeLanStatusState(7);
    EXPECT_EQ(getLanStatusState(), 0);
}

TEST_F(WebTest, NetworkStartPrintsTheLanSettings) {
    testing::internal::CaptureStdout();
    startLan();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("************** CURRENT LAN CONFIG INFO *************\nCurrent IP address: 10.1.2.3\n"
                       "Current Subnet:     255.255.255.0\nDefault Gateway:    10.1.2.254\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Static State:       ON\n\nHost Name:          10.1.2.3\nDomain Name:        \n"),
              std::string::npos)
        << out;
}

TEST_F(WebTest, IdentityTexts) {
    char buffer[4] = "xyz";
    EXPECT_EQ(safeStringCopy(buffer, 4, "0123456789"), 0);
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(safeStringCopy(buffer, 4, nullptr), -2);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(safeStringCopy(nullptr, 4, "a"), -1);
    EXPECT_EQ(safeStringCopy(buffer, 0, "a"), -1);

    char date[32], time[32];
    version_getDate(date);
    version_getTime(time);
    EXPECT_EQ(getInstDateTime(), std::string(date) + " " + std::string(time).substr(0, 5));
    EXPECT_EQ(getInstHostname(), "");   // no LAN
    EXPECT_EQ(getInstFullHostname(), "<em> </em>");
    EXPECT_EQ(getWebCurHostname(), "&nbsp;&nbsp;<em>Not Known</em>");
    EXPECT_EQ(getInstLxiStatus(), "Normal");
    EXPECT_EQ(getInstDescription(), " Jvk Series Power Meter");
    EXPECT_EQ(getInstName(), "K2204A Power Meter");
}

TEST_F(WebTest, TheLinkWordGivesTheLanSpeed) {
    const struct {
        uint16_t word;
        int speed;
    } cases[] = {{0x1E0, 4}, {0x0E0, 3}, {0x060, 2}, {0x020, 1}, {0x000, 0}, {0x01F, 0}};
    for (const auto& c : cases) {
        net_->partnerAbility = c.word;
        EXPECT_EQ(getCurLANSpeed(), c.speed) << c.word;
    }
}

}  // namespace
