// What the instrument I/O library and its driver share: the error codes,
// the interface description, the library callbacks handed to the driver and
// the driver binding of a session.
#pragma once

#include <cstdint>

typedef std::int32_t INST;
typedef std::uint32_t rw_flags;

enum : int {
    I_ERR_NOERROR = 0, I_ERR_SYNTAX = 1, I_ERR_SYMNAME = 2, I_ERR_BADADDR = 3, I_ERR_BADID = 4, I_ERR_PARAM = 5,
    I_ERR_NOCONN = 6, I_ERR_NOPERM = 7, I_ERR_NOTSUPP = 8, I_ERR_NORSRC = 9, I_ERR_NOINTF = 10,
    I_ERR_LOCKED = 11, I_ERR_NOLOCK = 12, I_ERR_BADFMT = 13, I_ERR_DATA = 14, I_ERR_TIMEOUT = 15,
    I_ERR_OVERFLOW = 16, I_ERR_IO = 17, I_ERR_OS = 18, I_ERR_BADMAP = 19, I_ERR_NODEV = 20,
    I_ERR_INVLADDR = 21, I_ERR_NOTIMPL = 22, I_ERR_ABORTED = 23, I_ERR_BADCONFIG = 24, I_ERR_NOCMDR = 25,
    I_ERR_VERSION = 26, I_ERR_NESTEDIO = 27, I_ERR_BUSY = 28, I_ERR_BUS = 30, I_ERR_BUSRETRY = 31,
    I_ERR_INTERNAL = 128, I_ERR_INTERRUPT = 129, I_ERR_UNKNOWNERR = 130,
};

// Driver command (icmd, no data): waits, up to the session's time-out, while
// another session holds a user lock on the device (or on the interface, for
// an interface session), and takes no lock itself.  0 once it is free, 15
// when the wait ran out, 23 when an abort ended it; 11 at once when the
// session's lock-wait is off.
constexpr long KVIL_CMD_WAIT_UNLOCKED = 0x1002;

// GPIB interface commands (icmd): the library's igpib* calls send them, the
// session layer carries them out, and a VXI-11 client names them in
// device_docmd.
enum : long {
    KVIL_GPIB_SEND_CMD = 0x20000,        // bus command bytes, sent with ATN
    KVIL_GPIB_BUS_STATUS = 0x20001,
    KVIL_GPIB_ATN_CTL = 0x20002,
    KVIL_GPIB_REN_CTL = 0x20003,
    KVIL_GPIB_PASS_CTL = 0x20004,
    KVIL_GPIB_PPOLL = 0x20005,
    KVIL_GPIB_PPOLL_CONFIG = 0x20006,
    KVIL_GPIB_LLO = 0x20008,
    KVIL_GPIB_BUS_ADDR = 0x2000a,
    KVIL_GPIB_PPOLL_RESP = 0x2000b,
    KVIL_GPIB_GET_T1DELAY = 0x2000c,
    KVIL_GPIB_SET_T1DELAY = 0x2000d,
    KVIL_GPIB_PULSE_IFC = 0x2000f,
    KVIL_GPIB_DEVICE_CLEAR = 0x20010,    // device_docmd only: the VXI-11 server clears the link
};

struct lu_info {
    std::int32_t logical_unit;
    char symname[32];
    char cardname[32];
    std::int32_t filler;
    std::int32_t intftype;
    std::int32_t location;
    std::int32_t busaddr;
    const char* hwarg[16];
    char visaname[32];
    std::int32_t filler2[4];
};

struct kvil_callbacks {
    void (*informintronoff)(void (*proc)(int), int install);
    void (*whatisintr)(int* enabled);
    void (*putlog)(char* msg);
};

struct zopha_sessinfo {
    void* drvrdata;
    lu_info lu_info_data;
    int (*zopha_open)(const char* intf, int prim, int sec, int devprot, const char* bracket, const char* colon,
                      lu_info* lu, void** drvrdata);
    int (*zopha_close)(void* drvrdata);
    int (*zopha_write)(void* drvrdata, rw_flags flags, std::uint32_t timeout, const char* buf, long len,
                       unsigned long* actual);
    int (*zopha_read)(void* drvrdata, rw_flags flags, std::uint32_t timeout, int termchar, char* buf, long len,
                      unsigned long* actual, int* reason);
    int (*zopha_docmd)(void* drvrdata, rw_flags flags, std::uint32_t timeout, long cmd, long datalen,
                       int datasize, void* data);
    void* zopha_map;
    void* zopha_unmap;
    int (*zopha_lock)(void* drvrdata, rw_flags flags, std::uint32_t timeout);
    int (*zopha_unlock)(void* drvrdata);
    int (*zopha_install_srq)(void* drvrdata, void (*proc)(void*), void* data);
    int (*zopha_install_intr)(void* drvrdata, void (*proc)(void*, int reason, long sec), void* data);
    int (*zopha_set_intr)(void* drvrdata, long reason, long sec);
    void (*zopha_kvilinfo)(kvil_callbacks* cbs);
    int (*zopha_abort)(void* drvrdata);
};

// The driver's entry: fills the binding's operations and the interface description.
int qvinst_getentry(zopha_sessinfo* si, lu_info* luinfo);
