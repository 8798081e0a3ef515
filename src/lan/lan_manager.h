// The LAN manager: starts the network at power-on and restarts it on request
// or on network events, turns the network events of the board-level LAN code
// into LAN events for its observers (held back until start-up has finished),
// keeps the LAN status and offers every current and stored LAN setting.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "src/common/lan_subject.h"

class BootParamsCtrl {
public:
    const char* GetNvRemoteHostName();
    int SetRemoteHostName(const char* name);
    uint32_t GetNvRemoteHostIPAddress();
    int SetRemoteHostIPAddress(uint32_t address);
    const char* GetNvFTPUserName();
    int SetFTPUserName(const char* name);
    const char* GetNvFTPPassword();
    int SetFTPPassword(const char* password);
    const char* GetNvBootFilename();
    int SetBootFilename(const char* name);
    int GetNvBootFlags();
    int SetBootFlags(int flags);
};

// Services of the web interface and the hardware framework the manager
// calls; whoever provides them sets the pointers (none: nothing is done,
// and the product identity comes from the NV store).
struct LanManagerServices {
    void (*nvInitData)() = nullptr;
    void (*resetResolvedHostname)() = nullptr;
    void (*startLan)() = nullptr;
    void (*showLanSettings)() = nullptr;   // the current LAN settings on the console
    void (*changeLanStatusState)(int fault) = nullptr;
    std::string (*productModelNumber)() = nullptr;
    std::string (*productSerialNumber)() = nullptr;
    // True at a first power-up (the power-up values then put the factory
    // settings in place): the network starts with them at once.
    bool (*firstPowerUp)() = nullptr;
};
extern LanManagerServices lanManagerServices;

class LanManager : public LanSubject {
public:
    enum LAN_InitError {
        error_no_error = 0,
        error_ethernet_driver = 1,
        error_ip_attach = 2,
        error_ip_address = 3,
        error_lan_thread_create = 4,
    };
    enum Ethernet_Speed { speed_unknown = 0, speed_100_mbps = 1, speed_10_mbps = 2 };
    enum Ethernet_Mode { mode_unknown = 0, mode_full_duplex = 1, mode_half_duplex = 2 };
    enum IP_Config {
        config_not_ready = 0,
        config_static = 1,
        config_dhcp_rollover_to_static = 2,
        config_dhcp_rollover_to_auto_ip = 3,
        config_dhcp = 4,
        config_auto_ip = 5,
        config_auto_ip_rollover_to_static = 6,
        config_dhcp_rollover_to_auto_ip_rollover_to_static = 7,
    };
    enum LAN_Status { lan_error = 0, lan_waiting_for_link = 1, lan_initializing = 2, lan_running = 3 };
    struct IP_Stats {
        Ethernet_Speed eth_speed;
        Ethernet_Mode eth_mode;
        uint32_t total_in, errors_in, unicast_in;
        uint32_t total_out, errors_out, unicast_out;
    };

    static constexpr int LAN_MGR_START_TASK_PRIORITY = 100;
    static constexpr int LAN_MGR_START_TASK_STACK_SIZE = 10000;
    static constexpr int LAN_MGR_RESTART_TASK_PRIORITY = 100;
    static constexpr int LAN_MGR_RESTART_TASK_STACK_SIZE = 10000;

    // The stored settings a network start runs with: the addressing and
    // service flags, the static address, the names and the name servers,
    // and the servers' keep-alive.
    struct StartSettings {
        char flags = 0;
        uint32_t address = 0, mask = 0, gateway = 0, dns[3] = {};
        std::string hostname, domain;
        int32_t keepAlive = 0;
        bool operator==(const StartSettings&) const = default;
    };

    LanManager();
    ~LanManager() override;

    void Notify(uint32_t event) override;
    bool RestartNetwork();
    void ProcessStoredEvents();
    static void LanManagerEventListener(int code);
    void EventListener(int code);

    void LanSetIdent(bool on);
    int LanGetIdent();

    LAN_Status LanStatus();
    IP_Config IPConfigMethod();
    static const char* IPConfigMethod(IP_Config method);
    Ethernet_Speed EthernetSpeed();
    static const char* EthernetSpeed(Ethernet_Speed speed);
    Ethernet_Mode EthernetMode();
    static const char* EthernetMode(Ethernet_Mode mode);
    LAN_InitError GetInitError() { return m_initError; }
    BootParamsCtrl* GetBootParamsCtrlHandle() { return m_bootParamsCtrl; }
    int NetStartupStatus() const { return m_netStartupStatus; }

    StartSettings GetNvStartSettings();

    void GetCurMACAddress(std::string& text);
    const unsigned char* GetCurMACAddress();
    uint32_t GetCurIPAddress();
    uint32_t GetCurSubnetMask();
    uint32_t GetCurDefaultGateway();
    uint32_t GetNvIPAddress();
    uint32_t GetNvSubnetMask();
    uint32_t GetNvDefaultGateway();
    int SetIPAddress(uint32_t address);
    int SetSubnetMask(uint32_t mask);
    int SetDefaultGateway(uint32_t address);
    uint32_t GetCurDNSServer();
    uint32_t GetCurDNSServer2();
    uint32_t GetCurDNSServer3();
    uint32_t GetNvDNSServer();
    uint32_t GetNvDNSServer2();
    uint32_t GetNvDNSServer3();
    void SetDNSServer(uint32_t address);
    void SetDNSServer2(uint32_t address);
    void SetDNSServer3(uint32_t address);
    std::string GetCurHostname();
    const char* GetNvHostname();
    int SetHostname(const char* name);
    void GetNvDefaultHostname(char* buffer);   // at least 20 bytes
    uint32_t GetNvDefaultIPAddress();
    bool HostnameExists();
    std::string GetCurDomainName();
    const char* GetNvDomainName();
    void SetDomainName(const char* name);
    std::string GetCurFullyQualifiedHostname();
    bool GetCurDHCPState();
    bool GetCurAutoIPState();
    bool GetCurStaticState();
    void SetDHCPState(bool on);
    void SetAutoIPState(bool on);
    void SetStaticState(bool on);
    bool GetCurKeepAliveState();
    bool GetCurDynamicDNSState();
    bool GetCurDNSOverrideState();
    bool GetCurMediaSenseState();
    bool GetCurNetBIOSState();
    void SetKeepAliveState(bool on);
    void SetDynamicDNSState(bool on);
    void SetDNSOverrideState(bool on);
    void SetMediaSenseState(bool on);
    void SetNetBIOSState(bool on);
    int32_t GetCurKeepAliveValue();
    void SetKeepAliveValue(int32_t value);
    const char* GetDeviceName();
    void StartMediaSense();
    void StopMediaSense();
    int StartNetBios();
    int StopNetBios();
    static void IpAddrIntToString(uint32_t address, char* buffer);
    static std::string IpAddrIntToString(uint32_t address);
    static uint32_t IpAddrStringToInt(const char* text);

    void DefaultLanInfo();
    void ShowInfo();
    void ShowStats();
    bool GetStats(const char* name, IP_Stats* stats);

    static int LanManagerStartNetworkTask(long manager, long, long, long, long, long, long, long, long, long);
    static int LanManagerRestartNetworkTask(long manager, long, long, long, long, long, long, long, long, long);

private:
    void StartNetworkTask();
    void RestartNetworkTask();
    bool NetworkStartComplete();
    void webLanStatus(int fault);
    void resetResolvedHostname();
    bool running() { return LanStatus() == lan_running; }

    // A restart's start and the events (current, previous, stored) with their
    // delivery; taken before the subject's own lock (a binary semaphore used
    // as a lock).
    SEM_ID m_guardSem;
    // The addressing settings as last read or set: set by the front panel,
    // remote commands and the web pages, read by any task's current-value
    // queries.
    std::atomic<bool> m_dhcpOn;
    std::atomic<bool> m_autoIpOn;
    std::atomic<bool> m_staticOn;
    volatile int m_netStartupStatus;
    bool m_webServerStarted;   // a web server listened when the network's start completed
    [[maybe_unused]] bool m_wdbStarted;   // no target debug agent here: stays false
    LAN_InitError m_initError;
    bool m_storeEvents;
    std::list<uint32_t> m_storedEvents;
    uint32_t prev_event;
    uint32_t cur_event;
    BootParamsCtrl* m_bootParamsCtrl;
};

extern LanManager* lanManager;

// Creates lanManager and the FTP control; false when either cannot be created.
bool NetInit();

// Target-shell commands.
void LanManagerShowInfo();
void LanManagerShowStats();
void LanManagerRestartNetwork();
