// Serial channels on pseudo-terminals.  Both ends are in raw mode on the
// host; the line mode and the XON/XOFF flow control of the channel are kept
// here, so that every byte written reaches the other end unchanged and the
// kernel knows how many bytes are on their way: a writer counts its bytes
// into the reader's `pending` and gives the reader's semaphore, and a reader
// with bytes pending takes them from the host holding the CPU (they are in
// the host's buffer already), so no clock moves while a line is in transit.
#include "platform/tty.h"
#include "platform/tty_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/iolib.h"

namespace {

constexpr char XON = 0x11;
constexpr char XOFF = 0x13;
constexpr int kTransitGuardMs = 5000;   // bytes counted as sent always arrive well before

struct TtyEnd {
    int fd = -1;                      // what this end reads from and writes to
    SEM_ID avail = nullptr;           // given by the other end after it wrote
    std::atomic<long> pending{0};     // bytes the other end wrote, still in the host's buffer
    std::string buffer;               // bytes taken from the host, not yet delivered
    std::atomic<bool> cancel{false};
    std::atomic<bool> txStopped{false};
    SEM_ID txResume = nullptr;        // given when an XON arrives
    std::atomic<int> options{OPT_RAW};
    std::mutex readMutex;             // guards buffer and the taking of pending bytes
    std::mutex writeMutex;            // writes are not interleaved
    TtyEnd* peer = nullptr;
};

}  // namespace

struct TtyMaster {
    std::string name;
    std::string slavePath;
    uint64_t session = 0;
    int baud = 9600;
    TtyEnd master;
    TtyEnd slave;
};

namespace {

std::mutex devicesMutex;   // the devices by name and by the slave end's descriptor
std::map<std::string, std::unique_ptr<TtyMaster>>& devices() {
    static auto* d = new std::map<std::string, std::unique_ptr<TtyMaster>>;
    return *d;
}
std::map<int, TtyMaster*>& slaveFds() {
    static auto* m = new std::map<int, TtyMaster*>;
    return *m;
}

void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

void closeDevice(TtyMaster* d) {
    for (auto it = slaveFds().begin(); it != slaveFds().end();) {
        if (it->second == d) {
            ::close(it->first);
            it = slaveFds().erase(it);
        } else {
            ++it;
        }
    }
    if (d->master.fd >= 0) ::close(d->master.fd);
    if (d->slave.fd >= 0) ::close(d->slave.fd);
}

// A fresh pseudo-terminal for this kernel session.  Called under devicesMutex.
TtyMaster* createDevice(const std::string& name) {
    auto d = std::make_unique<TtyMaster>();
    d->name = name;
    d->session = kernelSession();
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return nullptr;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0) {
        ::close(m);
        return nullptr;
    }
    char path[128] = {};
    if (::ptsname_r(m, path, sizeof path) != 0) {
        ::close(m);
        return nullptr;
    }
    d->slavePath = path;
    // The slave end this layer writes through (the firmware's own descriptors
    // are opened on the same device); it keeps the device open meanwhile.
    int s = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s < 0) {
        ::close(m);
        return nullptr;
    }
    makeRaw(s);
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    d->master.fd = m;
    d->slave.fd = s;
    d->master.peer = &d->slave;
    d->slave.peer = &d->master;
    for (TtyEnd* e : {&d->master, &d->slave}) {
        e->avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        e->txResume = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }
    auto& slot = devices()[name];
    if (slot) closeDevice(slot.get());   // the earlier session's; its kernel objects are gone
    slot = std::move(d);
    return slot.get();
}

TtyMaster* deviceFor(const std::string& name) {
    std::lock_guard<std::mutex> g(devicesMutex);
    auto it = devices().find(name);
    if (it != devices().end() && it->second->session == kernelSession()) return it->second.get();
    return createDevice(name);
}

TtyMaster* deviceOfFd(int fd) {
    std::lock_guard<std::mutex> g(devicesMutex);
    auto it = slaveFds().find(fd);
    if (it == slaveFds().end() || it->second->session != kernelSession()) return nullptr;
    return it->second;
}

// Takes from the host the bytes counted as pending; they are in the host's
// buffer, so this holds the CPU (the clock does not move meanwhile).  True
// when an XON came: the caller gives txResume once it has let go of
// readMutex.
bool takePending(TtyEnd* e) {
    bool resumed = false;
    char chunk[512];
    int waitedMs = 0;
    while (e->pending.load() > 0) {
        ssize_t n = ::read(e->fd, chunk, sizeof chunk);
        if (n > 0) {
            e->pending -= n;
            const bool tandem = (e->options.load() & OPT_TANDEM) != 0;
            for (ssize_t i = 0; i < n; ++i) {
                if (tandem && chunk[i] == XOFF) {
                    e->txStopped = true;
                } else if (tandem && chunk[i] == XON) {
                    e->txStopped = false;
                    resumed = true;
                } else {
                    e->buffer.push_back(chunk[i]);
                }
            }
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd p{e->fd, POLLIN, 0};
        if (waitedMs >= kTransitGuardMs) break;
        ::poll(&p, 1, 10);
        waitedMs += 10;
    }
    if (e->pending.load() > 0) e->pending = 0;   // lost on the host: nothing more will come
    return resumed;
}

// Delivers what the caller may have now: a line in line mode, any bytes in
// raw mode.  0 when there is nothing to deliver yet.
size_t deliver(TtyEnd* e, char* out, size_t max, bool line) {
    if (e->buffer.empty() || max == 0) return 0;
    size_t n = 0;
    if (line) {
        size_t lf = e->buffer.find('\n');
        if (lf != std::string::npos) n = std::min(lf + 1, max);
        else if (e->buffer.size() >= max) n = max;
        else return 0;
    } else {
        n = std::min(e->buffer.size(), max);
    }
    std::memcpy(out, e->buffer.data(), n);
    e->buffer.erase(0, n);
    return n;
}

// No kernel call is made while a host mutex of this file is held: a task
// switched out holding one would stop the next task that wants it on the
// host, holding the CPU.
int readEnd(TtyEnd* e, char* out, size_t max, bool line) {
    if (max == 0) return 0;
    for (;;) {
        bool took, resumed = false;
        {
            std::lock_guard<std::mutex> g(e->readMutex);
            if (size_t n = deliver(e, out, max, line); n > 0) return int(n);
            if (e->cancel.exchange(false)) return ERROR;
            took = e->pending.load() > 0;
            if (took) resumed = takePending(e);
        }
        if (resumed) semGive(e->txResume);
        if (!took && semTake(e->avail, WAIT_FOREVER) != OK) return ERROR;
    }
}

int writeEnd(TtyEnd* e, const char* data, size_t n) {
    if ((e->options.load() & OPT_TANDEM) != 0) {
        while (e->txStopped.load()) {
            if (semTake(e->txResume, WAIT_FOREVER) != OK) return ERROR;
        }
    }
    {
        std::lock_guard<std::mutex> g(e->writeMutex);   // lines of two writers do not interleave
        size_t done = 0;
        int waitedMs = 0;
        while (done < n) {
            ssize_t w = ::write(e->fd, data + done, n - done);
            if (w > 0) {
                done += size_t(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EINTR) return ERROR;
            // The host's buffer is full: the other end does not read.
            if (waitedMs >= kTransitGuardMs) return ERROR;
            pollfd p{e->fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            waitedMs += 10;
        }
        e->peer->pending += long(n);
    }
    semGive(e->peer->avail);
    return int(n);
}

void flushEnd(TtyEnd* e) {
    bool resumed;
    {
        std::lock_guard<std::mutex> g(e->readMutex);
        resumed = takePending(e);
        e->buffer.clear();
    }
    if (resumed) semGive(e->txResume);
}

}  // namespace

// ---- firmware side ----------------------------------------------------------------

int ttyOpen(const char* name) {
    TtyMaster* d = deviceFor(name);
    if (d == nullptr) return ERROR;
    int fd = ::open(d->slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ERROR;
    d->slave.cancel = false;   // a cancel that met no read (its reader had ended) is not the new user's
    std::lock_guard<std::mutex> g(devicesMutex);
    slaveFds()[fd] = d;
    return fd;
}

int ioRead(int fd, char* buffer, size_t maxBytes) {
    if (TtyMaster* d = deviceOfFd(fd)) {
        return readEnd(&d->slave, buffer, maxBytes, (d->slave.options.load() & OPT_LINE) != 0);
    }
    KernelBlockingScope waiting;
    ssize_t n = ::read(fd, buffer, maxBytes);
    return n < 0 ? ERROR : int(n);
}

int ioWrite(int fd, const char* buffer, size_t nBytes) {
    if (TtyMaster* d = deviceOfFd(fd)) return writeEnd(&d->slave, buffer, nBytes);
    KernelBlockingScope waiting;
    ssize_t n = ::write(fd, buffer, nBytes);
    return n < 0 ? ERROR : int(n);
}

int ioIoctl(int fd, int function, long arg) {
    TtyMaster* d = deviceOfFd(fd);
    if (d == nullptr) return ERROR;
    switch (function) {
    case FIOSETOPTIONS: d->slave.options = int(arg); return OK;
    case FIOGETOPTIONS: return d->slave.options.load();
    case FIOBAUDRATE:
        if (arg < 50 || arg > 115200) return ERROR;
        d->baud = int(arg);
        return OK;
    case FIOFLUSH: flushEnd(&d->slave); return OK;
    case FIOCANCEL:
        d->slave.cancel = true;
        semGive(d->slave.avail);
        return OK;
    default: return ERROR;
    }
}

STATUS ioClose(int fd) {
    {
        std::lock_guard<std::mutex> g(devicesMutex);
        slaveFds().erase(fd);
    }
    return ::close(fd) == 0 ? OK : ERROR;
}

// ---- host side --------------------------------------------------------------------

TtyMaster* ttyMasterGet(const char* name) { return deviceFor(name); }

int ttyMasterReadLine(TtyMaster* m, char* buffer, size_t maxBytes) {
    return readEnd(&m->master, buffer, maxBytes, true);
}

int ttyMasterWrite(TtyMaster* m, const char* buffer, size_t nBytes) { return writeEnd(&m->master, buffer, nBytes); }

size_t ttyMasterUnread(TtyMaster* m) {
    std::lock_guard<std::mutex> g(m->slave.readMutex);
    return size_t(std::max(0L, m->slave.pending.load())) + m->slave.buffer.size();
}

void ttyMasterCancel(TtyMaster* m) {
    m->master.cancel = true;
    semGive(m->master.avail);
}

std::string ttyMasterSlavePath(TtyMaster* m) { return m->slavePath; }
