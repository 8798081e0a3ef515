// The RPC server: start and shutdown, the server thread that accepts clients,
// and per client a service task (core connection) beside an abort task (abort
// listener and its connections), so that an abort reaches a link while a core
// call on it waits.  Both are host-kernel tasks: every host call that can
// block (accept, poll, and the transport's reading of a request and writing
// of a reply while they can block) runs inside a KernelBlockingScope.  The
// dispatch runs holding the CPU like any task: inside a scope each of its
// library calls would win the CPU back and give it up again, a hand-over
// between host threads every time.
//
// The host's RPC library keeps one dispatch table and one descriptor set for
// the process: each program is registered (without the port mapper) and
// never unregistered, each task serves only its own descriptors, and a
// procedure finds its client through the thread's `thread_data_ptr`.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/sys_lib.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/kvil/kvil_os.h"
#include "qzl/kvil_lan/kvil_lan.h"
#include "qzl/kvil_lan/lan_internal.h"
#include "lan_rpc.h"
#include "vxi11.h"

LanServerState lanServer;

namespace {
std::int32_t availServers = 20;    // under crit_sect once the server runs
int keepalives_on = 0;
volatile int shutDownAllServers = 0;
thread_local svc_thread_data* thread_data_ptr = nullptr;   // the client this task serves
constexpr int SERVER_STACK = 20000;
constexpr int SERVICE_STACK = 90000;
constexpr int ASYNC_STACK = 20000;
constexpr int LISTEN_BACKLOG = 5;
constexpr int SERVICE_POLL_MS = 2000;
constexpr int MAX_ACCEPT_ERRORS = 10;

volatile int serverDaemonStarted = 0;
volatile int terminateServerDaemon = 0;
int sd = -1;
volatile std::uint16_t serverPort = 0;
std::vector<svc_thread_data*> liveClients;  // under crit_sect: woken at shutdown

// ---- transports: the RPC library tells us when it destroys one ----------------------------
using XpOps = std::remove_const_t<std::remove_pointer_t<decltype(SVCXPRT::xp_ops)>>;
const XpOps* vcOps = nullptr;
XpOps ownedOps;
std::once_flag opsOnce;

void dropDueReply(int fd);

// The core transport is destroyed only by the service task, abort
// connections only by the abort task: each touches only its own field.
void ownedDestroy(SVCXPRT* xprt) {
    dropDueReply(xprt->xp_fd);
    if (svc_thread_data* c = thread_data_ptr) {
        if (xprt == c->coreTransp)
            c->coreGone = true;
        else
            std::erase(c->asyncConns, xprt);
    }
    KernelBlockingScope io;
    vcOps->xp_destroy(xprt);
}

// The operations that read from or write to the connection give the CPU up
// while they run, unless they cannot block.  The core connection's bytes
// are received outside the CPU into the service task's own buffer, where
// each record is served from memory once it is whole: the wait for a request
// is the receive itself, so a request costs one receive.  An abort
// connection's record that has arrived whole (within the look ahead) is
// taken off the socket's queue in one read and decoded from memory.  Either
// reply is encoded as one record, which the service task sends outside the
// CPU as it starts to wait for the next request: the parser, which the
// request may have made ready, runs meanwhile.  The abort task sends its
// replies at once, without blocking; only the rest of a reply the send
// buffer had no room for is sent outside the CPU.  The library's own stream
// would poll before each read and could block in its write, so a reply
// through it first asks whether the send queue is empty.  An abort record
// still on its way (or longer than the look ahead) is served by the library
// outside the CPU, so a client that sends half a record or stops reading
// stalls no other task.
constexpr std::size_t RECORD_PEEK = 4096;   // chosen: the look ahead for a whole record
constexpr unsigned long SHORT_REPLY = 2048; // chosen: well inside any send buffer
// Chosen: the longest core record kept, marks included; the longest call
// (a write or a command of the decoders' limit for data, credentials and
// verifier of the largest size) takes a little over 132 KiB.
constexpr std::size_t LONGEST_RECORD = 256 * 1024;

// The record of one descriptor served from memory, from its receipt to its
// status (each task serves one request at a time, of its own descriptors).
struct WholeRecord {
    int fd = -1;                 // the descriptor being served, -1 between records
    std::uint32_t xid = 0;       // the call's, for its reply
    bool died = false;           // the record could not be taken, or the connection failed while serving it
    std::vector<char> in;        // the record's fragments, joined
    std::vector<char> out;       // the reply's record
    int replyFd = -1;            // where `out` is due, -1 when no reply is
    XDR xdrs{};                  // decodes `in`
};
thread_local WholeRecord whole;

// The record marks at the head of `head`: the bytes of the whole record
// there (every fragment up to the last, marks included) and, while it is
// not whole yet, the bytes it needs at least.
struct RecordExtent {
    std::size_t whole = 0;   // 0 while the first `n` bytes hold no whole record
    std::size_t needs = 0;   // the bytes known to be needed so far
};

RecordExtent recordAt(const char* head, std::size_t n) {
    std::size_t at = 0;
    for (;;) {
        if (at + 4 > n) return {0, at + 4};
        std::uint32_t mark;
        std::memcpy(&mark, head + at, sizeof mark);
        mark = ntohl(mark);
        at += 4 + (mark & 0x7FFFFFFFu);
        if (at > n) return {0, at};
        if (mark & 0x80000000u) return {at, at};
    }
}

// The whole record at the head of the socket's queue, within its first
// RECORD_PEEK bytes; 0 when none.
std::size_t recordArrived(int fd) {
    char head[RECORD_PEEK];
    const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? recordAt(head, std::size_t(n)).whole : 0;
}

bool servedWhole(const SVCXPRT* xprt) { return xprt->xp_fd == whole.fd; }

// Joins the fragments of the whole record at `p` (`length` bytes, marks
// included) in `whole.in`; `p` may be `whole.in` itself.
void joinRecord(const char* p, std::size_t length) {
    if (p != whole.in.data()) whole.in.resize(length);
    std::size_t from = 0, to = 0;
    while (from < length) {
        std::uint32_t mark;
        std::memcpy(&mark, p + from, sizeof mark);
        const std::size_t size = ntohl(mark) & 0x7FFFFFFFu;
        std::memmove(whole.in.data() + to, p + from + 4, size);
        from += 4 + size;
        to += size;
    }
    whole.in.resize(to);
}

// Takes the whole record of `length` bytes off the socket into `in`.
bool takeWholeRecord(int fd, std::size_t length) {
    whole.in.resize(length);
    if (::recv(fd, whole.in.data(), length, MSG_DONTWAIT) != ssize_t(length)) return false;
    joinRecord(whole.in.data(), length);
    return true;
}

bool_t recvWhole(SVCXPRT* xprt, rpc_msg* msg) {
    if (whole.died) return FALSE;
    xdrmem_create(&whole.xdrs, whole.in.data(), u_int(whole.in.size()), XDR_DECODE);
    if (!xdr_callmsg(&whole.xdrs, msg)) {
        whole.died = true;   // as the library's stream: a call that cannot be read ends the connection
        return FALSE;
    }
    whole.xid = msg->rm_xid;
    return TRUE;
}

bool_t ownedRecv(SVCXPRT* xprt, rpc_msg* msg) {
    if (servedWhole(xprt)) return recvWhole(xprt, msg);
    KernelBlockingScope io;
    return vcOps->xp_recv(xprt, msg);
}

bool_t ownedGetargs(SVCXPRT* xprt, xdrproc_t xdrArgs, void* args) {
    if (servedWhole(xprt)) return (*xdrArgs)(&whole.xdrs, args);
    KernelBlockingScope io;
    return vcOps->xp_getargs(xprt, xdrArgs, args);
}

// The status ends the record (a record served from memory has left nothing
// on the socket or in the library's stream); whatever follows it is served
// as on its way.
xprt_stat ownedStat(SVCXPRT* xprt) {
    if (servedWhole(xprt)) {
        whole.fd = -1;
        return whole.died ? XPRT_DIED : vcOps->xp_stat(xprt);
    }
    KernelBlockingScope io;
    return vcOps->xp_stat(xprt);
}

// Sends `n` bytes at `p`: at once what the send buffer takes, the rest
// outside the CPU.
bool sendReply(int fd, const char* p, std::size_t n) {
    ssize_t sent = ::send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == ssize_t(n)) return true;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    std::size_t done = sent > 0 ? std::size_t(sent) : 0;
    KernelBlockingScope io;
    while (done < n) {
        sent = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;   // also EINTR: a deleted task unwinds at the scope's end
        done += std::size_t(sent);
    }
    return true;
}

// The reply due is sent (outside the CPU when it must wait); a connection
// that fails is shut down, so that its next look at the queue ends it.
void sendDueReply() {
    const int fd = whole.replyFd;
    if (fd < 0) return;
    whole.replyFd = -1;
    if (!sendReply(fd, whole.out.data(), whole.out.size())) ::shutdown(fd, SHUT_RDWR);
}

void dropDueReply(int fd) {
    if (whole.replyFd == fd) whole.replyFd = -1;
}

// The reply to a record served from memory, as one record of one fragment,
// due on its connection.
bool_t replyWhole(SVCXPRT* xprt, rpc_msg* msg) {
    msg->rm_xid = whole.xid;
    const unsigned long size = xdr_sizeof(reinterpret_cast<xdrproc_t>(xdr_replymsg), msg);
    if (size == 0 || size > 0x7FFFFFFFu) return FALSE;
    whole.out.resize(4 + size);
    XDR x;
    xdrmem_create(&x, whole.out.data() + 4, u_int(size), XDR_ENCODE);
    const bool encoded = xdr_replymsg(&x, msg);
    const std::uint32_t used = xdr_getpos(&x);
    xdr_destroy(&x);
    if (!encoded) return FALSE;
    const std::uint32_t mark = htonl(0x80000000u | used);
    std::memcpy(whole.out.data(), &mark, sizeof mark);
    whole.out.resize(4 + used);
    whole.replyFd = xprt->xp_fd;
    return TRUE;
}

bool replyFits(const SVCXPRT* xprt, rpc_msg* msg) {
    int queued = -1;
    return ::ioctl(xprt->xp_fd, SIOCOUTQ, &queued) == 0 && queued == 0 &&
           xdr_sizeof(reinterpret_cast<xdrproc_t>(xdr_replymsg), msg) <= SHORT_REPLY;
}

bool_t ownedReply(SVCXPRT* xprt, rpc_msg* msg) {
    if (servedWhole(xprt)) return replyWhole(xprt, msg);
    if (replyFits(xprt, msg)) return vcOps->xp_reply(xprt, msg);
    KernelBlockingScope io;
    return vcOps->xp_reply(xprt, msg);
}

// The request in `whole.in` on `fd`'s transport; `taken` false when it
// could not be taken off the connection (the library then ends it).
void serveWhole(int fd, bool taken) {
    whole.fd = fd;
    whole.died = !taken;
    svc_getreq_common(fd);
    whole.fd = -1;
}

// An abort connection's request, its reply sent at once: from memory when
// it has arrived whole, else through the library's stream, together with
// those the library finds behind it in its buffer.
void serveRequest(int fd) {
    if (const std::size_t length = recordArrived(fd))
        serveWhole(fd, takeWholeRecord(fd, length));
    else
        svc_getreq_common(fd);
    sendDueReply();
}

// A service transport on `sock` whose destruction marks the client record.
SVCXPRT* adoptSocket(int sock) {
    SVCXPRT* xprt = svc_fd_create(sock, 0, 0);
    if (xprt == nullptr) return nullptr;
    std::call_once(opsOnce, [xprt] {
        vcOps = xprt->xp_ops;
        ownedOps = *vcOps;
        ownedOps.xp_recv = ownedRecv;
        ownedOps.xp_stat = ownedStat;
        ownedOps.xp_getargs = ownedGetargs;
        ownedOps.xp_reply = ownedReply;
        ownedOps.xp_destroy = ownedDestroy;
    });
    xprt->xp_ops = &ownedOps;
    return xprt;
}

bool critTake() { return semTake(lanServer.crit_sect, WAIT_FOREVER) == OK; }
void critGive() { semGive(lanServer.crit_sect); }

int listenOnAnyPort(std::uint16_t* port) {
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::listen(sock, LISTEN_BACKLOG) != 0) {
        ::close(sock);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return sock;
}

// The library's record of the calling thread, also when the task unwinds.
struct KvilThread {
    bool started = kvil_thread_start() == 0;
    KvilThread() = default;
    KvilThread(const KvilThread&) = delete;
    KvilThread& operator=(const KvilThread&) = delete;
    ~KvilThread() {
        if (started) kvil_thread_exit();
    }
};

// ---- abort task: the abort listener and its connections ----------------------------------------
// The abort task watches the core connection too: a client that closes it
// while a call of its own waits (a read, a lock wait) is noticed at once and
// the wait ends, so that its service task ends and frees its slot.  A call
// that the service task had still to start when the close was seen is
// aborted at the next poll time-out (SERVICE_POLL_MS), until the service
// task has seen the close itself.
bool watchesCore(const svc_thread_data* c) { return !c->coreGone && !c->asyncHangupSeen; }

// Abort connections one link's abort listener keeps (chosen): a client
// needs one, and one more while it replaces it; others may have a few.  A
// connection beyond them is closed at once, so that a flood costs neither
// descriptors nor a longer poll set.
constexpr std::size_t MAX_ABORT_CONNECTIONS = 8;
constexpr std::size_t MAX_ABORT_CONNECTIONS_PER_ADDRESS = 2;

in_addr_t peerAddress(int sock) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET) return 0;
    return peer.sin_addr.s_addr;
}

bool abortRoomFor(const svc_thread_data* c, in_addr_t from) {
    if (c->asyncConns.size() >= MAX_ABORT_CONNECTIONS) return false;
    const auto same = std::count_if(c->asyncConns.begin(), c->asyncConns.end(),
                                    [from](const SVCXPRT* x) { return peerAddress(x->xp_fd) == from; });
    return std::size_t(same) < MAX_ABORT_CONNECTIONS_PER_ADDRESS;
}

void acceptAbortConnection(svc_thread_data* c) {
    int s;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    {
        KernelBlockingScope io;
        s = ::accept4(c->asyncSock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    }
    if (s < 0) return;
    if (!abortRoomFor(c, peer.sin_addr.s_addr)) {
        ::close(s);
        return;
    }
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);  // served blocking, like the core
    SVCXPRT* x = adoptSocket(s);
    if (x == nullptr) {
        lan_log_error("unable to create async transport, svctcp_create() failed", I_ERR_IO);
        ::close(s);
    } else if (!svc_register(x, DEVICE_ASYNC, DEVICE_ASYNC_VERSION, vxi11_async_dispatch, 0) ||
               !svc_register(x, LAN_ABORT, LAN_ABORT_VERSION, lan_async_dispatch, 0)) {
        lan_log_error("unable to register async service, svc_register() failed", I_ERR_IO);
        KernelBlockingScope io;
        SVC_DESTROY(x);
    } else {
        c->asyncConns.push_back(x);
    }
}

void lan_async_task(void* arg) {
    auto* given = static_cast<std::shared_ptr<svc_thread_data>*>(arg);
    const std::shared_ptr<svc_thread_data> hold = std::move(*given);
    delete given;
    svc_thread_data* c = hold.get();
    thread_data_ptr = c;
    const KvilThread kvil;
    std::vector<pollfd> fds;   // rebuilt each pass, at most the listener, the core and MAX_ABORT_CONNECTIONS
    fds.reserve(2 + MAX_ABORT_CONNECTIONS);
    while (!c->asyncEnd && !shutDownAllServers) {
        fds.clear();
        fds.push_back(pollfd{c->asyncSock, POLLIN, 0});
        const bool core = watchesCore(c);
        if (core) fds.push_back(pollfd{c->coreSock, POLLRDHUP, 0});
        const std::size_t conns = fds.size();
        for (SVCXPRT* x : c->asyncConns) fds.push_back(pollfd{x->xp_fd, POLLIN, 0});
        int n;
        {
            KernelBlockingScope io;
            n = ::poll(fds.data(), fds.size(), SERVICE_POLL_MS);
        }
        if (n < 0 && errno != EINTR) break;
        if (n == 0 && c->asyncHangupSeen && !c->coreGone) lan_session_hangup(c);
        if (n <= 0 || c->asyncEnd) continue;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
        if (core && fds[1].revents != 0) {
            c->asyncHangupSeen = true;
            if (!c->coreGone) lan_session_hangup(c);
        }
        if (fds[0].revents & POLLIN) acceptAbortConnection(c);
        for (std::size_t i = conns; i < fds.size(); ++i)
            if (fds[i].revents != 0) serveRequest(fds[i].fd);
    }
    while (!c->asyncConns.empty()) {
        KernelBlockingScope io;
        SVC_DESTROY(c->asyncConns.back());  // ownedDestroy takes it off the list
    }
    thread_data_ptr = nullptr;
    semGive(c->asyncDone);
}

int lan_core_create(const std::shared_ptr<svc_thread_data>& owner) {
    svc_thread_data* c = owner.get();
    c->asyncSock = listenOnAnyPort(&c->asyncPort);
    if (c->asyncSock < 0) {
        lan_log_error("unable to create async transport, svctcp_create() failed", I_ERR_IO);
        return I_ERR_IO;
    }
    c->coreTransp = adoptSocket(c->coreSock);
    if (c->coreTransp == nullptr) {
        lan_log_error("unable to create sync transport, svcfd_create() failed", I_ERR_IO);
        return I_ERR_IO;
    }
    if (!svc_register(c->coreTransp, DEVICE_CORE, DEVICE_CORE_VERSION, vxi11_core_dispatch, 0) ||
        !svc_register(c->coreTransp, LAN_CORE, LAN_CORE_VERSION, lan_core_dispatch, 0)) {
        lan_log_error("unable to register sync service, svc_register() failed", I_ERR_IO);
        return I_ERR_IO;
    }
    c->asyncDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (c->asyncDone == nullptr) return I_ERR_NORSRC;
    auto* given = new std::shared_ptr<svc_thread_data>(owner);
    c->asyncTask = inet_createThread(lan_async_task, given, 0, ASYNC_STACK);
    if (c->asyncTask == 0) {
        delete given;
        lan_log_error("unable to create async transport, svctcp_create() failed", I_ERR_IO);
        return I_ERR_IO;
    }
    return 0;
}

void lan_core_destroy(svc_thread_data* c) {
    if (c->asyncTask != 0) {
        c->asyncEnd = true;
        ::shutdown(c->asyncSock, SHUT_RDWR);  // wakes the abort task's poll
        semTake(c->asyncDone, WAIT_FOREVER);
    }
    if (c->asyncDone != nullptr) semDelete(c->asyncDone);
    if (c->asyncSock >= 0) ::close(c->asyncSock);
    if (c->coreTransp != nullptr && !c->coreGone) {
        KernelBlockingScope io;
        SVC_DESTROY(c->coreTransp);  // closes the core socket
    } else if (c->coreTransp == nullptr) {
        ::close(c->coreSock);
    }
}

// The core connection's bytes received and not yet served, in the service
// task's own buffer: whole records at the front, then the start of the one
// on its way.
class CoreInput {
public:
    // The whole record at the front, its bytes moved to `whole.in` and
    // its fragments joined; false when none has arrived whole.
    bool takeRecord() {
        const std::size_t length = recordAt(buffer_.data() + begin_, end_ - begin_).whole;
        if (length == 0) return false;
        joinRecord(buffer_.data() + begin_, length);
        begin_ += length;
        if (begin_ == end_) begin_ = end_ = 0;
        return true;
    }
    // The record on its way needs more than LONGEST_RECORD.
    bool overlong() const { return recordAt(buffer_.data() + begin_, end_ - begin_).needs > LONGEST_RECORD; }
    // Receives what has arrived, waiting for the first bytes up to the
    // socket's receive time-out (the caller is outside the CPU).
    ssize_t receive(int sock) {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        const std::size_t needs = recordAt(buffer_.data(), end_).needs;
        buffer_.resize(std::max({buffer_.size(), end_ + RECORD_PEEK, std::min(needs, LONGEST_RECORD)}));
        const ssize_t n = ::recv(sock, buffer_.data() + end_, buffer_.size() - end_, 0);
        if (n > 0) end_ += std::size_t(n);
        return n;
    }
    // A buffer grown for a long record goes once it has been served.
    void trim() {
        if (end_ == 0 && buffer_.size() > 4 * RECORD_PEEK) std::vector<char>(RECORD_PEEK).swap(buffer_);
    }

private:
    std::vector<char> buffer_ = std::vector<char>(RECORD_PEEK);
    std::size_t begin_ = 0;   // the first byte not yet served
    std::size_t end_ = 0;     // the end of the bytes received
};

// The core connection's requests.  Each is served from the task's buffer
// once it has arrived whole and the reply to the one before has gone; the
// wait for more is a receive in host I/O, which ends as soon as bytes
// arrive (or the client goes) and at the receive time-out, SERVICE_POLL_MS,
// to see the server's end.  A client that has gone, a connection that has
// failed and a record longer than any call end the connection.
void mysvc_run(svc_thread_data* c) {
    const timeval limit{SERVICE_POLL_MS / 1000, (SERVICE_POLL_MS % 1000) * 1000};
    if (::setsockopt(c->coreSock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        lan_log_error("unable to set the receive time-out", errno);
        return;
    }
    CoreInput input;
    while (!shutDownAllServers && !c->coreGone) {
        ssize_t n = 1;
        bool arrived;
        {
            KernelBlockingScope io;
            sendDueReply();
            input.trim();
            arrived = input.takeRecord();
            if (!arrived) {
                n = input.receive(c->coreSock);
                arrived = n > 0 && input.takeRecord();   // served without giving up the CPU again
            }
        }
        if (arrived) {
            serveWhole(c->coreSock, true);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n > 0 && !input.overlong()) continue;
        if (n > 0) lan_log_error("a record longer than any call, the connection closed", I_ERR_PARAM);
        SVC_DESTROY(c->coreTransp);   // marks the client record
    }
    KernelBlockingScope io;
    sendDueReply();   // the last one, when the server ends
}

void setOption(int sock, int level, int name, int value, const char* failure) {
    if (::setsockopt(sock, level, name, &value, sizeof value) != 0) lan_log_error(failure, errno);
}

// ---- service task: one client -------------------------------------------------------------------------
void kvil_lan_svc(void* arg) {
    const int sock = int(reinterpret_cast<std::intptr_t>(arg));
    const KvilThread kvil;
    if (!kvil.started) {
        ::close(sock);
        return;
    }
    const auto owner = std::make_shared<svc_thread_data>();
    svc_thread_data* c = owner.get();
    c->wake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    c->coreSock = sock;
    c->sentinel = LAN_SENTINEL;
    c->maxBufferSize = lanServer.maxBufferSize;
    thread_data_ptr = c;
    bool counted = false;
    if (critTake()) {
        if (availServers > 0 && !shutDownAllServers && c->wake != nullptr) {
            --availServers;
            counted = true;
            liveClients.push_back(c);
        }
        critGive();
    }
    if (!counted) {
        lan_log_info("Max connections exceeded, client refused");
        ::close(sock);
    } else {
        setOption(sock, IPPROTO_TCP, TCP_NODELAY, 1, "unable to set TCP_NODELAY");
        if (keepalives_on) setOption(sock, SOL_SOCKET, SO_KEEPALIVE, keepalives_on, "unable to turn on keepalives");
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
            c->peerAddr = peer.sin_addr.s_addr;
        else
            lan_log_error("unable to getpeername", errno);
        const int r = lan_core_create(owner);
        if (r == 0)
            mysvc_run(c);
        else
            lan_log_error("server initialization failed", r);
        lan_session_disconnectAll();
        lan_callback_destroyClient(c);
        lan_core_destroy(c);
        critTake();
        ++availServers;
        std::erase(liveClients, c);
        critGive();
    }
    c->sentinel = 0;
    thread_data_ptr = nullptr;
}

// ---- port mapper -----------------------------------------------------------------------------------------
// pmap_set of the host's library, without the address buffer it loses on
// every call: a TCP mapping of `prog` version 1 to `port`.
bool pmapSet(unsigned long prog, std::uint16_t port) {
    netconfig* nconf = getnetconfigent("tcp");
    if (nconf == nullptr) return false;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    netbuf address{sizeof any, sizeof any, &any};
    const bool set = rpcb_set(prog, 1, nconf, &address);
    freenetconfigent(nconf);
    return set;
}

// Takes the mappings of both core programs over for `port`; false (logged)
// when the port mapper cannot be reached.
bool portMapperSet(std::uint16_t port) {
    KernelBlockingScope io;
    pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
    pmap_unset(LAN_CORE, LAN_CORE_VERSION);
    if (!pmapSet(LAN_CORE, port)) {
        lan_log_error("pmap_set failed, KVIL/LAN protocol", 0);
        return false;
    }
    if (!pmapSet(DEVICE_CORE, port)) {
        lan_log_error("pmap_set failed, TCP/IP Instrument protocol", 0);
        pmap_unset(LAN_CORE, LAN_CORE_VERSION);
        return false;
    }
    return true;
}

// Removes each mapping while it still names `port`: a later server (a LAN
// restart) may have taken it over meanwhile.
void portMapperUnset(std::uint16_t port) {
    KernelBlockingScope io;
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (unsigned long prog : {LAN_CORE, DEVICE_CORE}) {
        if (pmap_getport(&self, prog, 1, IPPROTO_TCP) != port) continue;
        if (!pmap_unset(prog, 1)) lan_log_error("pmap_unset failed", 0);
    }
}

// ---- server thread ----------------------------------------------------------------------------------------
void inet_VXI11_server(void*) {
    std::uint16_t port = 0;
    const int sock = listenOnAnyPort(&port);
    if (sock < 0) {
        lan_log_error("socket failed", errno);
        return;
    }
    const bool mapped = sysPortMapperRegistration();
    if (mapped && !portMapperSet(port)) {  // no VXI-11 without the port mapper; all else runs
        ::close(sock);
        return;
    }
    sd = sock;
    serverPort = port;
    int acceptErrors = 0;
    while (!terminateServerDaemon) {
        int s;
        {
            KernelBlockingScope io;
            s = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (s < 0) {
            if (terminateServerDaemon) {
                if (errno != ECONNABORTED && errno != EINVAL) lan_log_error("inet_VXI11_server: accept failed", errno);
                break;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            lan_log_error("inet_VXI11_server: unexpected accept failure", errno);
            if (++acceptErrors >= MAX_ACCEPT_ERRORS) {
                lan_log_error("inet_VXI11_server:accept error, terminating!", 0);
                terminateServerDaemon = 1;
            }
            continue;
        }
        if (inet_createThread(kvil_lan_svc, reinterpret_cast<void*>(std::intptr_t(s)), 0, SERVICE_STACK) == 0) {
            lan_log_error("inet_createThread failed, unable to service the client", 0);
            ::close(s);
        }
    }
    if (serverPort == port) serverPort = 0;
    ::close(sock);
    if (mapped) portMapperUnset(port);
}

// The kernel objects of an earlier kernel session are gone (tests): a new one.
void makeCritSect() {
    if (lanServer.crit_sect != nullptr) {
        if (semTake(lanServer.crit_sect, NO_WAIT) == OK) {
            semGive(lanServer.crit_sect);
            return;
        }
        if (errnoGet() != S_objLib_OBJ_ID_ERROR) return;
    }
    lanServer.crit_sect = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
    lanServer.cb_crit_sect = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
}
}  // namespace

std::int32_t lan_availServers() { return availServers; }

svc_thread_data::~svc_thread_data() {
    for (Lan_Inst* i : validSvrIds) delete i;
    if (wake != nullptr) semDelete(wake);
    if (cbptr != nullptr && cbptr->handle != nullptr) clnt_destroy(cbptr->handle);
    delete cbptr;
}

void lan_wakeClients() {
    for (svc_thread_data* c : liveClients) semGive(c->wake);
}

svc_thread_data* lan_client() {
    svc_thread_data* c = thread_data_ptr;
    if (c == nullptr || c->sentinel != LAN_SENTINEL) return nullptr;
    return c;
}

std::int32_t inet_start_VXI11_server(std::int32_t serverTimeout, std::int32_t maxServers, std::int32_t maxBufSize,
                                     std::int32_t controllerBusAddr, std::int32_t chk_clients_alive) {
    if (serverDaemonStarted) return DRVR_ERR_CHANNEL_ESTABLISHED;
    makeCritSect();
    if (lanServer.crit_sect == nullptr || lanServer.cb_crit_sect == nullptr) return DRVR_ERR_OUT_OF_RESOURCES;
    std::signal(SIGPIPE, SIG_IGN);  // a reply to a client that has gone fails instead
    lan_exchange_reset();
    terminateServerDaemon = 0;
    shutDownAllServers = 0;
    lanServer.max_timeout = serverTimeout == -1 ? 120 : std::uint32_t(serverTimeout);
    availServers = maxServers == -1 ? 20 : maxServers;
    lanServer.maxBufferSize = maxBufSize == -1 ? LAN_MAX_BUFFER
                            : std::clamp<std::uint32_t>(std::uint32_t(maxBufSize), 1024, LAN_MAX_BUFFER);
    if (controllerBusAddr != -1) kvil_setControllerBusAddress(controllerBusAddr);
    keepalives_on = chk_clients_alive == -1 ? 0 : chk_clients_alive;
    if (inet_createThread(inet_VXI11_server, nullptr, 0, SERVER_STACK) == 0) return DRVR_ERR_OUT_OF_RESOURCES;
    serverDaemonStarted = 1;
    return 0;
}

std::int32_t inet_shutdown_VXI11_server() {
    if (!serverDaemonStarted) return DRVR_ERR_NO_CHANNEL;
    terminateServerDaemon = 1;
    shutDownAllServers = 1;
    if (sd >= 0 && ::shutdown(sd, SHUT_RDWR) != 0 && errno != ENOTCONN)
        lan_log_error("inet_shutdown_VXII_server: shutdown() failed", errno);
    if (critTake()) {
        for (svc_thread_data* c : liveClients) ::shutdown(c->coreSock, SHUT_RDWR);
        critGive();
    }
    sd = -1;
    serverDaemonStarted = 0;
    return 0;
}

std::uint16_t inet_VXI11_serverPort() { return serverPort; }
