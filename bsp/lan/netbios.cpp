#include "bsp/lan/netbios.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>

#include "bsp/lan/lan_config.h"
#include "bsp/lan/net_start.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/net/net_stack.h"

namespace {

struct NetbiosNameServerHandle {
    std::unique_ptr<NetUdpSocket> dgSocket;
    std::unique_ptr<NetUdpSocket> bcastSocket;
    uint8_t myName[NETBIOS_NAME_LEN];
    std::atomic<int> kill{0};
    std::atomic<int> verifiedName{0};
    std::atomic<uint32_t> transactionCounter{0};
    // The registrations a conflict demand made the server send again: a
    // refusal of one of them [challengeFirst, challengeEnd) before
    // challengeUntil (ticks) means another station holds the name.
    // Touched by the server task only.
    uint16_t challengeFirst = 0;
    uint16_t challengeEnd = 0;
    uint32_t challengeUntil = 0;
    uint32_t lastForeignLog = 0;
    bool foreignLogged = false;
};

NetbiosNameServerHandle* winsCookie = nullptr;
std::atomic<int> doneWithConfiltResolution{0};
std::atomic<int> nameConflict{0};
TASK_ID nbTask = 0;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v >> 16));
    put16(p + 2, uint16_t(v));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void header(uint8_t* p, uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns, uint16_t ar) {
    put16(p, id);
    put16(p + 2, flags);
    put16(p + 4, qd);
    put16(p + 6, an);
    put16(p + 8, ns);
    put16(p + 10, ar);
}

// The record after the name: type NB, class IN, TTL, 6 bytes of NB data.
void resourceTail(uint8_t* p, uint32_t ttl) {
    put16(p, 0x0020);
    put16(p + 2, 0x0001);
    put32(p + 4, ttl);
    put16(p + 8, 6);
    put16(p + 10, 0x0000);
    put32(p + 12, netStack()->address());
}

void buildRequest(uint8_t* packet, uint16_t flags) {
    std::memset(packet, 0, NETBIOS_REQUEST_LEN);
    uint16_t id = uint16_t(winsCookie ? winsCookie->transactionCounter++ : 0);
    header(packet, id, flags, 1, 0, 0, 1);
    if (winsCookie) std::memcpy(packet + 12, winsCookie->myName, NETBIOS_NAME_LEN);
    put16(packet + 46, 0x0020);
    put16(packet + 48, 0x0001);
    put16(packet + 50, 0xC00C);
    resourceTail(packet + 52, 0);
}

void buildResponse(uint8_t* packet, uint16_t id, uint16_t flags, uint32_t ttl) {
    std::memset(packet, 0, NETBIOS_RESPONSE_LEN);
    header(packet, id, flags, 0, 1, 0, 0);
    if (winsCookie) std::memcpy(packet + 12, winsCookie->myName, NETBIOS_NAME_LEN);
    resourceTail(packet + 46, ttl);
}

uint32_t broadcastAddress() {
    uint32_t a = netStartBroadcastAddress();
    if (a == 0) a = netStack()->broadcastAddress();
    return a != 0 ? a : 0xffffffffu;
}

int broadcast(const uint8_t* packet) {
    if (winsCookie == nullptr) return -1;
    int n = winsCookie->dgSocket->sendToInstrumentPort(broadcastAddress(), NETBIOS_PORT, packet,
                                                       NETBIOS_REQUEST_LEN);
    return n == NETBIOS_REQUEST_LEN ? 0 : -1;
}

int sendUnicastResponse(const uint8_t* packet, uint32_t address, uint16_t port) {
    if (winsCookie == nullptr) return -1;
    return winsCookie->dgSocket->sendTo(address, port, packet, NETBIOS_RESPONSE_LEN) == NETBIOS_RESPONSE_LEN ? 0 : -1;
}

int quarterSecond() {
    int t = sysClkRateGet() / 4;
    return t > 0 ? t : 1;
}

// Offsets in a received packet: the question (or answer) name at 12, its
// type and class behind it, the additional record of a registration behind
// those.
constexpr int QUESTION_TYPE_AT = NETBIOS_HEADER_LEN + NETBIOS_NAME_LEN;  // 46
constexpr int QUESTION_END = QUESTION_TYPE_AT + 4;                       // 50
constexpr int ANSWER_END = QUESTION_TYPE_AT + 16;                        // 62: type, class, TTL, length, NB data

// Whether a packet of a kind the service acts on after registration has the
// shape of one: the counts it needs, every field read inside the packet,
// and a name of type NB and class IN.  Anything else is dropped.
bool wellFormed(NbKind kind, const uint8_t* packet, int n) {
    auto nbName = [&] { return get16(packet + QUESTION_TYPE_AT) == 0x0020 && get16(packet + QUESTION_TYPE_AT + 2) == 0x0001; };
    switch (kind) {
    case NbKind::queryRequest:
    case NbKind::registrationRequest:
        return n >= QUESTION_END && get16(packet + 4) == 1 && nbName();
    case NbKind::conflictDemand:
        return n >= ANSWER_END && get16(packet + 6) >= 1 && nbName();
    default:
        return false;
    }
}

bool onLocalSubnet(uint32_t from) {
    uint32_t mask = netStack()->mask();
    return mask != 0 && (from & mask) == (netStack()->address() & mask);
}

void logAddress(const char* format, uint32_t a) {
    logMsg(format, long(a >> 24), long((a >> 16) & 0xff), long((a >> 8) & 0xff), long(a & 0xff));
}

// A conflict demand from outside the local subnet is no station that could
// hold the name: dropped, logged at most once a minute.
void dropForeignDemand(NetbiosNameServerHandle* h, uint32_t from) {
    uint32_t now = tickGet();
    if (h->foreignLogged && now - h->lastForeignLog < uint32_t(60 * sysClkRateGet())) return;
    h->foreignLogged = true;
    h->lastForeignLog = now;
    logAddress("NetBIOS: name conflict demand from %ld.%ld.%ld.%ld, outside the local subnet, dropped\n", from);
}

// A station of the subnet says it holds the name: the name is registered
// again, and only a refusal of that registration gives it up.
void challengeName(NetbiosNameServerHandle* h, uint32_t from) {
    logAddress("NetBIOS: name conflict demand from %ld.%ld.%ld.%ld: registering the name again\n", from);
    sendNetworkEvent(NET_EVENT_NETBIOS_CONFLICT);
    h->challengeFirst = uint16_t(h->transactionCounter.load());
    uint8_t packet[NETBIOS_REQUEST_LEN];
    for (int i = 0; i < 3; ++i) {
        buildNameRegistrationPacket(packet);
        broadcast(packet);
    }
    h->challengeEnd = uint16_t(h->transactionCounter.load());
    h->challengeUntil = tickGet() + uint32_t(4 * quarterSecond());
}

bool refusesChallenge(NetbiosNameServerHandle* h, uint16_t id) {
    return h->challengeFirst != h->challengeEnd && int32_t(tickGet() - h->challengeUntil) < 0 &&
           uint16_t(id - h->challengeFirst) < uint16_t(h->challengeEnd - h->challengeFirst);
}

int wins_server(long arg, long, long, long, long, long, long, long, long, long) {
    auto* h = reinterpret_cast<NetbiosNameServerHandle*>(arg);
    // One byte more than any packet taken: a longer one is seen as such and
    // dropped, not taken cut short.
    uint8_t packet[NETBIOS_RECEIVE_LEN + 1];
    while (!h->kill) {
        uint32_t from = 0;
        uint16_t fromPort = 0;
        int n = h->dgSocket->recvFrom(packet, sizeof packet, &from, &fromPort);
        if (n < 0 || h->kill) break;
        if (n > NETBIOS_RECEIVE_LEN) continue;
        NbKind kind = netbiosClassify(packet, n);
        if (kind == NbKind::none) continue;
        uint16_t id = get16(packet);
        if (!doneWithConfiltResolution) {
            if (id > 2) continue;
            if (kind == NbKind::negativeRegistrationResponse) {
                nameConflict = 1;
                doneWithConfiltResolution = 1;
                h->kill = 1;
            }
            continue;
        }
        if (kind == NbKind::negativeRegistrationResponse && n >= QUESTION_TYPE_AT &&
            std::memcmp(packet + 12, h->myName, NETBIOS_NAME_LEN) == 0 && refusesChallenge(h, id)) {
            logMsg("NetBIOS: the name is held by another station: name service stopped\n");
            sendNetworkEvent(NET_EVENT_NETBIOS_REFUSED);
            h->kill = 1;
            continue;
        }
        if (!wellFormed(kind, packet, n) || std::memcmp(packet + 12, h->myName, NETBIOS_NAME_LEN) != 0) continue;
        uint8_t reply[NETBIOS_RESPONSE_LEN];
        switch (kind) {
        case NbKind::conflictDemand:
            if (onLocalSubnet(from))
                challengeName(h, from);
            else
                dropForeignDemand(h, from);
            break;
        case NbKind::queryRequest:
            buildPositiveNameQueryResponsePacket(reply, id);
            sendUnicastResponse(reply, from, fromPort);
            break;
        case NbKind::registrationRequest:
            buildNegativeNameRegistrationResponsePacket(reply, id);
            sendUnicastResponse(reply, from, fromPort);
            break;
        default: break;
        }
    }
    return 0;
}

int add_name() {
    doneWithConfiltResolution = 0;
    nameConflict = 0;
    winsCookie->verifiedName = 0;
    uint8_t packet[NETBIOS_REQUEST_LEN];
    int sent = 0;
    for (; sent < 3 && !doneWithConfiltResolution; ++sent) {
        buildNameRegistrationPacket(packet);
        broadcast(packet);
        taskDelay(quarterSecond());
    }
    if (sent == 3 && !doneWithConfiltResolution) taskDelay(quarterSecond());
    doneWithConfiltResolution = 1;
    if (nameConflict) {
        sendNetworkEvent(NET_EVENT_NETBIOS_REFUSED);
        stop_wins_server();
        return -1;
    }
    buildNameOverwriteDemandPacket(packet);
    broadcast(packet);
    winsCookie->verifiedName = 1;
    return 0;
}

void delete_name() {
    uint8_t packet[NETBIOS_REQUEST_LEN];
    for (int i = 0; i < 4; ++i) {
        buildNameReleaseRequestPacket(packet);
        broadcast(packet);
        taskDelay(quarterSecond());
    }
}

void freeHandle() {
    delete winsCookie;
    winsCookie = nullptr;
}

}  // namespace

int netbiosEncodeName(const char* name, uint8_t* encoded) {
    if (name == nullptr) return -6;
    size_t len = std::strlen(name);
    if (len > 15) return -7;
    if (name[0] == '*') return -8;
    char padded[16];
    for (size_t i = 0; i < 15; ++i) {
        if (i < len) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (!std::isalnum(c) && c != '-') return -9;
            padded[i] = char(std::toupper(c));
        } else {
            padded[i] = ' ';
        }
    }
    padded[15] = 0x00;
    encoded[0] = 0x20;
    for (int i = 0; i < 16; ++i) {
        auto b = static_cast<unsigned char>(padded[i]);
        encoded[1 + 2 * i] = uint8_t('A' + (b >> 4));
        encoded[2 + 2 * i] = uint8_t('A' + (b & 0x0f));
    }
    encoded[33] = 0x00;
    return 0;
}

NbKind netbiosClassify(const uint8_t* packet, int length) {
    if (packet == nullptr || length < NETBIOS_HEADER_LEN) return NbKind::none;
    uint16_t f = get16(packet + 2);
    bool r = f & 0x8000;
    int opcode = (f >> 11) & 0xf;
    bool aa = f & 0x0400, rd = f & 0x0100, ra = f & 0x0080;
    int rcode = f & 0xf;
    if (!r) {
        switch (opcode) {
        case 5: return rd ? NbKind::registrationRequest : NbKind::overwriteDemand;
        case 9: return NbKind::refreshRequest;
        case 6: return NbKind::releaseRequest;
        case 0: return NbKind::queryRequest;
        default: return NbKind::none;
        }
    }
    switch (opcode) {
    case 5:
        if (rcode == 0) return ra ? NbKind::positiveRegistrationResponse : NbKind::challengeResponse;
        if (rcode == 7) return NbKind::conflictDemand;
        return NbKind::negativeRegistrationResponse;
    case 6: return rcode == 0 ? NbKind::positiveReleaseResponse : NbKind::negativeReleaseResponse;
    case 0:
        if (rcode != 0) return NbKind::negativeQueryResponse;
        return aa ? NbKind::positiveQueryResponse : NbKind::redirectResponse;
    default: return NbKind::none;
    }
}

void buildNameRegistrationPacket(uint8_t* packet) { buildRequest(packet, 0x2910); }
void buildNameOverwriteDemandPacket(uint8_t* packet) { buildRequest(packet, 0x2810); }
void buildNameReleaseRequestPacket(uint8_t* packet) { buildRequest(packet, 0x3010); }
void buildNegativeNameRegistrationResponsePacket(uint8_t* packet, uint16_t id) { buildResponse(packet, id, 0xAD86, 0); }
void buildPositiveNameQueryResponsePacket(uint8_t* packet, uint16_t id) {
    buildResponse(packet, id, 0x8500, NETBIOS_QUERY_TTL);
}

int start_netbios() {
    char name[BOOT_HOST_LEN + 1] = {};
    std::strncpy(name, kmcbGetNvHostname(), BOOT_HOST_LEN);
    if (!kmcbGetNvNetBIOSState()) return 0;
    kmcbNet.hostnameExists = 0;
    return start_wins_server(name);
}

int stop_netbios() { return stop_wins_server(); }

int kmcbGetCurNetBIOSState() { return kmcbNet.netBIOSState; }

int start_wins_server(const char* name) {
    if (winsCookie != nullptr) return -10;
    if (netStartNetbiosScope()[0] != '\0') sendNetworkEvent(NET_EVENT_NETBIOS_SCOPE);
    winsCookie = new (std::nothrow) NetbiosNameServerHandle;
    if (winsCookie == nullptr) return -1;
    int check = netbiosEncodeName(name, winsCookie->myName);
    if (check != 0) {
        freeHandle();
        return check;
    }
    NetStack* net = netStack();
    winsCookie->dgSocket = net->udpOpen();
    if (!winsCookie->dgSocket) {
        freeHandle();
        return -2;
    }
    if (winsCookie->dgSocket->bind(NETBIOS_PORT) != 0) {
        freeHandle();
        return -3;
    }
    winsCookie->bcastSocket = net->udpOpen();
    if (winsCookie->dgSocket->allowBroadcast() != 0 || !winsCookie->bcastSocket ||
        winsCookie->bcastSocket->allowBroadcast() != 0) {
        freeHandle();
        return -2;
    }
    winsCookie->kill = 0;
    winsCookie->verifiedName = 0;
    winsCookie->transactionCounter = 0;
    nbTask = taskSpawn("tNbNameSrv", NetbiosNameServerPriority, 0, NetbiosNameServerStackSize, wins_server,
                       reinterpret_cast<long>(winsCookie));
    if (nbTask == ERROR) {
        nbTask = 0;
        freeHandle();
        return -5;
    }
    if (add_name() != 0) return -11;
    kmcbNet.netBIOSState = 1;
    return 0;
}

int stop_wins_server() {
    if (winsCookie == nullptr) return -4;
    kmcbNet.hostnameExists = 0;
    if (winsCookie->verifiedName) delete_name();
    winsCookie->kill = 1;
    winsCookie->dgSocket->shutdown();
    if (winsCookie->bcastSocket) winsCookie->bcastSocket->shutdown();
    TASK_ID task = nbTask;
    nbTask = 0;
    kmcbNet.netBIOSState = 0;
    // The handle goes once the receive task has ended.  A task that does not
    // come back from its receive keeps it: it may still touch it when it does.
    if (task != 0 && task != taskIdSelf() && taskIdVerify(task) == OK && taskDelete(task) != OK) {
        winsCookie = nullptr;
        return 0;
    }
    freeHandle();
    return 0;
}
