// The session methods: driver calls under the session lock with the
// session's flags and timeout.
#include <cstring>
#include <new>

#include "qzl/m_kvil/m_isess.h"

namespace {
const char* const LOW_MEMORY = "unknown, low memory";

void srqTrampoline(void* session) { static_cast<isession*>(session)->dosrq(); }
void intrTrampoline(void* session, int reason, long sec) { static_cast<isession*>(session)->dointr(reason, sec); }

// Runs `f` under the session lock.
template <typename F>
auto locked(isession* s, F f) {
    s->lock_session();
    auto r = f();
    s->unlock_session();
    return r;
}
}  // namespace

isession::isession() = default;

isession::isession(const char* addr, INST id) : openid(id), openaddr(addr) {}

isession::~isession() {
    if (kviladdr != nullptr && kviladdr != LOW_MEMORY) delete[] kviladdr;
}

void isession::setkviladdr(const char* addr) {
    if (kviladdr != nullptr && kviladdr != LOW_MEMORY) delete[] kviladdr;
    const std::size_t n = std::strlen(addr);
    char* copy = new (std::nothrow) char[n + 2];
    if (copy == nullptr) {
        kviladdr = const_cast<char*>(LOW_MEMORY);
        return;
    }
    std::memcpy(copy, addr, n + 1);
    kviladdr = copy;
}

int isession::iwrite(const char* buf, unsigned long len, unsigned long* actual) {
    return locked(this, [&] { return si.zopha_write(si.drvrdata, flags, timeout, buf, long(len), actual); });
}

int isession::iread(char* buf, unsigned long len, unsigned long* actual, int* reason) {
    return locked(this, [&] {
        return si.zopha_read(si.drvrdata, flags, timeout, static_cast<unsigned char>(termchr), buf, long(len),
                             actual, reason);
    });
}

int isession::lock() { return locked(this, [&] { return si.zopha_lock(si.drvrdata, flags, timeout); }); }
int isession::unlock() { return locked(this, [&] { return si.zopha_unlock(si.drvrdata); }); }

int isession::setwantsrq(bool want) {
    return locked(this, [&] {
        if (qvbool(want) == want_srq) return 0;
        int r = si.zopha_install_srq(si.drvrdata, want ? srqTrampoline : nullptr, this);
        if (r == 0) want_srq = want;
        return r;
    });
}

int isession::setwantintr(bool want) {
    return locked(this, [&] {
        if (qvbool(want) == want_intr) return 0;
        int r = si.zopha_install_intr(si.drvrdata, want ? intrTrampoline : nullptr, this);
        if (r == 0) want_intr = want;
        return r;
    });
}

int isession::setintrreason(long reason, long sec) {
    return locked(this, [&] { return si.zopha_set_intr(si.drvrdata, reason, sec); });
}

int isession::icmd(long c, long datalen, int datawidth, void* d) {
    return locked(this, [&] { return si.zopha_docmd(si.drvrdata, flags, timeout, c, datalen, datawidth, d); });
}

int isession::iabort() { return si.zopha_abort ? si.zopha_abort(si.drvrdata) : I_ERR_NOTIMPL; }

// The handler may close the session: nothing of it is touched after the call.
void isession::dosrq() {
    const INST id = openid;
    if (srqhandler_t h = srqhdlr.load()) h(id);
    kvil_hdlrcalled();
}

void isession::dointr(long reason, long sec) {
    const INST id = openid;
    if (intrhandler_t h = intrhdlr.load()) h(id, reason, sec);
    kvil_hdlrcalled();
}

void* isession::getdata() { return locked(this, [&] { return data; }); }
void isession::setdata(void* p) {
    lock_session();
    data = p;
    unlock_session();
}
INST isession::getbikvil() { return locked(this, [&] { return bikvil; }); }
void isession::setbikvil(INST id) {
    lock_session();
    bikvil = id;
    unlock_session();
}
void isession::ima_bikvil() {
    lock_session();
    is_bikvil = 1;
    unlock_session();
}
bool isession::amia_bikvil() { return locked(this, [&] { return is_bikvil != 0; }); }
