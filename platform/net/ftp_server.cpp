#include "platform/net/ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/host_file.h"
#include "platform/thread_safety.h"

namespace fs = std::filesystem;

namespace {

constexpr int DATA_ACCEPT_SECONDS = 10;   // for the client to open the data connection
constexpr size_t MAX_PENDING = 4096;      // the longest command line, and the bytes held before a line end
constexpr unsigned char IAC = 255;
constexpr uint64_t DROP_LIMIT = 1u << 20;  // bytes of a refused upload read at least

// The server's settings and sessions.  The home folder, the connections'
// priority and stack and the debug flag are set before the server starts and
// read without the lock.
struct Server {
    HostMutex mutex;
    int serverPriority DUO_GUARDED_BY(mutex) = 200;
    int connectionPriority = 195;
    int connectionStack = 8192;
    int maxClients DUO_GUARDED_BY(mutex) = 2;
    fs::path home;
    FtpLoginCheck check DUO_GUARDED_BY(mutex) = nullptr;
    FtpLoginRefusal refusal DUO_GUARDED_BY(mutex) = nullptr;
    FtpdLimits limits DUO_GUARDED_BY(mutex);
    int listenFd DUO_GUARDED_BY(mutex) = -1;
    bool debug = false;
    std::set<int> sessions DUO_GUARDED_BY(mutex);   // control sockets of open sessions
    // The bytes of the home folder's files, uploads under way included: a
    // running total, so that each received chunk is checked at once.  It is
    // counted afresh when an upload starts with none under way (files the
    // instrument itself writes there are seen then).
    uint64_t homeUsed DUO_GUARDED_BY(mutex) = 0;
    int uploads DUO_GUARDED_BY(mutex) = 0;   // uploads under way
} server;

std::atomic<bool> running{false};

void debugLog(const char* what, const std::string& text) {
    if (server.debug) std::fprintf(stderr, "ftpd: %s %s\n", what, text.c_str());
}

int ticksOf(int seconds) { return seconds * sysClkRateGet(); }

bool writeAll(int fd, const char* data, size_t size) {
    KernelBlockingScope io;
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    size_t n = std::max(la, lb);
    unsigned diff = unsigned(la ^ lb);
    for (size_t i = 0; i < n; ++i) diff |= unsigned((i < la ? a[i] : 0) ^ (i < lb ? b[i] : 0));
    return diff == 0;
}

// The bytes of the regular files under `dir` (uploads under way included).
uint64_t folderBytes(const fs::path& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) total += it->file_size(ec);
    }
    return total;
}

// The room the home folder's files take away from what it may hold.
void homeFreed(uint64_t bytes) {
    HostLock g(server.mutex);
    server.homeUsed -= std::min(server.homeUsed, bytes);
}

// An upload's part of the running total: the bytes it has received, and
// the file it replaces, whose room goes back once the upload is kept.  Its
// end gives back what it took unless the upload was kept.
class HomeShare {
public:
    explicit HomeShare(uint64_t replaced) : replaced_(replaced) {
        HostLock g(server.mutex);
        if (server.uploads++ == 0) server.homeUsed = folderBytes(server.home);
    }
    ~HomeShare() {
        HostLock g(server.mutex);
        --server.uploads;
        const uint64_t back = kept_ ? replaced_ : taken_;
        server.homeUsed -= std::min(server.homeUsed, back);
    }
    HomeShare(const HomeShare&) = delete;
    HomeShare& operator=(const HomeShare&) = delete;

    // Takes `bytes` more unless the folder would then hold more than
    // `limit` (0: no limit) beyond the room of the file replaced.
    bool take(uint64_t bytes, uint64_t limit) {
        HostLock g(server.mutex);
        if (limit != 0 && server.homeUsed + bytes > limit + replaced_) return false;
        server.homeUsed += bytes;
        taken_ += bytes;
        return true;
    }
    void keep() { kept_ = true; }

private:
    uint64_t replaced_;
    uint64_t taken_ = 0;
    bool kept_ = false;
};

// A time limit of a session: a kernel watchdog whose routine marks it run
// out and wakes the session's waits through an event descriptor.
struct Alarm {
    WDOG_ID wd = nullptr;
    std::atomic<bool> rang{false};
    int wakeFd = -1;

    static void ring(long self) {
        auto* a = reinterpret_cast<Alarm*>(self);
        a->rang = true;
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(a->wakeFd, &one, sizeof one);
    }
    // Runs out `seconds` from now (0: never).  A cancelled watchdog's routine
    // has run to its end or never will, so `rang` is reset safely.
    void set(int seconds) {
        wdCancel(wd);
        rang = false;
        if (seconds > 0) wdStart(wd, ticksOf(seconds), ring, reinterpret_cast<long>(this));
    }
    void clear() {
        wdCancel(wd);
        rang = false;
    }
};

class Session {
public:
    explicit Session(int fd);
    // A kernel call ends a task deleted or abandoned meanwhile: it may
    // unwind from here.
    ~Session() noexcept(false);
    void run();

private:
    enum class Read { Line, TooLong, Gone, LoginTimeout, IdleTimeout };
    enum class Woken { Ready, Control, Expired, Failed };
    enum class Heard { Nothing, Abort, Gone };
    enum class End { Done, Failed, Stalled, Aborted, ControlGone, Refused };

    bool reply(const std::string& text);
    Read readLine(std::string& line);
    bool takeLine(std::string& line);
    Woken wait(int fd, short events, bool watchControl, std::initializer_list<const Alarm*> alarms);
    Heard listenToControl();
    // Waits until the data connection can move bytes again (`events`),
    // arming the stall limit at the first wait since bytes last moved.
    // False, with `end` set, when the transfer is over (stalled, aborted,
    // control connection gone, failed).
    bool awaitData(int data, short events, bool& armed, End& end);
    bool command(const std::string& verb, const std::string& arg);
    bool login(const std::string& password);
    // The host path of a client path, or empty when it would leave the home.
    fs::path resolve(const std::string& arg, std::string* virtualPath = nullptr);
    bool samePeer(int data) const;
    int openData(End& end);
    void closePassive();
    End sendData(int data, const std::function<size_t(char*, size_t)>& next);
    // Reports the end of a transfer; false when the session is over.
    bool finish(End end);
    bool list(const std::string& arg, bool namesOnly);
    bool retrieve(const std::string& arg);
    bool store(const std::string& arg);

    int fd_;
    FtpdLimits limits_;
    int wakeFd_;
    Alarm login_, idle_, data_;
    std::string pending_;
    bool dropping_ = false;   // the rest of a line too long, up to its end
    std::string user_;
    bool userGiven_ = false;
    bool loggedIn_ = false;
    int refusedLogins_ = 0;
    std::string cwd_ = "/";
    int passiveFd_ = -1;
};

Session::Session(int fd) : fd_(fd), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    {
        HostLock g(server.mutex);
        limits_ = server.limits;
    }
    for (Alarm* a : {&login_, &idle_, &data_}) {
        a->wd = wdCreate();
        a->wakeFd = wakeFd_;
    }
    // The urgent byte that clients send with ABOR stays in the command stream.
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
}

Session::~Session() noexcept(false) {
    closePassive();
    struct WakeCloser {
        int fd;
        ~WakeCloser() { ::close(fd); }
    } wakeCloser{wakeFd_};   // after the alarms, which write to it
    for (Alarm* a : {&login_, &idle_, &data_}) wdDelete(a->wd);
}

// A final reply starts the wait for the next command: the idle limit counts
// from here (the login limit from the greeting).
bool Session::reply(const std::string& text) {
    debugLog("<", text);
    if (text[0] != '1') idle_.set(limits_.idleSeconds);
    std::string line = text + "\r\n";
    return writeAll(fd_, line.data(), line.size());
}

// Waits until `fd` is ready for `events`, the control connection has bytes
// (watchControl) or one of `alarms` has rung.
Session::Woken Session::wait(int fd, short events, bool watchControl, std::initializer_list<const Alarm*> alarms) {
    for (;;) {
        pollfd p[3] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        int r;
        {
            KernelBlockingScope io;
            r = ::poll(p, watchControl ? 3 : 2, -1);
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            return Woken::Failed;
        }
        if (p[0].revents != 0) return Woken::Ready;
        if (watchControl && p[2].revents != 0) return Woken::Control;
        if (p[1].revents != 0) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        for (const Alarm* a : alarms)
            if (a->rang) return Woken::Expired;
    }
}

// One command line out of the bytes received (CR LF or LF ended); the
// Telnet commands a client sends before ABOR (IAC IP, IAC DM) are dropped.
bool Session::takeLine(std::string& line) {
    auto nl = pending_.find('\n');
    if (nl == std::string::npos) return false;
    std::string raw = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    line.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (static_cast<unsigned char>(raw[i]) == IAC) {
            ++i;
            if (i < raw.size() && static_cast<unsigned char>(raw[i]) == IAC) line += raw[i];
            continue;
        }
        line += raw[i];
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// A line longer than MAX_PENDING is dropped up to its end and answered 500
// ("TooLong"); the session goes on.
Session::Read Session::readLine(std::string& line) {
    while (!takeLine(line)) {
        if (pending_.size() > MAX_PENDING) {
            pending_.clear();
            dropping_ = true;
        }
        Woken w = wait(fd_, POLLIN, false, {&login_, &idle_});
        if (w == Woken::Expired) return login_.rang ? Read::LoginTimeout : Read::IdleTimeout;
        if (w != Woken::Ready) return Read::Gone;
        char buffer[512];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Read::Gone;
        if (n > 0) pending_.append(buffer, size_t(n));
    }
    if (!dropping_ && line.size() <= MAX_PENDING) return Read::Line;
    dropping_ = false;
    return Read::TooLong;
}

// Bytes on the control connection during a transfer: an ABOR among them (the
// lines before it are dropped with it), or the client's leaving.  Other
// commands wait for the end of the transfer.
Session::Heard Session::listenToControl() {
    char buffer[512];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Heard::Gone;
    if (n > 0) pending_.append(buffer, size_t(n));
    std::string kept, line;
    while (takeLine(line)) {
        std::string verb = line.substr(0, line.find(' '));
        std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (verb == "ABOR") return Heard::Abort;   // the lines before it go with the transfer
        kept += line + "\r\n";
    }
    pending_.insert(0, kept);
    return pending_.size() > MAX_PENDING ? Heard::Gone : Heard::Nothing;
}

fs::path Session::resolve(const std::string& arg, std::string* virtualPath) {
    std::string path = arg.empty() ? cwd_ : (arg[0] == '/' ? arg : cwd_ + "/" + arg);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return {};   // would climb out of the home
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string v = "/";
    fs::path host = server.home;
    for (size_t k = 0; k < parts.size(); ++k) {
        v += (k ? "/" : "") + parts[k];
        host /= parts[k];
    }
    // Symbolic links must not lead out of the home.
    std::error_code ec;
    fs::path real = fs::weakly_canonical(host, ec);
    if (ec) return {};
    fs::path root = fs::weakly_canonical(server.home, ec);
    auto rel = real.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return {};
    if (virtualPath) *virtualPath = v;
    return real;
}

void Session::closePassive() {
    if (passiveFd_ >= 0) ::close(passiveFd_);
    passiveFd_ = -1;
}

// A data connection from another address than the client's would hand the
// client's file to whoever connects first.
bool Session::samePeer(int data) const {
    sockaddr_in control{}, other{};
    socklen_t lc = sizeof control, lo = sizeof other;
    return ::getpeername(fd_, reinterpret_cast<sockaddr*>(&control), &lc) == 0 &&
           ::getpeername(data, reinterpret_cast<sockaddr*>(&other), &lo) == 0 &&
           control.sin_family == AF_INET && other.sin_family == AF_INET &&
           control.sin_addr.s_addr == other.sin_addr.s_addr;
}

// The client's data connection, non-blocking, or -1 with `end` telling why.
int Session::openData(End& end) {
    end = End::Failed;
    if (passiveFd_ < 0) return -1;
    data_.set(DATA_ACCEPT_SECONDS);
    int data = -1;
    while (data < 0) {
        Woken w = wait(passiveFd_, POLLIN, true, {&data_});
        if (w == Woken::Control) {
            Heard h = listenToControl();
            if (h == Heard::Nothing) continue;
            end = h == Heard::Abort ? End::Aborted : End::ControlGone;
            break;
        }
        if (w != Woken::Ready) break;
        int c = ::accept4(passiveFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) continue;
        if (samePeer(c)) {
            data = c;
        } else {
            debugLog("refused", "a data connection from another address");
            ::close(c);
        }
    }
    data_.clear();
    closePassive();
    return data;
}

// Sends what `next` gives until it gives nothing.  The control connection is
// watched meanwhile; a client that takes no byte for the stall limit loses
// the transfer.
Session::End Session::sendData(int data, const std::function<size_t(char*, size_t)>& next) {
    char buffer[16384];
    size_t have = 0, sent = 0;
    bool armed = false;
    End end = End::Done;
    for (;;) {
        if (sent == have) {
            have = next(buffer, sizeof buffer);
            sent = 0;
            if (have == 0) break;
        }
        ssize_t n = ::send(data, buffer + sent, have - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            armed = false;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            end = End::Failed;
            break;
        }
        if (!awaitData(data, POLLOUT, armed, end)) break;
    }
    data_.clear();
    return end;
}

bool Session::awaitData(int data, short events, bool& armed, End& end) {
    if (!armed) data_.set(limits_.dataStallSeconds);
    armed = true;
    Woken w = wait(data, events, true, {&data_});
    if (w == Woken::Expired) {
        end = End::Stalled;
        return false;
    }
    if (w == Woken::Control) {
        Heard h = listenToControl();
        if (h == Heard::Nothing) return true;
        end = h == Heard::Abort ? End::Aborted : End::ControlGone;
        return false;
    }
    if (w == Woken::Failed) {
        end = End::Failed;
        return false;
    }
    return true;
}

bool Session::finish(End end) {
    switch (end) {
    case End::Done: return reply("226 Transfer complete.");
    case End::Failed: return reply("426 Connection closed; transfer aborted.");
    case End::Stalled: return reply("426 Data connection stalled; transfer aborted.");
    case End::Aborted:
        return reply("426 Transfer aborted.") && reply("226 Abort successful.");
    case End::Refused: return reply("552 Exceeded storage allocation.");
    case End::ControlGone: return false;
    }
    return false;
}

bool Session::list(const std::string& arg, bool namesOnly) {
    std::string a = arg;
    if (!a.empty() && a[0] == '-') a.clear();   // options such as "-la" are ignored
    fs::path dir = resolve(a);
    std::error_code ec;
    if (dir.empty() || !fs::exists(dir, ec)) {
        closePassive();
        return reply("550 No such file or directory.");
    }
    std::string text;
    auto line = [&](const fs::directory_entry& e) {
        std::string name = e.path().filename().string();
        if (hostIsReplacementName(name)) return;   // an upload or a save under way
        if (namesOnly) {
            text += name + "\r\n";
            return;
        }
        bool isDir = e.is_directory(ec);
        uintmax_t size = isDir ? 0 : e.file_size(ec);
        char b[512];
        std::snprintf(b, sizeof b, "%s 1 user group %12ju Jan  1 00:00 %s\r\n", isDir ? "drwxr-xr-x" : "-rw-r--r--",
                      size, name.c_str());
        text += b;
    };
    if (fs::is_directory(dir, ec)) {
        for (const auto& e : fs::directory_iterator(dir, ec)) line(e);
    } else {
        line(fs::directory_entry(dir));
    }
    if (!reply("150 Opening data connection.")) return false;
    End end;
    int data = openData(end);
    if (data < 0) return end == End::Failed ? reply("425 Can't open data connection.") : finish(end);
    size_t at = 0;
    end = sendData(data, [&](char* b, size_t size) {
        size_t n = std::min(size, text.size() - at);
        std::memcpy(b, text.data() + at, n);
        at += n;
        return n;
    });
    ::close(data);
    return finish(end);
}

bool Session::retrieve(const std::string& arg) {
    fs::path file = resolve(arg);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) {
        closePassive();
        return reply("550 No such file.");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        closePassive();
        return reply("550 Can't open file.");
    }
    if (!reply("150 Opening data connection.")) return false;
    End end;
    int data = openData(end);
    if (data < 0) return end == End::Failed ? reply("425 Can't open data connection.") : finish(end);
    bool readFailed = false;
    end = sendData(data, [&](char* b, size_t size) {
        in.read(b, std::streamsize(size));
        readFailed = in.bad();
        return size_t(in.gcount());
    });
    ::close(data);
    return finish(end == End::Done && readFailed ? End::Failed : end);
}

// The upload replaces the file only once all of it has arrived and is on the
// disk: an interrupted transfer, a full disk, a full flash folder or a kill
// keeps the old file.
bool Session::store(const std::string& arg) {
    fs::path file = resolve(arg);
    std::error_code ec;
    if (file.empty() || arg.empty() || fs::is_directory(file, ec) ||
        hostIsReplacementName(file.filename().string())) {
        closePassive();
        return reply("553 File name not allowed.");
    }
    // The file replaced gives its room back.
    uint64_t replaced = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
    if (ec) replaced = 0;
    HostFileReplacement out;
    int opened;
    {
        KernelBlockingScope io(HostCall::Bounded);
        opened = out.begin(file.string());
    }
    if (opened != 0) {
        closePassive();
        return reply("553 Can't create file.");
    }
    if (!reply("150 Opening data connection.")) return false;
    End end;
    int data = openData(end);
    if (data < 0) return end == End::Failed ? reply("425 Can't open data connection.") : finish(end);
    HomeShare share(replaced);
    std::vector<char> buffer(65536);
    bool armed = false;
    // After a refusal the rest of the upload is read and dropped, so that the
    // client gets to read the reply, up to a bound.
    bool overLimit = false, writeRefused = false;
    uint64_t dropped = 0;
    const uint64_t dropLimit = std::max<uint64_t>(limits_.homeBytes, DROP_LIMIT);
    end = End::Done;
    for (;;) {
        ssize_t n = ::recv(data, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            armed = false;
            if (overLimit || writeRefused) {
                dropped += uint64_t(n);
                if (dropped > dropLimit) break;
                continue;
            }
            // The flash folder holds so much and no more.
            if (!share.take(uint64_t(n), limits_.homeBytes)) {
                overLimit = true;
                out.abandon();
                continue;
            }
            int refused;
            {
                KernelBlockingScope io(HostCall::Bounded);
                refused = out.write(buffer.data(), size_t(n));
            }
            writeRefused = refused != 0;   // the refusal sticks and fails the commit
            continue;
        }
        if (n == 0) break;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            end = End::Failed;
            break;
        }
        if (!awaitData(data, POLLIN, armed, end)) break;
    }
    data_.clear();
    ::close(data);
    if (end == End::Done && overLimit) end = End::Refused;
    if (end != End::Done) {
        out.abandon();
        return finish(end);
    }
    int written;
    {
        KernelBlockingScope io(HostCall::Bounded);
        written = out.commit();
    }
    if (written == 0) share.keep();
    return reply(written == 0 ? "226 Transfer complete." : "451 Write failed.");
}

// A refused login is answered only after the delay, and the connection is
// closed after the last try: guessing costs time and connections.
bool Session::login(const std::string& password) {
    FtpLoginCheck check;
    FtpLoginRefusal refusal;
    {
        HostLock g(server.mutex);
        check = server.check;
        refusal = server.refusal;
    }
    loggedIn_ = check != nullptr && check(user_.c_str(), password.c_str()) == OK;
    userGiven_ = false;
    if (loggedIn_) {
        login_.clear();
        refusedLogins_ = 0;
        return reply("230 User logged in.");
    }
    if (limits_.failedLoginDelaySeconds > 0) taskDelay(ticksOf(limits_.failedLoginDelaySeconds));
    if (limits_.loginTries > 0 && ++refusedLogins_ >= limits_.loginTries) {
        reply("421 Too many failed logins, closing control connection.");
        return false;
    }
    const char* why = refusal != nullptr ? refusal() : nullptr;
    return reply(std::string("530 ") + (why != nullptr ? why : "Login incorrect."));
}

bool Session::command(const std::string& verb, const std::string& arg) {
    if (verb == "QUIT") {
        reply("221 Goodbye.");
        return false;
    }
    if (verb == "USER") {
        user_ = arg;
        userGiven_ = true;
        loggedIn_ = false;
        return reply("331 Password required.");
    }
    if (verb == "PASS") {
        if (!userGiven_) return reply("503 Login with USER first.");
        return login(arg);
    }
    if (!loggedIn_) return reply("530 Please login with USER and PASS.");
    std::error_code ec;
    if (verb == "ABOR") return reply("225 No transfer to abort.");
    if (verb == "SYST") return reply("215 UNIX Type: L8");
    if (verb == "NOOP") return reply("200 OK.");
    if (verb == "TYPE") return reply("200 Type set.");
    if (verb == "PWD" || verb == "XPWD") return reply("257 \"" + cwd_ + "\" is the current directory.");
    if (verb == "CWD" || verb == "CDUP") {
        std::string v;
        fs::path dir = resolve(verb == "CDUP" ? ".." : arg, &v);
        if (verb == "CDUP" && cwd_ == "/") {
            dir = server.home;
            v = "/";
        }
        if (dir.empty() || !fs::is_directory(dir, ec)) return reply("550 No such directory.");
        cwd_ = v;
        return reply("250 Directory changed.");
    }
    if (verb == "PASV") {
        closePassive();
        sockaddr_in local{};
        socklen_t len = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        passiveFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a = local;
        a.sin_port = 0;
        if (passiveFd_ < 0 || ::bind(passiveFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(passiveFd_, 4) != 0) {
            closePassive();
            return reply("425 Can't open passive connection.");
        }
        len = sizeof a;
        ::getsockname(passiveFd_, reinterpret_cast<sockaddr*>(&a), &len);
        uint32_t h = ntohl(a.sin_addr.s_addr);
        uint16_t p = ntohs(a.sin_port);
        char b[96];
        std::snprintf(b, sizeof b, "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u).", h >> 24, (h >> 16) & 0xff,
                      (h >> 8) & 0xff, h & 0xff, p >> 8, p & 0xff);
        return reply(b);
    }
    if (verb == "LIST" || verb == "NLST") return list(arg, verb == "NLST");
    if (verb == "RETR") return retrieve(arg);
    if (verb == "STOR") return store(arg);
    if (verb == "SIZE") {
        fs::path f = resolve(arg);
        if (f.empty() || !fs::is_regular_file(f, ec)) return reply("550 No such file.");
        return reply("213 " + std::to_string(fs::file_size(f, ec)));
    }
    if (verb == "DELE") {
        fs::path f = resolve(arg);
        if (f.empty() || arg.empty() || !fs::is_regular_file(f, ec)) return reply("550 Can't delete file.");
        uint64_t size = fs::file_size(f, ec);
        if (ec || !fs::remove(f, ec)) return reply("550 Can't delete file.");
        homeFreed(size);
        return reply("250 File deleted.");
    }
    if (verb == "MKD" || verb == "XMKD") {
        std::string v;
        fs::path d = resolve(arg, &v);
        if (d.empty() || arg.empty() || !fs::create_directory(d, ec)) return reply("550 Can't create directory.");
        return reply("257 \"" + v + "\" created.");
    }
    if (verb == "RMD" || verb == "XRMD") {
        std::string v;
        fs::path d = resolve(arg, &v);
        if (d.empty() || v == "/" || !fs::is_directory(d, ec) || !fs::remove(d, ec))
            return reply("550 Can't remove directory.");
        return reply("250 Directory removed.");
    }
    return reply("502 Command not implemented.");
}

void Session::run() {
    login_.set(limits_.loginSeconds);
    reply("220 FTP server ready.");
    std::string line;
    for (;;) {
        Read r = readLine(line);
        if (r == Read::LoginTimeout) {
            reply("421 Login time limit reached, closing control connection.");
            break;
        }
        if (r == Read::IdleTimeout) {
            reply("421 Idle time limit reached, closing control connection.");
            break;
        }
        if (r == Read::TooLong) {
            if (!reply("500 Command line too long.")) break;
            continue;
        }
        if (r != Read::Line) break;
        idle_.clear();   // a command under way is not idle
        auto space = line.find(' ');
        std::string verb = line.substr(0, space);
        std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        debugLog(">", verb == "PASS" ? "PASS ****" : line);
        if (!command(verb, arg)) break;
    }
}

int sessionTask(long fd, long, long, long, long, long, long, long, long, long) {
    struct Closer {
        int fd;
        ~Closer() {
            {
                HostLock g(server.mutex);
                server.sessions.erase(fd);
            }
            ::close(fd);
        }
    } closer{int(fd)};
    Session(int(fd)).run();
    return 0;
}

int serverTask(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        int listenFd;
        {
            HostLock g(server.mutex);
            listenFd = server.listenFd;
        }
        if (listenFd < 0) return 0;
        int fd;
        {
            KernelBlockingScope io;
            fd = ::accept(listenFd, nullptr, nullptr);
        }
        if (fd < 0) {
            if (!running) return 0;
            continue;
        }
        bool full;
        {
            HostLock g(server.mutex);
            full = int(server.sessions.size()) >= server.maxClients || !running;
            if (!full) server.sessions.insert(fd);
        }
        if (full) {
            std::string line = "421 Too many connections, try again later.\r\n";
            writeAll(fd, line.data(), line.size());
            ::close(fd);
            continue;
        }
        if (taskSpawn("tFtpdServ", server.connectionPriority, 0, server.connectionStack, sessionTask, fd) == ERROR) {
            HostLock g(server.mutex);
            server.sessions.erase(fd);
            ::close(fd);
        }
    }
}

}  // namespace

void ftpdConfigure(int serverPriority, int connectionPriority, int connectionStack, int maxClients) {
    HostLock g(server.mutex);
    server.serverPriority = serverPriority;
    server.connectionPriority = connectionPriority;
    server.connectionStack = connectionStack;
    server.maxClients = maxClients;
}

STATUS ftpdHomeDirSet(const char* path) {
    if (path == nullptr) return ERROR;
    std::string p(path);
    fs::path host;
    if (p == "/tffs" || p.rfind("/tffs/", 0) == 0) host = fs::path(hostStatePath("tffs")) / p.substr(std::min<size_t>(p.size(), 6));
    else return ERROR;
    std::error_code ec;
    fs::create_directories(host, ec);
    if (!fs::is_directory(host, ec)) return ERROR;
    HostLock g(server.mutex);
    server.home = fs::canonical(host, ec);
    return ec ? ERROR : OK;
}

void ftpdLimitsSet(const FtpdLimits& limits) {
    HostLock g(server.mutex);
    server.limits = limits;
}

void ftpdLoginInstall(FtpLoginCheck check, FtpLoginRefusal refusal) {
    HostLock g(server.mutex);
    server.check = check;
    server.refusal = refusal;
}

STATUS ftpdStart(int port, int stackSize) {
    if (running) return ERROR;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return ERROR;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(hostPort(port)));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return ERROR;
    }
    int priority;
    {
        HostLock g(server.mutex);
        server.listenFd = fd;
        priority = server.serverPriority;
    }
    running = true;
    if (taskSpawn("tFtpdTask", priority, 0, stackSize, serverTask) == ERROR) {
        running = false;
        HostLock g(server.mutex);
        server.listenFd = -1;
        ::close(fd);
        return ERROR;
    }
    return OK;
}

STATUS ftpdDelete() {
    if (!running.exchange(false)) return ERROR;
    HostLock g(server.mutex);
    if (server.listenFd >= 0) {
        ::shutdown(server.listenFd, SHUT_RDWR);
        ::close(server.listenFd);
        server.listenFd = -1;
    }
    for (int fd : server.sessions) ::shutdown(fd, SHUT_RDWR);
    return OK;
}

void ftpdDebug(bool on) { server.debug = on; }
bool ftpdRunning() { return running; }

// Exposed to the login checks of this platform's callers.
bool ftpdSameSecret(const char* a, const char* b) { return sameSecret(a, b); }
