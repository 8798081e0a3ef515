#include "src/web/config/web_settings.h"

#include <atomic>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "bsp/lan/lan_config.h"
#include "platform/kernel.h"
#include "src/lan/lan_factory_settings.h"
#include "src/lan/lan_manager.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_nv_store.h"
#include "src/web/web_services.h"

namespace {

constexpr int TASK_PRIORITY = 110;
constexpr int TASK_STACK = 16000;
constexpr int restartNetworkPriority = 100;
constexpr int restartNetworkStackSize = 10000;
constexpr std::size_t HOSTNAME_COMPARED = 36;
constexpr std::size_t HOSTNAME_SHOWN = 35;
constexpr char NOT_KNOWN[] = "&nbsp;&nbsp;<em>Not Known</em>";

std::atomic<int> applyRequired{0};
std::mutex statusLock;   // currentLanStatus and dhcpLeaseRenewalFailed
int currentLanStatus = 0;
int dhcpLeaseRenewalFailed = 0;

std::string onOff(int on) { return on ? "ON" : "OFF"; }

uint32_t quadNumber(const unsigned char* quad) { return quad ? ipStringToInteger(quad) : 0; }

// An "apply" setter: writes only a changed value, and marks the network
// for a restart.
template <typename T, typename Set>
void applyIfChanged(const T& stored, const T& wanted, Set set) {
    if (stored == wanted) return;
    set(wanted);
    applyRequired = 1;
}

void applyFlag(int (*get)(), void (*set)(int), int on) {
    applyIfChanged(get(), on & 0xFF ? 1 : 0, set);
}

void applyAddress(uint32_t (*get)(), void (*set)(uint32_t), const unsigned char* quad) {
    if (quad == nullptr) return;
    applyIfChanged(get(), quadNumber(quad), set);
}

std::string firstChars(const std::string& text, std::size_t n) { return text.substr(0, n); }

int spawnTask(const char* name, int priority, int stack, TASK_ENTRY entry) {
    return int(taskSpawn(name, priority, 0, stack, entry, 0));
}

int factoryDefaultsEntry(long, long, long, long, long, long, long, long, long, long) {
    factoryDefaultsTask();
    return 0;
}

int rebootEntry(long, long, long, long, long, long, long, long, long, long) {
    nvLock();
    taskDelay(sysClkRateGet() / 2 + 1);
    instrReboot();
    return 0;
}

int restartEntry(long, long, long, long, long, long, long, long, long, long) {
    LanManagerRestartNetwork();
    return 0;
}

void printStatus(int state) {
    std::printf(state == 0 ? "LAN Status = No Fault\n" : "LAN Status = Fault\n");
    std::fflush(stdout);
}

int parseOctet(const char*& p) {
    int value = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (++digits > 3 || value > 255) return -1;
    }
    return digits == 0 ? -1 : value;
}

}  // namespace

// ---- getters and setters ---------------------------------------------------------------

std::string getWebNvStaticState() { return onOff(getNvStaticState()); }
int getWebNvStaticStateInt() { return getNvStaticState(); }
void setWebStaticState(int on) { applyFlag(getNvStaticState, setStaticState, on); }
std::string getWebNvDHCPState() { return onOff(getNvDHCPState()); }
int getWebNvDHCPStateInt() { return getNvDHCPState(); }
void setWebDHCPState(int on) { applyFlag(getNvDHCPState, setDHCPState, on); }
std::string getWebNvAutoIPState() { return onOff(getNvAutoIPState()); }
int getWebNvAutoIPStateInt() { return getNvAutoIPState(); }
void setWebAutoIPState(int on) { applyFlag(getNvAutoIPState, setAutoIPState, on); }

std::string getWebNvIPAddress() { return ipIntegerToString(getNvIPAddress()); }
std::string getWebCurIPAddress() { return ipIntegerToString(getCurIPAddress()); }
void setWebIPAddress(const unsigned char* quad) { applyAddress(getNvIPAddress, setIPAddress, quad); }
std::string getWebNvSubnetMask() { return ipIntegerToString(getNvSubnetMask()); }
std::string getWebCurSubnetMask() { return ipIntegerToString(getCurSubnetMask()); }
void setWebSubnetMask(const unsigned char* quad) { applyAddress(getNvSubnetMask, setSubnetMask, quad); }
std::string getWebNvDefaultGateway() { return ipIntegerToString(getNvDefaultGateway()); }
std::string getWebCurDefaultGateway() { return ipIntegerToString(getCurDefaultGateway()); }
void setWebDefaultGateway(const unsigned char* quad) { applyAddress(getNvDefaultGateway, setDefaultGateway, quad); }

std::string getWebNvDynamicDNSState() { return onOff(getNvDynamicDNSState()); }
int getWebNvDynamicDNSStateInt() { return getNvDynamicDNSState(); }
void setWebDynamicDNSState(int on) { applyFlag(getNvDynamicDNSState, setDynamicDNSState, on); }
std::string getWebNvDNSOverrideState() { return getNvDNSOverrideState() ? "USE STATIC" : "USE DHCP"; }
int getWebNvDNSOverrideStateInt() { return getNvDNSOverrideState(); }
void setWebDNSOverrideState(int on) { applyFlag(getNvDNSOverrideState, setDNSOverrideState, on); }

std::string getWebNvDNSServer() { return ipIntegerToString(getNvDNSServer()); }
std::string getWebCurDNSServer() { return ipIntegerToString(getCurDNSServer()); }
std::string getWebNvDNSServer2() { return ipIntegerToString(getNvDNSServer2()); }
std::string getWebCurDNSServer2() { return ipIntegerToString(getCurDNSServer2()); }
std::string getWebNvDNSServer3() { return ipIntegerToString(getNvDNSServer3()); }
std::string getWebCurDNSServer3() { return ipIntegerToString(getCurDNSServer3()); }
void setWebDNSServer(const unsigned char* quad) { applyAddress(getNvDNSServer, setDNSServer, quad); }
void setWebDNSServer2(const unsigned char* quad) { applyAddress(getNvDNSServer2, setDNSServer2, quad); }
void setWebDNSServer3(const unsigned char* quad) { applyAddress(getNvDNSServer3, setDNSServer3, quad); }
std::string getWebCurDNSServers() { return getCurDNSServers(); }

std::string getWebNvHostname() { return firstChars(getNvHostname(), HOSTNAME_SHOWN); }

std::string getWebCurHostname() {
    const std::string host = firstChars(getInstHostname(), HOSTNAME_SHOWN);
    if (host.empty()) return NOT_KNOWN;
    if (host[0] >= '0' && host[0] <= '9') return " ";
    return host;
}

std::string getWebFullyQualifiedHostname() {
    const std::string host = getInstHostname();
    if (host.empty()) return NOT_KNOWN;
    return host + getInstDomainName();
}

std::string getWebHostnameOrIP() {
    const std::string host = firstChars(getInstHostname(), HOSTNAME_SHOWN);
    return host.empty() ? getWebCurIPAddress() : host;
}

void setWebHostname(const std::string& name) {
    const std::string stored = firstChars(getNvHostname(), HOSTNAME_COMPARED);
    applyIfChanged(stored, firstChars(name, HOSTNAME_COMPARED), [&](const std::string&) { setHostname(name); });
}

std::string getWebNvDomainName() { return getNvDomainName(); }
std::string getWebCurDomainName() { return getInstDomainName(); }
void setWebDomainName(const std::string& name) {
    applyIfChanged(getNvDomainName(), name, [](const std::string& n) { setDomainName(n); });
}

std::string getWebNvNetBIOSState() { return onOff(getNvNetBIOSState()); }
int getWebNvNetBIOSStateInt() { return getNvNetBIOSState(); }
std::string getWebCurNetBIOSState() { return onOff(getCurNetBIOSState()); }
void setWebNetBIOSState(int on) {
    const int wanted = on & 0xFF ? 1 : 0;
    if (getNvNetBIOSState() != wanted) setNetBIOSState(wanted);
}
std::string getWebNvMediaSenseState() { return onOff(getNvMediaSenseState()); }
int getWebNvMediaSenseStateInt() { return getNvMediaSenseState(); }
std::string getWebCurMediaSenseState() { return onOff(getCurMediaSenseState()); }
void setWebMediaSenseState(int on) {
    const int wanted = on & 0xFF ? 1 : 0;
    if (getNvMediaSenseState() != wanted) setMediaSenseState(wanted);
}

std::string getWebNvKeepAliveState() { return onOff(getNvKeepAliveState()); }
int getWebNvKeepAliveStateInt() { return getNvKeepAliveState(); }
void setWebKeepAliveState(int on) { setKeepAliveState(on); }
std::string getWebNvKeepAliveValue() { return std::to_string(getNvKeepAliveValue()); }
void setWebKeepAliveValue(int value) { setKeepAliveValue(value); }
std::string getWebNvGPIBAddress() { return std::to_string(getNvGPIBAddress()); }
void setWebGPIBAddress(int address) { setGPIBAddress(address & 0xFF); }
void setWebPassword(const char* password) { setPassword(password); }
std::string getWebNv_FriendlyName() { return getNVFriendlyName(); }
void setWebNv_FriendlyName(const std::string& name) { setNVFriendlyName(name); }
std::string getWebNvProductSerialNumber() { return getNvProductSerialNumber(); }

std::string getWebNvMACAddress() {
    const std::array<uint8_t, 6> m = getNvMACAddress();
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

std::string getWebUsbAddress() { return webInstrument.usbAddress ? webInstrument.usbAddress() : ""; }

void setDHCPManual() {
    setWebDHCPState(0);
    setWebAutoIPState(0);
    setWebStaticState(1);
}

void setDHCPAuto() {
    setWebDHCPState(1);
    setWebAutoIPState(1);
    setWebStaticState(1);
}

int isApplyRequired() { return applyRequired; }
void setApplyRequired(int value) { applyRequired = value; }

// ---- password helpers ----------------------------------------------------------------------

int isDefaultPassword() { return webPasswordMatches(LAN_FACTORY_WEB_PASSWORD) ? 1 : 0; }

std::string getlcPasswd(const char* text) {
    std::string lower = text ? std::string(text, strnlen(text, 10)) : "";
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// chosen: the wording of the note.
std::string getPWMsg() {
    return webPasswordLowerCaseIsDefault() ? "<em>(The password is still the factory default.)</em>" : "";
}

// ---- address conversions -------------------------------------------------------------------

bool ipStringToQuad(const char* text, unsigned char* quad) {
    if (text == nullptr || quad == nullptr) return false;
    unsigned char bytes[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        const int octet = parseOctet(p);
        if (octet < 0 || *p != (i < 3 ? '.' : '\0')) return false;
        bytes[i] = static_cast<unsigned char>(octet);
        if (i < 3) ++p;
    }
    std::memcpy(quad, bytes, 4);
    return true;
}

uint32_t ipStringToInteger(const unsigned char* quad) {
    return uint32_t(quad[0]) << 24 | uint32_t(quad[1]) << 16 | uint32_t(quad[2]) << 8 | quad[3];
}

void ipIntegerToString(char* buffer, uint32_t n) {
    std::snprintf(buffer, 16, "%d.%d.%d.%d", int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF));
}

std::string ipIntegerToString(uint32_t number) {
    char text[16];
    ipIntegerToString(text, number);
    return text;
}

// ---- actions -----------------------------------------------------------------------------

long startSetFactoryDefaultsTask() {
    return spawnTask("factoryDefaultsTask", TASK_PRIORITY, TASK_STACK, factoryDefaultsEntry);
}

void factoryDefaultsTask() { nvResetData(1); }

long startRebootTask() { return spawnTask("rebootTask", TASK_PRIORITY, TASK_STACK, rebootEntry); }

void startRestartNetworkTask() {
    std::printf("startRestartNetworkTask: Restarting Network ... \n");
    if (spawnTask("tNetReStart", restartNetworkPriority, restartNetworkStackSize, restartEntry) == ERROR)
        std::printf("Could not create thread to restart network!\n");
}

// ---- LAN status and start ------------------------------------------------------------------

void changeLanStatusState(int state) {
    std::lock_guard<std::mutex> guard(statusLock);
    int next = currentLanStatus;
    switch (state) {
    case 0:
        if (dhcpLeaseRenewalFailed) {
            dhcpLeaseRenewalFailed = 0;
            if (lanManager == nullptr || lanManager->IPConfigMethod() != LanManager::config_dhcp) return;
        }
        next = 0;
        break;
    case 1: next = 1; break;
    case 3: printStatus(currentLanStatus); return;
    default: return;
    }
    if (next == currentLanStatus) return;
    currentLanStatus = next;
    printStatus(next);
}

int getLanStatusState() {
    std::lock_guard<std::mutex> guard(statusLock);
    return currentLanStatus;
}

void setDHCPLeaseRenewalFail() {
    std::lock_guard<std::mutex> guard(statusLock);
    dhcpLeaseRenewalFailed = 1;
}

int StartLAN() {
    PrintLANSettings();
    return 1;
}

void PrintLANSettings() {
    std::printf("\n************** CURRENT LAN CONFIG INFO *************\n");
    std::printf("Current IP address: %s\n", getWebCurIPAddress().c_str());
    std::printf("Current Subnet:     %s\n", getWebCurSubnetMask().c_str());
    std::printf("Default Gateway:    %s\n", getWebCurDefaultGateway().c_str());
    std::printf("DNS Server(s):      %s:%s:%s\n", getWebCurDNSServer().c_str(), getWebCurDNSServer2().c_str(),
                getWebCurDNSServer3().c_str());
    std::printf("DHCP State:         %s\n", getWebNvDHCPState().c_str());
    std::printf("Auto IP State:      %s\n", getWebNvAutoIPState().c_str());
    std::printf("Static State:       %s\n\n", getWebNvStaticState().c_str());
    std::printf("Host Name:          %s\n", getInstHostname().c_str());
    std::printf("Domain Name:        %s\n", getInstDomainName().c_str());
    std::printf("***************************************************\n\n");
    std::fflush(stdout);
}

// ---- start-up ------------------------------------------------------------------------------

void webConfigInstall() {
    lanManagerServices.nvInitData = nvInitData;
    lanManagerServices.resetResolvedHostname = resetResolvedHostname;
    lanManagerServices.startLan = [] { StartLAN(); };
    lanManagerServices.showLanSettings = PrintLANSettings;
    lanManagerServices.changeLanStatusState = changeLanStatusState;
    lanManagerServices.productModelNumber = getWebNvFriendlyName;
    lanManagerServices.productSerialNumber = [] {
        const std::string serial = getNvProductSerialNumber();
        return serial == "None" ? std::string() : serial;
    };
}
