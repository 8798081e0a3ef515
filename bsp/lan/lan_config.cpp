#include "bsp/lan/lan_config.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bsp/nv_store.h"
#include "platform/net/net_stack.h"
#include "src/lan/lan_factory_settings.h"
#include "src/utils/sha256.h"

namespace {

std::atomic<NetworkEventListener> networkEventListener{nullptr};

BOOT_PARAMS nvBootParams;
BOOT_PARAMS sysBootParams;
bool sysBootParamsRead = false;
int bootParamsInitialized = 0;
SEM_ID nvRamBootParamsSem = nullptr;   // nvBootParams while it is changed and saved (a binary semaphore used as a lock)
char networkDevice[BOOT_DEV_LEN + 12] = "emac0";

char domainBuffer[49];
char curDomain[256];
char curDnsServer[3][16];
char curDnsServers[64];

SEM_ID hostnameSem = nullptr;   // hostnameToReturn and hostnameExists (a binary semaphore used as a lock)
char hostnameToReturn[128];
char hostnameReturnedFromDNS[128];

std::atomic<int> mediaSenseOn{0};
TASK_ID mediaSenseTask = 0;

uint32_t readNv32(int offset) {
    char b[5];
    if (sysNvRamGet(b, 4, offset) != 0) return 0;
    auto* u = reinterpret_cast<unsigned char*>(b);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

void writeNv32(int offset, uint32_t value) {
    char b[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    sysNvRamSet(b, 4, offset);
}

int getFlag(unsigned char bit) {
    char b[2];
    if (sysNvRamGet(b, 1, NV_NETWORK_FLAGS) != 0) return 0;
    return (static_cast<unsigned char>(b[0]) & bit) != 0 ? 1 : 0;
}

void setFlag(unsigned char bit, int on) { sysNvRamByteUpdate(NV_NETWORK_FLAGS, bit, on ? bit : 0); }

void ensureBootParams() {
    if (!bootParamsInitialized) initializeBootParams();
}

void copyText(char* field, int size, const char* text) {
    std::memset(field, 0, size);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, size - 1));
}

// Whether the boot line gives the text back as it is: no control byte, and
// none of the line's own separators (a blank between fields, `separators`
// within the field's part of the line).
bool fitsBootLine(const char* text, const char* separators) {
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == ' ' || std::strchr(separators, c) != nullptr) return false;
    }
    return true;
}

// Changes the copy under the lock and saves it; a line that cannot be saved
// leaves the copy as it was.
template <class Change>
int changeBootParams(Change change) {
    ensureBootParams();
    nvBootParamsLock();
    BOOT_PARAMS before = nvBootParams;
    change(nvBootParams);
    int result = nvSaveBootParams();
    if (result != 0) nvBootParams = before;
    nvBootParamsUnlock();
    return result;
}

void ensureHostnameSem() {
    if (hostnameSem == nullptr) hostnameSem = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
}

}  // namespace

KmcbNetState kmcbNet;

// ---- network events ------------------------------------------------------------

void registerNetworkEventListener(NetworkEventListener listener) { networkEventListener = listener; }
void unregisterNetworkEventListener() { networkEventListener = nullptr; }

void sendNetworkEvent(int code) {
    NetworkEventListener l = networkEventListener;
    if (l != nullptr) l(code);
}

// ---- address helpers --------------------------------------------------------------

void ipAddrIntToString(uint32_t address, char* buffer) {
    std::snprintf(buffer, 16, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                  address & 0xff);
}

uint32_t ipAddrStringToInt(const char* text) { return netAddrFromString(text); }

void ipAddrIntToHexString(uint32_t address, char* buffer) { std::snprintf(buffer, 9, "%08x", address); }

int hexCharToInt(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;   // other characters count as 0
}

uint32_t ipAddrHexStringToInt(const char* text) {
    uint32_t value = 0;
    for (int i = 0; i < 8 && text[i] != '\0'; i += 2) {
        int hi = hexCharToInt(text[i]);
        int lo = text[i + 1] != '\0' ? hexCharToInt(text[i + 1]) : 0;
        value = value << 8 | uint32_t(hi * 16 + lo);
        if (text[i + 1] == '\0') break;
    }
    return value;
}

void ipAddrIntToChars(uint32_t address, unsigned char* octets) {
    for (int i = 0; i < 4; ++i) octets[i] = static_cast<unsigned char>(address >> (24 - 8 * i));
}

uint32_t ipAddrCharsToInt(const unsigned char* octets) {
    return uint32_t(octets[0]) << 24 | uint32_t(octets[1]) << 16 | uint32_t(octets[2]) << 8 | octets[3];
}

uint32_t getRandomSeedValue() {
    char b[7] = {};
    kmcbNvMacRead(b, 6);
    auto* m = reinterpret_cast<unsigned char*>(b);
    return (uint32_t(m[0] ^ m[1]) << 24) + (uint32_t(m[2] ^ m[3]) << 16) + (uint32_t(m[4]) << 8) + m[5];
}

const char* kmcbGetNetworkDevice() { return networkDevice; }
void kmcbSetNetworkDevice(const char* device) { copyText(networkDevice, sizeof networkDevice, device); }

// ---- boot parameters ---------------------------------------------------------------

namespace {
// The stored line; an erased item (0xff bytes) ends where the erased part begins.
void readBootLine(char* line) {
    std::memset(line, 0, NV_BOOT_LINE_SIZE + 1);
    sysNvRamGet(line, NV_BOOT_LINE_SIZE, NV_BOOT_LINE);
    line[NV_BOOT_LINE_SIZE] = '\0';
    if (char* erased = std::strchr(line, '\xff')) *erased = '\0';
}
}  // namespace

void initializeBootParams() {
    char line[NV_BOOT_LINE_SIZE + 1];
    readBootLine(line);
    bootStringToStruct(line, &nvBootParams);
    // A line without a device (erased item) names the board's one Ethernet device.
    if (nvBootParams.bootDev[0] == '\0') std::strcpy(nvBootParams.bootDev, "emac");
    if (nvRamBootParamsSem == nullptr) nvRamBootParamsSem = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
    if (!sysBootParamsRead) {
        sysBootParams = nvBootParams;
        sysBootParamsRead = true;
    }
    bootParamsInitialized = 1;
}

void bootParamsReset() {
    bootParamsInitialized = 0;
    sysBootParamsRead = false;
    nvRamBootParamsSem = nullptr;   // kernel objects do not outlive a kernel run in tests
    hostnameSem = nullptr;
    mediaSenseOn = 0;
    mediaSenseTask = 0;
    networkEventListener = nullptr;
}

bool isBootlineValid() {
    char line[NV_BOOT_LINE_SIZE + 1];
    readBootLine(line);
    BOOT_PARAMS scratch;
    return *bootStringToStruct(line, &scratch) == '\0';
}

BOOT_PARAMS* kmcbGetBootParams() {
    ensureBootParams();
    return &nvBootParams;
}

BOOT_PARAMS* kmcbGetSysBootParams() {
    ensureBootParams();
    return &sysBootParams;
}

void copyBootParam(BOOT_PARAMS* to, const BOOT_PARAMS* from) { *to = *from; }

STATUS nvBootParamsLock() { return semTake(nvRamBootParamsSem, WAIT_FOREVER); }
STATUS nvBootParamsUnlock() { return semGive(nvRamBootParamsSem); }

int nvSaveBootParams() {
    char line[BOOT_LINE_BUFFER] = {};
    int length = bootStructToString(line, &nvBootParams);
    if (length > NV_BOOT_LINE_SIZE) return -1;
    char stored[NV_BOOT_LINE_SIZE] = {};
    std::memcpy(stored, line, length);
    return sysNvRamSet(stored, NV_BOOT_LINE_SIZE, NV_BOOT_LINE);
}

uint32_t kmcbGetNvIPAddress() {
    ensureBootParams();
    char text[16] = {};
    std::memcpy(text, nvBootParams.ead, strnlen(nvBootParams.ead, 15));
    if (char* colon = std::strchr(text, ':')) *colon = '\0';
    return ipAddrStringToInt(text);
}

int kmcbSetIPAddress(uint32_t address) {
    return changeBootParams([&](BOOT_PARAMS& p) {
        char mask[9] = {};
        if (const char* colon = std::strchr(p.ead, ':')) std::strncpy(mask, colon + 1, 8);
        char text[16];
        ipAddrIntToString(address, text);
        bool hadMask = std::strchr(p.ead, ':') != nullptr;
        std::memset(p.ead, 0, sizeof p.ead);
        std::snprintf(p.ead, sizeof p.ead, hadMask ? "%s:%s" : "%s", text, mask);
    });
}

uint32_t kmcbGetNvSubnetMask() {
    ensureBootParams();
    char mask[9] = "00000000";
    if (const char* colon = std::strchr(nvBootParams.ead, ':')) {
        std::memset(mask, 0, sizeof mask);
        std::strncpy(mask, colon + 1, 8);
    }
    return ipAddrHexStringToInt(mask);
}

int kmcbSetSubnetMask(uint32_t mask) {
    return changeBootParams([&](BOOT_PARAMS& p) {
        char text[16] = {};
        std::memcpy(text, p.ead, strnlen(p.ead, 15));
        if (char* colon = std::strchr(text, ':')) *colon = '\0';
        std::memset(p.ead, 0, sizeof p.ead);
        if (mask != 0) std::snprintf(p.ead, sizeof p.ead, "%s:%08x", text, mask);
        else std::snprintf(p.ead, sizeof p.ead, "%s", text);
    });
}

#define BOOT_ADDRESS_FIELD(getter, setter, field)                                         \
    uint32_t getter() {                                                                   \
        ensureBootParams();                                                               \
        return ipAddrStringToInt(nvBootParams.field);                                     \
    }                                                                                     \
    int setter(uint32_t address) {                                                        \
        return changeBootParams([&](BOOT_PARAMS& p) {                                     \
            char text[16];                                                                \
            ipAddrIntToString(address, text);                                             \
            copyText(p.field, sizeof p.field, text);                                      \
        });                                                                               \
    }

BOOT_ADDRESS_FIELD(kmcbGetNvDefaultGateway, kmcbSetDefaultGateway, gad)
BOOT_ADDRESS_FIELD(kmcbGetNvRemoteHostIPAddress, kmcbSetRemoteHostIPAddress, had)

#define BOOT_TEXT_FIELD(getter, setter, field, separators)                                \
    const char* getter() {                                                                \
        ensureBootParams();                                                               \
        return nvBootParams.field;                                                        \
    }                                                                                     \
    int setter(const char* text) {                                                        \
        if (!fitsBootLine(text, separators)) return BOOT_TEXT_REFUSED;                    \
        return changeBootParams([&](BOOT_PARAMS& p) { copyText(p.field, sizeof p.field, text); }); \
    }

BOOT_TEXT_FIELD(kmcbGetNvHostname, kmcbSetHostname, targetName, "")
BOOT_TEXT_FIELD(kmcbGetNvRemoteHostName, kmcbSetRemoteHostName, hostName, ":")   // "host:file"
BOOT_TEXT_FIELD(kmcbGetNvFTPUserName, kmcbSetFTPUserName, usr, "")
BOOT_TEXT_FIELD(kmcbGetNvFTPPassword, kmcbSetFTPPassword, passwd, "")
BOOT_TEXT_FIELD(kmcbGetNvBootFilename, kmcbSetBootFilename, bootFile, "")

int kmcbGetNvBootFlags() {
    ensureBootParams();
    return nvBootParams.flags;
}

int kmcbSetBootFlags(int flags) {
    return changeBootParams([&](BOOT_PARAMS& p) { p.flags = flags; });
}

// ---- other NV items ---------------------------------------------------------------------

#define NV_FLAG(getter, setter, bit)                     \
    int getter() { return getFlag(bit); }                \
    void setter(int on) { setFlag(bit, on); }

NV_FLAG(kmcbGetNvAutoIPState, kmcbSetAutoIPState, NETFLAG_AUTOIP)
NV_FLAG(kmcbGetNvNetBIOSState, kmcbSetNetBIOSState, NETFLAG_NETBIOS)
NV_FLAG(kmcbGetNvMediaSenseState, kmcbSetMediaSenseState, NETFLAG_MEDIA_SENSE)
NV_FLAG(kmcbGetNvKeepAliveState, kmcbSetKeepAliveState, NETFLAG_KEEPALIVE)
NV_FLAG(kmcbGetNvDynamicDNSState, kmcbSetDynamicDNSState, NETFLAG_DYNAMIC_DNS)
NV_FLAG(kmcbGetNvDNSOverrideState, kmcbSetDNSOverrideState, NETFLAG_DNS_OVERRIDE)
NV_FLAG(kmcbGetNvDHCPState, kmcbSetDHCPState, NETFLAG_DHCP)
NV_FLAG(kmcbGetNvStaticState, kmcbSetStaticState, NETFLAG_STATIC)

uint32_t kmcbGetNvDNSServer() { return readNv32(NV_DNS_SERVERS); }
uint32_t kmcbGetNvDNSServer2() { return readNv32(NV_DNS_SERVER2); }
uint32_t kmcbGetNvDNSServer3() { return readNv32(NV_DNS_SERVER3); }
void kmcbSetDNSServer(uint32_t address) { writeNv32(NV_DNS_SERVERS, address); }
void kmcbSetDNSServer2(uint32_t address) { writeNv32(NV_DNS_SERVER2, address); }
void kmcbSetDNSServer3(uint32_t address) { writeNv32(NV_DNS_SERVER3, address); }
uint32_t kmcbGetNvAutoIPAddress() { return readNv32(NV_AUTOIP_ADDRESS); }
void kmcbSetAutoIPAddress(uint32_t address) { writeNv32(NV_AUTOIP_ADDRESS, address); }

const char* kmcbGetNvDomainName() {
    std::memset(domainBuffer, 0, sizeof domainBuffer);
    sysNvRamGet(domainBuffer, 48, NV_DOMAIN_NAME);
    return domainBuffer;
}

void kmcbSetDomainName(const char* name) {
    std::memset(domainBuffer, 0, sizeof domainBuffer);
    if (name != nullptr) std::strncpy(domainBuffer, name, 48);
    sysNvRamSet(domainBuffer, 48, NV_DOMAIN_NAME);
}

int32_t kmcbGetNvKeepAliveValue() { return int32_t(readNv32(NV_KEEPALIVE_VALUE)); }
void kmcbSetKeepAliveValue(int32_t value) { writeNv32(NV_KEEPALIVE_VALUE, uint32_t(value)); }

namespace {

constexpr int WEB_SALT = NV_WEB_PASSWORD_SIZE;
constexpr int WEB_DIGEST = NV_WEB_PASSWORD_DIGEST_SIZE;

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The first 10 characters of a password: what the store keeps of it.
std::string storedPart(const char* password) {
    return password == nullptr ? std::string() : std::string(password, strnlen(password, NV_WEB_PASSWORD_SIZE));
}

std::array<uint8_t, WEB_DIGEST> webDigest(const char* salt, const std::string& password) {
    char input[WEB_SALT + NV_WEB_PASSWORD_SIZE] = {};
    std::memcpy(input, salt, WEB_SALT);
    std::memcpy(input + WEB_SALT, password.data(), password.size());
    const std::array<uint8_t, 32> full = sha256(input, WEB_SALT + password.size());
    std::array<uint8_t, WEB_DIGEST> out{};
    std::memcpy(out.data(), full.data(), WEB_DIGEST);
    return out;
}

bool digestFormStored() {
    char mark[2] = {};
    if (kmcbNvProjectRead(mark, 1, NV_WEB_PASSWORD_FORM) != 0) return false;
    return (static_cast<unsigned char>(mark[0]) & 0xF0) == NV_WEB_PASSWORD_DIGEST_MARK;
}

}  // namespace

void kmcbSetWebPassword(const char* password) {
    const std::string kept = storedPart(password);
    char salt[WEB_SALT];
    std::random_device random;
    for (char& b : salt) b = char(random() & 0xFF);
    const std::array<uint8_t, WEB_DIGEST> digest = webDigest(salt, kept);
    const bool lowerIsDefault = lowerCase(kept) == lowerCase(LAN_FACTORY_WEB_PASSWORD);
    const char form = char(NV_WEB_PASSWORD_DIGEST_MARK | (lowerIsDefault ? NV_WEB_PASSWORD_LOWER_DEFAULT : 0));
    sysNvRamLock();
    sysNvRamSet(salt, WEB_SALT, NV_WEB_PASSWORD);
    kmcbNvProjectWrite(reinterpret_cast<const char*>(digest.data()), WEB_DIGEST, NV_WEB_PASSWORD_DIGEST);
    kmcbNvProjectWrite(&form, 1, NV_WEB_PASSWORD_FORM);
    sysNvRamUnlock();
}

bool kmcbWebPasswordMatches(const char* entry) {
    char salt[WEB_SALT + 1] = {};
    char stored[WEB_DIGEST + 1] = {};
    sysNvRamLock();
    const bool read = digestFormStored() && sysNvRamGet(salt, WEB_SALT, NV_WEB_PASSWORD) == 0 &&
                      kmcbNvProjectRead(stored, WEB_DIGEST, NV_WEB_PASSWORD_DIGEST) == 0;
    sysNvRamUnlock();
    const std::array<uint8_t, WEB_DIGEST> digest = webDigest(salt, storedPart(entry));
    uint8_t difference = read ? 0 : 1;
    for (int i = 0; i < WEB_DIGEST; ++i) difference |= uint8_t(digest[i] ^ uint8_t(stored[i]));
    return difference == 0;
}

bool kmcbWebPasswordLowerCaseIsDefault() {
    char form[2] = {};
    if (kmcbNvProjectRead(form, 1, NV_WEB_PASSWORD_FORM) != 0) return false;
    const auto mark = static_cast<unsigned char>(form[0]);
    return (mark & 0xF0) == NV_WEB_PASSWORD_DIGEST_MARK && (mark & NV_WEB_PASSWORD_LOWER_DEFAULT) != 0;
}

void kmcbConvertClearWebPassword() {
    sysNvRamLock();   // taken again by the writer: no reader sees the clear form and a digest mixed
    if (!digestFormStored()) {
        char clear[NV_WEB_PASSWORD_SIZE + 1] = {};
        sysNvRamGet(clear, NV_WEB_PASSWORD_SIZE, NV_WEB_PASSWORD);
        kmcbSetWebPassword(clear);
        std::memset(clear, 0, sizeof clear);
    }
    sysNvRamUnlock();
}

// ---- current state ------------------------------------------------------------------------

uint32_t kmcbGetCurIPAddress() { return netStack()->address(); }
uint32_t kmcbGetCurSubnetMask() { return netStack()->mask(); }

uint32_t kmcbGetCurDefaultGateway() {
    switch (kmcbNet.ipConfigMethod) {
    case 4: return kmcbNet.dhcpLeaseRouter;
    case 1: case 2: case 6: case 7: return kmcbGetNvDefaultGateway();
    default: return 0;
    }
}

namespace {
const char* curDnsServerText(int i) {
    std::string s = netStack()->resolverGet().nameServers[i];
    copyText(curDnsServer[i], sizeof curDnsServer[i], s.c_str());
    return curDnsServer[i];
}
}  // namespace

const char* kmcbGetCurDNSServer() { return curDnsServerText(0); }
const char* kmcbGetCurDNSServer2() { return curDnsServerText(1); }
const char* kmcbGetCurDNSServer3() { return curDnsServerText(2); }

const char* kmcbGetCurDNSServers() {
    NetResolverParams r = netStack()->resolverGet();
    std::string all;
    for (int i = 0; i < 3; ++i) {
        if (r.nameServers[i].empty()) continue;
        if (i > 0) all += ", ";
        all += r.nameServers[i];
    }
    copyText(curDnsServers, sizeof curDnsServers, all.c_str());
    return curDnsServers;
}

const char* kmcbGetCurDomainName() {
    std::string d = netStack()->resolverGet().domain;
    if (kmcbNet.nameFromNetBIOS || d.empty()) {
        curDomain[0] = '\0';
        return curDomain;
    }
    if (d.back() == '.') d.pop_back();
    copyText(curDomain, sizeof curDomain, ("." + d).c_str());
    return curDomain;
}

int kmcbGetCurMediaSenseState() { return mediaSenseOn; }

void lanQueryStateReset() {
    ensureHostnameSem();
    hostnameReturnedFromDNS[0] = '\0';
    semTake(hostnameSem, WAIT_FOREVER);
    hostnameToReturn[0] = '\0';
    semGive(hostnameSem);
    kmcbNet.hostnameExists = 0;
    kmcbNet.nameFromNetBIOS = 0;
    kmcbNet.gotDNSResolver = -1;
    kmcbNet.ipConfigMethod = 0;
    kmcbNet.dhcpLeaseRouter = 0;
    curDomain[0] = '\0';
    curDnsServers[0] = '\0';
    for (auto& s : curDnsServer) s[0] = '\0';
}

// ---- host-name cache -----------------------------------------------------------------------

namespace {

// Shared by the query and its task, freed by whichever lets go last.
struct HostnameQuery {
    std::atomic<int> refs{2};
    std::atomic<int> complete{0};
};

// The queries not yet let go by both sides: a task still looking a name up
// when the program ends (a lookup may take seconds) keeps its query here,
// owned by the module rather than by nothing.
std::mutex openQueriesLock;  // openQueries
std::vector<std::unique_ptr<HostnameQuery>> openQueries;

HostnameQuery* newQuery() {
    auto query = std::make_unique<HostnameQuery>();
    HostnameQuery* q = query.get();
    std::lock_guard<std::mutex> guard(openQueriesLock);
    openQueries.push_back(std::move(query));
    return q;
}

void release(HostnameQuery* q) {
    if (--q->refs != 0) return;
    std::lock_guard<std::mutex> guard(openQueriesLock);
    auto at = std::find_if(openQueries.begin(), openQueries.end(), [q](const auto& held) { return held.get() == q; });
    if (at != openQueries.end()) openQueries.erase(at);
}

bool sameHostname(const std::string& a, const char* stored) {
    if (stored[0] == '\0') return true;
    std::string b(stored);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string getDnsHostname() {
    NetStack* net = netStack();
    uint32_t own = net->address();
    std::string name;
    if (net->lookupAddress(own, &name) != 0 || name.empty()) return "";
    uint32_t forward = 0;
    if (net->lookupName(name, &forward) != 0 || forward != own) return "";
    name = name.substr(0, name.find('.'));
    return name.substr(0, 127);
}

int cacheHostname(long arg, long, long, long, long, long, long, long, long, long) {
    auto* query = reinterpret_cast<HostnameQuery*>(arg);
    ensureHostnameSem();
    std::string name;
    const char* stored = kmcbGetNvHostname();
    switch (kmcbNet.ipConfigMethod) {
    case 1: case 2: case 4: case 6: case 7:
        if (kmcbNet.gotDNSResolver == 0) {
            std::string dns = getDnsHostname();
            copyText(hostnameReturnedFromDNS, sizeof hostnameReturnedFromDNS, dns.c_str());
            if (!dns.empty() && sameHostname(dns, stored)) {
                name = dns;
                kmcbNet.nameFromNetBIOS = 0;
            } else {
                uint32_t a = 0;
                bool resolves = netStack()->lookupName(stored, &a) == 0;
                if ((!resolves || a == netStack()->address()) && kmcbNet.netBIOSState) {
                    name = stored;
                    kmcbNet.nameFromNetBIOS = 1;
                }
            }
        } else if (kmcbNet.netBIOSState) {
            name = stored;
            kmcbNet.nameFromNetBIOS = 1;
        }
        break;
    case 3: case 5:
        if (kmcbNet.netBIOSState) {
            name = stored;
            kmcbNet.nameFromNetBIOS = 1;
        }
        break;
    default: break;
    }
    semTake(hostnameSem, WAIT_FOREVER);
    if (!name.empty()) {
        kmcbNet.hostnameExists = 1;
        copyText(hostnameToReturn, sizeof hostnameToReturn, name.c_str());
    } else {
        kmcbNet.hostnameExists = 0;
    }
    semGive(hostnameSem);
    query->complete = 1;
    release(query);
    return 0;
}

// Starts tCacheHostname and waits up to eight tenths of a second.
bool runHostnameQuery() {
    ensureHostnameSem();
    HostnameQuery* query = newQuery();
    if (taskSpawn("tCacheHostname", 100, 0, 10000, cacheHostname, reinterpret_cast<long>(query)) == ERROR) {
        release(query);
        release(query);
        return false;
    }
    int step = sysClkRateGet() / 10;
    for (int i = 0; i < 8 && !query->complete; ++i) taskDelay(step > 0 ? step : 1);
    bool done = query->complete != 0;
    release(query);
    return done;
}

}  // namespace

void kmcbGetCurHostname(char* buffer) {
    buffer[0] = '\0';
    if (!runHostnameQuery()) return;
    semTake(hostnameSem, WAIT_FOREVER);
    copyText(buffer, 128, hostnameToReturn);
    semGive(hostnameSem);
}

int kmcbHostnameExists() { return runHostnameQuery() ? int(kmcbNet.hostnameExists) : 0; }

// ---- media sense ----------------------------------------------------------------------------

namespace {

int media_sense(long, long, long, long, long, long, long, long, long, long) {
    mediaSenseOn = 1;
    bool linkUp = true;
    uint32_t lastUp = 0;
    while (mediaSenseOn) {
        uint16_t status = 0;
        if (netStack()->phyRead(1, &status) == 0) {
            uint32_t now = tickGet() / uint32_t(sysClkRateGet());
            if (status & 0x0004) {
                lastUp = now;
                if (!linkUp) {
                    linkUp = true;
                    sendNetworkEvent(NET_EVENT_RECONNECTED);
                }
            } else if (linkUp && now - lastUp > 20) {
                linkUp = false;
                sendNetworkEvent(NET_EVENT_DISCONNECTED);
            }
        }
        taskDelay(5 * sysClkRateGet());
    }
    return 0;
}

}  // namespace

void start_media_sense() {
    if (mediaSenseOn || !kmcbGetNvMediaSenseState()) return;
    mediaSenseOn = 1;
    TASK_ID t = taskSpawn("tMediaSense", 100, 0, 10000, media_sense);
    if (t == ERROR) {
        mediaSenseOn = 0;
        return;
    }
    mediaSenseTask = t;
}

void stop_media_sense() {
    mediaSenseOn = 0;
    if (mediaSenseTask != 0 && taskIdVerify(mediaSenseTask) == OK && mediaSenseTask != taskIdSelf())
        taskDelete(mediaSenseTask);
    mediaSenseTask = 0;
}
