// In-memory network back end for unit tests: a scripted DHCP server, ARP
// frames injected and recorded, a link that goes up and down, a resolver
// table and UDP sockets whose datagrams the test injects and collects.
// Runs on the host kernel: waits are kernel waits, so the virtual clock
// drives them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/net/net_stack.h"
#include "platform/thread_safety.h"

struct Semaphore;

class MemoryNetStack : public NetStack {
public:
    struct Frame {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    struct Datagram {
        uint32_t address;
        uint16_t port;
        std::vector<uint8_t> bytes;
    };
    // The scripted DHCP server.
    struct DhcpServer {
        bool answers = false;
        NetLease lease;
        int offerWaitSeconds = 8;        // the client's wait for offers
        // What the last DISCOVER carried.
        std::vector<int> requestedOptions;
        std::string hostName, domainName;
        int offerWaitTicks = -1;         // the wait the client computed
        int binds = 0, releases = 0;
    };

    MemoryNetStack();
    ~MemoryNetStack() override;

    // ---- test controls ----
    bool linkUp = true;
    bool devicePresent = true;
    bool attachFails = false;
    uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x0a, 0xff};
    uint16_t partnerAbility = 0x100;
    DhcpServer dhcp;
    // Addresses another station holds: a probe for one is answered at once
    // with an ARP reply from `otherMac`.
    std::set<uint32_t> addressesInUse;
    bool answerAllProbes = false;
    uint8_t otherMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::map<std::string, uint32_t> dnsNames;       // forward lookups
    std::map<uint32_t, std::string> dnsAddresses;   // reverse lookups
    std::vector<NetIfStats> stats;

    // Delivers a frame to the input hook; true when it was consumed.
    bool injectFrame(const std::vector<uint8_t>& frame);
    void leaseEvent(int event);
    // Delivers a datagram to the socket bound to `port`; false when none is.
    bool injectDatagram(uint16_t port, uint32_t from, uint16_t fromPort, const std::vector<uint8_t>& bytes);
    std::vector<Frame> takeFrames();
    std::vector<Datagram> takeDatagrams();
    std::vector<std::pair<uint32_t, uint32_t>> routes;   // destination, gateway
    std::map<std::string, uint32_t> hostTable;

    // ---- NetStack ----
    bool deviceExists(const std::string& device, int unit) override;
    std::string interfaceName() override { return "emac0"; }
    int phyRead(int reg, uint16_t* value) override;
    uint16_t phyPartnerAbility() override { return partnerAbility; }
    int ipAttach() override { return attachFails ? -1 : 0; }
    void setUp(bool up) override { up_ = up; }
    bool isUp() override { return up_; }
    int setAddress(uint32_t address, uint32_t mask) override;
    uint32_t address() override { return address_; }
    uint32_t mask() override { return mask_; }
    uint32_t broadcastAddress() override;
    void deleteRoutes() override { routes.clear(); }
    int addRoute(uint32_t destination, uint32_t gateway) override;
    uint32_t defaultGateway() override;
    int hostAdd(const std::string& name, uint32_t address) override;
    int dhcpBind(const NetDhcpRequest& request, NetLease* lease) override;
    void dhcpSetLeaseHook(NetLeaseHook hook) override { leaseHook_ = hook; }
    void dhcpRelease() override;
    int sendFrame(const uint8_t* frame, int length) override;
    int setInputHook(NetInputHook hook) override { inputHook_ = hook; return 0; }
    int resolverSet(const NetResolverParams& params) override { resolver_ = params; return 0; }
    NetResolverParams resolverGet() override { return resolver_; }
    int lookupName(const std::string& name, uint32_t* address) override;
    int lookupAddress(uint32_t address, std::string* name) override;
    std::vector<NetIfStats> interfaces() override { return stats; }
    std::unique_ptr<NetUdpSocket> udpOpen() override;

    // Used by the sockets.
    void sent(const Datagram& d);
    void unbind(uint16_t port);
    bool bindPort(uint16_t port, class MemoryUdpSocket* socket);

private:
    // The frames and datagrams sent, which a test takes from its own
    // thread, and the bound ports; the rest is changed by the firmware's
    // tasks alone, which run one at a time.
    HostMutex mutex_;
    bool up_ = false;
    uint32_t address_ = 0, mask_ = 0;
    NetInputHook inputHook_ = nullptr;
    NetLeaseHook leaseHook_ = nullptr;
    NetResolverParams resolver_;
    std::vector<Frame> frames_ DUO_GUARDED_BY(mutex_);
    std::vector<Datagram> datagrams_ DUO_GUARDED_BY(mutex_);
    std::map<uint16_t, class MemoryUdpSocket*> bound_ DUO_GUARDED_BY(mutex_);
};
