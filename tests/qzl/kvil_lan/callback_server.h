// A client's own callback server on loopback, on a host thread: it accepts
// the meter's callback channels one after another and decodes every call on
// them with the RPC library (the call header, then the program's record).
// `reads` false: it listens but never accepts or reads.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rpc/rpc.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lan_rpc.h"
#include "vxi11.h"

class CallbackServer {
public:
    struct Call {
        unsigned long prog = 0, proc = 0;
        std::string handle;
        long reason = -1, sec = -1;
    };

    // `window`: a receive buffer of about that many bytes (0: the system's).
    explicit CallbackServer(bool reads = true, int window = 0) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (window > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(listener_, 4);
        port = ntohs(a.sin_port);
        if (reads) thread_ = std::thread([this] { run(); });
    }
    ~CallbackServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }
    // Channels that the meter has closed so far.
    int closed() { return closed_.load(); }

    unsigned short port = 0;

private:
    bool readAll(int fd, void* buf, std::size_t n) {
        auto* p = static_cast<char*>(buf);
        while (n > 0) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 100) == 0) {
                if (stop_) return false;
                continue;
            }
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= std::size_t(r);
        }
        return true;
    }
    // One record (all its fragments); false at the end of the connection.
    bool record(int fd, std::vector<char>* body) {
        body->clear();
        for (;;) {
            std::uint32_t mark = 0;
            if (!readAll(fd, &mark, 4)) return false;
            mark = ntohl(mark);
            const std::size_t n = mark & 0x7FFFFFFFu;
            if (n > 65536) return false;
            const std::size_t at = body->size();
            body->resize(at + n);
            if (!readAll(fd, body->data() + at, n)) return false;
            if (mark & 0x80000000u) return true;
        }
    }
    void decode(std::vector<char>& body) {
        XDR x;
        xdrmem_create(&x, body.data(), u_int(body.size()), XDR_DECODE);
        rpc_msg msg{};
        char cred[400], verf[400];
        msg.rm_call.cb_cred.oa_base = cred;
        msg.rm_call.cb_verf.oa_base = verf;
        Call c;
        if (xdr_callmsg(&x, &msg) && msg.rm_direction == CALL) {
            c.prog = msg.rm_call.cb_prog;
            c.proc = msg.rm_call.cb_proc;
            if (c.prog == LAN_CB && c.proc == lan_cb_intr) {
                Lan_IntrParms a{};
                if (xdr_Lan_IntrParms(&x, &a)) c.handle.assign(a.handle.handle_val, a.handle.handle_len), c.reason = a.reason, c.sec = a.sec;
                xdr_free(reinterpret_cast<xdrproc_t>(xdr_Lan_IntrParms), reinterpret_cast<char*>(&a));
            } else {
                Device_SrqParms a{};  // Lan_SrqParms has the same wire form
                if (xdr_Device_SrqParms(&x, &a)) c.handle.assign(a.handle.handle_val, a.handle.handle_len);
                xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_SrqParms), reinterpret_cast<char*>(&a));
            }
        }
        xdr_destroy(&x);
        std::lock_guard<std::mutex> g(m_);
        calls_.push_back(c);
    }
    void run() {
        while (!stop_) {
            pollfd q{listener_, POLLIN, 0};
            if (::poll(&q, 1, 100) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::vector<char> body;
            while (record(fd, &body)) decode(body);
            ::close(fd);
            if (!stop_) ++closed_;
        }
    }

    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::mutex m_;
    std::vector<Call> calls_;
};
