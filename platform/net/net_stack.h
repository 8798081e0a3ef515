// The network stack the firmware's LAN code runs on: one Ethernet device with
// its PHY, the IP attachment, address, routes and host table, a DHCP client,
// raw Ethernet output and an input hook, the resolver and UDP sockets.
// Several back ends implement it: an in-memory one for unit tests
// (net_memory.h) and the host one (net_host.h), which reports the PC's own
// network and never changes it.  netStack() gives the one in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A DHCP lease as the client hands it over.
struct NetLease {
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t router = 0;          // first router, 0 when none
    uint32_t broadcast = 0;       // 0 when none
    std::vector<uint32_t> dns;    // empty when the lease has no server list
    bool hasDnsList = false;
    std::string domain;
    std::string bootFile;
    std::string nbScope;
};

// What the client asks for and sends.
struct NetDhcpRequest {
    std::vector<int> requestedOptions;   // parameter request list
    std::string hostName;                // option 12 when not empty
    std::string domainName;              // option 15 when not empty
    // Clock rate from which the offer wait is computed; called by the
    // client's state task ("tDhcpcStateTask") while it waits for offers.
    int (*offerWaitClkRate)() = nullptr;
};

// Lease events handed to the lease hook.
constexpr int NET_LEASE_NEW = 0;
constexpr int NET_LEASE_INVALID = 1;

struct NetResolverParams {
    int queryOrder = 0;
    std::string domain;
    std::string nameServers[3];
};

struct NetIfStats {
    std::string name;
    uint32_t packetsIn = 0, errorsIn = 0, multicastIn = 0;
    uint32_t packetsOut = 0, errorsOut = 0, multicastOut = 0;
};

// Input hook: called for every Ethernet frame received; true when it consumed it.
using NetInputHook = bool (*)(const uint8_t* frame, int length);
using NetLeaseHook = void (*)(int event);

class NetUdpSocket {
public:
    virtual ~NetUdpSocket() = default;
    // The instrument's port `port` on every local address; 0 or -1.  On the
    // PC's network the host layer moves it by the run's port offset.
    virtual int bind(uint16_t port) = 0;
    virtual int allowBroadcast() = 0;                    // 0 or -1
    virtual int sendTo(uint32_t address, uint16_t port, const void* data, int length) = 0;
    // To the instrument port `port` of other instruments (as bind moves it).
    virtual int sendToInstrumentPort(uint32_t address, uint16_t port, const void* data, int length) {
        return sendTo(address, port, data, length);
    }
    // Blocks for one datagram; its length, or -1 once the socket is shut down.
    virtual int recvFrom(void* buffer, int length, uint32_t* address, uint16_t* port) = 0;
    virtual void shutdown() = 0;                         // a blocked recvFrom returns -1
};

class NetStack {
public:
    virtual ~NetStack() = default;

    // Device and PHY.
    virtual bool deviceExists(const std::string& device, int unit) = 0;
    virtual std::string interfaceName() = 0;             // device name and unit, "emac0"
    virtual int phyRead(int reg, uint16_t* value) = 0;   // 0 or -1; register 1 bit 0x0004: link
    virtual uint16_t phyPartnerAbility() = 0;
    virtual int ipAttach() = 0;
    virtual void setUp(bool up) = 0;
    virtual bool isUp() = 0;

    // Address, routes, host table.
    virtual int setAddress(uint32_t address, uint32_t mask) = 0;
    virtual uint32_t address() = 0;
    virtual uint32_t mask() = 0;
    virtual uint32_t broadcastAddress() = 0;             // 0 when none
    virtual void deleteRoutes() = 0;
    virtual int addRoute(uint32_t destination, uint32_t gateway) = 0;
    virtual uint32_t defaultGateway() = 0;
    virtual int hostAdd(const std::string& name, uint32_t address) = 0;

    // DHCP client: a synchronous bind; 0 or -1.
    virtual int dhcpBind(const NetDhcpRequest& request, NetLease* lease) = 0;
    virtual void dhcpSetLeaseHook(NetLeaseHook hook) = 0;
    virtual void dhcpRelease() = 0;

    // Raw Ethernet.
    virtual int sendFrame(const uint8_t* frame, int length) = 0;
    virtual int setInputHook(NetInputHook hook) = 0;     // nullptr removes it

    // Resolver.
    virtual int resolverSet(const NetResolverParams& params) = 0;
    virtual NetResolverParams resolverGet() = 0;
    virtual int lookupName(const std::string& name, uint32_t* address) = 0;   // 0 or -1
    virtual int lookupAddress(uint32_t address, std::string* name) = 0;       // 0 or -1

    virtual std::vector<NetIfStats> interfaces() = 0;
    virtual std::unique_ptr<NetUdpSocket> udpOpen() = 0;
};

// The stack in use: the host back end unless another one was set.
NetStack* netStack();
void netStackSet(NetStack* stack);   // nullptr: back to the host back end

// Dotted text of an address (first octet most significant) and back
// (0xffffffff for text that is not an address).
std::string netAddrToString(uint32_t address);
uint32_t netAddrFromString(const char* text);
