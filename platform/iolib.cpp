// Log task, null device and standard-I/O redirection of the host kernel.
#include "platform/iolib.h"
#include "platform/tffs_fs.h"
#include "platform/tty_host.h"

#include "platform/kernel_core.h"
#include "platform/thread_safety.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLogQueueLen = 256;
// Zero is the front of the 0 to 255 priority range, so a queued line is normally printed before
// other ready tasks go on.
constexpr int kLogTaskPriority = 0;
constexpr int kLogTaskStack = 5000;

// Travels through the message queue as raw bytes, so it must stay trivially copyable. The task
// name is copied in, cut to 23 characters, so the prefix does not depend on the task still
// existing when the line is printed.
struct LogMessage {
    const char* fmt;
    long args[6];
    TASK_ID tid;
    bool fromIsr;
    char name[24];
};

HostMutex ioMutex;   // the log's descriptor, queue and lost handler, the standard descriptors
int logFd DUO_GUARDED_BY(ioMutex) = 2;
std::array<int, 3> globalStd DUO_GUARDED_BY(ioMutex) = {0, 1, 2};
std::map<TASK_ID, std::array<int, 3>> taskStd DUO_GUARDED_BY(ioMutex);
MSG_Q_ID logQueue DUO_GUARDED_BY(ioMutex) = nullptr;
std::atomic<int> lostMessages{0};
LogFdLostHandler lostHandler DUO_GUARDED_BY(ioMutex) = nullptr;

// Returns n once everything is out, after as many short writes as it takes. An interrupted write
// is tried again; a write that takes nothing counts as failure, which keeps the loop from
// spinning.
int writeAll(int fd, const char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return ERROR;
        done += (size_t)w;
    }
    return (int)done;
}

// Writes at once, holding the CPU, what the descriptor takes without waiting
// (a line into a pipe, file or socket with room); waits in host I/O for the
// rest.  False when the descriptor failed.
bool writeLine(int fd, const char* p, size_t n) {
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT)) {
        // MSG_DONTWAIT applies to this call alone and leaves the descriptor's own mode unchanged;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        ssize_t w = ::send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        // A writable pipe has room for PIPE_BUF bytes, so a write up to that size does not wait. A
        // longer text gets -1 here and goes whole to the waiting path below.
        if (w < 0 && errno == ENOTSOCK) w = n <= PIPE_BUF ? ::write(fd, p, n) : -1;
        // If 60 of 100 bytes were taken, the last 40 are left for writeAll. After an error p and n
        // are unchanged and writeAll tries the whole text.
        if (w > 0) {
            p += w;
            n -= (size_t)w;
        }
        if (n == 0) return true;
    }
    // Gives up the CPU while writeAll may wait; the scope's end takes it back before the caller
    // goes on.
    KernelBlockingScope io;
    return writeAll(fd, p, n) != ERROR;
}

// A stream connection whose peer has closed its end or reset it.  Pipes,
// files and terminals never are.
bool isStreamSocket(int fd) {
    int type = 0;
    socklen_t len = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM;
}

// Asks without waiting. The socket test comes first because a pipe whose reader has closed also
// reports POLLERR and would otherwise count as a lost connection.
bool peerGone(int fd) {
    if (!isStreamSocket(fd)) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Formats `fmt` with up to six long arguments, giving each conversion the type
// it asks for.
std::string formatLog(const char* fmt, const long* args) {
    std::string out;
    int next = 0;
    // Conversions beyond the sixth argument read 0, so a surplus %d prints 0 and a surplus %s
    // prints "(null)".
    auto arg = [&]() -> long { return next < 6 ? args[next++] : 0; };
    char piece[512];
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        std::string spec = "%";
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q)) spec += *q++;
        // Each '*' takes its argument before the value does, as in printf: "%*d" with 6 and 42
        // stores 6 in star[0] and prints 42 in a field of six.
        int star[2] = {0, 0};
        int nStar = 0;
        while (*q == '*' || (*q >= '0' && *q <= '9')) {
            if (*q == '*') star[nStar++ & 1] = (int)arg();
            spec += *q++;
        }
        if (*q == '.') {
            spec += *q++;
            while (*q == '*' || (*q >= '0' && *q <= '9')) {
                if (*q == '*') star[nStar++ & 1] = (int)arg();
                spec += *q++;
            }
        }
        // Length modifiers are left out of spec and every one but 'h' is treated as long, the type
        // the arguments are stored in. "%lld" thus becomes "%ld", and "%hd" prints as a plain int.
        bool isLong = false;
        while (*q && std::strchr("hlLqjzt", *q)) {
            if (*q != 'h') isLong = true;
            ++q;
        }
        char conv = *q ? *q++ : '\0';
        // A format that ends inside a conversion loses that tail: "50%" prints "50".
        if (!conv) break;
        std::string base = spec;
        // Rebuilds the single conversion and formats it into piece, so one conversion yields at
        // most 511 characters.
        auto emit = [&](auto value, const char* len) {
            std::string f = base + len + conv;
            if (nStar == 0)
                std::snprintf(piece, sizeof piece, f.c_str(), value);
            else if (nStar == 1)
                std::snprintf(piece, sizeof piece, f.c_str(), star[0], value);
            else
                std::snprintf(piece, sizeof piece, f.c_str(), star[0], star[1], value);
            out += piece;
        };
        switch (conv) {
        case 'd':
        case 'i':
            if (isLong)
                emit(arg(), "l");
            else
                emit((int)arg(), "");
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (isLong)
                emit((unsigned long)arg(), "l");
            else
                emit((unsigned)arg(), "");
            break;
        case 'c':
            emit((int)arg(), "");
            break;
        case 's': {
            const char* s = reinterpret_cast<const char*>(arg());
            emit(s ? s : "(null)", "");
            break;
        }
        case 'p':
            emit(reinterpret_cast<void*>(arg()), "");
            break;
        default:   // no floating point and no %n in log messages
            // The argument is still consumed, to keep the later ones in step: "%f %d" with 1 and 2
            // prints "? 2".
            arg();
            out += '?';
            break;
        }
        p = q;
    }
    return out;
}

// Runs in the log task, or in logMsg's caller when there is no queue. The descriptor and handler
// are copied under ioMutex and used after its release, since the handler calls logFdSet, which
// takes the same lock.
void printMessage(const LogMessage& m) {
    char prefix[64];
    if (m.fromIsr)
        std::snprintf(prefix, sizeof prefix, "interrupt: ");
    else
        std::snprintf(prefix, sizeof prefix, "0x%lx (%s): ", (unsigned long)m.tid, m.name);
    std::string text = prefix + formatLog(m.fmt, m.args);
    int fd;
    LogFdLostHandler lost;
    {
        HostLock g(ioMutex);
        fd = logFd;
        lost = lostHandler;
    }
    // A log connection whose client has gone is handed to the handler before
    // the line is written, and when a write to it fails; the line goes where
    // the log is then.
    if (lost && peerGone(fd)) {
        lost(fd);
        fd = logFdGet();
    }
    if (writeLine(fd, text.data(), text.size()) || !lost || !isStreamSocket(fd)) return;
    lost(fd);
    int now = logFdGet();
    // One retry with the whole line, its result ignored. If the handler left the descriptor as it
    // was, the line is dropped.
    if (now != fd) writeLine(now, text.data(), text.size());
}

int logTask(long, long, long, long, long, long, long, long, long, long) {
    MSG_Q_ID q;
    {
        HostLock g(ioMutex);
        q = logQueue;
    }
    LogMessage m;
    for (;;) {
        // The queue handle is read once at the start; a receive that fails or has another size
        // ends the task.
        if (msgQReceive(q, reinterpret_cast<char*>(&m), sizeof m, WAIT_FOREVER) != (int)sizeof m) return 1;
        printMessage(m);
    }
}

}  // namespace

int logMsg(const char* fmt, long a1, long a2, long a3, long a4, long a5, long a6) {
    if (!fmt) return ERROR;
    LogMessage m{fmt, {a1, a2, a3, a4, a5, a6}, 0, intContext(), {}};
    // In an interrupt taskIdSelf would give the task that was interrupted, so id and name stay
    // empty there.
    if (!m.fromIsr) {
        m.tid = taskIdSelf();
        const char* n = m.tid ? taskName(m.tid) : nullptr;
        std::snprintf(m.name, sizeof m.name, "%s", n ? n : "");
    }
    MSG_Q_ID q;
    {
        HostLock g(ioMutex);
        q = logQueue;
    }
    if (!q) {   // no kernel: print at once
        printMessage(m);
        return (int)std::strlen(fmt);
    }
    // NO_WAIT makes a full queue fail at once, which interrupt handlers need since they cannot
    // block.
    if (msgQSend(q, reinterpret_cast<const char*>(&m), sizeof m, NO_WAIT, MSG_PRI_NORMAL) != OK) {
        ++lostMessages;
        return ERROR;
    }
    return (int)std::strlen(fmt);
}

// Stores the number only: the previous descriptor is not closed, and whoever opened it still has
// to close it.
STATUS logFdSet(int fd) {
    if (fd < 0) return ERROR;
    HostLock g(ioMutex);
    logFd = fd;
    return OK;
}

int logFdGet() {
    HostLock g(ioMutex);
    return logFd;
}

int logLostCount() { return lostMessages.load(); }

void logFdLostHandlerSet(LogFdLostHandler handler) {
    HostLock g(ioMutex);
    lostHandler = handler;
}

int ioOpen(const char* name, int flags, int mode) {
    if (!name) return ERROR;
    // The order decides who gets the name: flash volumes first, then serial channels, and the
    // host's file system takes what is left.
    if (!dosFsHostPath(name).empty()) return dosFsOpen(name, flags, mode);   // a mounted flash volume
    if (std::strncmp(name, "/tyCo/", 6) == 0) return ttyOpen(name);           // a serial channel
    const char* path = std::strcmp(name, NULL_DEVICE_NAME) == 0 ? "/dev/null" : name;
    int fd = ::open(path, flags | O_CLOEXEC, mode);
    return fd < 0 ? ERROR : fd;
}

STATUS ioGlobalStdSet(int stdFd, int fd) {
    if (stdFd < 0 || stdFd > 2 || fd < 0) return ERROR;
    HostLock g(ioMutex);
    globalStd[(size_t)stdFd] = fd;
    return OK;
}

int ioGlobalStdGet(int stdFd) {
    if (stdFd < 0 || stdFd > 2) return ERROR;
    HostLock g(ioMutex);
    return globalStd[(size_t)stdFd];
}

STATUS ioTaskStdSet(TASK_ID tid, int stdFd, int fd) {
    if (stdFd < 0 || stdFd > 2) return ERROR;
    if (tid == 0) tid = taskIdSelf();
    // Verified before ioMutex is taken, because taskIdVerify takes the kernel's lock.
    if (tid == 0 || taskIdVerify(tid) != OK) return ERROR;
    HostLock g(ioMutex);
    auto it = taskStd.find(tid);
    // -1 means "use the system's". Setting only descriptor 1 to 7 gives {-1, 7, -1}, so 0 and 2
    // keep following ioGlobalStdSet.
    if (it == taskStd.end()) it = taskStd.emplace(tid, std::array<int, 3>{-1, -1, -1}).first;
    it->second[(size_t)stdFd] = fd < 0 ? -1 : fd;
    return OK;
}

// The id is not verified: an unknown task, or a caller without a running kernel, simply gets the
// system's descriptor.
int ioTaskStdGet(TASK_ID tid, int stdFd) {
    if (stdFd < 0 || stdFd > 2) return ERROR;
    if (tid == 0) tid = taskIdSelf();
    HostLock g(ioMutex);
    auto it = taskStd.find(tid);
    if (it != taskStd.end() && it->second[(size_t)stdFd] >= 0) return it->second[(size_t)stdFd];
    return globalStd[(size_t)stdFd];
}

static int vfdprintf(int fd, const char* fmt, va_list ap) {
    char small[512];
    va_list ap2;
    // The first vsnprintf uses up ap, so a second pass for long text needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(ap2);
        return ERROR;
    }
    int r;
    // n excludes the terminating null: 511 characters still fit the small buffer, 512 take the
    // second pass.
    if ((size_t)n < sizeof small) {
        r = writeAll(fd, small, (size_t)n);
    } else {
        std::string big((size_t)n + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, ap2);
        r = writeAll(fd, big.data(), (size_t)n);
    }
    va_end(ap2);
    return r;
}

int fdprintf(int fd, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vfdprintf(fd, fmt, ap);
    va_end(ap);
    return r;
}

int stdPrintf(int stdFd, const char* fmt, ...) {
    int fd = ioTaskStdGet(0, stdFd);
    if (fd < 0) return ERROR;
    va_list ap;
    va_start(ap, fmt);
    int r = vfdprintf(fd, fmt, ap);
    va_end(ap);
    return r;
}

namespace kern {

// The queue is published before the task is spawned, as logTask reads logQueue only once. The
// kernel must already be running.
void iolibStart() {
    MSG_Q_ID q = msgQCreate(kLogQueueLen, (int)sizeof(LogMessage), MSG_Q_FIFO);
    {
        HostLock g(ioMutex);
        logQueue = q;
    }
    taskSpawn("tLogTask", kLogTaskPriority, 0, kLogTaskStack, logTask);
}

// Restores the starting values without closing any descriptor. With logQueue null, a later logMsg
// prints directly in its caller.
void iolibReset() {
    HostLock g(ioMutex);
    logQueue = nullptr;   // freed with the other kernel objects
    logFd = 2;
    globalStd = {0, 1, 2};
    taskStd.clear();
    lostMessages = 0;
    lostHandler = nullptr;
}

}  // namespace kern
