// Serving one procedure: decode the arguments (with the limits of the .x
// files, so a lying length is GARBAGE_ARGS before anything is allocated),
// compute the reply, send it and free the arguments.
#pragma once

#include <rpc/rpc.h>

#include "qzl/kvil_lan/lan_internal.h"

template <class F>
xdrproc_t lan_xdr(F f) {
    return reinterpret_cast<xdrproc_t>(f);
}
inline xdrproc_t lan_xdr_void() { return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)); }

template <class Args, class Fn>
void lan_serve(SVCXPRT* xprt, xdrproc_t xdrArgs, xdrproc_t xdrRes, Fn&& fn) {
    Args args{};
    if (!svc_getargs(xprt, xdrArgs, reinterpret_cast<char*>(&args))) {
        svcerr_decode(xprt);
        svc_freeargs(xprt, xdrArgs, reinterpret_cast<char*>(&args));
        return;
    }
    auto res = fn(args);
    if (!svc_sendreply(xprt, xdrRes, reinterpret_cast<char*>(&res))) svcerr_systemerr(xprt);
    if (!svc_freeargs(xprt, xdrArgs, reinterpret_cast<char*>(&args))) lan_log_error("unable to free arguments\n", 0);
}
