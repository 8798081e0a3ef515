#include "bsp/lan/net_start.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bsp/board_support.h"
#include "bsp/lan/lan_config.h"
#include "bsp/lan/netbios.h"
#include "bsp/nv_store.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/net/net_stack.h"

namespace {

BOOT_PARAMS kmcbNvBootParams;   // working copy handed to a restart

constexpr uint32_t AUTOIP_FIRST = 0xA9FE0100;   // 169.254.1.0
constexpr uint32_t AUTOIP_LAST = 0xA9FEFEFF;    // 169.254.254.255
constexpr int AUTOIP_MAX_FAILURES = 10;
constexpr int ticksBetweenLinkIntegrityChecks = 0;

bool haveLease = false;
NetLease lease;
uint32_t brdcast_addr = 0;
char nb_scope[128];

std::atomic<uint32_t> probingIPAddress{0};
std::atomic<int> foundIPAddressInUse{0};
uint8_t ethernetAddressForProbedIP[6];

bool autoIPDuplicateAddressMonitoringState = false;
bool arpConflict = false;
uint32_t lastConflictTime = 0;
std::atomic<int> disableMonitoring{0};
uint32_t IPAddrToNotTry = 0;

uint32_t randomSeed = 1;

void seedRandom(uint32_t seed) { randomSeed = seed; }
int nextRandom() {
    randomSeed = randomSeed * 1103515245u + 12345u;
    return int((randomSeed >> 16) & 0x7fff);
}

void updateNetStatus(volatile int* status, int value) {
    if (status != nullptr) *status = value;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void ownMac(uint8_t* mac) {
    char b[7] = {};
    kmcbNvMacRead(b, 6);
    std::memcpy(mac, b, 6);
}

uint32_t nowSeconds() { return tickGet() / uint32_t(sysClkRateGet()); }

// Ethernet II broadcast frame with an ARP body.
int sendArp(int operation, uint32_t senderAddress, const uint8_t* targetMac, uint32_t targetAddress) {
    uint8_t f[42] = {};
    uint8_t mac[6];
    ownMac(mac);
    std::memset(f, 0xff, 6);
    std::memcpy(f + 6, mac, 6);
    f[12] = 0x08, f[13] = 0x06;
    f[14] = 0, f[15] = 1, f[16] = 0x08, f[17] = 0x00, f[18] = 6, f[19] = 4;
    f[20] = 0, f[21] = uint8_t(operation);
    std::memcpy(f + 22, mac, 6);
    for (int i = 0; i < 4; ++i) f[28 + i] = uint8_t(senderAddress >> (24 - 8 * i));
    std::memcpy(f + 32, targetMac, 6);
    for (int i = 0; i < 4; ++i) f[38 + i] = uint8_t(targetAddress >> (24 - 8 * i));
    return netStack()->sendFrame(f, sizeof f);
}

int sendArpProbe(uint32_t address) {
    const uint8_t zero[6] = {};
    return sendArp(1, 0, zero, address);
}

int sendArpAnnouncement(uint32_t address) {
    uint8_t mac[6];
    ownMac(mac);
    return sendArp(2, address, mac, address);
}

void removeDefence() {
    if (autoIPDuplicateAddressMonitoringState) netStack()->setInputHook(nullptr);
    autoIPDuplicateAddressMonitoringState = false;
    arpConflict = false;
    lastConflictTime = 0;
    disableMonitoring = 0;
}

std::string deviceName(const BOOT_PARAMS* params) {
    return std::string(params->bootDev) + std::to_string(params->unitNum);
}

void hostAddOwn(const BOOT_PARAMS* params, uint32_t address) {
    if (params->targetName[0] != '\0') netStack()->hostAdd(params->targetName, address);
}

struct StartJob {
    volatile int* status;
    BOOT_PARAMS* params;
    uint32_t dns2, dns3;
};

void runDeferredNetworkStart(volatile int* status, BOOT_PARAMS* params, uint32_t dns2, uint32_t dns3) {
    NetStack* net = netStack();
    // 1. Undo the previous run.
    removeDefence();
    if (kmcbNet.netBIOSState) stop_netbios();
    kmcbNet.netBIOSState = 0;
    nb_scope[0] = '\0';
    stop_media_sense();
    if (kmcbNet.ipConfigMethod == 4) net->dhcpRelease();
    // 2, 3. Query state and resolver.
    lanQueryStateReset();
    brdcast_addr = 0;
    net->resolverSet(NetResolverParams{});
    // 4.
    if (kmcbGetNvDHCPState()) params->flags |= BOOT_FLAG_DHCP;
    haveLease = false;
    net->deleteRoutes();
    net->setUp(true);
    // 5.
    updateNetStatus(status, NET_STATUS_STARTED);
    if (!net->deviceExists(params->bootDev, params->unitNum)) {
        updateNetStatus(status, NET_STATUS_NO_DEVICE);
        return;
    }
    // 6. Wait for the link, as long as it takes.
    updateNetStatus(status, NET_STATUS_DEVICE);
    int wait = ticksBetweenLinkIntegrityChecks != 0 ? ticksBetweenLinkIntegrityChecks : sysClkRateGet() / 2;
    for (;;) {
        uint16_t phy = 0;
        if (net->phyRead(1, &phy) == 0 && (phy & 0x0004) != 0) break;
        taskDelay(wait);
    }
    // 7, 8.
    updateNetStatus(status, NET_STATUS_LINK);
    if (net->ipAttach() != 0) {
        updateNetStatus(status, NET_STATUS_ATTACH_FAILED);
        return;
    }
    updateNetStatus(status, NET_STATUS_ATTACHED);
    kmcbSetNetworkDevice(deviceName(params).c_str());
    // 9.
    if (ipSetup(params) != 0) {
        updateNetStatus(status, NET_STATUS_NO_ADDRESS);
        return;
    }
    // 10.
    switch (kmcbNet.ipConfigMethod) {
    case 4:
        kmcbNet.gotDNSResolver = kmcbGetNvDNSOverrideState() ? resolvDhcpcConfigOverride(params, dns2, dns3)
                                                     : resolvDhcpcConfig(params);
        break;
    case 1: case 2: case 6: case 7: kmcbNet.gotDNSResolver = resolvNoDhcpcConfig(dns2, dns3); break;
    default: break;
    }
    // 11.
    start_netbios();
    start_media_sense();
    updateNetStatus(status, NET_STATUS_CONFIGURED);
}

int netStartTask(long arg, long, long, long, long, long, long, long, long, long) {
    // The job the spawner handed over: copied, then freed.
    const StartJob j = *std::unique_ptr<StartJob>(reinterpret_cast<StartJob*>(arg));
    runDeferredNetworkStart(j.status, j.params, j.dns2, j.dns3);
    return 0;
}

// Sets the resolver to these name servers (zeros skipped) and domain.
int setResolver(const uint32_t* servers, int count, const std::string& domain) {
    NetResolverParams p;
    p.queryOrder = 3;
    p.domain = domain;
    int n = 0;
    for (int i = 0; i < count && n < 3; ++i)
        if (servers[i] != 0) p.nameServers[n++] = netAddrToString(servers[i]);
    if (n == 0) return -1;
    return netStack()->resolverSet(p) == 0 ? 0 : -1;
}

}  // namespace

int deferredNetworkStart(volatile int* status, BOOT_PARAMS* params, int runHere, uint32_t dns2, uint32_t dns3) {
    if (runHere) {
        runDeferredNetworkStart(status, params, dns2, dns3);
        return 0;
    }
    auto job = std::make_unique<StartJob>(StartJob{status, params, dns2, dns3});
    TASK_ID t = taskSpawn("tNetStart", netStartupCheckPriority, 0, netStartupCheckStackSize, netStartTask,
                          reinterpret_cast<long>(job.get()));
    if (t == ERROR) {
        updateNetStatus(status, NET_STATUS_NO_TASK);
        logMsg("taskSpawn() failed, error=0x%x\n", long(t));
        return -1;
    }
    job.release();   // the task's now (netStartTask)
    return 0;
}

int restartNetwork(volatile int* status, uint32_t dns2, uint32_t dns3) {
    netStack()->setUp(true);
    copyBootParam(&kmcbNvBootParams, kmcbGetBootParams());
    return deferredNetworkStart(status, &kmcbNvBootParams, 0, dns2, dns3);
}

int ipSetup(BOOT_PARAMS* params) {
    NetStack* net = netStack();
    bool dhcp = (params->flags & BOOT_FLAG_DHCP) != 0;
    bool autoIp = kmcbGetNvAutoIPState() != 0;
    bool manual = kmcbGetNvStaticState() != 0;
    char eadCopy[BOOT_TARGET_ADDR_LEN];
    std::memcpy(eadCopy, params->ead, sizeof eadCopy);
    uint32_t mask = 0;
    int result = -1;
    if (dhcp) {
        result = tryDHCP(params, &mask);
        if (result == 0) {
            kmcbNet.ipConfigMethod = 4;
        } else {
            net->deleteRoutes();
            if (autoIp || manual) net->setUp(true);
            std::memcpy(params->ead, eadCopy, sizeof eadCopy);
            haveLease = false;
            params->flags &= ~BOOT_FLAG_DHCP;
            kmcbGetSysBootParams()->flags &= ~BOOT_FLAG_DHCP;
        }
    }
    if (result != 0 && autoIp) {
        result = tryAUTOIP(params, &mask);
        if (result == 0) kmcbNet.ipConfigMethod = dhcp ? 3 : 5;
        else if (manual) net->setUp(true);
    }
    if (result != 0 && manual) {
        result = tryManual(params, &mask);
        if (result == 0) kmcbNet.ipConfigMethod = dhcp && autoIp ? 7 : dhcp ? 2 : autoIp ? 6 : 1;
    }
    return result;
}

int tryDHCP(BOOT_PARAMS* params, uint32_t* mask) {
    NetStack* net = netStack();
    params->ead[0] = '\0';
    NetDhcpRequest request;
    if (kmcbGetNvDynamicDNSState()) {
        request.hostName = params->targetName;
        request.domainName = kmcbGetNvDomainName();
    }
    request.requestedOptions = {3, 6, 28, 47};
    request.offerWaitClkRate = sysDhcpcOfferWaitClkRate;
    sysClkEnableDhcpcTimeout(sysClkRateGet() / 2);
    NetLease got;
    int bound = net->dhcpBind(request, &got);
    sysClkDisableDhcpcTimeout();
    if (bound != 0) {
        haveLease = false;
        return -1;
    }
    lease = got;
    haveLease = true;
    std::memset(params->bootFile, 0, sizeof params->bootFile);
    std::strncpy(params->bootFile, got.bootFile.c_str(), sizeof params->bootFile - 1);
    if (mask) *mask = got.mask;
    std::snprintf(nb_scope, sizeof nb_scope, "%s", got.nbScope.c_str());
    brdcast_addr = got.broadcast;
    kmcbNet.dhcpLeaseRouter = got.router;
    char text[16];
    ipAddrIntToString(got.address, text);
    std::snprintf(params->ead, sizeof params->ead, "%s", text);
    net->dhcpSetLeaseHook(dhcpcEventHookRtn);
    return 0;
}

int tryAUTOIP(BOOT_PARAMS* params, uint32_t* mask) {
    NetStack* net = netStack();
    uint8_t other[6];
    int failures = 0;
    uint32_t chosen = 0;
    uint32_t stored = kmcbGetNvAutoIPAddress();
    if (stored >= AUTOIP_FIRST && stored <= AUTOIP_LAST && stored != IPAddrToNotTry) {
        if (dupIPAddrDetect(stored, other) == 0) {
            chosen = stored;
        } else {
            ++failures;
            IPAddrToNotTry = stored;
            net->setUp(true);
        }
    }
    seedRandom(getRandomSeedValue());
    while (chosen == 0) {
        if (failures > AUTOIP_MAX_FAILURES) return -1;
        int n = 70000;
        while (n > 60523) n = nextRandom() + nextRandom();
        n += 256;
        uint32_t candidate = 0xA9FE0000u | uint32_t(n);
        if (candidate == IPAddrToNotTry) continue;
        if (dupIPAddrDetect(candidate, other) == 0) {
            chosen = candidate;
        } else {
            ++failures;
            net->setUp(true);
        }
    }
    const uint32_t linkLocalMask = 0xFFFF0000u;
    if (mask) *mask = linkLocalMask;
    net->setAddress(chosen, linkLocalMask);
    char text[16];
    ipAddrIntToString(chosen, text);
    std::memset(params->ead, 0, sizeof params->ead);
    std::snprintf(params->ead, sizeof params->ead, "%s", text);
    hostAddOwn(params, chosen);
    net->addRoute(0, chosen);
    disableMonitoring = 0;
    arpConflict = false;
    net->setInputHook(addressConflictMonitoring);
    autoIPDuplicateAddressMonitoringState = true;
    kmcbSetAutoIPAddress(chosen);
    return 0;
}

int tryManual(BOOT_PARAMS* params, uint32_t* mask) {
    NetStack* net = netStack();
    char ead[BOOT_TARGET_ADDR_LEN];
    std::memcpy(ead, params->ead, sizeof ead);
    int m = 0;
    bootNetmaskExtract(ead, &m);
    if (mask) *mask = uint32_t(m);
    uint32_t address = ipAddrStringToInt(ead);
    uint8_t other[6];
    if (dupIPAddrDetect(address, other) == 1) {
        sendNetworkEvent(NET_EVENT_STATIC_IN_USE);
        return -1;
    }
    net->setAddress(address, uint32_t(m));
    hostAddOwn(params, address);
    net->addRoute(0, ipAddrStringToInt(params->gad));
    return 0;
}

int dupIPAddrDetect(uint32_t address, uint8_t* macOut) {
    NetStack* net = netStack();
    foundIPAddressInUse = 0;
    probingIPAddress = address;
    if (net->setInputHook(inspectEthernetInputForARP) != 0) return -1;
    seedRandom(getRandomSeedValue());
    int rate = sysClkRateGet();
    taskDelay((nextRandom() % 200) * rate / 1000);
    for (int i = 0; i < 4; ++i) {
        if (sendArpProbe(address) != 0) {
            net->setInputHook(nullptr);
            return -1;
        }
        taskDelay(rate / 5);
        if (foundIPAddressInUse) {
            net->setInputHook(nullptr);
            if (macOut) std::memcpy(macOut, ethernetAddressForProbedIP, 6);
            net->setUp(false);
            return 1;
        }
    }
    net->setInputHook(nullptr);
    if (sendArpAnnouncement(address) != 0) return -1;
    if (taskDelay(2 * rate) != OK) return -1;
    if (sendArpAnnouncement(address) != 0) return -1;
    return 0;
}

bool inspectEthernetInputForARP(const uint8_t* frame, int length) {
    if (foundIPAddressInUse || length < 42) return false;
    if (frame[12] != 0x08 || frame[13] != 0x06) return false;
    uint8_t mac[6];
    ownMac(mac);
    if (std::memcmp(frame + 6, mac, 6) == 0) return false;
    if (be32(frame + 28) != probingIPAddress) return false;
    std::memcpy(ethernetAddressForProbedIP, frame + 22, 6);
    foundIPAddressInUse = 1;
    return false;
}

bool addressConflictMonitoring(const uint8_t* frame, int length) {
    if (disableMonitoring || length < 42 || frame[12] != 0x08 || frame[13] != 0x06) return false;
    NetStack* net = netStack();
    uint8_t mac[6];
    ownMac(mac);
    uint32_t current = net->address();
    if (be32(frame + 28) != current || std::memcmp(frame + 22, mac, 6) == 0) return false;
    uint32_t now = nowSeconds();
    if (!arpConflict) {
        arpConflict = true;
        lastConflictTime = now;
        sendArpAnnouncement(current);
        return true;
    }
    if (now - lastConflictTime > 9) {
        lastConflictTime = now;
        sendArpAnnouncement(current);
        return true;
    }
    sendNetworkEvent(NET_EVENT_AUTOIP_ADDRESS_LOST);
    IPAddrToNotTry = current;
    net->setUp(false);
    disableMonitoring = 1;
    arpConflict = false;
    return true;
}

int resolvDhcpcConfig(const BOOT_PARAMS* params) {
    if ((params->flags & BOOT_FLAG_DHCP) == 0 || !haveLease) return 0;
    if (!lease.hasDnsList) return -1;
    NetResolverParams p;
    p.queryOrder = 3;
    for (size_t i = 0; i < lease.dns.size() && i < 3; ++i) p.nameServers[i] = netAddrToString(lease.dns[i]);
    p.domain = lease.domain;
    return netStack()->resolverSet(p) == 0 ? 0 : -1;
}

int resolvDhcpcConfigOverride(const BOOT_PARAMS* params, uint32_t dns2, uint32_t dns3) {
    if ((params->flags & BOOT_FLAG_DHCP) == 0 || !haveLease) return 0;
    uint32_t servers[3] = {kmcbGetNvDNSServer(), dns2, dns3};
    if (servers[0] == 0 && dns2 == 0 && dns3 == 0) return -1;
    if (!lease.hasDnsList) return -1;
    return setResolver(servers, 3, lease.domain);
}

int resolvNoDhcpcConfig(uint32_t dns2, uint32_t dns3) {
    uint32_t servers[3] = {kmcbGetNvDNSServer(), dns2, dns3};
    return setResolver(servers, 3, "");
}

void dhcpcEventHookRtn(int event) {
    if (event == NET_LEASE_NEW) sendNetworkEvent(NET_EVENT_LEASE_NEW);
    else if (event == NET_LEASE_INVALID) sendNetworkEvent(NET_EVENT_LEASE_INVALID);
}

uint32_t netStartAddressNotToTry() { return IPAddrToNotTry; }
uint32_t netStartBroadcastAddress() { return brdcast_addr; }
const char* netStartNetbiosScope() { return nb_scope; }

void netStartReset() {
    haveLease = false;
    lease = NetLease{};
    brdcast_addr = 0;
    nb_scope[0] = '\0';
    probingIPAddress = 0;
    foundIPAddressInUse = 0;
    autoIPDuplicateAddressMonitoringState = false;
    arpConflict = false;
    lastConflictTime = 0;
    disableMonitoring = 0;
    IPAddrToNotTry = 0;
    kmcbNet.ipConfigMethod = 0;
    kmcbNet.gotDNSResolver = -1;
    kmcbNet.netBIOSState = 0;
}
