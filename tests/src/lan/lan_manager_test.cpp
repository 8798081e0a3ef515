/*
 * Drives one LanManager per test through start-up, restart, failure, DHCP fallback, factory
 * defaults and raw network events. Flags and link state are set before the manager is constructed,
 * because its start-up reads them as kernelAdvance moves the virtual clock on. Events raised in
 * start-up are held until ProcessStoredEvents, and after that they reach the attached observer
 * directly, so the tests compare whole event lists. The manager lives in the global lanManager,
 * which the fixture's TearDown deletes after the kernel has shut down.
 */
#include "tests/src/lan/lan_manager_fixture.h"

#include "src/lan/lan_factory_settings.h"

TEST_F(LanManagerTest, EventsRaisedDuringStartUpAreDeliveredOnceInOrderAfterwards) {
    lanManager = new LanManager;
    RecordingObserver observer;
    lanManager->Attach(LanSubject::EVENT_MASK, &observer);
    kernelAdvance(500);
    ASSERT_EQ(lanManager->LanStatus(), LanManager::lan_running);
    EXPECT_EQ(lanManager->IPConfigMethod(), LanManager::config_static);
    // The observer was attached before any time passed, so an empty list here shows that the
    // events are being held back, not that they were missed.
    EXPECT_TRUE(observer.events.empty());

    lanManager->ProcessStoredEvents();
    std::vector<uint32_t> expected = {LanSubject::EVENT_LAN_NO_FAULT, LanSubject::EVENT_NETWORK_INITIALISED};
    EXPECT_EQ(observer.events, expected);
    // The first call emptied the store, so a second one must leave the list at two events.
    lanManager->ProcessStoredEvents();
    EXPECT_EQ(observer.events, expected);

    // Later events go straight through; identify off restores the event before it.
    lanManager->LanSetIdent(true);
    EXPECT_EQ(lanManager->LanGetIdent(), 1);
    lanManager->LanSetIdent(false);
    EXPECT_EQ(lanManager->LanGetIdent(), 0);
    expected.push_back(LanSubject::EVENT_LAN_IDENTIFY_START);
    expected.push_back(LanSubject::EVENT_NETWORK_INITIALISED);
    // The list is cumulative: the two start-up events, then the identify start and the repeated
    // NETWORK_INITIALISED, four in all.
    EXPECT_EQ(observer.events, expected);

    std::string log = messages();
    EXPECT_NE(log.find("NetworkStartComplete(): Network is running.\n"), std::string::npos);
    EXPECT_NE(log.find("10.1.2.3"), std::string::npos);
    EXPECT_EQ(log.find("Web server is running"), std::string::npos);   // none listens here
}

TEST_F(LanManagerTest, ARestartWhileWaitingForTheLinkIsRefused) {
    net_->linkUp = false;
    lanManager = new LanManager;
    kernelAdvance(300);
    EXPECT_EQ(lanManager->LanStatus(), LanManager::lan_waiting_for_link);
    EXPECT_FALSE(lanManager->RestartNetwork());
    EXPECT_FALSE(lanManager->RestartNetwork());   // the guard was given back
    EXPECT_NE(messages().find("LanManager(): Network restart ignored.\n"), std::string::npos);

    net_->linkUp = true;
    kernelAdvance(600);
    ASSERT_EQ(lanManager->LanStatus(), LanManager::lan_running);
    // Start-up's own events are flushed before the observer is attached, so its list holds nothing
    // but those of the restart. These arrive with no further ProcessStoredEvents.
    lanManager->ProcessStoredEvents();
    RecordingObserver observer;
    lanManager->Attach(LanSubject::EVENT_MASK, &observer);
    EXPECT_TRUE(lanManager->RestartNetwork());
    kernelAdvance(500);
    EXPECT_EQ(lanManager->LanStatus(), LanManager::lan_running);
    EXPECT_EQ(observer.events, (std::vector<uint32_t>{LanSubject::EVENT_NETWORK_RESTARTING,
                                                      LanSubject::EVENT_LAN_NO_FAULT,
                                                      LanSubject::EVENT_NETWORK_RESTARTED}));
}

TEST_F(LanManagerTest, FailedStartsAreReported) {
    // Clears the NETFLAG_STATIC set by the fixture, which leaves no way of getting an address.
    setFlags(0);
    lanManager = new LanManager;
    RecordingObserver observer;
    lanManager->Attach(LanSubject::EVENT_MASK, &observer);
    kernelAdvance(300);
    lanManager->ProcessStoredEvents();
    EXPECT_EQ(lanManager->LanStatus(), LanManager::lan_error);
    EXPECT_EQ(lanManager->GetInitError(), LanManager::error_ip_address);
    // The general fault comes first, then its cause, then the outcome of the start.
    EXPECT_EQ(observer.events, (std::vector<uint32_t>{LanSubject::EVENT_LAN_FAULT, LanSubject::EVENT_LAN_FAULT_IP,
                                                      LanSubject::EVENT_NETWORK_INITIALISATION_FAILED}));
    EXPECT_NE(messages().find("LanManager: Invalid or duplicate IP address\n"), std::string::npos);
}

TEST_F(LanManagerTest, DhcpRolledOverToAutoIpIsADhcpFault) {
    setFlags(NETFLAG_DHCP | NETFLAG_AUTOIP);
    lanManager = new LanManager;
    RecordingObserver observer;
    lanManager->Attach(LanSubject::EVENT_MASK, &observer);
    // Longer than the static starts are given, since DHCP has to give up before Auto-IP takes
    // over.
    kernelAdvance(2000);
    lanManager->ProcessStoredEvents();
    EXPECT_EQ(lanManager->IPConfigMethod(), LanManager::config_dhcp_rollover_to_auto_ip);
    // The DHCP fault does not make the start a failure: it still ends in NETWORK_INITIALISED,
    // because Auto-IP supplied an address.
    EXPECT_EQ(observer.events, (std::vector<uint32_t>{LanSubject::EVENT_LAN_NO_FAULT, LanSubject::EVENT_LAN_FAULT_DHCP,
                                                      LanSubject::EVENT_NETWORK_INITIALISED}));
}

TEST_F(LanManagerTest, DefaultsComeFromTheFactorySettings) {
    lanManagerServices.productModelNumber = [] { return std::string("ABCDEFGH"); };
    lanManagerServices.productSerialNumber = [] { return std::string("MY123-456"); };
    lanManager = new LanManager;
    lanManager->DefaultLanInfo();
    // The services are global, so the defaults go back before the first check and later tests
    // don't inherit these lambdas.
    lanManagerServices = LanManagerServices{};
    // sysNvRamGet ends what it copies with a null, so one byte needs room for two.
    char flags[2];
    sysNvRamGet(flags, 1, NV_NETWORK_FLAGS);
    EXPECT_EQ(static_cast<unsigned char>(flags[0]), 0x5f);
    EXPECT_EQ(lanManager->GetNvIPAddress(), 0xC0A80AFFu);   // MAC 02:00:00:00:0a:ff
    EXPECT_EQ(lanManager->GetNvSubnetMask(), 0xFFFF0000u);
    // Six characters of the model, then the last five of the serial number, 3-456, with the hyphen
    // turned into 0.
    EXPECT_STREQ(lanManager->GetNvHostname(), "C-ABCDEF-30456");
    EXPECT_EQ(lanManager->GetCurKeepAliveValue(), 1800);
    EXPECT_TRUE(kmcbWebPasswordMatches(LAN_FACTORY_WEB_PASSWORD));
    char friendly[41] = {};
    kmcbNvFriendlyNameRead(friendly, 40);
    EXPECT_STREQ(friendly, "Corvane ABCDEFGH (MY123-456)");
    // The login of the boot line is kept.
    EXPECT_STREQ(kmcbGetNvFTPUserName(), "meter");
}

TEST_F(LanManagerTest, NetworkEventsAreLoggedAndActedOn) {
    lanManager = new LanManager;
    kernelAdvance(600);
    lanManager->ProcessStoredEvents();
    RecordingObserver observer;
    lanManager->Attach(LanSubject::EVENT_MASK, &observer);
    sendNetworkEvent(5);
    sendNetworkEvent(7);
    sendNetworkEvent(11);
    // Three codes give four events: the disconnection and the failed lease renewal each bring a
    // fault event with them, and the remaining code leaves just a log line.
    EXPECT_EQ(observer.events, (std::vector<uint32_t>{LanSubject::EVENT_NETWORK_DISCONNECTED, LanSubject::EVENT_LAN_FAULT,
                                                      LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED,
                                                      LanSubject::EVENT_LAN_FAULT_DHCP}));
    std::string log = messages();
    EXPECT_NE(log.find("LanManager: Network has been disconnected.\n"), std::string::npos);
    EXPECT_NE(log.find("Unknown LAN Event\n"), std::string::npos);
    LanManager::IP_Stats stats{};
    EXPECT_TRUE(lanManager->GetStats("emac0", &stats));
    EXPECT_EQ(stats.eth_speed, LanManager::speed_100_mbps);
    EXPECT_FALSE(lanManager->GetStats("xyz0", &stats));
}
