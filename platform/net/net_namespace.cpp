/*
 * Drives a real Linux interface from outside its namespace: sockets are created inside it and then
 * used from any thread. One control socket carries the interface ioctls, and one raw packet socket
 * sends and receives whole Ethernet frames. A receiver thread passes ARP frames to the input hook
 * and parses DHCP replies into a queue. A bind spawns a kernel task that sends DISCOVER and
 * REQUEST and waits on that queue; the caller then sets the leased address, mask and router on the
 * interface.
 */
#include "platform/net/net_namespace.h"
#include "platform/net/net_udp_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/kernel.h"
#include "platform/thread_safety.h"

namespace {

constexpr int DHCP_SERVER_PORT = 67;
constexpr int DHCP_CLIENT_PORT = 68;
constexpr uint8_t DHCPDISCOVER = 1, DHCPOFFER = 2, DHCPREQUEST = 3, DHCPACK = 5, DHCPNAK = 6, DHCPRELEASE = 7;

HostMutex nsMutex;   // guards no data: one thread at a time switches into a namespace

// Runs f with the calling thread inside the namespace; what f creates stays there.
template <class F>
auto inNamespace(int nsFd, F f) {
    // setns moves only the calling thread, and a socket stays in the namespace where it was
    // created. So the thread is inside just long enough to create one, and later calls on the
    // descriptor need no switch. The thread's own namespace is opened first, as the way back.
    HostLock g(nsMutex);
    int self = ::open("/proc/thread-self/ns/net", O_RDONLY);
    ::setns(nsFd, CLONE_NEWNET);
    auto result = f();
    ::setns(self, CLONE_NEWNET);
    ::close(self);
    return result;
}

// The put and get helpers work byte by byte in network order, so they depend neither on the host's
// byte order nor on alignment.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v >> 16));
    put16(b, at + 2, uint16_t(v));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) << 16 | get16(p + 2); }

// The Internet checksum: 16-bit words are summed, the carries folded back in and the result
// inverted. Folding can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1, and the
// result is 0xfffe. The checksum field itself must be zero while this runs.
uint16_t ipChecksum(const uint8_t* p, int n) {
    uint32_t sum = 0;
    for (int i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i] << 8 | p[i + 1]);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return uint16_t(~sum);
}

// One parsed reply. A type of 0 means the message had no type option; no waiter asks for it, so
// waitReply drops it.
struct DhcpReply {
    uint8_t type = 0;
    uint32_t yiaddr = 0, serverId = 0;
    NetLease lease;
};

class NamespaceNetStack : public NetStack {
public:
    // Takes over nsFd, which the destructor closes.
    NamespaceNetStack(int nsFd, std::string ifName) : nsFd_(nsFd), ifName_(std::move(ifName)) {}

    // Must succeed before anything else is called. The receiver thread starts last, because it
    // reads rawFd_ and mac_ without a lock. After a failure the destructor cleans up what was
    // opened: unopened descriptors are still -1 and the thread is not joinable.
    bool open() {
        ctlFd_ = inNamespace(nsFd_, [] { return ::socket(AF_INET, SOCK_DGRAM, 0); });
        if (ctlFd_ < 0) return false;
        ifreq r = request();
        if (::ioctl(ctlFd_, SIOCGIFINDEX, &r) != 0) return false;
        ifIndex_ = r.ifr_ifindex;
        // The ifreq results share one union, so the request is built afresh for the next query.
        r = request();
        if (::ioctl(ctlFd_, SIOCGIFHWADDR, &r) != 0) return false;
        std::memcpy(mac_, r.ifr_hwaddr.sa_data, 6);
        rawFd_ = inNamespace(nsFd_, [] { return ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)); });
        if (rawFd_ < 0) return false;
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(ETH_P_ALL);
        ll.sll_ifindex = ifIndex_;
        // Binding to the interface index limits the socket to this interface; unbound, it would
        // receive frames from every interface in the namespace.
        if (::bind(rawFd_, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) return false;
        receiver_ = std::thread([this] { receive(); });
        return true;
    }

    // The thread is joined before the descriptors are closed, so it cannot poll a number that has
    // been closed or reused. The 100 ms limit on its poll bounds how long the join waits for it to
    // see stop_, apart from a hook still running.
    ~NamespaceNetStack() override {
        stop_ = true;
        if (rawFd_ >= 0) ::shutdown(rawFd_, SHUT_RDWR);
        if (receiver_.joinable()) receiver_.join();
        if (rawFd_ >= 0) ::close(rawFd_);
        if (ctlFd_ >= 0) ::close(ctlFd_);
        ::close(nsFd_);
    }

    // Both arguments are ignored: the one interface found by open answers for any device name and
    // unit.
    bool deviceExists(const std::string& device, int unit) override { return ifIndex_ > 0; }
    std::string interfaceName() override { return ifName_; }
    // Reports the interface's running flag in the form of a PHY status register; the bits that
    // differ, 0x0024, are link up and auto-negotiation complete.
    int phyRead(int reg, uint16_t* value) override {
        if (reg != 1 || value == nullptr) return -1;
        ifreq r = request();
        if (::ioctl(ctlFd_, SIOCGIFFLAGS, &r) != 0) return -1;
        *value = (r.ifr_flags & IFF_RUNNING) ? 0x782d : 0x7809;
        return 0;
    }
    uint16_t phyPartnerAbility() override { return 0x100; }
    int ipAttach() override { return 0; }
    void setUp(bool up) override {
        // The flags are read first and written back with only IFF_UP changed, so the interface's
        // other flags survive.
        ifreq r = request();
        if (::ioctl(ctlFd_, SIOCGIFFLAGS, &r) != 0) return;
        if (up) r.ifr_flags |= IFF_UP;
        else r.ifr_flags &= ~IFF_UP;
        ::ioctl(ctlFd_, SIOCSIFFLAGS, &r);
    }
    bool isUp() override {
        ifreq r = request();
        return ::ioctl(ctlFd_, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags & IFF_UP);
    }
    int setAddress(uint32_t address, uint32_t mask) override {
        ifreq r = request();
        setSockaddr(&r.ifr_addr, address);
        if (::ioctl(ctlFd_, SIOCSIFADDR, &r) != 0) return -1;
        // The mask has to follow the address, because Linux gives a newly set address a default
        // mask derived from its class.
        r = request();
        setSockaddr(&r.ifr_netmask, mask);
        return ::ioctl(ctlFd_, SIOCSIFNETMASK, &r) == 0 ? 0 : -1;
    }
    uint32_t address() override { return readAddress(SIOCGIFADDR); }
    uint32_t mask() override { return readAddress(SIOCGIFNETMASK); }
    uint32_t broadcastAddress() override { return readAddress(SIOCGIFBRDADDR); }
    void deleteRoutes() override {
        // Destination 0 with mask 0 names the default route. gateway_ is cleared whatever the
        // kernel answers.
        rtentry rt = route(0, 0);
        ::ioctl(ctlFd_, SIOCDELRT, &rt);
        gateway_ = 0;
    }
    int addRoute(uint32_t destination, uint32_t gateway) override {
        // A gateway that is our own address means "on the link".
        rtentry rt = route(destination, gateway == address() ? 0 : gateway);
        if (::ioctl(ctlFd_, SIOCADDRT, &rt) != 0) return -1;
        // Keeps the gateway as the caller gave it. If it is our own address the kernel route has
        // no gateway, yet defaultGateway still reports the address.
        if (destination == 0) gateway_ = gateway;
        return 0;
    }
    uint32_t defaultGateway() override { return gateway_; }
    int hostAdd(const std::string&, uint32_t) override { return 0; }

    int dhcpBind(const NetDhcpRequest& request, NetLease* lease) override;
    void dhcpSetLeaseHook(NetLeaseHook hook) override { leaseHook_ = hook; }
    void dhcpRelease() override;

    // The frame must start with its complete Ethernet header: the first six bytes, the
    // destination, are also copied into the socket address. A partial send counts as a failure.
    int sendFrame(const uint8_t* frame, int length) override {
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_ifindex = ifIndex_;
        ll.sll_halen = 6;
        std::memcpy(ll.sll_addr, frame, 6);
        return ::sendto(rawFd_, frame, length, 0, reinterpret_cast<sockaddr*>(&ll), sizeof ll) == length ? 0 : -1;
    }
    // The hook is called on the receiver thread, so while it runs no further frame is read and no
    // DHCP reply is queued.
    int setInputHook(NetInputHook hook) override {
        inputHook_ = hook;
        return 0;
    }
    int resolverSet(const NetResolverParams& params) override {
        std::lock_guard<std::mutex> g(mutex_);
        resolver_ = params;
        return 0;
    }
    NetResolverParams resolverGet() override {
        std::lock_guard<std::mutex> g(mutex_);
        return resolver_;
    }
    int lookupName(const std::string&, uint32_t*) override { return -1; }
    int lookupAddress(uint32_t, std::string*) override { return -1; }
    std::vector<NetIfStats> interfaces() override { return {NetIfStats{ifName_, 0, 0, 0, 0, 0, 0}}; }
    std::unique_ptr<NetUdpSocket> udpOpen() override {
        int fd = inNamespace(nsFd_, [] { return ::socket(AF_INET, SOCK_DGRAM, 0); });
        if (fd < 0) return nullptr;
        return std::make_unique<HostUdpSocket>(fd);
    }

private:
    ifreq request() {
        ifreq r{};
        // The name is cut to 15 characters, and the zeroed struct supplies the terminator.
        std::strncpy(r.ifr_name, ifName_.c_str(), IFNAMSIZ - 1);
        return r;
    }
    static void setSockaddr(sockaddr* s, uint32_t address) {
        auto* a = reinterpret_cast<sockaddr_in*>(s);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(address);
    }
    uint32_t readAddress(unsigned long op) {
        ifreq r = request();
        r.ifr_addr.sa_family = AF_INET;
        // An interface without the value asked for makes the ioctl fail, which callers see as
        // address 0.
        if (::ioctl(ctlFd_, op, &r) != 0) return 0;
        return ntohl(reinterpret_cast<sockaddr_in*>(&r.ifr_addr)->sin_addr.s_addr);
    }
    rtentry route(uint32_t destination, uint32_t gateway) {
        rtentry rt{};
        setSockaddr(&rt.rt_dst, destination);
        setSockaddr(&rt.rt_genmask, 0);
        setSockaddr(&rt.rt_gateway, gateway);
        // The gateway flag is set only for a real gateway; without it the kernel treats the
        // destination as directly on the link.
        rt.rt_flags = RTF_UP | (gateway != 0 ? RTF_GATEWAY : 0);
        rt.rt_dev = const_cast<char*>(ifName_.c_str());
        return rt;
    }

    // The receiver thread's loop. poll returns at least every 100 ms, so stop_ is noticed on a
    // silent link too.
    void receive() {
        uint8_t frame[2048];
        while (!stop_) {
            pollfd p{rawFd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            ssize_t n = ::recv(rawFd_, frame, sizeof frame, 0);
            if (n <= 0) continue;
            // A packet socket for all protocols also sees what this host sends; without this test
            // our own ARP frames would reach the hook as if from another station.
            if (n >= 14 && std::memcmp(frame + 6, mac_, 6) == 0) continue;   // our own output
            if (n >= 14 && frame[12] == 0x08 && frame[13] == 0x06) {
                NetInputHook hook = inputHook_;
                if (hook) hook(frame, int(n));
            } else if (n >= 14 && frame[12] == 0x08 && frame[13] == 0x00) {
                takeDhcp(frame, int(n));
            }
        }
    }

    // Accepts only a UDP datagram to the client port that is a BOOTP reply with our transaction id
    // and the DHCP magic cookie. The first length test, 14 + 20 + 8 + 240 = 282 bytes, assumes the
    // shortest IP header; the second repeats it with the real one. A first byte of 0x45 gives 5 *
    // 4 = 20.
    void takeDhcp(const uint8_t* f, int n) {
        if (n < 14 + 20 + 8 + 240) return;
        const uint8_t* ip = f + 14;
        int ihl = (ip[0] & 0x0f) * 4;
        if (ip[9] != 17 || n < 14 + ihl + 8 + 240) return;
        const uint8_t* udp = ip + ihl;
        if (get16(udp + 2) != DHCP_CLIENT_PORT) return;
        const uint8_t* b = udp + 8;
        int len = n - int(b - f);
        if (b[0] != 2 || get32(b + 4) != xid_ || get32(b + 236) != 0x63825363) return;
        DhcpReply r;
        r.yiaddr = get32(b + 16);
        r.lease.address = r.yiaddr;
        // The field may fill all 128 bytes without a terminator; the extra zero byte ends the
        // string.
        char file[129] = {};
        std::memcpy(file, b + 108, 128);
        r.lease.bootFile = file;
        for (int i = 240; i < len;) {
            uint8_t code = b[i];
            if (code == 255) break;
            // Pad (0) and end (255) are single bytes with no length, so they are handled before
            // the length is read.
            if (code == 0) {
                ++i;
                continue;
            }
            if (i + 1 >= len) break;
            int l = b[i + 1];
            const uint8_t* v = b + i + 2;
            // An option that runs past the datagram ends the parsing; what was read before it is
            // kept.
            if (i + 2 + l > len) break;
            switch (code) {
            case 53: r.type = v[0]; break;
            case 1: if (l >= 4) r.lease.mask = get32(v); break;
            case 3: if (l >= 4) r.lease.router = get32(v); break;
            case 6:
                r.lease.hasDnsList = true;
                // Eight bytes give two servers; a remainder shorter than four bytes is ignored.
                for (int k = 0; k + 4 <= l; k += 4) r.lease.dns.push_back(get32(v + k));
                break;
            case 15: r.lease.domain.assign(reinterpret_cast<const char*>(v), l); break;
            case 28: if (l >= 4) r.lease.broadcast = get32(v); break;
            case 47: r.lease.nbScope.assign(reinterpret_cast<const char*>(v), l); break;
            case 54: if (l >= 4) r.serverId = get32(v); break;
            default: break;
            }
            i += 2 + l;
        }
        // Parsing is done without the lock, which is taken only to queue the result and wake
        // waitReply.
        std::lock_guard<std::mutex> g(mutex_);
        replies_.push_back(r);
        cv_.notify_all();
    }

    // Builds the DHCP payload: the fixed 240 bytes, ending in the magic cookie, then the options.
    // A zero for requested or server leaves that option out, so DISCOVER carries neither and
    // REQUEST both.
    std::vector<uint8_t> dhcpMessage(uint8_t type, const NetDhcpRequest& req, uint32_t requested, uint32_t server,
                                     uint32_t ciaddr = 0) {
        std::vector<uint8_t> b(240, 0);
        b[0] = 1, b[1] = 1, b[2] = 6;
        put32(b, 4, xid_);
        put16(b, 10, ciaddr == 0 ? 0x8000 : 0);   // replies broadcast while we have no address
        put32(b, 12, ciaddr);
        std::memcpy(&b[28], mac_, 6);
        put32(b, 236, 0x63825363);
        auto option = [&](uint8_t code, const void* data, size_t l) {
            b.push_back(code);
            b.push_back(uint8_t(l));
            auto* p = static_cast<const uint8_t*>(data);
            b.insert(b.end(), p, p + l);
        };
        option(53, &type, 1);
        uint8_t id[4];
        if (requested != 0) {
            for (int i = 0; i < 4; ++i) id[i] = uint8_t(requested >> (24 - 8 * i));
            option(50, id, 4);
        }
        if (server != 0) {
            for (int i = 0; i < 4; ++i) id[i] = uint8_t(server >> (24 - 8 * i));
            option(54, id, 4);
        }
        // A RELEASE asks for nothing, so the parameter list and names are left out.
        if (type != DHCPRELEASE) {
            std::vector<uint8_t> list(req.requestedOptions.begin(), req.requestedOptions.end());
            option(55, list.data(), list.size());
            if (!req.hostName.empty()) option(12, req.hostName.data(), req.hostName.size());
            if (!req.domainName.empty()) option(15, req.domainName.data(), req.domainName.size());
        }
        b.push_back(255);
        // Pads to the traditional BOOTP message size of 300 bytes. A DISCOVER with no requested
        // options or names has 240 + 3 + 2 + 1 = 246 bytes before this.
        if (b.size() < 300) b.resize(300, 0);
        return b;
    }

    // One UDP datagram from port 68 to the server port, as an Ethernet frame.
    int sendDhcp(const std::vector<uint8_t>& payload, uint32_t source, uint32_t destination) {
        std::vector<uint8_t> f(14 + 20 + 8 + payload.size(), 0);
        std::memset(&f[0], 0xff, 6);
        std::memcpy(&f[6], mac_, 6);
        f[12] = 0x08, f[13] = 0x00;
        f[14] = 0x45;
        put16(f, 16, uint16_t(20 + 8 + payload.size()));
        f[22] = 64, f[23] = 17;
        put32(f, 26, source);
        put32(f, 30, destination);
        // Computed once the other header fields are in place, since it covers them. The UDP
        // checksum stays 0, which in IPv4 means that none was computed.
        put16(f, 24, ipChecksum(&f[14], 20));
        put16(f, 34, DHCP_CLIENT_PORT);
        put16(f, 36, DHCP_SERVER_PORT);
        put16(f, 38, uint16_t(8 + payload.size()));
        std::copy(payload.begin(), payload.end(), f.begin() + 14 + 20 + 8);
        return sendFrame(f.data(), int(f.size()));
    }

    // Waits up to `ms` of host time for a reply of one of the types.
    bool waitReply(int ms, std::initializer_list<uint8_t> types, DhcpReply* out) {
        KernelBlockingScope io;
        std::unique_lock<std::mutex> lk(mutex_);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            while (!replies_.empty()) {
                DhcpReply r = replies_.front();
                replies_.pop_front();
                for (uint8_t t : types)
                    if (r.type == t) {
                        *out = r;
                        return true;
                    }
            }
            // A reply queued just as the time ran out is still examined, because a timeout ends
            // the wait only with the queue empty.
            if (cv_.wait_until(lk, deadline) == std::cv_status::timeout && replies_.empty()) return false;
        }
    }

    friend int dhcpcStateTask(long, long, long, long, long, long, long, long, long, long);

    int nsFd_;
    std::string ifName_;
    int ctlFd_ = -1, rawFd_ = -1, ifIndex_ = 0;
    uint8_t mac_[6] = {};
    std::atomic<bool> stop_{false};
    std::thread receiver_;
    // Atomic because a task sets it while the receiver thread reads it.
    std::atomic<NetInputHook> inputHook_{nullptr};
    NetLeaseHook leaseHook_ = nullptr;
    // The DHCP replies the receiver thread queued (cv_ tells of a new one)
    // and the resolver's settings.  A std::mutex, for the condition variable.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<DhcpReply> replies_;
    NetResolverParams resolver_;
    uint32_t xid_ = 0;
    // The gateway last set through addRoute, not read back from the kernel.
    uint32_t gateway_ = 0;
    // Both are 0 when there is no lease to give back.
    uint32_t leaseServer_ = 0, leaseAddress_ = 0;

public:
    // Filled in by the state task.
    struct Bind {
        NamespaceNetStack* stack;
        const NetDhcpRequest* request;
        NetLease lease;
        int result;
        SEM_ID done;   // signal: given by dhcpcStateTask when the bind is done
    };
    int runBind(Bind* job);
};

constexpr int OFFER_WAIT_SECONDS = 4;   // the client's normal wait for offers
constexpr int ACK_WAIT_MS = 4000;

int dhcpcStateTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* job = reinterpret_cast<NamespaceNetStack::Bind*>(arg);
    job->result = job->stack->runBind(job);
    // The last use of the job: once the semaphore is given, dhcpBind may return and its stack
    // frame, which holds the job, is gone.
    semGive(job->done);
    return 0;
}

// Runs in the state task: DISCOVER, wait for an offer, REQUEST, wait for the answer. Each message
// is sent once, so a lost one fails the bind after its wait.
int NamespaceNetStack::runBind(Bind* job) {
    const NetDhcpRequest& req = *job->request;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Replies left from an earlier bind are dropped, and the new transaction id makes takeDhcp
        // ignore late ones.
        replies_.clear();
        xid_ = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ 0x5a5a1234u;
    }
    if (sendDhcp(dhcpMessage(DHCPDISCOVER, req, 0, 0), 0, 0xffffffffu) != 0) return -1;
    // The offer wait, computed from the clock rate the board hands us.
    int rate = req.offerWaitClkRate ? req.offerWaitClkRate() : sysClkRateGet();
    int waitTicks = OFFER_WAIT_SECONDS * rate;
    // Ticks counted at the board's rate are turned into time at the system's rate. If both are 60,
    // 240 ticks are 4000 ms; a board rate of 100 against a system rate of 50 gives 400 ticks and
    // 8000 ms.
    int waitMs = waitTicks * 1000 / sysClkRateGet();
    DhcpReply offer;
    if (!waitReply(waitMs, {DHCPOFFER}, &offer)) return -1;
    // Names the chosen address and server, so that other servers that made an offer know theirs
    // was not taken.
    if (sendDhcp(dhcpMessage(DHCPREQUEST, req, offer.yiaddr, offer.serverId), 0, 0xffffffffu) != 0) return -1;
    DhcpReply ack;
    // A NAK is waited for as well, so a refusal fails at once instead of after the full four
    // seconds.
    if (!waitReply(ACK_WAIT_MS, {DHCPACK, DHCPNAK}, &ack) || ack.type != DHCPACK) return -1;
    // The lease comes from the ACK, not from the offer, whose values are not binding.
    job->lease = ack.lease;
    leaseServer_ = ack.serverId;
    leaseAddress_ = ack.yiaddr;
    return 0;
}

int NamespaceNetStack::dhcpBind(const NetDhcpRequest& request, NetLease* lease) {
    // result starts at -1. The job is on this stack frame and the task holds a pointer to it, so
    // the wait below has no time limit.
    Bind job{this, &request, {}, -1, semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
    int priority = 100;
    taskPriorityGet(0, &priority);
    if (taskSpawn("tDhcpcStateTask", priority, 0, 20000, dhcpcStateTask, reinterpret_cast<long>(&job)) == ERROR) {
        semDelete(job.done);
        return -1;
    }
    semTake(job.done, WAIT_FOREVER);
    semDelete(job.done);
    if (job.result != 0) return -1;
    // Automatic configuration: the lease's address, mask and router.
    uint32_t mask = job.lease.mask != 0 ? job.lease.mask : 0xffffff00u;
    // The order matters: the kernel refuses a route through an interface that is down or a gateway
    // it cannot reach, so the interface, address and mask come before the router.
    setUp(true);
    setAddress(job.lease.address, mask);
    if (job.lease.router != 0) addRoute(0, job.lease.router);
    // The caller gets the lease as received: if the server sent no mask it reads 0 here, though
    // 0xffffff00 was set on the interface.
    if (lease) *lease = job.lease;
    return 0;
}

void NamespaceNetStack::dhcpRelease() {
    // Without a server id in the ACK no RELEASE is sent. Both values are cleared below, so a
    // second call sends nothing either.
    if (leaseAddress_ != 0 && leaseServer_ != 0) {
        NetDhcpRequest none;
        // Carries the leased address as client address and IP source; no reply is awaited.
        sendDhcp(dhcpMessage(DHCPRELEASE, none, 0, leaseServer_, leaseAddress_), leaseAddress_, leaseServer_);
    }
    leaseAddress_ = leaseServer_ = 0;
    leaseHook_ = nullptr;
}

}  // namespace

std::unique_ptr<NetStack> netNamespaceStackCreate(const std::string& netnsName, const std::string& interfaceName) {
    int fd = ::open(("/var/run/netns/" + netnsName).c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    auto stack = std::make_unique<NamespaceNetStack>(fd, interfaceName);
    // The stack already owns fd, so destroying it here closes the descriptor too.
    if (!stack->open()) return nullptr;
    return stack;
}
