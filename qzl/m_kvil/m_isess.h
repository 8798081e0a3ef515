// One open session of the instrument I/O library, and the library's
// internal steps shared by its call files.
#pragma once

#include <atomic>
#include <cstdint>

#include "qzl/kvil/kvil_os.h"
#include "qzl/m_kvil/kvil.h"

typedef std::int16_t qvbool;

constexpr rw_flags KVIL_FLAG_LOCKWAIT = 0x1, KVIL_FLAG_IO = 0x4, KVIL_FLAG_END = 0x8, KVIL_FLAG_REASON = 0x40,
                   KVIL_FLAG_TERMCHR = 0x80, KVIL_FLAG_HINTS = 0x730;

class isession {
public:
    isession();
    isession(const char* addr, INST id);
    virtual ~isession();
    isession(const isession&) = delete;
    isession& operator=(const isession&) = delete;

    int iwrite(const char* buf, unsigned long len, unsigned long* actual);
    int iread(char* buf, unsigned long len, unsigned long* actual, int* reason);
    int lock();
    int unlock();
    int setwantsrq(bool want);
    int setwantintr(bool want);
    int setintrreason(long reason, long sec);
    int icmd(long cmd, long datalen, int datawidth, void* data);
    int cmd(long c) { return icmd(c, 0, 0, nullptr); }
    int cmd32(long c, std::int32_t& v) { return icmd(c, 1, 4, &v); }
    int cmd16(long c, std::uint16_t& v) { return icmd(c, 1, 2, &v); }
    int cmd8(long c, std::uint8_t& v) { return icmd(c, 1, 1, &v); }
    int iabort();
    void lock_session() { sess_lock.get_lock(KVIL_LOCK_EXCLUSIVE, 1); }
    void unlock_session() { sess_lock.release_lock(); }

    void dosrq();
    void dointr(long reason, long sec);

    // Fields under the session lock.
    void* getdata();
    void setdata(void* p);
    void* getc_scpi_data() { return c_scpi_data.load(); }
    void setc_scpi_data(void* p) { c_scpi_data.store(p); }
    srqhandler_t getsrqhdlr() { return srqhdlr.load(); }
    void setsrqhdlr(srqhandler_t h) { srqhdlr.store(h); }
    intrhandler_t getintrhdlr() { return intrhdlr.load(); }
    void setintrhdlr(intrhandler_t h) { intrhdlr.store(h); }
    const char* getopenaddr() { return openaddr; }
    INST getbikvil();
    void setbikvil(INST id);
    void ima_bikvil();
    bool amia_bikvil();

    // Plain field access.
    rw_flags getflags() const { return flags; }
    void setflagbits(rw_flags b) { flags |= b; }
    void clrflagbits(rw_flags b) { flags &= ~b; }
    int getprocnum() const { return procnum; }
    void setprocnum(int n) { procnum = n; }
    std::uint32_t gettimeout() const { return timeout; }
    void settimeout(std::uint32_t t) { timeout = t; }
    char gettermchr() const { return termchr; }
    void settermchr(char c) { termchr = c; }
    std::uint16_t getBlockModeFlag() const { return blockModeFlag; }
    void setBlockModeFlag(std::uint16_t f) { blockModeFlag = f; }
    bool doespeekpoke() const { return peekpokeflag != 0; }
    void nopeekpoke() { peekpokeflag = 0; }
    const char* getkviladdr() const { return kviladdr; }
    void setkviladdr(const char* addr);
    INST getid() const { return openid; }

    // Calls in progress on the session: a closed session is destroyed only
    // when none is left.
    void pin() { uses.fetch_add(1); }
    void unpin() { uses.fetch_sub(1); }
    bool pinned() const { return uses.load() != 0; }

    zopha_sessinfo si = {};

private:
    rw_flags flags = 0xF;
    int procnum = 1;
    std::uint32_t timeout = 0;
    char termchr = 0;
    qvbool want_srq = 0;
    qvbool want_intr = 0;
    kvil_lock sess_lock;   // the members above and below but the atomics; taken after the library lock
    INST openid = 0;
    const char* openaddr = "bogus";
    char* kviladdr = nullptr;
    INST bikvil = 0;
    qvbool is_bikvil = 0;
    qvbool peekpokeflag = 1;
    std::uint16_t blockModeFlag = 0;
    void* data = nullptr;
    std::atomic<void*> c_scpi_data{nullptr};
    // Read by the driver's delivery thread.
    std::atomic<srqhandler_t> srqhdlr{nullptr};
    std::atomic<intrhandler_t> intrhdlr{nullptr};
    std::atomic<int> uses{0};
};

// ---- internal steps ---------------------------------------------------------------------
constexpr int KVIL_MAX_SESSIONS = 256;
// The session of a valid INST (library lock held), else null.
isession* kvil_session(INST id);
// The session of a valid INST pinned for a call (the library lock taken
// shared for the look-up only), else null; kvil_unpin ends the call.
isession* kvil_pin(INST id);
void kvil_unpin(isession* s);
// Error step: sets the thread's last error and calls the error handler.
int doerror(int code, INST id);
// The common pattern: INST check, the body, error step.  The library lock
// guards the session table: it is held shared while the session is looked
// up and pinned, not while the body runs, so that a call that waits (a
// read, a write, a lock wait) keeps no open or close of another session
// waiting.  The pin keeps the session from being destroyed meanwhile.
template <typename F>
int kvil_call(INST id, F body) {
    isession* s = kvil_pin(id);
    const int r = s != nullptr ? body(s) : I_ERR_BADID;
    if (s != nullptr) kvil_unpin(s);
    return doerror(r, id);
}
// The library callbacks handed to drivers.
extern kvil_callbacks kvil_library_callbacks;
void kvil_intr_reset();
int parseaddr(const char* addr, char* work, const char** intf, int* prim, int* sec, int* devprot,
              const char** bracket, const char** colon);
