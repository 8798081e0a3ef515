// The library's sessions: the session table, open and close, transfers,
// device commands, locks, session data and the error step.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kernel.h"
#include "qzl/m_kvil/m_isess.h"

namespace {

struct KvilProcData {
    isession* kvil_table[KVIL_MAX_SESSIONS];
    int kvil_ever_open;
    std::atomic<errorproc_t> errorproc;
    const char* name;
};
KvilProcData proc = {{}, 0, {nullptr}, "KVIL Library"};
bool kvil_do_atexit = true;

// The logical units as they were at the first igetlulist of the program run.
int lus[301];
bool lusBuilt = false;
kvil_mutex_t lusLock = nullptr;
int lusLockReady = 0;
void makeLusLock() { lusLock = kvil_mutex_init(); }
bool atexitRegistered = false;

void ionexitcloseHook() { ionexitclose(); }

// A symbolic device name: a letter, then letters, digits, '_', '-' or '.',
// ending in a letter or digit.
bool validdevsymname(const char* a) {
    if (!std::isalpha(static_cast<unsigned char>(*a))) return false;
    const char* p = a;
    for (; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr("_-.", *p)) return false;
    return std::isalnum(static_cast<unsigned char>(p[-1])) != 0;
}

// Looks the interface up in the registry: leading digits forming a non-zero
// number match a logical unit, anything else a symbolic name.
int get_hwconfig_info(const char* intf, lu_info* lu) {
    reg_hwconfig_struct* h = kvil_open_hwconfig();
    if (h == nullptr) return I_ERR_BADCONFIG;
    const long unit = std::strtol(intf, nullptr, 10);
    kvil_hwconfig_info info = {};
    int r = I_ERR_BADADDR;
    while (r != 0 && kvil_getnext_hwconfig(h, &info)) {
        if (unit != 0 ? info.logical_unit == unit : std::strcmp(info.symname, intf) == 0) {
            *lu = {};
            lu->logical_unit = info.logical_unit;
            std::snprintf(lu->symname, sizeof lu->symname, "%s", info.symname);
            std::snprintf(lu->cardname, sizeof lu->cardname, "%s", info.cardname);
            lu->location = info.location;
            lu->busaddr = info.busaddr;
            lu->hwarg[0] = info.hwarg[0];
            lu->hwarg[1] = info.hwarg[1];
            std::snprintf(lu->visaname, sizeof lu->visaname, "%.31s", info.visaname);
            r = 0;
        }
    }
    kvil_close_hwconfig(h);
    return r;
}

using GetEntry = int (*)(zopha_sessinfo*, lu_info*);
GetEntry kvil_load_zopha(const char*) { return qvinst_getentry; }

void destroy(INST id) {
    delete proc.kvil_table[id];
    proc.kvil_table[id] = nullptr;
}

int xopen(const char* addr, INST* result) {
    *result = 0;
    if (addr == nullptr) return I_ERR_PARAM;
    if (!proc.kvil_ever_open) {
        proc.kvil_ever_open = 1;
        if (kvil_do_atexit && !atexitRegistered) {
            atexitRegistered = true;
            std::atexit(ionexitcloseHook);
        }
        kvil_os_init();
        for (isession*& s : proc.kvil_table) s = nullptr;
    }
    INST id = 1;
    while (id < KVIL_MAX_SESSIONS && proc.kvil_table[id] != nullptr) ++id;
    if (id == KVIL_MAX_SESSIONS) return I_ERR_NORSRC;
    isession* s = new (std::nothrow) isession(addr, id);
    if (s == nullptr) return I_ERR_NORSRC;
    proc.kvil_table[id] = s;
    const char* given = addr;
    if (validdevsymname(addr)) {
        if (const char* t = kvil_getdevsymname(addr)) addr = t;
    }
    char work[256];
    const char *intf = nullptr, *bracket = nullptr, *colon = nullptr;
    int prim = -1, sec = -1, devprot = 0;
    int r = parseaddr(addr, work, &intf, &prim, &sec, &devprot, &bracket, &colon);
    if (r == 0) r = get_hwconfig_info(intf, &s->si.lu_info_data);
    GetEntry entry = nullptr;
    if (r == 0) {
        char driver[32];
        std::snprintf(driver, sizeof driver, "%s", s->si.lu_info_data.cardname);
        s->si.lu_info_data.cardname[0] = '\0';
        entry = kvil_load_zopha(driver);
        if (entry == nullptr) {
            kvil_put_log("ERROR: Driver for configured interface not found\n");
            r = I_ERR_BADADDR;
        }
    }
    if (r == 0) {
        s->si.zopha_kvilinfo = nullptr;
        s->si.zopha_abort = nullptr;
        entry(&s->si, &s->si.lu_info_data);
        if (s->si.zopha_kvilinfo) s->si.zopha_kvilinfo(&kvil_library_callbacks);
        r = s->si.zopha_open(intf, prim, sec, devprot, bracket, colon, &s->si.lu_info_data, &s->si.drvrdata);
    }
    if (r != 0) {
        destroy(id);
        return r;
    }
    s->setprocnum(kvil_proc_num());
    s->setkviladdr(given);
    std::uint16_t block = 0;
    if (s->cmd16(20, block) == 0) s->setBlockModeFlag(block);
    *result = id;
    return 0;
}

void unlockAll(isession* s) {
    while (s->si.zopha_unlock(s->si.drvrdata) == 0) {
    }
}

// A session taken out of the table: no new call finds it; the calls still
// in it (an abort from another thread) end before it is closed.
void closeUnlisted(isession* s) {
    while (s->pinned()) taskDelay(1);
    s->si.zopha_close(s->si.drvrdata);
    delete s;
}

}  // namespace

isession* kvil_session(INST id) {
    if (id < 1 || id >= KVIL_MAX_SESSIONS) return nullptr;
    return proc.kvil_table[id];
}

isession* kvil_pin(INST id) {
    lock_library(KVIL_LOCK_SHARED, 1);
    isession* s = kvil_session(id);
    if (s != nullptr) s->pin();
    unlock_library(KVIL_LOCK_SHARED);
    return s;
}

void kvil_unpin(isession* s) { s->unpin(); }

int doerror(int code, INST id) {
    if (code == 0) return 0;
    if (thread_data* t = kvil_thread_data()) t->ierrno = code & 255;
    if (errorproc_t f = proc.errorproc.load()) f(id, code);
    return code;
}

INST iopen(const char* addr) {
    lock_library(KVIL_LOCK_EXCLUSIVE, 1);
    INST id = 0;
    const int r = xopen(addr, &id);
    unlock_library(KVIL_LOCK_EXCLUSIVE);
    doerror(r, 0);
    return id;
}

int iclose(INST id) {
    lock_library(KVIL_LOCK_SHARED, 1);
    isession* s = kvil_session(id);
    if (s == nullptr || s->amia_bikvil()) {
        unlock_library(KVIL_LOCK_SHARED);
        return doerror(I_ERR_BADID, id);
    }
    const INST companion = s->getbikvil();
    if (isession* c = kvil_session(companion)) unlockAll(c);
    unlockAll(s);
    unlock_library(KVIL_LOCK_SHARED);
    lock_library(KVIL_LOCK_EXCLUSIVE, 1);
    isession* c = nullptr;
    if ((s = kvil_session(id)) != nullptr) {  // else closed meanwhile by another thread
        if ((c = kvil_session(companion)) != nullptr) proc.kvil_table[companion] = nullptr;
        proc.kvil_table[id] = nullptr;
    }
    unlock_library(KVIL_LOCK_EXCLUSIVE);
    if (s == nullptr) return doerror(I_ERR_BADID, id);
    if (c != nullptr) closeUnlisted(c);
    closeUnlisted(s);
    return 0;
}

void ionexitclose() {
    if (!kernelRunning()) return;  // the kernel's objects are gone with it
    proc.errorproc = nullptr;
    for (INST id = 1; id < KVIL_MAX_SESSIONS; ++id) {
        lock_library(KVIL_LOCK_SHARED, 1);
        const bool open = kvil_session(id) != nullptr;
        unlock_library(KVIL_LOCK_SHARED);
        if (open) iclose(id);
    }
}

void kvilExplicitlyLoaded() { kvil_do_atexit = false; }

void kvil_libraryReset() {
    for (isession*& s : proc.kvil_table) s = nullptr;  // their objects went with the kernel
    proc.kvil_ever_open = 0;
    proc.errorproc = nullptr;
    kvil_intr_reset();
    lusBuilt = false;
    lusLock = nullptr;  // its object went with the kernel
    lusLockReady = 0;
}

int iwrite(INST id, const char* buf, unsigned long datalen, int end, unsigned long* actual) {
    if (actual) *actual = 0;
    return kvil_call(id, [&](isession* s) {
        if (datalen != 0 && buf == nullptr) return int(I_ERR_PARAM);
        s->setflagbits(KVIL_FLAG_IO);
        if (end) s->setflagbits(KVIL_FLAG_END);
        else s->clrflagbits(KVIL_FLAG_END);
        unsigned long n = 0;
        const int r = s->iwrite(buf, datalen, &n);
        if (actual) *actual = n;
        return r;
    });
}

int iread(INST id, char* buf, unsigned long bufsize, int* reason, unsigned long* actual) {
    if (actual) *actual = 0;
    if (reason) *reason = 0;
    return kvil_call(id, [&](isession* s) {
        if (bufsize != 0 && buf == nullptr) return int(I_ERR_PARAM);
        if (reason) s->setflagbits(KVIL_FLAG_REASON);
        else s->clrflagbits(KVIL_FLAG_REASON);
        s->setflagbits(KVIL_FLAG_IO);
        unsigned long n = 0;
        int why = 0;
        const int r = s->iread(buf, bufsize, &n, &why);
        if (actual) *actual = n;
        if (reason) *reason = why;
        return r;
    });
}

int itermchr(INST id, int chr) {
    return kvil_call(id, [&](isession* s) {
        if (chr == -1) {
            s->clrflagbits(KVIL_FLAG_TERMCHR);
        } else {
            s->setflagbits(KVIL_FLAG_TERMCHR);
            s->settermchr(char(chr & 0xFF));
        }
        return 0;
    });
}

int igettermchr(INST id, int* chr) {
    return kvil_call(id, [&](isession* s) {
        if (chr == nullptr) return int(I_ERR_PARAM);
        *chr = (s->getflags() & KVIL_FLAG_TERMCHR) ? static_cast<unsigned char>(s->gettermchr()) : -1;
        return 0;
    });
}

int itimeout(INST id, long val) {
    return kvil_call(id, [&](isession* s) {
        s->settimeout(std::uint32_t(val));
        return 0;
    });
}

int igettimeout(INST id, long* val) {
    return kvil_call(id, [&](isession* s) {
        if (val == nullptr) return int(I_ERR_PARAM);
        *val = long(s->gettimeout());
        return 0;
    });
}

int isetlockwait(INST id, int flag) {
    return kvil_call(id, [&](isession* s) {
        if (flag) s->setflagbits(KVIL_FLAG_LOCKWAIT);
        else s->clrflagbits(KVIL_FLAG_LOCKWAIT);
        return 0;
    });
}

int igetlockwait(INST id, int* flag) {
    return kvil_call(id, [&](isession* s) {
        if (flag == nullptr) return int(I_ERR_PARAM);
        *flag = (s->getflags() & KVIL_FLAG_LOCKWAIT) ? 1 : 0;
        return 0;
    });
}

int ihint(INST id, int hint) {
    static const rw_flags bits[6] = {0, 0x10, 0x20, 0x30, 0x110, 0x100};
    return kvil_call(id, [&](isession* s) {
        if (hint < 0 || hint > 5) return int(I_ERR_PARAM);
        s->clrflagbits(KVIL_FLAG_HINTS);
        s->setflagbits(bits[hint]);
        return 0;
    });
}

int iabort(INST id) { return kvil_call(id, [&](isession* s) { return s->iabort(); }); }
int ilock(INST id) { return kvil_call(id, [&](isession* s) { return s->lock(); }); }
int iunlock(INST id) { return kvil_call(id, [&](isession* s) { return s->unlock(); }); }

int iclear(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(0); }); }
int itrigger(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(1); }); }
int ilocal(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(10); }); }
int iremote(INST id) { return kvil_call(id, [&](isession* s) { return s->cmd(11); }); }

int ixtrig(INST id, unsigned long which) {
    return kvil_call(id, [&](isession* s) {
        std::int32_t w = std::int32_t(which);
        return s->cmd32(2, w);
    });
}

int ireadstb(INST id, unsigned char* stb) {
    return kvil_call(id, [&](isession* s) {
        if (stb == nullptr) return int(I_ERR_PARAM);
        std::uint8_t b = 0;
        const int r = s->cmd8(3, b);
        *stb = b;
        return r;
    });
}

namespace {
int int32Query(INST id, long cmd, int* out) {
    return kvil_call(id, [&](isession* s) {
        if (out == nullptr) return int(I_ERR_PARAM);
        std::int32_t v = 0;
        const int r = s->cmd32(cmd, v);
        *out = v;
        return r;
    });
}
}  // namespace

int igetintftype(INST id, int* type) { return int32Query(id, 6, type); }
int igetsesstype(INST id, int* type) { return int32Query(id, 7, type); }
int igetlu(INST id, int* lu) { return int32Query(id, 9, lu); }

int igetdevaddr(INST id, int* prim, int* sec) {
    return kvil_call(id, [&](isession* s) {
        if (prim == nullptr || sec == nullptr) return int(I_ERR_PARAM);
        std::int32_t v[2] = {-1, -1};
        const int r = s->icmd(8, 8, 4, v);
        *prim = v[0];
        *sec = v[1];
        return r;
    });
}

namespace {

// The gateway type, where a driver without one answers type 0.
int gatewayType(isession* s, std::int32_t& type) {
    type = 0;
    int r = s->cmd32(13, type);
    if (r == I_ERR_NOTSUPP || r == I_ERR_NOTIMPL) {
        type = 0;
        r = 0;
    }
    return r;
}

bool isDeviceType(std::int32_t type) { return type == 2 || type == 3; }

}  // namespace

int igetgatewaytype(INST id, int* type) {
    return kvil_call(id, [&](isession* s) {
        if (type == nullptr) return int(I_ERR_PARAM);
        std::int32_t v = 0;
        const int r = gatewayType(s, v);
        *type = v;
        return r;
    });
}

int isetstb(INST id, unsigned char stb) {
    return kvil_call(id, [&](isession* s) {
        std::uint8_t b = stb;
        return s->cmd8(14, b);
    });
}

int idrvrversion(INST id, int* spec, int* impl) {
    return kvil_call(id, [&](isession* s) {
        std::uint16_t v[2] = {0, 0};
        const int r = s->icmd(15, 4, 2, v);
        if (spec) *spec = v[0];
        if (impl) *impl = v[1];
        return r;
    });
}

int icmd(INST id, long cmd, long datalen, int datawidth, void* data) {
    return kvil_call(id, [&](isession* s) { return s->icmd(cmd, datalen, datawidth, data); });
}

int isetdata(INST id, void* p) {
    return kvil_call(id, [&](isession* s) {
        s->setdata(p);
        return 0;
    });
}

int igetdata(INST id, void** p) {
    return kvil_call(id, [&](isession* s) {
        if (p == nullptr) return int(I_ERR_PARAM);
        *p = s->getdata();
        return 0;
    });
}

int isetcscpidata(INST id, void* p) {
    return kvil_call(id, [&](isession* s) {
        if (p == nullptr) return int(I_ERR_PARAM);
        s->setc_scpi_data(p);
        return 0;
    });
}

// No lock: the caller passes only sessions it holds open.  A number outside
// the table or of no session gives null rather than a stray read.
int igetcscpidata(INST id, void** p) {
    if (p == nullptr) return 0;
    isession* s = id >= 1 && id < KVIL_MAX_SESSIONS ? proc.kvil_table[id] : nullptr;
    *p = s != nullptr ? s->getc_scpi_data() : nullptr;
    return 0;
}

int igetaddr(INST id, const char** addr) {
    return kvil_call(id, [&](isession* s) {
        if (addr == nullptr) return int(I_ERR_PARAM);
        *addr = s->getopenaddr();
        return 0;
    });
}

INST igetintfsess(INST id) {
    std::int32_t lu = 0;
    INST existing = 0;
    char addr[160];
    int r = kvil_call(id, [&](isession* s) {
        if ((existing = s->getbikvil()) != 0) return 0;
        std::int32_t type = 0, gateway = 0;
        int e = s->cmd32(7, type);
        if (e == 0 && !isDeviceType(type)) e = I_ERR_NOTSUPP;
        if (e == 0) e = s->cmd32(9, lu);
        if (e == 0) e = gatewayType(s, gateway);
        if (e != 0) return e;
        if (gateway != 9) {
            std::snprintf(addr, sizeof addr, "%ld", long(lu));
            return 0;
        }
        char lan[129] = {};
        e = s->icmd(0x60002, 128, 1, lan);
        if (e == 0) std::snprintf(addr, sizeof addr, "lan[%s]:%ld", lan, long(lu));
        return e;
    });
    if (r != 0) return 0;
    if (existing != 0) return existing;
    const INST intf = iopen(addr);
    if (intf == 0) return 0;
    r = kvil_call(id, [&](isession* s) {
        std::int32_t type = 0, now = 0;
        if (s->cmd32(7, type) != 0 || !isDeviceType(type) || s->cmd32(9, now) != 0 || now != lu)
            return int(I_ERR_BADID);
        s->setbikvil(intf);
        if (isession* c = kvil_pin(intf)) {
            c->ima_bikvil();
            kvil_unpin(c);
        }
        return 0;
    });
    if (r != 0) {
        iclose(intf);
        return 0;
    }
    return intf;
}

int igetlulist(int** list) {
    if (list == nullptr) return doerror(I_ERR_PARAM, 0);
    kvil_call_once(&lusLockReady, makeLusLock);
    kvil_mutex_lock(lusLock);
    bool& built = lusBuilt;
    int r = 0;
    if (!built) {
        reg_hwconfig_struct* h = kvil_open_hwconfig();
        if (h == nullptr) {
            r = I_ERR_BADCONFIG;
        } else {
            kvil_hwconfig_info info = {};
            int n = 0;
            while (n < 300 && kvil_getnext_hwconfig(h, &info))
                if (info.logical_unit > 0) lus[n++] = info.logical_unit;
            lus[n] = -1;
            kvil_close_hwconfig(h);
            built = true;
        }
    }
    kvil_mutex_unlock(lusLock);
    if (r == 0) *list = lus;
    return doerror(r, 0);
}

int igetluinfo(int lu, lu_info* info) {
    if (lu < 0 || info == nullptr) return doerror(I_ERR_PARAM, 0);
    lock_library(KVIL_LOCK_EXCLUSIVE, 1);
    int r = I_ERR_NOINTF;
    reg_hwconfig_struct* h = kvil_open_hwconfig();
    if (h == nullptr) {
        r = I_ERR_BADCONFIG;
    } else {
        kvil_hwconfig_info hw = {};
        while (r != 0 && kvil_getnext_hwconfig(h, &hw))
            if (hw.logical_unit == lu) {
                *info = {};
                info->logical_unit = hw.logical_unit;
                std::snprintf(info->symname, sizeof info->symname, "%s", hw.symname);
                info->busaddr = hw.busaddr;
                info->hwarg[0] = hw.hwarg[0];
                info->hwarg[1] = hw.hwarg[1];
                zopha_sessinfo si = {};
                r = kvil_load_zopha(hw.cardname) ? kvil_load_zopha(hw.cardname)(&si, info) : I_ERR_BADCONFIG;
            }
        kvil_close_hwconfig(h);
    }
    unlock_library(KVIL_LOCK_EXCLUSIVE);
    return doerror(r, 0);
}

int iversion(int* kvilversion, int* implversion) {
    if (kvilversion) *kvilversion = 39;
    if (implversion) *implversion = 3904;
    return 0;
}

int ionerror(errorproc_t p) {
    proc.errorproc = p;
    return 0;
}

int igetonerror(errorproc_t* p) {
    if (p == nullptr) return doerror(I_ERR_PARAM, 0);
    *p = proc.errorproc.load();
    return 0;
}

int igeterrno() {
    thread_data* t = kvil_thread_data();
    return t ? t->ierrno : 0;
}

int icauseerr(INST id, int code, int flag) {
    if (thread_data* t = kvil_thread_data()) t->ierrno = code;
    if (flag == 1)
        if (errorproc_t f = proc.errorproc.load()) f(id, code);
    return 0;
}
