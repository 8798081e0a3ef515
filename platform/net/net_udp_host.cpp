/*
 * Wraps one host descriptor as a UDP socket. Addresses and ports come in host byte order and are
 * swapped around each system call; instrument ports also go through hostPort, while sendTo takes
 * its port as given. A receiver blocks in recvFrom until a datagram arrives or another thread
 * calls shutdown, and closed_ tells it which.
 */
#include "platform/net/net_udp_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host_config.h"
#include "platform/kernel.h"

namespace {
sockaddr_in inetAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}
}  // namespace

HostUdpSocket::HostUdpSocket(int fd) : fd_(fd) {}

HostUdpSocket::~HostUdpSocket() {
    shutdown();
    if (fd_ >= 0) ::close(fd_);
}

int HostUdpSocket::bind(uint16_t port) {
    if (fd_ < 0) return -1;
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = inetAddress(INADDR_ANY, uint16_t(hostPort(port)));
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int HostUdpSocket::allowBroadcast() {
    int on = 1;
    return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : -1;
}

int HostUdpSocket::sendTo(uint32_t address, uint16_t port, const void* data, int length) {
    sockaddr_in a = inetAddress(address, port);
    return int(::sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int HostUdpSocket::sendToInstrumentPort(uint32_t address, uint16_t port, const void* data, int length) {
    return sendTo(address, uint16_t(hostPort(port)), data, length);
}

int HostUdpSocket::recvFrom(void* buffer, int length, uint32_t* address, uint16_t* port) {
    if (closed_) return -1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t n;
    {
        KernelBlockingScope io;
        n = ::recvfrom(fd_, buffer, length, 0, reinterpret_cast<sockaddr*>(&a), &len);
    }
    // closed_ is read again because a shutdown during the wait can end recvfrom with 0, which
    // alone looks like an empty datagram.
    if (n < 0 || closed_) return -1;
    if (address) *address = ntohl(a.sin_addr.s_addr);
    if (port) *port = ntohs(a.sin_port);
    return int(n);
}

void HostUdpSocket::shutdown() {
    // The exchange lets one caller through, so the destructor may repeat an earlier shutdown. The
    // descriptor stays open until the destructor closes it.
    if (closed_.exchange(true)) return;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}
