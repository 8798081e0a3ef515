/*
 * Keeps a whole network in memory: what the firmware sends is recorded for a test to take, and
 * what a test injects goes to the input hook or to the socket bound to a port. Each UDP socket
 * owns a kernel message queue, which the injecting side fills without waiting and recvFrom drains.
 * A DHCP bind runs in a task of its own and hands its result back through a semaphore. The mutex
 * covers the recorded frames, the recorded datagrams and the port table; it is released before a
 * hook or a socket is called.
 */
#include "platform/net/net_memory.h"

#include <cstring>
#include <utility>

#include "platform/kernel.h"

namespace {

constexpr int DATAGRAM_MAX = 1500;
constexpr int QUEUE_DEPTH = 32;

// One queue message, copied whole, so every message has the same size however short the datagram
// is. A length of 1500 fits int16_t, which leaves negative values free for the shutdown mark.
struct QueuedDatagram {
    uint32_t address;
    uint16_t port;
    int16_t length;      // -1: shut down
    uint8_t bytes[DATAGRAM_MAX];
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

class MemoryUdpSocket : public NetUdpSocket {
public:
    explicit MemoryUdpSocket(MemoryNetStack* stack)
        : stack_(stack), queue_(msgQCreate(QUEUE_DEPTH, sizeof(QueuedDatagram), MSG_Q_FIFO)) {}
    ~MemoryUdpSocket() override {
        shutdown();
        if (queue_ != nullptr) msgQDelete(queue_);
    }
    // port_ is set only after the stack accepts the port. A socket refused a taken port therefore
    // keeps port_ at 0, and its shutdown does not unbind the other socket.
    int bind(uint16_t port) override {
        if (!stack_->bindPort(port, this)) return -1;
        port_ = port;
        return 0;
    }
    int allowBroadcast() override { return 0; }
    int sendTo(uint32_t address, uint16_t port, const void* data, int length) override {
        if (closed_) return -1;
        const auto* p = static_cast<const uint8_t*>(data);
        stack_->sent({address, port, std::vector<uint8_t>(p, p + length)});
        return length;
    }
    // Blocks until a datagram or the shutdown mark arrives. A datagram longer than the buffer is
    // cut and the rest is lost: 600 bytes read into 512 return 512. An empty datagram returns 0,
    // which is not an error.
    int recvFrom(void* buffer, int length, uint32_t* address, uint16_t* port) override {
        if (closed_ || queue_ == nullptr) return -1;
        QueuedDatagram d;
        if (msgQReceive(queue_, reinterpret_cast<char*>(&d), sizeof d, WAIT_FOREVER) != (int)sizeof d) return -1;
        if (d.length < 0) return -1;
        int n = d.length < length ? d.length : length;
        std::memcpy(buffer, d.bytes, n);
        if (address) *address = d.address;
        if (port) *port = d.port;
        return n;
    }
    // Runs once; later calls, such as the destructor's, return at the top. The urgent message
    // wakes a receiver blocked on an empty queue. If the queue is full the message is dropped, but
    // then no receiver is blocked, and the next recvFrom stops at closed_.
    void shutdown() override {
        if (closed_) return;
        closed_ = true;
        if (port_ != 0) stack_->unbind(port_);
        QueuedDatagram d{};
        d.length = -1;
        if (queue_ != nullptr) msgQSend(queue_, reinterpret_cast<const char*>(&d), sizeof d, NO_WAIT, MSG_PRI_URGENT);
    }
    // Refuses a datagram over 1500 bytes or one that finds 32 messages waiting; it does not block
    // the injecting side.
    bool deliver(uint32_t from, uint16_t fromPort, const std::vector<uint8_t>& bytes) {
        if (closed_ || bytes.size() > DATAGRAM_MAX) return false;
        QueuedDatagram d{};
        d.address = from;
        d.port = fromPort;
        d.length = int16_t(bytes.size());
        if (!bytes.empty()) std::memcpy(d.bytes, bytes.data(), bytes.size());  // an empty datagram is one too
        return msgQSend(queue_, reinterpret_cast<const char*>(&d), sizeof d, NO_WAIT, MSG_PRI_NORMAL) == OK;
    }

private:
    MemoryNetStack* stack_;
    MSG_Q_ID queue_;
    uint16_t port_ = 0;
    bool closed_ = false;
};

MemoryNetStack::MemoryNetStack() {
    NetIfStats emac{"emac", 0, 0, 0, 0, 0, 0};
    NetIfStats lo{"lo", 0, 0, 0, 0, 0, 0};
    stats = {lo, emac};
}

MemoryNetStack::~MemoryNetStack() = default;

bool MemoryNetStack::deviceExists(const std::string& device, int unit) {
    return devicePresent && device == "emac" && unit == 0;
}

// Only register 1 is modelled. The two values differ in the bits 0x0024, which in the MII status
// register are link up and auto-negotiation complete.
int MemoryNetStack::phyRead(int reg, uint16_t* value) {
    if (reg != 1 || value == nullptr) return -1;
    *value = linkUp ? 0x782d : 0x7809;
    return 0;
}

int MemoryNetStack::setAddress(uint32_t address, uint32_t mask) {
    address_ = address;
    mask_ = mask;
    return 0;
}

// Sets all host bits: address 0x0a000005 with mask 0xffffff00 gives 0x0a0000ff. Without an address
// the answer is 0, not all ones.
uint32_t MemoryNetStack::broadcastAddress() {
    if (address_ == 0) return 0;
    return address_ | ~mask_;
}

int MemoryNetStack::addRoute(uint32_t destination, uint32_t gateway) {
    routes.emplace_back(destination, gateway);
    return 0;
}

// The first route to destination 0 wins. A lease's router is appended to the list, so an earlier
// default route stays in force until deleteRoutes empties it.
uint32_t MemoryNetStack::defaultGateway() {
    for (auto& r : routes)
        if (r.first == 0) return r.second;
    return 0;
}

int MemoryNetStack::hostAdd(const std::string& name, uint32_t address) {
    hostTable[name] = address;
    return 0;
}

namespace {

struct BindJob {
    MemoryNetStack::DhcpServer* server;
    int (*rate)();
    bool answered;
    SEM_ID done;   // signal: given by dhcpcStateTask when the bind is done
};

// The client's state task: waits for offers as long as its clock rate says.
int dhcpcStateTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* job = reinterpret_cast<BindJob*>(arg);
    int rate = job->rate != nullptr ? job->rate() : sysClkRateGet();
    // Stored before the outcome is known, so a test can check the computed wait even when the
    // server answers. With 8 seconds and a rate of 60 it is 480 ticks.
    job->server->offerWaitTicks = job->server->offerWaitSeconds * rate;
    if (job->server->answers) {
        job->answered = true;
    } else {
        taskDelay(job->server->offerWaitTicks);
        job->answered = false;
    }
    semGive(job->done);
    return 0;
}

}  // namespace

// The request is recorded and counted first, so a bind that fails still shows in dhcp. Address,
// mask and route change only after an answer.
int MemoryNetStack::dhcpBind(const NetDhcpRequest& request, NetLease* lease) {
    dhcp.requestedOptions = request.requestedOptions;
    dhcp.hostName = request.hostName;
    dhcp.domainName = request.domainName;
    ++dhcp.binds;
    // The job lives on this stack frame, so the function must not return before the task gives the
    // semaphore, and the task must not touch the job afterwards.
    BindJob job{&dhcp, request.offerWaitClkRate, false, semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
    int priority = 0;
    taskPriorityGet(0, &priority);
    if (taskSpawn("tDhcpcStateTask", priority, 0, 10000, dhcpcStateTask, reinterpret_cast<long>(&job)) == ERROR) {
        semDelete(job.done);
        return -1;
    }
    semTake(job.done, WAIT_FOREVER);
    semDelete(job.done);
    if (!job.answered) return -1;
    if (lease) *lease = dhcp.lease;
    address_ = dhcp.lease.address;
    mask_ = dhcp.lease.mask;
    if (dhcp.lease.router != 0) routes.emplace_back(0, dhcp.lease.router);
    return 0;
}

void MemoryNetStack::dhcpRelease() {
    ++dhcp.releases;
    leaseHook_ = nullptr;
    address_ = mask_ = 0;
}

void MemoryNetStack::leaseEvent(int event) {
    if (leaseHook_) leaseHook_(event);
}

int MemoryNetStack::sendFrame(const uint8_t* frame, int length) {
    {
        // The lock covers the recording alone; the hook that gets the reply below runs without it
        // and may send frames itself.
        HostLock g(mutex_);
        frames_.push_back({tickGet(), std::vector<uint8_t>(frame, frame + length)});
    }
    // A probe (ARP request from 0.0.0.0) for an address another station holds
    // is answered at once.
    if (length >= 42 && frame[12] == 0x08 && frame[13] == 0x06 && frame[21] == 1 && be32(frame + 28) == 0) {
        // In an Ethernet ARP frame of 14 + 28 = 42 bytes, the operation ends at byte 21, the
        // sender's IP address is at 28 and the target's at 38.
        uint32_t target = be32(frame + 38);
        if (answerAllProbes || addressesInUse.count(target)) {
            std::vector<uint8_t> reply(42, 0);
            std::memcpy(&reply[0], frame + 6, 6);
            std::memcpy(&reply[6], otherMac, 6);
            reply[12] = 0x08, reply[13] = 0x06;
            reply[14] = 0, reply[15] = 1, reply[16] = 0x08, reply[17] = 0, reply[18] = 6, reply[19] = 4;
            reply[20] = 0, reply[21] = 2;
            std::memcpy(&reply[22], otherMac, 6);
            // The probed address becomes the reply's sender address, which tells the prober that
            // otherMac holds it.
            std::memcpy(&reply[28], frame + 38, 4);
            std::memcpy(&reply[32], frame + 6, 6);
            std::memcpy(&reply[38], frame + 38, 4);
            injectFrame(reply);
        }
    }
    return 0;
}

// The hook runs on the caller's thread before this returns; for a probe's answer that is inside
// sendFrame.
bool MemoryNetStack::injectFrame(const std::vector<uint8_t>& frame) {
    NetInputHook hook = inputHook_;
    return hook != nullptr && hook(frame.data(), int(frame.size()));
}

int MemoryNetStack::lookupName(const std::string& name, uint32_t* address) {
    auto it = dnsNames.find(name);
    if (it == dnsNames.end()) return -1;
    if (address) *address = it->second;
    return 0;
}

int MemoryNetStack::lookupAddress(uint32_t address, std::string* name) {
    auto it = dnsAddresses.find(address);
    if (it == dnsAddresses.end()) return -1;
    if (name) *name = it->second;
    return 0;
}

std::unique_ptr<NetUdpSocket> MemoryNetStack::udpOpen() { return std::make_unique<MemoryUdpSocket>(this); }

void MemoryNetStack::sent(const Datagram& d) {
    HostLock g(mutex_);
    datagrams_.push_back(d);
}

// emplace leaves an existing entry alone, so the first socket keeps the port and the second gets
// false.
bool MemoryNetStack::bindPort(uint16_t port, MemoryUdpSocket* socket) {
    HostLock g(mutex_);
    return bound_.emplace(port, socket).second;
}

void MemoryNetStack::unbind(uint16_t port) {
    HostLock g(mutex_);
    bound_.erase(port);
}

// False also when the socket turns the datagram down: closed, too long or queue full.
bool MemoryNetStack::injectDatagram(uint16_t port, uint32_t from, uint16_t fromPort, const std::vector<uint8_t>& bytes) {
    MemoryUdpSocket* s = nullptr;
    {
        HostLock g(mutex_);
        auto it = bound_.find(port);
        if (it == bound_.end()) return false;
        s = it->second;
    }
    return s->deliver(from, fromPort, bytes);
}

// Leaves the list empty, so each recorded frame is handed out once.
std::vector<MemoryNetStack::Frame> MemoryNetStack::takeFrames() {
    HostLock g(mutex_);
    return std::exchange(frames_, {});
}

std::vector<MemoryNetStack::Datagram> MemoryNetStack::takeDatagrams() {
    HostLock g(mutex_);
    return std::exchange(datagrams_, {});
}
