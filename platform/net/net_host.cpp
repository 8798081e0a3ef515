/*
 * Answers network questions from the Linux PC the program runs on: interface data from getifaddrs,
 * routes and counters from /proc/net, name servers from /etc/resolv.conf. Addresses are passed
 * around in host byte order and converted where socket structures are read or filled. An address
 * set through setAddress or dhcpBind is only remembered, under a mutex, and then reported in place
 * of the PC's. Callers get their stack from netStack, which falls back to the host one while none
 * is installed.
 */
#include "platform/net/net_host.h"
#include "platform/net/net_udp_host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/kernel.h"
#include "platform/thread_safety.h"

namespace {

// The PC's first IPv4 interface that is up and not the loopback.
struct PcInterface {
    std::string name;
    uint32_t address = 0, mask = 0, broadcast = 0;
};

// Reads the interface list afresh on each call. With no match, or when getifaddrs fails, the name
// stays empty and the address 0, which the callers test for.
PcInterface pcInterface() {
    PcInterface pc;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return pc;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        pc.name = i->ifa_name;
        pc.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_netmask) pc.mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        // On Linux the broadcast field shares its storage with the peer address of a
        // point-to-point link, so the flag must be tested before it is read.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
            pc.broadcast = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
        break;
    }
    freeifaddrs(list);
    return pc;
}

uint32_t pcGateway() {
    std::ifstream in("/proc/net/route");
    std::string line;
    // Skips the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string iface, dest, gw;
        f >> iface >> dest >> gw;
        if (dest == "00000000") return ntohl(uint32_t(std::stoul(gw, nullptr, 16)));
    }
    return 0;
}

// Keeps at most three name servers. One that does not parse as IPv4, such as an IPv6 address, is
// passed over without using up a place. The first domain or search line supplies the domain, and
// only its first word is taken.
NetResolverParams pcResolver() {
    NetResolverParams p;
    std::ifstream in("/etc/resolv.conf");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key, value;
        f >> key >> value;
        if (key == "nameserver" && n < 3 && netAddrFromString(value.c_str()) != 0xffffffffu) p.nameServers[n++] = value;
        else if ((key == "domain" || key == "search") && p.domain.empty()) p.domain = value;
    }
    return p;
}

class HostNetStack : public NetStack {
public:
    bool deviceExists(const std::string& device, int unit) override { return true; }
    std::string interfaceName() override {
        std::string n = pcInterface().name;
        return n.empty() ? "emac0" : n;
    }
    int phyRead(int reg, uint16_t* value) override {
        if (reg != 1 || value == nullptr) return -1;
        *value = 0x782d;   // the PC is taken as linked
        return 0;
    }
    uint16_t phyPartnerAbility() override { return 0x100; }
    int ipAttach() override { return 0; }
    void setUp(bool up) override { up_ = up; }
    bool isUp() override { return up_; }
    int setAddress(uint32_t address, uint32_t mask) override {
        give(address, mask);
        return 0;
    }
    // The address the instrument gave its interface (the PC's before it
    // gave one); its datagrams still go out on the PC's network, whose
    // broadcast address they take.
    uint32_t address() override {
        if (auto given = givenAddress()) return given->first;
        return pcInterface().address;
    }
    uint32_t mask() override {
        if (auto given = givenAddress()) return given->second;
        return pcInterface().mask;
    }
    uint32_t broadcastAddress() override { return pcInterface().broadcast; }
    void deleteRoutes() override {}
    int addRoute(uint32_t, uint32_t) override { return 0; }
    uint32_t defaultGateway() override { return pcGateway(); }
    int hostAdd(const std::string&, uint32_t) override { return 0; }
    // Fails before anything is stored when the PC has no address, so an address given earlier
    // stays. On success the PC's address replaces it, even when lease is null.
    int dhcpBind(const NetDhcpRequest& request, NetLease* lease) override {
        // The PC's configuration stands for the lease.
        PcInterface pc = pcInterface();
        if (pc.address == 0) return -1;
        give(pc.address, pc.mask);
        NetResolverParams r = pcResolver();
        if (lease) {
            lease->address = pc.address;
            lease->mask = pc.mask;
            lease->router = pcGateway();
            lease->broadcast = pc.broadcast;
            lease->dns.clear();
            // Unused places are empty strings and are skipped; the others already parsed in
            // pcResolver.
            for (auto& s : r.nameServers)
                if (!s.empty()) lease->dns.push_back(netAddrFromString(s.c_str()));
            lease->hasDnsList = true;
            lease->domain = r.domain;
        }
        return 0;
    }
    void dhcpSetLeaseHook(NetLeaseHook) override {}
    void dhcpRelease() override {}
    int sendFrame(const uint8_t*, int) override { return 0; }
    int setInputHook(NetInputHook) override { return 0; }
    // These settings are only kept for resolverGet; lookupName goes through the PC's own resolver
    // and does not consult them.
    int resolverSet(const NetResolverParams& params) override {
        HostLock g(mutex_);
        resolver_ = params;
        return 0;
    }
    NetResolverParams resolverGet() override {
        HostLock g(mutex_);
        return resolver_;
    }
    int lookupName(const std::string& name, uint32_t* address) override {
        addrinfo hints{};
        // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        int rc;
        {
            KernelBlockingScope io;
            rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
        }
        if (rc != 0 || res == nullptr) return -1;
        if (address) *address = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
        ::freeaddrinfo(res);
        return 0;
    }
    int lookupAddress(uint32_t address, std::string* name) override {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        char host[NI_MAXHOST];
        int rc;
        {
            KernelBlockingScope io;
            // NI_NAMEREQD makes an address without a name fail; otherwise the call would succeed
            // with the dotted number as text.
            rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD);
        }
        if (rc != 0) return -1;
        if (name) *name = host;
        return 0;
    }
    std::vector<NetIfStats> interfaces() override {
        std::vector<NetIfStats> out;
        std::ifstream in("/proc/net/dev");
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line)) {
            // Splits at the colon because the first counter may follow it without a space.
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            NetIfStats s;
            std::istringstream name(line.substr(0, colon));
            name >> s.name;
            std::istringstream f(line.substr(colon + 1));
            // Eight receive counters come first, then the transmit ones, so packets are at 1 and 9
            // and errors at 2 and 10. The casts keep the low 32 bits, so a count wraps to 0 at
            // 4294967296.
            unsigned long v[16] = {};
            for (auto& x : v) f >> x;
            s.packetsIn = uint32_t(v[1]);
            s.errorsIn = uint32_t(v[2]);
            s.multicastIn = uint32_t(v[7]);
            s.packetsOut = uint32_t(v[9]);
            s.errorsOut = uint32_t(v[10]);
            out.push_back(s);
        }
        return out;
    }
    std::unique_ptr<NetUdpSocket> udpOpen() override { return std::make_unique<HostUdpSocket>(::socket(AF_INET, SOCK_DGRAM, 0)); }

private:
    using AddressAndMask = std::pair<uint32_t, uint32_t>;
    // Stores both values under one lock, so no reader sees an address paired with another call's
    // mask.
    void give(uint32_t address, uint32_t mask) {
        HostLock g(mutex_);
        given_ = AddressAndMask{address, mask};
    }
    std::optional<AddressAndMask> givenAddress() {
        HostLock g(mutex_);
        return given_;
    }

    HostMutex mutex_;   // the interface's address and mask and the resolver's settings
    bool up_ = true;
    std::optional<AddressAndMask> given_ DUO_GUARDED_BY(mutex_);   // none until the instrument gives one
    NetResolverParams resolver_ DUO_GUARDED_BY(mutex_);
};

// Null stands for the host stack.
std::atomic<NetStack*> current{nullptr};

}  // namespace

NetStack* netHostStack() {
    static HostNetStack host;
    return &host;
}

// Loads the pointer once, so the value tested is the value returned even if netStackSet runs in
// between.
NetStack* netStack() {
    NetStack* s = current.load();
    return s != nullptr ? s : netHostStack();
}

// Only the pointer is kept, so the stack must outlive its use here; null brings the host stack
// back.
void netStackSet(NetStack* stack) { current = stack; }

std::string netAddrToString(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                  address & 0xff);
    return text;
}

// Null or unparsable text gives 0xffffffff, which is also the value of 255.255.255.255. inet_aton
// accepts short forms too: "10.1" becomes 10.0.0.1.
uint32_t netAddrFromString(const char* text) {
    in_addr a{};
    if (text == nullptr || ::inet_aton(text, &a) == 0) return 0xffffffffu;
    return ntohl(a.s_addr);
}
