// VXI-11 core and abort programs: each procedure maps its arguments onto the
// session procedures.  Arguments are decoded with the maxima of vxi11.x, so
// a lying length is refused (GARBAGE_ARGS) before anything is allocated.
#include <rpc/rpc.h>

#include <algorithm>
#include <cstring>

#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/kvil_lan/lan_serve.h"
#include "qzl/m_kvil/kvil.h"
#include "vxi11.h"

namespace {
// io_timeout and lock_timeout as one session time-out: the larger, and 1 ms
// for 0 (0 would mean the server's default).
std::uint32_t get_timeout(std::uint32_t io, std::uint32_t lock) { return std::max(std::max(io, lock), 1u); }

// A device_read waits for data up to its io_timeout less a margin, so that
// its time-out reply reaches a client that gives up at io_timeout before
// it does (a later one would be taken as the reply to its next call).
// Chosen: a fifth of io_timeout, at most 250 ms.
constexpr std::uint32_t READ_REPLY_MARGIN_MS = 250;
std::uint32_t readWait(std::uint32_t io) {
    return std::max(io - std::min(io / 5, READ_REPLY_MARGIN_MS), 1u);
}

constexpr std::int32_t WAITLOCK = 0x1;

// Waitlock: while another link holds the lock the call waits up to
// lock_timeout for its release, and answers 11 when the wait runs out.  The
// wait takes no lock (a lock taken by it would refuse the other links' own
// calls); `op` runs with the flags it is given, lock-wait off, so that a
// lock taken by another link at the moment it starts ends it with 11 and the
// wait goes on.
template <class F>
int withLockWait(Lan_Inst* inst, std::int32_t flags, std::uint32_t lockTimeout, F&& op) {
    if (!(flags & WAITLOCK)) return op(flags);
    const std::uint64_t deadline = lan_deadline(std::max(lockTimeout, 1u));
    for (;;) {
        const int r = op(flags & ~WAITLOCK);
        if (r != I_ERR_LOCKED) return r;
        const std::uint32_t left = lan_msLeft(deadline);
        if (left == 0) return I_ERR_LOCKED;
        const int w = lan_session_waitUnlocked(inst, left);
        if (w == I_ERR_TIMEOUT) return I_ERR_LOCKED;
        if (w != 0) return w;
    }
}

// A lock wait that runs out answers 11, as a VXI-11 client expects (the
// device stays locked by another link), not the library's time-out 15.
int vxi_lock(Lan_Inst* inst, std::int32_t flags, std::uint32_t lockTimeout) {
    if (inst->binaryLock) return I_ERR_LOCKED;
    int r = lan_session_generic(inst->sid, Lan_Op::lock, flags, std::max(lockTimeout, 1u));
    if (r == I_ERR_TIMEOUT && (flags & WAITLOCK)) r = I_ERR_LOCKED;
    if (r == 0) inst->binaryLock = true;
    return r;
}

// The name of a device on a VXI mainframe ("vxi" with no comma after it).
bool vxiDevice(const char* name) {
    return std::strlen(name) > 2 && std::strncmp(name, "vxi", 3) == 0 && std::strchr(name + 3, ',') == nullptr;
}

bool isInterfaceOfGpib(INST id, int* error) {
    int intf = 0;
    *error = igetintftype(id, &intf);
    if (*error != 0) lan_log_error("igetintftype failed", *error);
    return *error == 0 && intf == 1;
}

Create_LinkResp createLink(const Create_LinkParms& p) {
    Create_LinkResp res{};
    svc_thread_data* c = lan_client();
    if (c == nullptr) {
        res.error = I_ERR_NORSRC;
        return res;
    }
    res.abortPort = c->asyncPort;
    res.maxRecvSize = c->maxBufferSize;
    if (vxiDevice(p.device)) {
        res.error = I_ERR_NOTSUPP;
        return res;
    }
    const Lan_ConnectResult cr = lan_session_connect(std::int32_t(p.clientId), p.device);
    res.error = cr.error;
    if (cr.error != 0) return res;
    if (p.lockDevice) {
        Lan_Inst* inst = lan_find(cr.sid);
        if (inst == nullptr || vxi_lock(inst, WAITLOCK, std::uint32_t(p.lock_timeout)) != 0) {
            lan_session_disconnect(cr.sid);
            res.error = I_ERR_LOCKED;
            return res;
        }
    }
    res.lid = cr.sid;
    return res;
}

Device_Error generic(const Device_GenericParms& p, Lan_Op op, unsigned char* stb = nullptr) {
    Lan_Inst* inst = lan_find(std::int32_t(p.lid));
    if (inst == nullptr) return {I_ERR_BADID};
    return {withLockWait(inst, std::int32_t(p.flags), std::uint32_t(p.lock_timeout), [&](std::int32_t flags) {
        return lan_session_generic(inst->sid, op, flags,
                                   get_timeout(std::uint32_t(p.io_timeout), std::uint32_t(p.lock_timeout)), stb);
    })};
}

Device_Error remote(const Device_GenericParms& p) {
    Device_Error e = generic(p, Lan_Op::remote);
    if (e.error != 0) return e;
    Lan_Inst* inst = lan_find(std::int32_t(p.lid));
    int r = 0;
    if (isInterfaceOfGpib(inst->kvilId, &r)) {
        const char llo = 0x11;
        r = igpibsendcmd(igetintfsess(inst->kvilId), &llo, 1);
    }
    return {r};
}

Device_Error clear(const Device_GenericParms& p) {
    Lan_Inst* inst = lan_find(std::int32_t(p.lid));
    if (inst == nullptr) return {I_ERR_BADID};
    int r = 0;
    const bool gpib = isInterfaceOfGpib(inst->kvilId, &r);
    if (r != 0) return {r};
    if (gpib && inst->sessionType == 1) {
        r = lan_session_prepare(inst, get_timeout(std::uint32_t(p.io_timeout), std::uint32_t(p.lock_timeout)),
                                std::int32_t(p.flags));
        if (r != 0) return {r};
        const char dcl = 0x14;
        r = igpibsendcmd(inst->kvilId, &dcl, 1);
        lan_exchange_cleared();
        return {r};
    }
    return generic(p, Lan_Op::clear);
}

// device_docmd answers 8 to these GPIB commands and to the whole command
// families 0x1xxxx and 0x3xxxx to 0x5xxxx.
bool docmdRefused(long cmd) {
    switch (cmd) {
    case KVIL_GPIB_PPOLL: case KVIL_GPIB_PPOLL_CONFIG: case KVIL_GPIB_LLO: case KVIL_GPIB_PPOLL_RESP:
    case KVIL_GPIB_GET_T1DELAY: case KVIL_GPIB_SET_T1DELAY: return true;
    default: return (cmd >= 0x10000 && cmd <= 0x1FFFF) || (cmd >= 0x30000 && cmd <= 0x5FFFF);
    }
}

}  // namespace

// The procedures go by the names rpcgen gives their numbers in vxi11.h.
void vxi11_core_dispatch(svc_req* req, SVCXPRT* xprt) {
    const auto xe = reinterpret_cast<xdrproc_t>(xdr_Device_Error);
    const auto xg = reinterpret_cast<xdrproc_t>(xdr_Device_GenericParms);
    const auto xl = reinterpret_cast<xdrproc_t>(xdr_Device_Link);
    switch (req->rq_proc) {
    case NULLPROC:
        svc_sendreply(xprt, lan_xdr_void(), nullptr);
        return;
    case create_link:
        lan_serve<Create_LinkParms>(xprt, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms),
                                reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp), createLink);
        return;
    case device_write:
        lan_serve<Device_WriteParms>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms),
                                 reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp), [](const Device_WriteParms& p) {
            Device_WriteResp res{};
            Lan_Inst* inst = lan_find(std::int32_t(p.lid));
            if (inst == nullptr) {
                res.error = I_ERR_BADID;
                return res;
            }
            std::uint32_t size = 0;
            res.error = withLockWait(inst, std::int32_t(p.flags), std::uint32_t(p.lock_timeout), [&](std::int32_t flags) {
                return lan_session_write(inst->sid, get_timeout(std::uint32_t(p.io_timeout), std::uint32_t(p.lock_timeout)),
                                         flags, p.data.data_val, p.data.data_len, &size);
            });
            res.size = size;
            return res;
        });
        return;
    case device_read:
        lan_serve<Device_ReadParms>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms),
                                reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), [](const Device_ReadParms& p) {
            Device_ReadResp res{};
            Lan_Inst* inst = lan_find(std::int32_t(p.lid));
            if (inst == nullptr) {
                res.error = I_ERR_BADID;
                return res;
            }
            int reason = 0;
            const char* data = nullptr;
            std::uint32_t length = 0;
            res.error = withLockWait(inst, std::int32_t(p.flags), std::uint32_t(p.lock_timeout), [&](std::int32_t flags) {
                return lan_session_read(inst->sid, std::uint32_t(p.requestSize),
                                        readWait(std::uint32_t(p.io_timeout)), flags, p.termChar, &reason, &data,
                                        &length);
            });
            res.reason = reason;
            res.data.data_val = const_cast<char*>(data);
            res.data.data_len = length;
            return res;
        });
        return;
    case device_readstb:
        lan_serve<Device_GenericParms>(xprt, xg, reinterpret_cast<xdrproc_t>(xdr_Device_ReadStbResp),
                                   [](const Device_GenericParms& p) {
            Device_ReadStbResp res{};
            res.error = generic(p, Lan_Op::readstb, &res.stb).error;
            return res;
        });
        return;
    case device_trigger:
        lan_serve<Device_GenericParms>(xprt, xg, xe, [](const Device_GenericParms& p) { return generic(p, Lan_Op::trigger); });
        return;
    case device_clear:
        lan_serve<Device_GenericParms>(xprt, xg, xe, clear);
        return;
    case device_remote:
        lan_serve<Device_GenericParms>(xprt, xg, xe, remote);
        return;
    case device_local:
        lan_serve<Device_GenericParms>(xprt, xg, xe, [](const Device_GenericParms& p) { return generic(p, Lan_Op::local); });
        return;
    case device_lock:
        lan_serve<Device_LockParms>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_LockParms), xe,
                                [](const Device_LockParms& p) -> Device_Error {
            Lan_Inst* inst = lan_find(std::int32_t(p.lid));
            if (inst == nullptr) return {I_ERR_BADID};
            return {vxi_lock(inst, std::int32_t(p.flags), std::uint32_t(p.lock_timeout))};
        });
        return;
    case device_unlock:
        lan_serve<Device_Link>(xprt, xl, xe, [](const Device_Link& lid) -> Device_Error {
            Lan_Inst* inst = lan_find(std::int32_t(lid));
            if (inst == nullptr) return {I_ERR_BADID};
            if (!inst->binaryLock) return {I_ERR_NOLOCK};
            inst->binaryLock = false;
            return {lan_session_unlock(inst->sid)};
        });
        return;
    case device_docmd:
        lan_serve<Device_DocmdParms>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_DocmdParms),
                                 reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), [](const Device_DocmdParms& p) {
            Device_DocmdResp res{};
            Lan_Inst* inst = lan_find(std::int32_t(p.lid));
            if (inst == nullptr) {
                res.error = I_ERR_BADID;
                return res;
            }
            const std::uint32_t timeout = get_timeout(std::uint32_t(p.io_timeout), std::uint32_t(p.lock_timeout));
            if (p.cmd == KVIL_GPIB_DEVICE_CLEAR) {
                res.error = lan_session_generic(inst->sid, Lan_Op::clear, std::int32_t(p.flags), timeout);
                return res;
            }
            if (docmdRefused(p.cmd)) {
                res.error = I_ERR_NOTSUPP;
                return res;
            }
            const char* out = nullptr;
            res.error = withLockWait(inst, std::int32_t(p.flags), std::uint32_t(p.lock_timeout), [&](std::int32_t flags) {
                return lan_session_docmd(inst->sid, flags, timeout, std::int32_t(p.cmd),
                                         p.network_order != 0, std::int32_t(p.datasize), p.data_in.data_in_val,
                                         p.data_in.data_in_len, &out);
            });
            if (out != nullptr) {
                res.data_out.data_out_val = const_cast<char*>(out);
                res.data_out.data_out_len = p.data_in.data_in_len;
            }
            return res;
        });
        return;
    case destroy_link:
        lan_serve<Device_Link>(xprt, xl, xe, [](const Device_Link& lid) -> Device_Error {
            return {lan_session_disconnect(std::int32_t(lid))};
        });
        return;
    case device_enable_srq:
    case create_intr_chan:
    case destroy_intr_chan:
        vxi11_intr_dispatch(req, xprt);
        return;
    default:
        svcerr_noproc(xprt);
        return;
    }
}

void vxi11_async_dispatch(svc_req* req, SVCXPRT* xprt) {
    switch (req->rq_proc) {
    case NULLPROC:
        svc_sendreply(xprt, lan_xdr_void(), nullptr);
        return;
    case device_abort:
        lan_serve<Device_Link>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_Link),
                           reinterpret_cast<xdrproc_t>(xdr_Device_Error),
                           [](const Device_Link& lid) -> Device_Error { return {lan_session_abort(std::int32_t(lid))}; });
        return;
    default:
        svcerr_noproc(xprt);
        return;
    }
}
