// The callback channel: a TCP RPC client connection to the client's own RPC
// server, over which service requests (VXI-11's device_intr_srq, the older
// protocol's lan_cb_srq) and interrupts (lan_cb_intr) reach the client.  At
// most one channel per client; older-protocol sessions share it by count.
//
// The channel goes only to the address of the client's own core connection,
// on the port it names: the address in the request is not used, so no client
// can make the meter connect to a third host.  The connect is non-blocking
// and bounded; every callback is sent without waiting for a reply on a
// non-blocking socket, so a client that stops reading never holds the
// delivering thread: a callback that does not fit closes the channel.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rpc/rpc.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "qzl/drivers/drvr_errors.h"
#include "qzl/kvil_lan/kvil_lan.h"
#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/kvil_lan/lan_serve.h"
#include "qzl/m_kvil/kvil.h"
#include "lan_rpc.h"
#include "vxi11.h"

namespace {
constexpr int CONNECT_MS = 1000;  // chosen: a client's callback server answers at once or not at all
// Chosen: callbacks a stalled client may fall behind by, in bytes (some
// hundreds of callbacks); a fixed buffer, so the system does not grow it.
constexpr int CHANNEL_SEND_BUFFER = 16384;

void cbTake() { semTake(lanServer.cb_crit_sect, WAIT_FOREVER); }
void cbGive() { semGive(lanServer.cb_crit_sect); }


// A connected, non-blocking socket to `addr`:`port`, or -1 (errno set).
int connectBounded(std::uint32_t addr, std::uint16_t port) {
    KernelBlockingScope io;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = addr;
    int r = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        r = ::poll(&p, 1, CONNECT_MS);
        int err = 0;
        socklen_t len = sizeof err;
        if (r == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            r = 0;
        else
            r = -1, errno = r == 0 ? ETIMEDOUT : (err ? err : errno);
    }
    if (r != 0) {
        const int e = errno;
        ::close(s);
        errno = e;
        return -1;
    }
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &CHANNEL_SEND_BUFFER, sizeof CHANNEL_SEND_BUFFER);
    return s;
}

// A channel to `prog` version 1 on the calling client's peer; null with
// `*err` set (and logged under `what`) when it cannot be made.
CallBack* openChannel(svc_thread_data* c, std::uint32_t prog, std::uint16_t port, const char* what, int* err) {
    auto* cb = new (std::nothrow) CallBack;
    if (cb == nullptr) {
        lan_log_error("malloc failed", I_ERR_NORSRC);
        *err = I_ERR_NORSRC;
        return nullptr;
    }
    cb->progNum = prog;
    cb->hostPort = port;
    int sock = connectBounded(c->peerAddr, port);
    if (sock < 0) {
        char line[120];
        std::snprintf(line, sizeof line, "%s: cannot connect to the client's port %u", what, unsigned(port));
        lan_log_error(line, errno);
        delete cb;
        *err = I_ERR_OS;
        return nullptr;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = c->peerAddr;
    cb->handle = clnttcp_create(&a, prog, 1, &sock, 0, 0);
    if (cb->handle == nullptr) {
        lan_log_error(clnt_spcreateerror(what), I_ERR_OS);
        ::close(sock);
        delete cb;
        *err = I_ERR_OS;
        return nullptr;
    }
    clnt_control(cb->handle, CLSET_FD_CLOSE, nullptr);
    timeval zero{0, 0};  // every callback goes out without waiting for a reply
    if (!clnt_control(cb->handle, CLSET_TIMEOUT, reinterpret_cast<char*>(&zero))) {
        lan_log_error("unable to set timeout on callback channel", I_ERR_OS);
        clnt_destroy(cb->handle);
        delete cb;
        *err = I_ERR_OS;
        return nullptr;
    }
    return cb;
}

// Under cb_crit_sect: the client's channel goes; no session keeps it.
void releaseChannel(svc_thread_data* c) {
    CallBack* cb = c->cbptr;
    if (cb == nullptr) return;
    c->cbptr = nullptr;
    semTake(lanServer.crit_sect, WAIT_FOREVER);
    for (Lan_Inst* i : c->validSvrIds)
        if (i->cb == cb) i->cb = nullptr;
    semGive(lanServer.crit_sect);
    if (cb->handle != nullptr) {
        KernelBlockingScope io;
        clnt_destroy(cb->handle);
    }
    delete cb;
}

// Under cb_crit_sect: one callback on `c`'s channel; a callback that cannot
// be sent at once closes the channel.
void send(svc_thread_data* c, unsigned long proc, xdrproc_t xdrArgs, void* args) {
    CallBack* cb = c->cbptr;
    enum clnt_stat st;
    {
        KernelBlockingScope io;
        int fd = -1;
        clnt_control(cb->handle, CLGET_FD, reinterpret_cast<char*>(&fd));
        char sink[256];
        while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {  // the client's replies, never read
        }
        timeval zero{0, 0};
        st = clnt_call(cb->handle, proc, xdrArgs, static_cast<char*>(args), lan_xdr_void(), nullptr, zero);
    }
    if (st == RPC_SUCCESS || st == RPC_TIMEDOUT) return;
    lan_log_error("callback not sent, channel closed", I_ERR_IO);
    releaseChannel(c);
}

Lan_Inst* sessionOf(INST id, const char* badId) {
    void* p = nullptr;
    const int r = igetdata(id, &p);
    if (r != 0) lan_log_error("when calling igetdata", r);
    if (p == nullptr) lan_log_error(badId, I_ERR_BADID);
    return static_cast<Lan_Inst*>(p);
}

// ---- handlers: in the library's interrupt-delivery thread ----------------------------------------
void std_srq_handler(INST id) {
    Lan_Inst* inst = sessionOf(id, "bad ID from kvil on srq");
    if (inst == nullptr) return;
    cbTake();
    CallBack* cb = inst->cbptr ? *inst->cbptr : nullptr;
    if (cb != nullptr && cb->progNum == DEVICE_INTR) {
        Device_SrqParms a{};
        a.handle.handle_len = u_int(inst->clntData.size());
        a.handle.handle_val = inst->clntData.data();
        send(inst->serverData, device_intr_srq, lan_xdr(xdr_Device_SrqParms), &a);
    }
    cbGive();
}

void srq_handler(INST id) {
    Lan_Inst* inst = sessionOf(id, "bad ID from kvil on srq");
    if (inst == nullptr) return;
    cbTake();
    if (inst->cb == nullptr) {
        lan_log_error("no handler for call", 0);
    } else {
        Lan_SrqParms a{};
        a.handle.handle_len = u_int(inst->clntData.size());
        a.handle.handle_val = inst->clntData.data();
        send(inst->serverData, lan_cb_srq, lan_xdr(xdr_Lan_SrqParms), &a);
    }
    cbGive();
}

void intr_handler(INST id, long reason, long sec) {
    Lan_Inst* inst = sessionOf(id, "bad ID from kvil on intr");
    if (inst == nullptr) return;
    cbTake();
    if (inst->cb == nullptr) {
        lan_log_error("no handler for intr call", 0);
    } else {
        Lan_IntrParms a{};
        a.handle.handle_len = u_int(inst->clntData.size());
        a.handle.handle_val = inst->clntData.data();
        a.reason = int(reason);
        a.sec = sec;
        send(inst->serverData, lan_cb_intr, lan_xdr(xdr_Lan_IntrParms), &a);
    }
    cbGive();
}

// Under cb_crit_sect.
void storeHandle(Lan_Inst* inst, const char* data, u_int len) { inst->clntData.assign(data, data + len); }

// A callback channel goes only back to the client that asks for it: an
// address naming any other host is refused, so no client can make this
// server connect somewhere else.
bool ownAddress(const svc_thread_data* c, unsigned long hostAddr) {
    if (htonl(std::uint32_t(hostAddr)) == c->peerAddr) return true;
    lan_log_error("callback address is not the client's own", I_ERR_PARAM);
    return false;
}

// ---- VXI-11 procedures ------------------------------------------------------------------------------
Device_Error createIntrChan(const Device_RemoteFunc& f) {
    svc_thread_data* c = lan_client();
    if (c == nullptr) return {I_ERR_NORSRC};
    cbTake();
    const bool have = c->cbptr != nullptr;
    cbGive();
    if (have) return {DRVR_ERR_CHANNEL_ESTABLISHED};
    if (f.progNum != DEVICE_INTR) {
        lan_log_error("bad callback Prog_Num", I_ERR_NOTSUPP);
        return {I_ERR_NOTSUPP};
    }
    if (f.progVers != DEVICE_INTR_VERSION || f.progFamily != DEVICE_TCP) {
        lan_log_error("bad callback Version", I_ERR_NOTSUPP);
        return {I_ERR_NOTSUPP};
    }
    if (!ownAddress(c, f.hostAddr)) return {I_ERR_PARAM};
    int err = 0;
    CallBack* cb = openChannel(c, DEVICE_INTR, std::uint16_t(f.hostPort), "DEVICE_INTR create", &err);
    if (cb == nullptr) return {err};
    cbTake();
    c->cbptr = cb;
    cbGive();
    return {0};
}

Device_Error destroyIntrChan() {
    svc_thread_data* c = lan_client();
    if (c == nullptr) return {I_ERR_NORSRC};
    cbTake();
    const bool have = c->cbptr != nullptr;
    releaseChannel(c);
    cbGive();
    return {have ? 0 : DRVR_ERR_NO_CHANNEL};
}

Device_Error enableSrq(const Device_EnableSrqParms& p) {
    Lan_Inst* inst = lan_find(std::int32_t(p.lid));
    if (inst == nullptr) {
        lan_log_error("bad ID", I_ERR_BADID);
        return {I_ERR_BADID};
    }
    cbTake();
    storeHandle(inst, p.handle.handle_val, p.handle.handle_len);
    inst->cbptr = &inst->serverData->cbptr;
    cbGive();
    return {ionsrq(inst->kvilId, p.enable ? std_srq_handler : nullptr)};
}

}  // namespace

void vxi11_intr_dispatch(svc_req* req, SVCXPRT* xprt) {
    switch (req->rq_proc) {
    case device_enable_srq:
        lan_serve<Device_EnableSrqParms>(xprt, lan_xdr(xdr_Device_EnableSrqParms), lan_xdr(xdr_Device_Error), enableSrq);
        return;
    case create_intr_chan:
        lan_serve<Device_RemoteFunc>(xprt, lan_xdr(xdr_Device_RemoteFunc), lan_xdr(xdr_Device_Error), createIntrChan);
        return;
    case destroy_intr_chan:
        lan_serve<char>(xprt, lan_xdr_void(), lan_xdr(xdr_Device_Error), [](char) { return destroyIntrChan(); });
        return;
    default:
        svcerr_noproc(xprt);
        return;
    }
}

// ---- older protocol ---------------------------------------------------------------------------------
namespace {
// The session takes a share of the client's channel, opened for it when the
// client has none.  A channel can vanish meanwhile (a failed callback), so
// it is looked at only under cb_crit_sect; only this task opens one.
int shareChannel(svc_thread_data* c, Lan_Inst* inst, const Lan_RemoteFunction& f) {
    cbTake();
    if (inst->cb != nullptr || c->cbptr != nullptr) {
        int r = 0;
        if (inst->cb == nullptr && c->cbptr->progNum != LAN_CB) {
            r = DRVR_ERR_CHANNEL_ESTABLISHED;  // the client's one channel is VXI-11's
        } else if (inst->cb == nullptr) {
            inst->cb = c->cbptr;
            ++inst->cb->count;
        }
        cbGive();
        return r;
    }
    cbGive();
    if (f.progNum != LAN_CB) {
        lan_log_error("bad callback Prog_Num", I_ERR_NOTSUPP);
        return I_ERR_NOTSUPP;
    }
    if (f.progVers != LAN_CB_VERSION) {
        lan_log_error("bad callback Version", I_ERR_PARAM);
        return I_ERR_PARAM;
    }
    if (f.progFamily != LAN_TCP) {
        lan_log_error("bad callback Version", I_ERR_NOTSUPP);
        return I_ERR_NOTSUPP;
    }
    if (!ownAddress(c, f.hostAddr)) return I_ERR_PARAM;
    int err = 0;
    CallBack* cb = openChannel(c, LAN_CB, std::uint16_t(f.hostPort), "LAN_CB create", &err);
    if (cb == nullptr) return err;
    cbTake();
    c->cbptr = cb;
    inst->cb = cb;
    cb->count = 1;
    cbGive();
    return 0;
}
}  // namespace

int lan_callback_set(const Lan_CbParms& p) {
    Lan_Inst* inst = lan_find(p.sid);
    if (inst == nullptr) {
        lan_log_error("bad ID", I_ERR_BADID);
        return I_ERR_BADID;
    }
    svc_thread_data* c = inst->serverData;
    const Lan_RemoteFunction& f = p.funcptr;
    const unsigned long proc = f.procNum;
    if (proc != lan_cb_srq && proc != lan_cb_intr) {
        lan_log_error("no support for specified procNum", I_ERR_NOTSUPP);
        return I_ERR_NOTSUPP;
    }
    if (!p.enable) {
        cbTake();
        if (inst->cb != nullptr && ((proc == lan_cb_srq && !inst->intr_using_cb) ||
                                    (proc == lan_cb_intr && !inst->srq_using_cb))) {
            inst->cb = nullptr;
            if (c->cbptr != nullptr && --c->cbptr->count <= 0) releaseChannel(c);
        }
        cbGive();
    } else {
        const int r = shareChannel(c, inst, f);
        if (r != 0) return r;
        cbTake();
        storeHandle(inst, p.handle.handle_val, p.handle.handle_len);
        cbGive();
    }
    const bool on = p.enable != 0;
    cbTake();
    (proc == lan_cb_srq ? inst->srq_using_cb : inst->intr_using_cb) = on;
    cbGive();
    if (proc == lan_cb_srq) return ionsrq(inst->kvilId, on ? srq_handler : nullptr);
    return ionintr(inst->kvilId, on ? intr_handler : nullptr);
}

void lan_callback_release(Lan_Inst* inst) {
    cbTake();
    svc_thread_data* c = inst->serverData;
    if (inst->cb != nullptr && inst->cb == c->cbptr) {
        inst->cb = nullptr;
        if (--c->cbptr->count <= 0) releaseChannel(c);
    }
    inst->cb = nullptr;
    inst->cbptr = nullptr;
    cbGive();
}

void lan_callback_destroyClient(svc_thread_data* c) {
    cbTake();
    releaseChannel(c);
    cbGive();
}
