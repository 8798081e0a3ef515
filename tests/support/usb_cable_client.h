// A client of the USB cable socket (platform/usbdev/usb_cable_socket.h): the
// PC's USB port, one request and its answer at a time; every wait on the
// service is bounded.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/usbdev/usb_wire.h"

class UsbCableClient {
public:
    explicit UsbCableClient(const std::string& path, int boundSeconds = 20) : boundMs_(boundSeconds * 1000) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval bound{boundSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~UsbCableClient() { close(); }
    UsbCableClient(const UsbCableClient&) = delete;
    UsbCableClient& operator=(const UsbCableClient&) = delete;
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool connected() const { return connected_; }
    bool send(const std::vector<uint8_t>& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The answer; kind 0 when the service closed the connection instead.
    UsbWireReply ask(const UsbWireRequest& r) {
        if (!send(usbWireEncodeRequest(r))) return UsbWireReply{UsbWireKind(0), 0, 0, {}};
        return reply();
    }
    UsbWireReply reply() {
        UsbWireReply reply;
        reply.kind = UsbWireKind(0);
        std::vector<uint8_t> len(4), body;
        if (!take(len)) return reply;
        body.resize(uint32_t(len[0] | len[1] << 8 | len[2] << 16 | uint32_t(len[3]) << 24));
        if (!take(body) || !usbWireDecodeReply(body.data(), body.size(), &reply)) reply.kind = UsbWireKind(0);
        return reply;
    }
    // Whether the service closed the connection (rather than the bound ran out).
    bool closedByService() {
        uint8_t b;
        return ::recv(fd_, &b, 1, 0) == 0;
    }

    // Requests.
    static UsbWireRequest attach(UsbSpeed s) {
        UsbWireRequest r;
        r.kind = UsbWireKind::Attach;
        r.speed = s;
        return r;
    }
    static UsbWireRequest control(UsbPortSetup s, std::vector<uint8_t> out = {}, uint32_t timeoutMs = 1000) {
        UsbWireRequest r;
        r.kind = UsbWireKind::Control;
        r.setup = s;
        r.timeoutMs = timeoutMs;
        r.data = std::move(out);
        return r;
    }
    static UsbWireRequest transfer(UsbWireKind k, uint8_t ep, uint32_t timeoutMs, uint32_t length,
                                   std::vector<uint8_t> out = {}) {
        UsbWireRequest r;
        r.kind = k;
        r.endpoint = ep;
        r.timeoutMs = timeoutMs;
        r.length = length;
        r.data = std::move(out);
        return r;
    }
    static UsbWireRequest bare(UsbWireKind k) {
        UsbWireRequest r;
        r.kind = k;
        return r;
    }

private:
    // An answer still to come is waited for in poll, not in recv: a reader
    // blocked in recv on a Unix stream socket is woken each time the service
    // takes in what it sent (the room that frees for more), a wake-up on
    // both sides that finds nothing to read.
    bool take(std::vector<uint8_t>& into) {
        size_t got = 0;
        while (got < into.size()) {
            ssize_t k = ::recv(fd_, into.data() + got, into.size() - got, MSG_DONTWAIT);
            if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, boundMs_) <= 0) return false;
                continue;
            }
            if (k <= 0) return false;
            got += size_t(k);
        }
        return true;
    }
    int fd_ = -1;
    int boundMs_;
    bool connected_ = false;
};
