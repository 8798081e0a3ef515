// What the RPC server's parts share: the server settings, the client record
// of each service task, the session record of each link, the session
// procedures that both protocols call, and the log lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/kvil/kvil_driver.h"

struct __rpc_svcxprt;
struct __rpc_client;

// ---- server settings (lan_server.cpp) -----------------------------------------------------
constexpr std::uint32_t LAN_MAX_BUFFER = 131072;  // the decoders' limit for data
// The settings the server starts with and the locks its parts share: one
// server per instrument.  The settings are written before the server's
// tasks start and only read while they run.
struct LanServerState {
    std::uint32_t max_timeout = 120;                // s; a client time-out of 0 means this
    std::uint32_t maxBufferSize = LAN_MAX_BUFFER;   // largest read, announced at connect
    int info_log_enabled = 0;                       // connections, locks and unlocks logged when non-zero
    // Order: cb_crit_sect before crit_sect (a channel's release clears its
    // sessions' references under both).
    SEM_ID crit_sect = nullptr;      // session lists, link ids, client count
    SEM_ID cb_crit_sect = nullptr;   // callback channels and the handles they carry
};
extern LanServerState lanServer;
// Service tasks that may still start (tests watch clients come and go).
std::int32_t lan_availServers();

struct Lan_Inst;

// ---- callback channel: at most one per client (lan_callback.cpp) ----------------------------
struct CallBack {
    std::uint32_t progNum = 0;              // 0x0607B1 (VXI-11) or 0x0607AE (older protocol)
    std::uint16_t hostPort = 0;             // on the core connection's peer
    __rpc_client* handle = nullptr;         // the RPC client; null once the channel failed
    int count = 0;                          // older-protocol sessions sharing it
};

// ---- client record: one per service task (the library has a thread_data of its own) -------
constexpr int LAN_SENTINEL = 0x55AAFF11;
// Shared by the client's service task and its abort task, so that whichever
// ends last frees it, also when the kernel's shutdown unwinds them midway;
// what is still listed in it then goes with it.
struct svc_thread_data {
    svc_thread_data() = default;
    svc_thread_data(const svc_thread_data&) = delete;
    svc_thread_data& operator=(const svc_thread_data&) = delete;
    ~svc_thread_data();

    int coreSock = -1;
    std::uint16_t asyncPort = 0;
    __rpc_svcxprt* coreTransp = nullptr;
    std::atomic<bool> coreGone{false};      // the RPC layer closed the core connection
    bool coreHangup = false;                // the client closed it (under crit_sect)
    bool asyncHangupSeen = false;           // the abort task saw the close (the abort task's)
    SEM_ID wake = nullptr;                  // signal: ends a wait of the client's call (a waiter re-checks)
    int asyncSock = -1;                     // the abort listener
    std::vector<__rpc_svcxprt*> asyncConns; // abort connections (the abort task's)
    long asyncTask = 0;
    volatile bool asyncEnd = false;         // asks the abort task to end
    SEM_ID asyncDone = nullptr;             // signal: given by the abort task at its end
    std::vector<Lan_Inst*> validSvrIds;     // under crit_sect
    std::uint32_t peerAddr = 0;             // the core connection's peer (network order)
    CallBack* cbptr = nullptr;              // the callback channel, under cb_crit_sect
    int first_connect = 1;
    std::vector<char> read_buf;
    std::vector<char> docmd_buf;
    std::uint32_t maxBufferSize = 0;
    int sentinel = 0;
};
// The record of the client the calling thread serves (service and abort task).
svc_thread_data* lan_client();  // the thread's record, checked

// ---- session record: one per link ---------------------------------------------------------------
struct Lan_Inst {
    std::int32_t sid = 0;                   // the link id, unique among open links
    INST kvilId = 0;
    std::uint32_t inetAddr = 0;
    char hostName[18] = {};
    std::string device;
    std::int32_t processId = 0;
    svc_thread_data* serverData = nullptr;
    int sessionType = 0;
    std::uint32_t timeoutVal = 0;
    int termChr = -1;
    int lockWaitFlg = 1;
    std::uint32_t lockCount = 0;
    bool binaryLock = false;
    // Callbacks, under cb_crit_sect: the handle the client gets back, the
    // older protocol's share of the channel, the VXI-11 channel slot.
    std::vector<char> clntData;
    CallBack* cb = nullptr;
    bool srq_using_cb = false;
    bool intr_using_cb = false;
    CallBack** cbptr = nullptr;
    // The parser's exchange, under crit_sect: bytes written since the last
    // message end, a query written whose answer has not been read to its end.
    bool messageOpen = false;
    bool answerDue = false;
    // A call of the link waits in the server (under crit_sect), and an abort
    // asked it to end.
    bool waiting = false;
    bool abortWait = false;
};

// Finds `sid` among the calling client's links (under crit_sect); null when
// it is not one of them.
Lan_Inst* lan_find(std::int32_t sid);

// ---- session procedures (lan_session.cpp) -----------------------------------------------------------
struct Lan_ConnectResult {
    int error = 0;
    std::int32_t sid = 0;
    int intfType = 0, sessionType = 0, primaryAddress = -1, secondaryAddress = -1, logicalUnit = 0;
};
Lan_ConnectResult lan_session_connect(std::int32_t processId, const char* device);
int lan_session_write(std::int32_t sid, std::uint32_t timeout, std::int32_t rwFlags, const char* data,
                      std::uint32_t length, std::uint32_t* size);
// The data read is in the client's read buffer: `*data`, `*length` bytes.
int lan_session_read(std::int32_t sid, std::uint32_t requestSize, std::uint32_t timeout, std::int32_t rwFlags,
                     char termChar, int* reason, const char** data, std::uint32_t* length);
enum class Lan_Op { readstb, trigger, clear, remote, local, lock };
int lan_session_generic(std::int32_t sid, Lan_Op op, std::int32_t rwFlags, std::uint32_t timeout,
                        unsigned char* stb = nullptr);
int lan_session_unlock(std::int32_t sid);
int lan_session_docmd(std::int32_t sid, std::int32_t rwFlags, std::uint32_t timeout, std::int32_t cmd,
                      bool bigEndian, std::int32_t datasize, const char* data, std::uint32_t length,
                      const char** out);
int lan_session_disconnect(std::int32_t sid);
int lan_session_abort(std::int32_t sid);
// The session's time-out and lock-wait as a procedure's common start sets them.
int lan_session_prepare(Lan_Inst* inst, std::uint32_t timeout, std::int32_t rwFlags);
// Closes every link the calling client left open.
void lan_session_disconnectAll();

// Waits, taking no lock, while another link holds a lock on the device; 0
// once it is free, 15 when `timeout` ms ran out, 23 for an abort.
int lan_session_waitUnlocked(Lan_Inst* inst, std::uint32_t timeout);
// The client closed its core connection: every wait of its calls ends.
void lan_session_hangup(svc_thread_data* c);
// Whether a call of link `sid` (of any client) waits in the server.
bool lan_linkWaits(std::int32_t sid);
// Wakes every client's waiting call to re-check what it waits for
// (crit_sect held).
void lan_wakeClients();

// ---- the parser's exchanges (lan_exchange.cpp) ----------------------------------------------------
// The links of all clients reach the meter's one parser, and its answers
// leave in one output queue: a link that writes holds the exchange until its
// message is done, at once when the message ended (END) with no query in it,
// else when the link has read its answer's end, a device clear has dropped
// the answer or the link has closed.  Another link's write waits meanwhile;
// a read of a link that holds no exchange has nothing queried and waits,
// holding nothing, for its time-out (15), its abort or its client's hang-up
// (23).  Each returns 0 or that error.
int lan_exchange_take(Lan_Inst* inst, std::uint32_t timeout);
void lan_exchange_wrote(Lan_Inst* inst, const char* data, std::uint32_t written, bool end, int error);
int lan_exchange_mayRead(Lan_Inst* inst, std::uint32_t timeout);
void lan_exchange_read(Lan_Inst* inst, int reason);
void lan_exchange_cleared();
void lan_exchange_end(Lan_Inst* inst);
// A server that starts has no exchange running (the links of an earlier
// one went with its kernel session).
void lan_exchange_reset();
std::uint64_t lan_deadline(std::uint32_t ms);  // in ticks
std::uint32_t lan_msLeft(std::uint64_t deadline);

// ---- RPC dispatch (vxi11_core.cpp) ------------------------------------------------------------------
struct svc_req;
void vxi11_core_dispatch(svc_req* req, __rpc_svcxprt* xprt);
void vxi11_async_dispatch(svc_req* req, __rpc_svcxprt* xprt);

// ---- log lines (lan_log.cpp) -------------------------------------------------------------------------
void lan_log_error(const char* str, int err);
void lan_log_info(const char* str);

// ---- older LAN protocol (lan_core.cpp) ------------------------------------------------------------------
void lan_core_dispatch(svc_req* req, __rpc_svcxprt* xprt);
void lan_async_dispatch(svc_req* req, __rpc_svcxprt* xprt);

// ---- callback channel (lan_callback.cpp) -----------------------------------------------------------------
// VXI-11 procedures 20, 25 and 26.
void vxi11_intr_dispatch(svc_req* req, __rpc_svcxprt* xprt);
struct Lan_CbParms;
// The older protocol's procedure 20.
int lan_callback_set(const Lan_CbParms& p);
// A closing session gives up its use of the channel (after its library
// session has closed, so that no handler runs for it any more).
void lan_callback_release(Lan_Inst* inst);
// The calling client's channel goes with the client.
void lan_callback_destroyClient(svc_thread_data* c);
