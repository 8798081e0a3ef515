// TCPIP[n]::host::port::SOCKET: a TCP stream.  A read ends at the
// termination character when it is enabled; bytes after it wait for the next
// read.  The exclusive lock is a lock file per resource (flock), so sessions
// of other programs on the same PC are kept out as well.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "upgrader/visa_session.h"

namespace visa {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

int connect_to(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// The lock file's name: the canonical resource with every character outside
// [A-Za-z0-9.-] written as _XX.
std::string lock_name(const Resource& resource) {
    std::string name;
    for (unsigned char c : resource.canonical()) {
        if (std::isalnum(c) || c == '.' || c == '-') {
            name += static_cast<char>(std::tolower(c));
        } else {
            static const char hex[] = "0123456789abcdef";
            name += '_';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name + ".lock";
}

class SocketSession final : public Session {
public:
    SocketSession(int fd, std::string lock_path) : fd_(fd), lock_path_(std::move(lock_path)) {}

    uint16_t interface_type() const override { return VI_INTF_TCPIP; }

    ViStatus lock(ViUInt32) override {
        if (lock_.get() >= 0) return VI_SUCCESS;
        Fd file(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) return VI_ERROR_SYSTEM_ERROR;
        if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? VI_ERROR_TMO : VI_ERROR_SYSTEM_ERROR;
        lock_.reset(file.release());
        return VI_SUCCESS;
    }

    ViStatus unlock() override {
        if (lock_.get() < 0) return VI_ERROR_SESN_NLOCKED;
        lock_.reset();
        return VI_SUCCESS;
    }

    ViStatus write(const uint8_t* data, std::size_t count, std::size_t* written) override {
        *written = 0;
        while (*written < count) {
            // Sent at once where the socket has room; waited for otherwise.
            ssize_t n = ::send(fd_.get(), data + *written, count - *written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                *written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) return VI_ERROR_CONN_LOST;
            pollfd p{fd_.get(), POLLOUT, 0};
            int ready = ::poll(&p, 1, poll_timeout(io.timeout_ms));
            if (ready == 0) return VI_ERROR_TMO;
        }
        return VI_SUCCESS;
    }

    ViStatus read(uint8_t* data, std::size_t count, std::size_t* got) override {
        *got = 0;
        for (;;) {
            if (auto done = take_pending(data, count, got)) return *done;
            // Never more from the socket than the read still has room for.
            pollfd p{fd_.get(), POLLIN, 0};
            int ready = ::poll(&p, 1, poll_timeout(io.timeout_ms));
            if (ready == 0) return VI_ERROR_TMO;
            if (ready < 0 && errno == EINTR) continue;
            std::size_t room = count - *got;
            pending_.resize(room);
            ssize_t n = ::recv(fd_.get(), pending_.data(), room, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) n = -2;
            if (n <= 0) {
                pending_.clear();
                if (n == -2) continue;
                return n == 0 ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
            }
            pending_.resize(static_cast<std::size_t>(n));
        }
    }

private:
    // Moves pending bytes into the read; the read's status once it is over.
    std::optional<ViStatus> take_pending(uint8_t* data, std::size_t count, std::size_t* got) {
        std::size_t used = 0;
        std::optional<ViStatus> done;
        while (used < pending_.size() && *got < count && !done) {
            uint8_t b = pending_[used++];
            data[(*got)++] = b;
            if (io.termchar_enabled && b == io.termchar) done = VI_SUCCESS_TERM_CHAR;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        if (!done && *got == count) done = VI_SUCCESS_MAX_CNT;
        return done;
    }

    Fd fd_;
    std::string lock_path_;
    Fd lock_;                       // the held lock file, -1 when unlocked
    std::vector<uint8_t> pending_;  // bytes received after the last read's end
};

}  // namespace

int poll_timeout(ViUInt32 ms) {
    if (ms == VI_TMO_INFINITE || ms > 0x7FFFFFFFu) return -1;
    return static_cast<int>(ms);
}

ViStatus open_socket_session(const Resource& resource, const Configuration& config, std::unique_ptr<Session>* out) {
    int fd = connect_to(resource.host, resource.port);
    if (fd < 0) return VI_ERROR_RSRC_NFOUND;
    *out = std::make_unique<SocketSession>(fd, config.lock_folder + "/" + lock_name(resource));
    return VI_SUCCESS;
}

}  // namespace visa
