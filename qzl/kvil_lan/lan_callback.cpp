// The callback channel to a client's own RPC server: service requests and
// interrupts.  Not served yet: the requests are decoded (so that a bad one
// is refused like any other) and answered "not supported".
#include <rpc/rpc.h>

#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/m_kvil/kvil.h"
#include "vxi11.h"

namespace {
template <class Args>
void refuse(SVCXPRT* xprt, xdrproc_t xdrArgs) {
    Args args{};
    const bool decoded = xdrArgs == nullptr || svc_getargs(xprt, xdrArgs, reinterpret_cast<char*>(&args));
    if (!decoded) {
        svcerr_decode(xprt);
    } else {
        Device_Error res{I_ERR_NOTSUPP};
        if (!svc_sendreply(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_Error), reinterpret_cast<char*>(&res)))
            svcerr_systemerr(xprt);
    }
    if (xdrArgs != nullptr) svc_freeargs(xprt, xdrArgs, reinterpret_cast<char*>(&args));
}
}  // namespace

void vxi11_intr_dispatch(svc_req* req, SVCXPRT* xprt) {
    switch (req->rq_proc) {
    case 20:
        refuse<Device_EnableSrqParms>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_EnableSrqParms));
        return;
    case 25:
        refuse<Device_RemoteFunc>(xprt, reinterpret_cast<xdrproc_t>(xdr_Device_RemoteFunc));
        return;
    default:
        refuse<int>(xprt, nullptr);
        return;
    }
}
