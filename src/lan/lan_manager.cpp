#include "src/lan/lan_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "bsp/lan/lan_config.h"
#include "bsp/lan/net_start.h"
#include "bsp/lan/netbios.h"
#include "bsp/nv_store.h"
#include "platform/net/net_stack.h"
#include "qzl/webserver/http_server.h"
#include "src/lan/ftp_ctrl.h"
#include "src/lan/lan_factory_settings.h"
#include "src/lan/lan_log.h"

LanManager* lanManager = nullptr;
LanManagerServices lanManagerServices;

namespace {

const char* const ipConfigTexts[] = {"Not ready",
                                     "Static",
                                     "DHCP rollover to static",
                                     "DHCP rollover to auto IP",
                                     "DHCP",
                                     "Auto IP",
                                     "Auto IP rollover to static",
                                     "DHCP rollover to auto IP rollover to static"};
const char* const speedTexts[] = {"Unknown", "100 Mbps", "10 Mbps"};
const char* const modeTexts[] = {"Unknown", "Full Duplex", "Half Duplex"};

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

std::string nvText(int (*read)(char*, int), int size) {
    std::string buffer(size + 1, '\0');
    if (read(buffer.data(), size) != 0) return "";
    return std::string(buffer.c_str());
}

std::string productModelNumber() {
    if (lanManagerServices.productModelNumber) return lanManagerServices.productModelNumber();
    return "";
}

std::string productSerialNumber() {
    if (lanManagerServices.productSerialNumber) return lanManagerServices.productSerialNumber();
    return nvText(kmcbNvProductSerialNumberRead, 32);
}

}  // namespace

// ---- BootParamsCtrl ---------------------------------------------------------------

const char* BootParamsCtrl::GetNvRemoteHostName() { return kmcbGetNvRemoteHostName(); }
int BootParamsCtrl::SetRemoteHostName(const char* name) { return kmcbSetRemoteHostName(name); }
uint32_t BootParamsCtrl::GetNvRemoteHostIPAddress() { return kmcbGetNvRemoteHostIPAddress(); }
int BootParamsCtrl::SetRemoteHostIPAddress(uint32_t address) { return kmcbSetRemoteHostIPAddress(address); }
const char* BootParamsCtrl::GetNvFTPUserName() { return kmcbGetNvFTPUserName(); }
int BootParamsCtrl::SetFTPUserName(const char* name) { return kmcbSetFTPUserName(name); }
const char* BootParamsCtrl::GetNvFTPPassword() { return kmcbGetNvFTPPassword(); }
int BootParamsCtrl::SetFTPPassword(const char* password) { return kmcbSetFTPPassword(password); }
const char* BootParamsCtrl::GetNvBootFilename() { return kmcbGetNvBootFilename(); }
int BootParamsCtrl::SetBootFilename(const char* name) { return kmcbSetBootFilename(name); }
int BootParamsCtrl::GetNvBootFlags() { return kmcbGetNvBootFlags(); }
int BootParamsCtrl::SetBootFlags(int flags) { return kmcbSetBootFlags(flags); }

// ---- creation and tasks ----------------------------------------------------------------

LanManager::LanManager()
    : m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)),
      m_dhcpOn(kmcbGetNvDHCPState() != 0),
      m_autoIpOn(kmcbGetNvAutoIPState() != 0),
      m_staticOn(kmcbGetNvStaticState() != 0),
      m_netStartupStatus(0),
      m_webServerStarted(false),
      m_wdbStarted(false),
      m_initError(error_no_error),
      m_storeEvents(true),
      prev_event(EVENT_MASK),
      cur_event(EVENT_MASK),
      m_bootParamsCtrl(new (std::nothrow) BootParamsCtrl) {
    if (m_bootParamsCtrl == nullptr) lanLog("LanManager(): Failed to create a BootParamsCtrl.\n");
    if (taskSpawn("tLanMgrStart", LAN_MGR_START_TASK_PRIORITY, 0, LAN_MGR_START_TASK_STACK_SIZE,
                  LanManagerStartNetworkTask, reinterpret_cast<long>(this)) == ERROR)
        lanLog("LanManager(): Failed to spawn a task.\n");
}

LanManager::~LanManager() {
    delete m_bootParamsCtrl;
    if (m_guardSem != nullptr) semDelete(m_guardSem);
}

int LanManager::LanManagerStartNetworkTask(long manager, long, long, long, long, long, long, long, long, long) {
    reinterpret_cast<LanManager*>(manager)->StartNetworkTask();
    return 0;
}

int LanManager::LanManagerRestartNetworkTask(long manager, long, long, long, long, long, long, long, long, long) {
    reinterpret_cast<LanManager*>(manager)->RestartNetworkTask();
    return 0;
}

void LanManager::StartNetworkTask() {
    lanLog("StartNetworkTask: Starting network ....\n");
    if (lanManagerServices.nvInitData) lanManagerServices.nvInitData();
    if (lanManagerServices.firstPowerUp && lanManagerServices.firstPowerUp()) DefaultLanInfo();
    resetResolvedHostname();
    lanLog("StartNetworkTask: Register LAN event listener ....\n");
    registerNetworkEventListener(LanManagerEventListener);
    deferredNetworkStart(&m_netStartupStatus, kmcbGetSysBootParams(), 1, kmcbGetNvDNSServer2(), kmcbGetNvDNSServer3());
    lanLog("StartNetworkTask: StartLAN() ....\n");
    if (lanManagerServices.startLan) lanManagerServices.startLan();
    Notify(NetworkStartComplete() ? EVENT_NETWORK_INITIALISED : EVENT_NETWORK_INITIALISATION_FAILED);
    lanLog("StartNetworkTask: Starting network is completed ....\n");
}

bool LanManager::RestartNetwork() {
    semTake(m_guardSem, WAIT_FOREVER);
    bool accepted = false;
    LAN_Status status = LanStatus();
    if (status == lan_waiting_for_link || status == lan_initializing) {
        lanLog("LanManager(): Network restart ignored.\n");
    } else if (taskSpawn("tLanMgrRestart", LAN_MGR_RESTART_TASK_PRIORITY, 0, LAN_MGR_RESTART_TASK_STACK_SIZE,
                         LanManagerRestartNetworkTask, reinterpret_cast<long>(this)) == ERROR) {
        lanLog("LanManager(): Failed to spawn a task.\n");
    } else {
        m_netStartupStatus = 0;
        m_initError = error_no_error;
        accepted = true;
    }
    semGive(m_guardSem);   // given back on every path
    return accepted;
}

void LanManager::RestartNetworkTask() {
    lanLog("RestartNetworkTask(): Restarting network.\n");
    Notify(EVENT_NETWORK_RESTARTING);
    resetResolvedHostname();
    restartNetwork(&m_netStartupStatus, kmcbGetNvDNSServer2(), kmcbGetNvDNSServer3());
    int wait = sysClkRateGet() / 60;
    while (m_netStartupStatus >= 0 && m_netStartupStatus != 4) taskDelay(wait > 0 ? wait : 1);
    Notify(NetworkStartComplete() ? EVENT_NETWORK_RESTARTED : EVENT_NETWORK_INITIALISATION_FAILED);
    // The console shows the settings the restart brought, as it showed those
    // of the start.
    if (lanManagerServices.showLanSettings) lanManagerServices.showLanSettings();
    lanLog("RestartNetworkTask(): Restart network is completed.\n");
}

bool LanManager::NetworkStartComplete() {
    int status = m_netStartupStatus;
    if (status < 0) {
        webLanStatus(1);
        Notify(EVENT_LAN_FAULT);
        switch (status) {
        case -1:
            m_initError = error_ethernet_driver;
            lanLog("LanManager: IBM emac not initialized.\n");
            break;
        case -2:
            m_initError = error_ip_attach;
            lanLog("LanManager: Failed to attach IP interface.\n");
            break;
        case -3:
            m_initError = error_ip_address;
            lanLog("LanManager: Invalid or duplicate IP address\n");
            Notify(EVENT_LAN_FAULT_IP);
            break;
        case -4:
            m_initError = error_lan_thread_create;
            lanLog("LanManager: Failed to create thread for network configuration.\n");
            break;
        default: lanLog("LanManager: Unknown status.\n"); break;
        }
        return false;
    }
    webLanStatus(0);
    Notify(EVENT_LAN_NO_FAULT);
    IP_Config method = IPConfigMethod();
    if (method == config_dhcp_rollover_to_static || method == config_dhcp_rollover_to_auto_ip)
        Notify(EVENT_LAN_FAULT_DHCP);
    // The web server listens from start-up on, in a task of its own: said
    // here only while it does (a port it could not bind, say, leaves it out).
    if (httpPortServed() != 0) {
        m_webServerStarted = true;
        lanLog("NetworkStartComplete(): Web server is running.\n");
    }
    // No target debug agent on this platform: m_wdbStarted stays false.
    lanLog("NetworkStartComplete(): Network is running.\n");
    lanLog("NetworkStartComplete(): %s %s, mask %s (%s).\n", GetDeviceName(),
           IpAddrIntToString(kmcbGetCurIPAddress()).c_str(), IpAddrIntToString(kmcbGetCurSubnetMask()).c_str(),
           IPConfigMethod(method));
    return true;
}

void LanManager::webLanStatus(int fault) {
    if (lanManagerServices.changeLanStatusState) lanManagerServices.changeLanStatusState(fault);
}

void LanManager::resetResolvedHostname() {
    if (lanManagerServices.resetResolvedHostname) lanManagerServices.resetResolvedHostname();
}

// ---- events --------------------------------------------------------------------------

void LanManager::Notify(uint32_t event) {
    semTake(m_guardSem, WAIT_FOREVER);
    cur_event = event;
    prev_event = GetEvent();
    if (m_storeEvents) m_storedEvents.push_back(event);
    else LanSubject::Notify(event);
    semGive(m_guardSem);
}

void LanManager::ProcessStoredEvents() {
    semTake(m_guardSem, WAIT_FOREVER);
    m_storeEvents = false;
    for (uint32_t event : m_storedEvents) LanSubject::Notify(event);
    m_storedEvents.clear();
    semGive(m_guardSem);
}

void LanManager::LanManagerEventListener(int code) {
    if (lanManager != nullptr) lanManager->EventListener(code);
}

void LanManager::EventListener(int code) {
    switch (code) {
    case 1:
        lanLog("LanManager: IP conflict. Attempting to obtain a new IP address.\n");
        webLanStatus(1);
        Notify(EVENT_AUTO_IP_ADDRESS_CONFLICT);
        Notify(EVENT_LAN_FAULT_IP);
        RestartNetwork();
        break;
    case 2: lanLog("LanManager: A NetBIOS hostname conflict (device has no NetBIOS hostname).\n"); break;
    case 3: lanLog("LanManager: Failed to register hostname through NetBIOS.\n"); break;
    case 4: lanLog("LanManager: A NetBIOS scope was detected on the network. NetBIOS naming may not work properly.\n"); break;
    case 5:
        lanLog("LanManager: Network has been disconnected.\n");
        Notify(EVENT_NETWORK_DISCONNECTED);
        webLanStatus(1);
        Notify(EVENT_LAN_FAULT);
        break;
    case 6:
        lanLog("LanManager: Network has been reconnected.\n");
        Notify(EVENT_NETWORK_RECONNECTED);
        RestartNetwork();
        break;
    case 7:
        lanLog("LanManager: DHCP lease renewal failed.\n");
        Notify(EVENT_DHCP_LEASE_RENEW_FAILED);
        webLanStatus(1);
        Notify(EVENT_LAN_FAULT_DHCP);
        break;
    case 8:
        lanLog("DHCP lease renewal contained new parameters!\n");
        RestartNetwork();
        break;
    default: lanLog("Unknown LAN Event\n"); break;
    }
}

void LanManager::LanSetIdent(bool on) { Notify(on ? EVENT_LAN_IDENTIFY_START : prev_event); }
int LanManager::LanGetIdent() { return cur_event == EVENT_LAN_IDENTIFY_START ? 1 : 0; }

// ---- status ---------------------------------------------------------------------------------

LanManager::LAN_Status LanManager::LanStatus() {
    int s = m_netStartupStatus;
    if (s < 0) return lan_error;
    if (s == 4) return lan_running;
    if (s == 0 || s == 1) return lan_waiting_for_link;
    return lan_initializing;
}

LanManager::IP_Config LanManager::IPConfigMethod() { return IP_Config(kmcbNet.ipConfigMethod); }
const char* LanManager::IPConfigMethod(IP_Config method) { return ipConfigTexts[method]; }

LanManager::Ethernet_Speed LanManager::EthernetSpeed() {
    uint16_t a = netStack()->phyPartnerAbility();
    if (a & (0x100 | 0x80)) return speed_100_mbps;
    if (a & (0x40 | 0x20)) return speed_10_mbps;
    return speed_unknown;
}
const char* LanManager::EthernetSpeed(Ethernet_Speed speed) { return speedTexts[speed]; }

LanManager::Ethernet_Mode LanManager::EthernetMode() {
    uint16_t a = netStack()->phyPartnerAbility();
    if (a & (0x100 | 0x40)) return mode_full_duplex;
    if (a & (0x80 | 0x20)) return mode_half_duplex;
    return mode_unknown;
}
const char* LanManager::EthernetMode(Ethernet_Mode mode) { return modeTexts[mode]; }

// ---- settings --------------------------------------------------------------------------------

const unsigned char* LanManager::GetCurMACAddress() {
    static unsigned char mac[7];
    kmcbNvMacRead(reinterpret_cast<char*>(mac), 6);
    return mac;
}

void LanManager::GetCurMACAddress(std::string& text) {
    const unsigned char* m = GetCurMACAddress();
    char b[18];
    std::snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    text = b;
}

uint32_t LanManager::GetCurIPAddress() {
    if (!m_dhcpOn && !m_autoIpOn) return GetNvIPAddress();
    return running() ? kmcbGetCurIPAddress() : 0;
}
uint32_t LanManager::GetCurSubnetMask() {
    if (!m_dhcpOn && !m_autoIpOn) return GetNvSubnetMask();
    return running() ? kmcbGetCurSubnetMask() : 0;
}
uint32_t LanManager::GetCurDefaultGateway() {
    if (!m_dhcpOn && !m_autoIpOn) return GetNvDefaultGateway();
    return running() ? kmcbGetCurDefaultGateway() : 0;
}
uint32_t LanManager::GetNvIPAddress() { return kmcbGetNvIPAddress(); }
uint32_t LanManager::GetNvSubnetMask() { return kmcbGetNvSubnetMask(); }
uint32_t LanManager::GetNvDefaultGateway() { return kmcbGetNvDefaultGateway(); }
int LanManager::SetIPAddress(uint32_t address) { return kmcbSetIPAddress(address); }
int LanManager::SetSubnetMask(uint32_t mask) { return kmcbSetSubnetMask(mask); }
int LanManager::SetDefaultGateway(uint32_t address) { return kmcbSetDefaultGateway(address); }

namespace {
// A server slot the running network leaves empty reads 0.0.0.0, as the
// web pages and the console show it.
uint32_t curDns(bool dhcpOn, bool running, const char* (*cur)(), uint32_t (*nv)()) {
    if (!dhcpOn) return nv();
    if (!running) return 0;
    const char* text = cur();
    return text[0] != '\0' ? ipAddrStringToInt(text) : 0;
}
}  // namespace

uint32_t LanManager::GetCurDNSServer() { return curDns(m_dhcpOn, running(), kmcbGetCurDNSServer, kmcbGetNvDNSServer); }
uint32_t LanManager::GetCurDNSServer2() { return curDns(m_dhcpOn, running(), kmcbGetCurDNSServer2, kmcbGetNvDNSServer2); }
uint32_t LanManager::GetCurDNSServer3() { return curDns(m_dhcpOn, running(), kmcbGetCurDNSServer3, kmcbGetNvDNSServer3); }
uint32_t LanManager::GetNvDNSServer() { return kmcbGetNvDNSServer(); }
uint32_t LanManager::GetNvDNSServer2() { return kmcbGetNvDNSServer2(); }
uint32_t LanManager::GetNvDNSServer3() { return kmcbGetNvDNSServer3(); }
void LanManager::SetDNSServer(uint32_t address) { kmcbSetDNSServer(address); }
void LanManager::SetDNSServer2(uint32_t address) { kmcbSetDNSServer2(address); }
void LanManager::SetDNSServer3(uint32_t address) { kmcbSetDNSServer3(address); }

std::string LanManager::GetCurHostname() {
    if (!running()) return "";
    char name[128];
    kmcbGetCurHostname(name);
    if (name[0] == '\0') return IpAddrIntToString(kmcbGetCurIPAddress());
    return name;
}

const char* LanManager::GetNvHostname() { return kmcbGetNvHostname(); }
int LanManager::SetHostname(const char* name) { return kmcbSetHostname(name); }

void LanManager::GetNvDefaultHostname(char* buffer) {
    // A serial number shorter than five characters is taken whole.
    std::string model = productModelNumber().substr(0, 6);
    std::string serial = productSerialNumber();
    if (serial.size() > 5) serial = serial.substr(serial.size() - 5);
    for (std::string* part : {&model, &serial})
        for (char& c : *part)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '0';
    std::snprintf(buffer, 20, "C-%s-%s", model.c_str(), serial.c_str());
}

uint32_t LanManager::GetNvDefaultIPAddress() {
    const unsigned char* m = GetCurMACAddress();
    return 0xC0A80000u | uint32_t(m[4]) << 8 | m[5];
}

bool LanManager::HostnameExists() { return kmcbHostnameExists() != 0; }

std::string LanManager::GetCurDomainName() {
    if (!running() || !HostnameExists()) return "";
    return kmcbGetCurDomainName();
}

const char* LanManager::GetNvDomainName() { return kmcbGetNvDomainName(); }
void LanManager::SetDomainName(const char* name) { kmcbSetDomainName(name); }

std::string LanManager::GetCurFullyQualifiedHostname() {
    char name[128];
    kmcbGetCurHostname(name);
    if (name[0] == '\0') return IpAddrIntToString(kmcbGetCurIPAddress());
    return std::string(name) + kmcbGetCurDomainName();
}

bool LanManager::GetCurDHCPState() { return m_dhcpOn = kmcbGetNvDHCPState() != 0; }
bool LanManager::GetCurAutoIPState() { return m_autoIpOn = kmcbGetNvAutoIPState() != 0; }
bool LanManager::GetCurStaticState() { return m_staticOn = kmcbGetNvStaticState() != 0; }
void LanManager::SetDHCPState(bool on) {
    m_dhcpOn = on;
    kmcbSetDHCPState(on);
}
void LanManager::SetAutoIPState(bool on) {
    m_autoIpOn = on;
    kmcbSetAutoIPState(on);
}
void LanManager::SetStaticState(bool on) {
    m_staticOn = on;
    kmcbSetStaticState(on);
}
bool LanManager::GetCurKeepAliveState() { return kmcbGetNvKeepAliveState() != 0; }
bool LanManager::GetCurDynamicDNSState() { return kmcbGetNvDynamicDNSState() != 0; }
bool LanManager::GetCurDNSOverrideState() { return kmcbGetNvDNSOverrideState() != 0; }
bool LanManager::GetCurMediaSenseState() { return kmcbGetNvMediaSenseState() != 0; }
bool LanManager::GetCurNetBIOSState() { return kmcbGetNvNetBIOSState() != 0; }
void LanManager::SetKeepAliveState(bool on) { kmcbSetKeepAliveState(on); }
void LanManager::SetDynamicDNSState(bool on) { kmcbSetDynamicDNSState(on); }
void LanManager::SetDNSOverrideState(bool on) { kmcbSetDNSOverrideState(on); }
void LanManager::SetMediaSenseState(bool on) { kmcbSetMediaSenseState(on); }
void LanManager::SetNetBIOSState(bool on) { kmcbSetNetBIOSState(on); }
int32_t LanManager::GetCurKeepAliveValue() { return kmcbGetNvKeepAliveState() ? kmcbGetNvKeepAliveValue() : -1; }
void LanManager::SetKeepAliveValue(int32_t value) { kmcbSetKeepAliveValue(value); }
const char* LanManager::GetDeviceName() { return kmcbGetNetworkDevice(); }
void LanManager::StartMediaSense() { start_media_sense(); }
void LanManager::StopMediaSense() { stop_media_sense(); }
int LanManager::StartNetBios() { return start_netbios(); }
int LanManager::StopNetBios() { return stop_netbios(); }

void LanManager::IpAddrIntToString(uint32_t address, char* buffer) { ipAddrIntToString(address, buffer); }
std::string LanManager::IpAddrIntToString(uint32_t address) {
    char b[16];
    ipAddrIntToString(address, b);
    return b;
}
uint32_t LanManager::IpAddrStringToInt(const char* text) { return ipAddrStringToInt(text); }

// ---- LAN reset and diagnostics -----------------------------------------------------------------

LanManager::StartSettings LanManager::GetNvStartSettings() {
    StartSettings s;
    sysNvRamGet(&s.flags, 1, NV_NETWORK_FLAGS);
    s.address = GetNvIPAddress();
    s.mask = GetNvSubnetMask();
    s.gateway = GetNvDefaultGateway();
    s.dns[0] = GetNvDNSServer();
    s.dns[1] = GetNvDNSServer2();
    s.dns[2] = GetNvDNSServer3();
    s.hostname = GetNvHostname();
    s.domain = GetNvDomainName();
    s.keepAlive = GetCurKeepAliveValue();
    return s;
}

void LanManager::DefaultLanInfo() {
    const char flags = char(LAN_FACTORY_NETWORK_FLAGS);
    sysNvRamSet(&flags, 1, NV_NETWORK_FLAGS);
    m_dhcpOn = m_autoIpOn = true;
    m_staticOn = false;
    SetIPAddress(GetNvDefaultIPAddress());
    SetSubnetMask(LAN_FACTORY_SUBNET_MASK);
    SetDefaultGateway(0);
    char host[20];
    GetNvDefaultHostname(host);
    SetHostname(host);
    SetDomainName("");
    SetDNSServer(0);
    SetDNSServer2(0);
    SetDNSServer3(0);
    SetKeepAliveValue(1800);
    kmcbSetWebPassword(LAN_FACTORY_WEB_PASSWORD);
    // The name field holds 40 characters; a longer name is cut there.
    std::string friendly = std::string(LAN_FACTORY_FRIENDLY_MAKER) + " " + productModelNumber().substr(0, 32) + " (" +
                           productSerialNumber().substr(0, 32) + ")";
    char field[40] = {};
    std::memcpy(field, friendly.data(), std::min(friendly.size(), sizeof field));
    kmcbNvFriendlyNameWrite(field, 40);
}

void LanManager::ShowInfo() {
    std::string mac;
    GetCurMACAddress(mac);
    char host[128];
    kmcbGetCurHostname(host);
    lanLog("************ Current IP *************************\n");
    lanLog("Network device:   %s\n", GetDeviceName());
    lanLog("MAC addr:         %s\n", mac.c_str());
    lanLog("Hostname:         %s\n", host);
    lanLog("Domain name:      %s\n", kmcbGetCurDomainName());
    lanLog("IP:               %s\n", IpAddrIntToString(GetCurIPAddress()).c_str());
    lanLog("Subnet mask:      %s\n", IpAddrIntToString(GetCurSubnetMask()).c_str());
    lanLog("Gateway:          %s\n", IpAddrIntToString(GetCurDefaultGateway()).c_str());
    lanLog("DNS Server 1:     %s\n", IpAddrIntToString(GetCurDNSServer()).c_str());
    lanLog("DNS Server 2:     %s\n", IpAddrIntToString(GetCurDNSServer2()).c_str());
    lanLog("DNS Server 3:     %s\n", IpAddrIntToString(GetCurDNSServer3()).c_str());
    lanLog("\n");
    lanLog("************ Static IP *************************\n");
    lanLog("Hostname:         %s\n", GetNvHostname());
    lanLog("Domain name:      %s\n", GetNvDomainName());
    lanLog("IP:               %s\n", IpAddrIntToString(GetNvIPAddress()).c_str());
    lanLog("Subnet mask:      %s\n", IpAddrIntToString(GetNvSubnetMask()).c_str());
    lanLog("Gateway:          %s\n", IpAddrIntToString(GetNvDefaultGateway()).c_str());
    lanLog("DNS Server 1:     %s\n", IpAddrIntToString(GetNvDNSServer()).c_str());
    lanLog("DNS Server 2:     %s\n", IpAddrIntToString(GetNvDNSServer2()).c_str());
    lanLog("DNS Server 3:     %s\n", IpAddrIntToString(GetNvDNSServer3()).c_str());
    lanLog("\n");
    lanLog("IP config method: %s\n", IPConfigMethod(IPConfigMethod()));
    lanLog("DHCP:             %s\n", onOff(GetCurDHCPState()));
    lanLog("NetBIOS:          %s\n", onOff(GetCurNetBIOSState()));
    lanLog("Media sense:      %s\n", onOff(GetCurMediaSenseState()));
    lanLog("Auto IP:          %s\n", onOff(GetCurAutoIPState()));
    lanLog("Keep Alive:       %s\n", onOff(GetCurKeepAliveState()));
    lanLog("Keep Alive value: %d\n", GetCurKeepAliveValue());
    lanLog("Dynamic DNS:      %s\n", onOff(GetCurDynamicDNSState()));
    lanLog("DNS Override:     %s\n", onOff(GetCurDNSOverrideState()));
    lanLog("*************************************\n");
}

namespace {
void fillStats(LanManager* manager, const NetIfStats& s, LanManager::IP_Stats* out, bool emac) {
    out->eth_speed = emac ? manager->EthernetSpeed() : LanManager::speed_unknown;
    out->eth_mode = emac ? manager->EthernetMode() : LanManager::mode_unknown;
    out->total_in = s.packetsIn;
    out->errors_in = s.errorsIn;
    out->unicast_in = s.packetsIn - s.multicastIn;
    out->total_out = s.packetsOut;
    out->errors_out = s.errorsOut;
    out->unicast_out = s.packetsOut - s.multicastOut;
}
}  // namespace

void LanManager::ShowStats() {
    for (const NetIfStats& s : netStack()->interfaces()) {
        if (s.name == "lo") continue;
        lanLog("**************************\n");
        lanLog("Interface:   %s\n", s.name.c_str());
        lanLog("\n");
        if (s.name == "emac") {
            lanLog("Speed:       %s\n", EthernetSpeed(EthernetSpeed()));
            lanLog("Mode:        %s\n", EthernetMode(EthernetMode()));
        } else {
            lanLog("Speed:       unknown\n");
            lanLog("Mode:        unknown\n");
        }
        lanLog("\n");
        lanLog("Packets IN:\n");
        lanLog("Total:       %d\n", int(s.packetsIn));
        lanLog("Errors:      %d\n", int(s.errorsIn));
        lanLog("Unicast:     %d\n", int(s.packetsIn - s.multicastIn));
        lanLog("Non unicast: %d\n", int(s.multicastIn));
        lanLog("\n");
        lanLog("Packets OUT:\n");
        lanLog("Total:       %d\n", int(s.packetsOut));
        lanLog("Errors:      %d\n", int(s.errorsOut));
        lanLog("Unicast:     %d\n", int(s.packetsOut - s.multicastOut));
        lanLog("Non unicast: %d\n", int(s.multicastOut));
        lanLog("**************************\n");
    }
}

bool LanManager::GetStats(const char* name, IP_Stats* stats) {
    if (name == nullptr || stats == nullptr) return false;
    std::string base(name);
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    for (const NetIfStats& s : netStack()->interfaces()) {
        if (s.name.compare(0, base.size(), base) != 0) continue;
        fillStats(this, s, stats, s.name.compare(0, 4, "emac") == 0);
        return true;
    }
    return false;
}

// ---- start-up and shell ----------------------------------------------------------------------

bool NetInit() {
    if (lanManager == nullptr) lanManager = new (std::nothrow) LanManager;
    if (lanManager == nullptr) return false;
    if (ftpCtrl == nullptr) ftpCtrl = new (std::nothrow) FTPCtrl("/tffs", 2);
    return ftpCtrl != nullptr;
}

void LanManagerShowInfo() {
    if (lanManager) lanManager->ShowInfo();
}
void LanManagerShowStats() {
    if (lanManager) lanManager->ShowStats();
}
void LanManagerRestartNetwork() {
    if (lanManager) lanManager->RestartNetwork();
}
