// The older LAN protocol's core and abort programs: each procedure decodes
// its record (with the maxima of lan_rpc.x) and runs the session procedure.
// A time-out of 0 here means the server's default.
#include <rpc/rpc.h>

#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/kvil_lan/lan_serve.h"
#include "qzl/m_kvil/kvil.h"
#include "lan_rpc.h"

namespace {
Lan_ConnectResp lanConnect(const Lan_ConnectParms& p) {
    Lan_ConnectResp res{};
    svc_thread_data* c = lan_client();
    if (c == nullptr) {
        res.error = I_ERR_NORSRC;
        return res;
    }
    res.asyncPort = c->asyncPort;
    res.maxRecvSize = c->maxBufferSize;
    const Lan_ConnectResult r = lan_session_connect(std::int32_t(p.processId), p.device);
    res.error = r.error;
    res.sid = r.sid;
    res.info = {r.intfType, r.sessionType, r.primaryAddress, r.secondaryAddress, r.logicalUnit};
    return res;
}

Lan_WriteResp lanWrite(const Lan_WriteParms& p) {
    Lan_WriteResp res{};
    std::uint32_t size = 0;
    res.error = lan_session_write(std::int32_t(p.sid), std::uint32_t(p.timeout), std::int32_t(p.rwFlags),
                                  p.data.data_val, p.data.data_len, &size);
    res.size = size;
    return res;
}

Lan_ReadResp lanRead(const Lan_ReadParms& p) {
    Lan_ReadResp res{};
    const char* data = nullptr;
    std::uint32_t length = 0;
    res.error = lan_session_read(std::int32_t(p.sid), std::uint32_t(p.requestSize), std::uint32_t(p.timeout),
                                 std::int32_t(p.rwFlags), p.termChar, &res.reason, &data, &length);
    res.data.data_val = const_cast<char*>(data);
    res.data.data_len = length;
    return res;
}

Lan_Error generic(const Lan_GenericParms& p, Lan_Op op) {
    return {lan_session_generic(std::int32_t(p.sid), op, std::int32_t(p.rwFlags), std::uint32_t(p.timeout))};
}

Lan_DocmdResp docmd(const Lan_DocmdParms& p) {
    Lan_DocmdResp res{};
    const char* out = nullptr;
    res.error = lan_session_docmd(std::int32_t(p.sid), std::int32_t(p.rwFlags), std::uint32_t(p.timeout),
                                  std::int32_t(p.cmd), p.bigEndian != 0, p.datasize, p.data.data_val,
                                  p.data.data_len, &out);
    if (out != nullptr) {
        res.data.data_val = const_cast<char*>(out);
        res.data.data_len = p.data.data_len;
    }
    return res;
}

Lan_Error setIntrCond(const Lan_SetIntrParms& p) {
    Lan_Inst* inst = lan_find(std::int32_t(p.sid));
    if (inst == nullptr) {
        lan_log_error("bad ID", I_ERR_BADID);
        return {I_ERR_BADID};
    }
    return {isetintr(inst->kvilId, p.reason, p.sec)};
}
}  // namespace

void lan_core_dispatch(svc_req* req, SVCXPRT* xprt) {
    const auto xe = lan_xdr(xdr_Lan_Error);
    const auto xg = lan_xdr(xdr_Lan_GenericParms);
    const auto xs = lan_xdr(xdr_Lan_Sess);
    switch (req->rq_proc) {
    case NULLPROC:
        svc_sendreply(xprt, lan_xdr_void(), nullptr);
        return;
    case lan_connect:
        lan_serve<Lan_ConnectParms>(xprt, lan_xdr(xdr_Lan_ConnectParms), lan_xdr(xdr_Lan_ConnectResp), lanConnect);
        return;
    case lan_write:
        lan_serve<Lan_WriteParms>(xprt, lan_xdr(xdr_Lan_WriteParms), lan_xdr(xdr_Lan_WriteResp), lanWrite);
        return;
    case lan_read:
        lan_serve<Lan_ReadParms>(xprt, lan_xdr(xdr_Lan_ReadParms), lan_xdr(xdr_Lan_ReadResp), lanRead);
        return;
    case lan_readstb:
        lan_serve<Lan_GenericParms>(xprt, xg, lan_xdr(xdr_Lan_ReadStbResp), [](const Lan_GenericParms& p) {
            Lan_ReadStbResp res{};
            res.error = lan_session_generic(std::int32_t(p.sid), Lan_Op::readstb, std::int32_t(p.rwFlags),
                                            std::uint32_t(p.timeout), &res.stb);
            return res;
        });
        return;
    case lan_trigger:
        lan_serve<Lan_GenericParms>(xprt, xg, xe, [](const Lan_GenericParms& p) { return generic(p, Lan_Op::trigger); });
        return;
    case lan_clear:
        lan_serve<Lan_GenericParms>(xprt, xg, xe, [](const Lan_GenericParms& p) { return generic(p, Lan_Op::clear); });
        return;
    case lan_remote:
        lan_serve<Lan_GenericParms>(xprt, xg, xe, [](const Lan_GenericParms& p) { return generic(p, Lan_Op::remote); });
        return;
    case lan_local:
        lan_serve<Lan_GenericParms>(xprt, xg, xe, [](const Lan_GenericParms& p) { return generic(p, Lan_Op::local); });
        return;
    case lan_lock:
        lan_serve<Lan_LockParms>(xprt, lan_xdr(xdr_Lan_LockParms), xe, [](const Lan_LockParms& p) -> Lan_Error {
            return {lan_session_generic(std::int32_t(p.sid), Lan_Op::lock, std::int32_t(p.rwFlags),
                                        std::uint32_t(p.timeout))};
        });
        return;
    case lan_unlock:
        lan_serve<Lan_Sess>(xprt, xs, xe, [](const Lan_Sess& sid) -> Lan_Error {
            return {lan_session_unlock(std::int32_t(sid))};
        });
        return;
    case lan_set_callback:
        lan_serve<Lan_CbParms>(xprt, lan_xdr(xdr_Lan_CbParms), xe,
                               [](const Lan_CbParms& p) -> Lan_Error { return {lan_callback_set(p)}; });
        return;
    case lan_set_intr_cond:
        lan_serve<Lan_SetIntrParms>(xprt, lan_xdr(xdr_Lan_SetIntrParms), xe, setIntrCond);
        return;
    case lan_docmd:
        lan_serve<Lan_DocmdParms>(xprt, lan_xdr(xdr_Lan_DocmdParms), lan_xdr(xdr_Lan_DocmdResp), docmd);
        return;
    case lan_disconnect:
        lan_serve<Lan_Sess>(xprt, xs, xe, [](const Lan_Sess& sid) -> Lan_Error {
            return {lan_session_disconnect(std::int32_t(sid))};
        });
        return;
    default:
        svcerr_noproc(xprt);
        return;
    }
}

void lan_async_dispatch(svc_req* req, SVCXPRT* xprt) {
    switch (req->rq_proc) {
    case NULLPROC:
        svc_sendreply(xprt, lan_xdr_void(), nullptr);
        return;
    case lan_abort:
        lan_serve<Lan_Sess>(xprt, lan_xdr(xdr_Lan_Sess), lan_xdr(xdr_Lan_Error),
                            [](const Lan_Sess& sid) -> Lan_Error { return {lan_session_abort(std::int32_t(sid))}; });
        return;
    default:
        svcerr_noproc(xprt);
        return;
    }
}
