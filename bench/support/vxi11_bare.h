// The bare baseline of a VXI-11 query over the loopback: a core server on a
// host thread that does nothing but answer, and one RPC client of the PC's
// library on a link to it.  Each query is the device_write of "*IDN?" and
// the device_read of a fixed answer, as a VXI-11 client makes them; the
// server takes each call in one receive, decodes and encodes it in memory
// and sends its reply in one send, so what is left is the protocol's own
// cost: two round trips of the RPC records and their coding.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/qzl/lan/lan_bench_harness.h"
#include "vxi11.h"

namespace benchsupport {

class BareVxi11 {
public:
    // The answer to every device_read: as long as the meter's *IDN? answer.
    static constexpr const char* kAnswer = "Corvane Technologies,BARE-VXI11,000000000,0.0.0\n";

    BareVxi11() {
        sockaddr_in a;
        listener_ = lanbench::listenOnLoopback(&a);
        server_ = std::thread([this] { serve(); });
        int sock = RPC_ANYSOCK;
        client_ = clnttcp_create(&a, DEVICE_CORE, DEVICE_CORE_VERSION, &sock, 0, 0);
        if (client_ == nullptr) return;
        static char device[] = "inst0";
        Create_LinkParms p{1, 0, 0, device};
        const Create_LinkResp* link = create_link_1(&p, client_);
        if (link != nullptr && link->error == 0) lid_ = link->lid;
    }
    ~BareVxi11() {
        if (client_ != nullptr) clnt_destroy(client_);   // the server's receive ends
        ::shutdown(listener_, SHUT_RDWR);                 // or its accept, when no client came
        server_.join();
        ::close(listener_);
    }
    BareVxi11(const BareVxi11&) = delete;
    BareVxi11& operator=(const BareVxi11&) = delete;

    CLIENT* client() const { return lid_ >= 0 ? client_ : nullptr; }
    long lid() const { return lid_; }

private:
    void serve() {
        const int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        int on = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> in(64 * 1024), out(4096);
        while (serveOne(c, in, out)) {
        }
        ::close(c);
    }

    // One call of one fragment; false once the client has gone.
    static bool serveOne(int c, std::vector<char>& in, std::vector<char>& out) {
        const ssize_t n = ::recv(c, in.data(), in.size(), 0);
        if (n < 4) return false;
        std::uint32_t mark;
        std::memcpy(&mark, in.data(), sizeof mark);
        const std::size_t size = ntohl(mark) & 0x7FFFFFFFu;
        if (std::size_t(n) != 4 + size) return false;   // the benchmark's calls come whole
        XDR x;
        xdrmem_create(&x, in.data() + 4, u_int(size), XDR_DECODE);
        rpc_msg call{};
        bool ok = xdr_callmsg(&x, &call) && reply(c, x, call, out);
        xdr_destroy(&x);
        return ok;
    }

    static bool reply(int c, XDR& args, const rpc_msg& call, std::vector<char>& out) {
        Device_WriteParms w{};
        Device_ReadParms r{};
        Create_LinkParms l{};
        Device_WriteResp wr{};
        Device_ReadResp rr{};
        Create_LinkResp lr{};
        Device_Error er{};
        xdrproc_t result = reinterpret_cast<xdrproc_t>(xdr_Device_Error);
        void* where = &er;
        bool ok = true;
        switch (call.rm_call.cb_proc) {
        case create_link:
            ok = xdr_Create_LinkParms(&args, &l);
            result = reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp), where = &lr;
            break;
        case device_write:
            ok = xdr_Device_WriteParms(&args, &w);
            wr.size = w.data.data_len;
            result = reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp), where = &wr;
            break;
        case device_read:
            ok = xdr_Device_ReadParms(&args, &r);
            rr.reason = 4;   // END
            rr.data.data_len = u_int(std::strlen(kAnswer));
            rr.data.data_val = const_cast<char*>(kAnswer);
            result = reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), where = &rr;
            break;
        default:   // destroy_link and the rest: no error
            break;
        }
        XDR release{};
        release.x_op = XDR_FREE;
        xdr_Create_LinkParms(&release, &l);
        xdr_Device_WriteParms(&release, &w);
        return ok && send(c, call.rm_xid, result, where, out);
    }

    static bool send(int c, std::uint32_t xid, xdrproc_t result, void* where, std::vector<char>& out) {
        rpc_msg msg{};
        msg.rm_xid = xid;
        msg.rm_direction = REPLY;
        msg.rm_reply.rp_stat = MSG_ACCEPTED;
        msg.acpted_rply.ar_verf = _null_auth;
        msg.acpted_rply.ar_stat = SUCCESS;
        msg.acpted_rply.ar_results.where = reinterpret_cast<caddr_t>(where);
        msg.acpted_rply.ar_results.proc = result;
        XDR x;
        xdrmem_create(&x, out.data() + 4, u_int(out.size() - 4), XDR_ENCODE);
        const bool encoded = xdr_replymsg(&x, &msg);
        const std::uint32_t used = xdr_getpos(&x);
        xdr_destroy(&x);
        if (!encoded) return false;
        const std::uint32_t mark = htonl(0x80000000u | used);
        std::memcpy(out.data(), &mark, sizeof mark);
        return ::send(c, out.data(), 4 + used, MSG_NOSIGNAL) == ssize_t(4 + used);
    }

    int listener_ = -1;
    CLIENT* client_ = nullptr;
    long lid_ = -1;
    std::thread server_;
};

}  // namespace benchsupport
