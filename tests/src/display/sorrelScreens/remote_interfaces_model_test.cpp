// The remote interfaces' collection as the screens see it: the status lines
// a LAN subject's events leave, the LAN's texts, the default host name,
// the manual octets and names on their way to the LAN manager, the GPIB
// address and the USB texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/main/reporter.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/lan_queries.h"
#include "src/scpi/scpi_services.h"
#include "src/vrex_tabs/status_haps.h"
#include "tests/src/display/sorrelScreens/remote_interfaces_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

using Params = SystemRemoteInterfacesParameters;
constexpr uint32_t kUnknownEvent = 0x4000;

class RemoteInterfacesModel : public RemoteInterfacesParams {
protected:
    void TearDown() override {
        if (params != nullptr) events.Detach(params.get());
        RemoteInterfacesParams::TearDown();
    }
    // Opens over a LAN set to static addressing (the stored values are the
    // current ones) and attaches the collection to the test's own subject.
    void openStatic() {
        openOver(STATIC | NETBIOS | DYNAMIC_DNS);
        events.Attach(LanSubject::EVENT_MASK, params.get());
    }
    // Through the subject; a bit no subject delivers is handed to the
    // observer's call as a subject would.
    void fire(uint32_t event) {
        if ((event & LanSubject::EVENT_MASK) != 0) return events.Notify(event);
        events.SetEvent(event);
        params->Update(&events);
    }
    std::string status() { return params->m_networkStatusStr.text(); }
    std::string lan() { return params->m_lanStatusStr.text(); }

    LanSubject events;
};

// Each event's "Status:" and "Lan:" lines, from lines left by a first event.
TEST_F(RemoteInterfacesModel, EachEventLeavesItsStatusLines) {
    openStatic();
    struct Case {
        uint32_t event;
        const char* status;   // null: unchanged
        const char* lan;      // null: unchanged
    };
    const Case cases[] = {
        {LanSubject::EVENT_NETWORK_INITIALISED, "Initialized", nullptr},
        {LanSubject::EVENT_NETWORK_RESTARTING, "Restarting", " "},
        {LanSubject::EVENT_NETWORK_RESTARTED, "Running", nullptr},
        {LanSubject::EVENT_NETWORK_DISCONNECTED, "Disconnected", nullptr},
        {LanSubject::EVENT_NETWORK_RECONNECTED, "Reconnected", nullptr},
        {LanSubject::EVENT_NETWORK_INITIALISATION_FAILED, "Initialization failed", nullptr},
        {LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED, "DHCP lease renew failed", "Fault (DHCP Failed)"},
        {LanSubject::EVENT_AUTO_IP_ADDRESS_CONFLICT, "IP address conflict", "Fault"},
        {LanSubject::EVENT_LAN_IDENTIFY_START, "LAN identify start", nullptr},
        {LanSubject::EVENT_LAN_IDENTIFY_END, "LAN identify end", nullptr},
        {LanSubject::EVENT_LAN_FAULT, nullptr, "Fault"},
        {LanSubject::EVENT_LAN_NO_FAULT, nullptr, "No Fault"},
        {LanSubject::EVENT_LAN_FAULT_IP, nullptr, "Fault (IP Conflict)"},
        {kUnknownEvent, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        params->m_networkStatusStr.SetString("before");
        params->m_lanStatusStr.SetString("before");
        fire(c.event);
        EXPECT_EQ(status(), c.status != nullptr ? c.status : "before");
        EXPECT_EQ(lan(), c.lan != nullptr ? c.lan : "before");
    }
}

// The DHCP fault's text follows whether a lease renewal failed since the
// network last started; an IP conflict also clears the address shown.
TEST_F(RemoteInterfacesModel, TheDhcpFaultTextFollowsTheLastRenewalAndAConflictClearsTheAddress) {
    openStatic();
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        const char* lan;
    };
    const Case cases[] = {
        {"after a failed renewal", {LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED}, "Fault (DHCP Failed)"},
        {"after a restart",
         {LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED, LanSubject::EVENT_NETWORK_RESTARTING,
          LanSubject::EVENT_NETWORK_RESTARTED},
         "DHCP Not Available"},
        {"never failed", {}, "DHCP Not Available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fire(LanSubject::EVENT_NETWORK_INITIALISED);
        for (uint32_t e : c.before) fire(e);
        fire(LanSubject::EVENT_LAN_FAULT_DHCP);
        EXPECT_EQ(lan(), c.lan);
    }
    EXPECT_NE(params->m_ipAddressStr.text(), "0.0.0.0");
    fire(LanSubject::EVENT_LAN_FAULT_IP);
    EXPECT_EQ(params->m_ipAddressStr.text(), "0.0.0.0");
}

// The renewal fault holds the notifying task half a second (on the kernel's
// clock), the identify blink four seconds, its last text the one that stays.
TEST_F(RemoteInterfacesModel, TheFaultPauseAndTheBlinkTakeKernelTime) {
    openStatic();
    std::vector<std::string> blink;
    class Recorder : public CSimpleObserver {
    public:
        explicit Recorder(std::vector<std::string>& seen, Params::ARawString& s) : seen(seen), s(s) { watch(&s); }
        ~Recorder() override { stopWatching(); }
        void update(ISubject*) override { seen.push_back(s.text()); }
        std::vector<std::string>& seen;
        Params::ARawString& s;
    } recorder(blink, params->m_networkStatusStr);
    struct Case {
        uint32_t event;
        int ticks;
    };
    for (const Case& c : {Case{LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED, sysClkRateGet() / 2},
                          Case{LanSubject::EVENT_LAN_IDENTIFY_START, 4 * sysClkRateGet()}}) {
        SCOPED_TRACE(c.event);
        const auto start = tickGet();
        fire(c.event);
        EXPECT_EQ(int(tickGet() - start), c.ticks);
    }
    std::vector<std::string> expected{"DHCP lease renew failed"};
    for (int i = 0; i < 4; ++i) {
        expected.push_back(std::string(18, ' '));
        expected.push_back("LAN identify start");
    }
    EXPECT_EQ(blink, expected);
}

TEST_F(RemoteInterfacesModel, AnUnknownEventIsLogged) {
    openStatic();
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelFault);
    fire(kUnknownEvent);
    EXPECT_NE(out.log().find("ERROR: SystemCommsParamCollection::Update() for event=16384 not handled"),
              std::string::npos);
}

// The DNS servers joined for the two lines of the summary, a line broken
// only between two servers.
TEST_F(RemoteInterfacesModel, TheDnsServersFillTwoLines) {
    struct Case {
        uint32_t servers[3];
        const char* line1;
        const char* line2;
    };
    const Case cases[] = {
        {{0x0a010203, 0x0a010204, 0}, "10.1.2.3  10.1.2.4", "0.0.0.0"},
        {{0x01020304, 0, 0}, "1.2.3.4  0.0.0.0  0.0.0.0", ""},
        {{0xffffffff, 0xffffffff, 0xffffffff}, "255.255.255.255", "255.255.255.255  255.255.255.255"},
        {{0x0affff35, 0xffffffff, 0}, "10.255.255.53", "255.255.255.255  0.0.0.0"},
        // Joined and cut after 25 characters this read "...  0" and ".0.0.0".
        {{0x0affff35, 0, 0}, "10.255.255.53  0.0.0.0", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1);
        storeNetworkFlags(STATIC);
        lanManager = new LanManager;
        lanManager->SetDNSServer(c.servers[0]);
        lanManager->SetDNSServer2(c.servers[1]);
        lanManager->SetDNSServer3(c.servers[2]);
        params = std::make_unique<Params>();
        params->open();
        EXPECT_EQ(params->m_dnsIpStrLine1.text(), c.line1);
        EXPECT_EQ(params->m_dnsIpStrLine2.text(), c.line2);
        EXPECT_EQ(params->m_dns2IpStr.text(), LanManager::IpAddrIntToString(c.servers[1]));
        params.reset();
        delete lanManager;
        lanManager = nullptr;
    }
}

// The default host name: "C-", the model's first six characters, "-" and the
// serial number's last five, a character other than a letter or a digit as
// "0"; made at open only where no name is stored, and by SERV:LAN:PHOS.
TEST_F(RemoteInterfacesModel, TheDefaultHostName) {
    ScopedGlobal model(lanManagerServices.productModelNumber, +[] { return std::string("K2204A"); });
    static std::string serial;
    ScopedGlobal serialNumber(lanManagerServices.productSerialNumber, +[] { return serial; });
    ScopedGlobal preset(scpi_services.presetHostname, +[] { systemComms->PresetHostname(); });
    struct Case {
        const char* serial;
        const char* stored;   // the stored name at open
        const char* atOpen;
        const char* afterPreset;
    };
    const Case cases[] = {
        {"MY12345678", "", "C-K2204A-45678", "C-K2204A-45678"},
        {"MY12345678", "bench7", "bench7", "C-K2204A-45678"},
        {"MY1234-6?8", "", "C-K2204A-40608", "C-K2204A-40608"},
        {"123", "", "C-K2204A-123", "C-K2204A-123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " / " + c.stored);
        serial = c.serial;
        storeNetworkFlags(STATIC);
        lanManager = new LanManager;
        lanManager->SetHostname(c.stored);
        params = std::make_unique<Params>();
        params->open();
        ScopedGlobal published(systemComms, params.get());
        EXPECT_STREQ(lanManager->GetNvHostname(), c.atOpen);
        EXPECT_EQ(ask("SYST:COMM:LAN:HNAM?"), std::string("\"") + c.atOpen + "\"");
        EXPECT_EQ(ask("SERV:LAN:PHOS;:SYST:ERR?"), "+0,\"No error\"");
        EXPECT_STREQ(lanManager->GetNvHostname(), c.afterPreset);
        EXPECT_EQ(ask("SYST:COMM:LAN:HNAM?"), std::string("\"") + c.afterPreset + "\"");
        params.reset();
        delete lanManager;
        lanManager = nullptr;
    }
}

TEST_F(RemoteInterfacesModel, PresetHostnameWithoutTheCollectionFails) {
    ScopedGlobal preset(scpi_services.presetHostname, static_cast<void (*)()>(nullptr));
    openStatic();
    EXPECT_EQ(ask("SERV:LAN:PHOS;:SYST:ERR?").substr(0, 4), "-310");
}

// A remote command writes the state's octets one by one; each octet sent
// carries the whole address of its row.
TEST_F(RemoteInterfacesModel, OneOctetSendsTheWholeAddress) {
    openStatic();
    ASSERT_EQ(ask("SYST:COMM:LAN:ADDR \"10.20.30.40\";:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(lanManager->GetNvIPAddress(), 0x0a141e28u);
    EXPECT_EQ(ask("SYST:COMM:LAN:ADDR?"), "\"10.20.30.40\"");
    params->m_manIpAddress[2].set(99);
    EXPECT_EQ(lanManager->GetNvIPAddress(), 0x0a146328u);
    params->m_manSubnetMask[3].set(128);
    EXPECT_EQ(lanManager->GetNvSubnetMask() & 0xff, 128u);
    params->m_manDefaultGateway[0].set(172);
    EXPECT_EQ(lanManager->GetNvDefaultGateway() >> 24, 172u);
    for (int s = 0; s < 3; ++s) {
        params->m_dnsIpAddress[s][0].set(8);
        params->m_dnsIpAddress[s][3].set(s + 1);
    }
    EXPECT_EQ(lanManager->GetNvDNSServer(), 0x08000001u);
    EXPECT_EQ(lanManager->GetNvDNSServer2(), 0x08000002u);
    EXPECT_EQ(lanManager->GetNvDNSServer3(), 0x08000003u);
}

// PresetIpValues reloads the octets from the LAN manager and writes nothing
// back: the addressing boxes keep the stored flags as they are, rules and all.
TEST_F(RemoteInterfacesModel, PresetIpValuesReloadsWithoutWritingBack) {
    openOver(DHCP);
    lanManager->SetIPAddress(0xc0a80107);
    params->PresetIpValues();
    EXPECT_EQ(params->m_manIpAddress[0].get(), 192);
    EXPECT_EQ(params->m_manIpAddress[3].get(), 7);
    EXPECT_EQ(lanManager->GetNvIPAddress(), 0xc0a80107u);
    EXPECT_EQ(int(storedFlags() & (DHCP | AUTO_IP)), int(DHCP));
    EXPECT_EQ(ask("SYST:COMM:LAN:DHCP?"), "1");
}

// A name longer than the state keeps stays whole in the LAN manager when its
// shortened echo comes back; a new name from the state goes to it.
TEST_F(RemoteInterfacesModel, NamesGoToTheLanManagerWhole) {
    openStatic();
    ASSERT_EQ(ask("SYST:COMM:LAN:HNAM \"bench7\";:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_STREQ(lanManager->GetNvHostname(), "bench7");
    ASSERT_EQ(ask("SYST:COMM:LAN:DNAM \"lab.example\";:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_STREQ(lanManager->GetNvDomainName(), "lab.example");
    lanManager->SetHostname("a-name-of-19-chars");
    params->PresetIpValues();
    EXPECT_STREQ(lanManager->GetNvHostname(), "a-name-of-19-chars");
    fire(LanSubject::EVENT_NETWORK_RESTARTED);
    EXPECT_STREQ(lanManager->GetNvHostname(), "a-name-of-19-chars");
}

// The GPIB address object's change reaches the framework manager.
TEST_F(RemoteInterfacesModel, TheGpibAddressGoesToTheFrameworkManager) {
    openStatic();
    params->m_gpibAddress.set(7);
    EXPECT_EQ(ask("SYST:COMM:GPIB:ADDR?"), "+7");
    EXPECT_EQ(params->m_gpibAddress.get(), 7);
    ask("SYST:COMM:GPIB:ADDR 12");
    EXPECT_EQ(params->m_gpibAddress.get(), 12);
}

// A disabled member is refused by the collection's preupdate, one conflict.
TEST_F(RemoteInterfacesModel, ADisabledMemberIsRefused) {
    openStatic();
    reporter_resetStore();
    ScopedGlobal rep(reporter, new Reporter);
    keptObjects().push_back(reporter);
    ScopedGlobal handed(CQzlParamCollection::reportHappening,
                        +[](Qzl_Happening h, const char* text) { reporter->ReportHappening(h, "%s", text); });
    params->m_gpibAddress.setEnabled(false);
    EXPECT_FALSE(params->preupdate(&params->m_gpibAddress));
    ASSERT_EQ(GetNumStoredHaps(), 1);
    EXPECT_EQ(GetStoredHap(0), HAP_settingsConflict);
    EXPECT_TRUE(params->preupdate(&params->m_manualCheck));
    EXPECT_STREQ(params->getString(), "nothing here yet");
    reporter_resetStore();
}

// The texts' fixed capacity and states.
TEST_F(RemoteInterfacesModel, TextsKeepTheirCapacity) {
    Params::ARawString s("n", "l", 5);
    EXPECT_EQ(s.getState(), STATE_na);
    s.SetString("abcdefgh");
    EXPECT_STREQ(s.getString(), "abcd");
    EXPECT_EQ(s.getState(), STATE_ok);
    Params::IpString ip("ip", "IP");
    EXPECT_STREQ(ip.getString(), "               ");
    ip.SetIpAddr(255, 0, 10, 1);
    EXPECT_STREQ(ip.getString(), "255.0.10.1");
    ip.SetIpAddr(0xffffffffu);
    EXPECT_STREQ(ip.getString(), "255.255.255.255");
}

}  // namespace
