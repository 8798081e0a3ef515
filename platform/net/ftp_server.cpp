#include "platform/net/ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/host_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int DATA_ACCEPT_TIMEOUT_MS = 10000;

struct Server {
    std::mutex mutex;
    int serverPriority = 200;
    int connectionPriority = 195;
    int connectionStack = 8192;
    int maxClients = 2;
    fs::path home;
    FtpLoginCheck check = nullptr;
    int listenFd = -1;
    bool debug = false;
    std::set<int> sessions;          // control sockets of open sessions
} server;

std::atomic<bool> running{false};

void debugLog(const char* what, const std::string& text) {
    if (server.debug) std::fprintf(stderr, "ftpd: %s %s\n", what, text.c_str());
}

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

bool reply(int fd, const std::string& text) {
    debugLog("<", text);
    std::string line = text + "\r\n";
    return writeAll(fd, line.data(), line.size());
}

// Reads one command line (CR LF or LF ended); false at end of connection.
bool readLine(int fd, std::string& pending, std::string& line) {
    for (;;) {
        auto nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (pending.size() > 4096) return false;
        char buffer[512];
        ssize_t n;
        {
            KernelBlockingScope io;
            n = ::recv(fd, buffer, sizeof buffer, 0);
        }
        if (n <= 0) return false;
        pending.append(buffer, size_t(n));
    }
}

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    size_t n = std::max(la, lb);
    unsigned diff = unsigned(la ^ lb);
    for (size_t i = 0; i < n; ++i) diff |= unsigned((i < la ? a[i] : 0) ^ (i < lb ? b[i] : 0));
    return diff == 0;
}

class Session {
public:
    Session(int fd) : fd_(fd) {}
    void run();

private:
    bool command(const std::string& verb, const std::string& arg);
    // The host path of a client path, or empty when it would leave the home.
    fs::path resolve(const std::string& arg, std::string* virtualPath = nullptr);
    int openData();
    void closePassive();
    void list(const std::string& arg, bool namesOnly);
    void retrieve(const std::string& arg);
    void store(const std::string& arg);

    int fd_;
    std::string user_;
    bool userGiven_ = false;
    bool loggedIn_ = false;
    std::string cwd_ = "/";
    int passiveFd_ = -1;
};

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

int Session::openData() {
    if (passiveFd_ < 0) return -1;
    pollfd p{passiveFd_, POLLIN, 0};
    int ready;
    {
        KernelBlockingScope io;
        ready = ::poll(&p, 1, DATA_ACCEPT_TIMEOUT_MS);
    }
    int data = -1;
    if (ready == 1) {
        KernelBlockingScope io;
        data = ::accept(passiveFd_, nullptr, nullptr);
    }
    closePassive();
    return data;
}

void Session::list(const std::string& arg, bool namesOnly) {
    std::string a = arg;
    if (!a.empty() && a[0] == '-') a.clear();   // options such as "-la" are ignored
    fs::path dir = resolve(a);
    std::error_code ec;
    if (dir.empty() || !fs::exists(dir, ec)) {
        closePassive();
        reply(fd_, "550 No such file or directory.");
        return;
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
    reply(fd_, "150 Opening data connection.");
    int data = openData();
    if (data < 0) {
        reply(fd_, "425 Can't open data connection.");
        return;
    }
    writeAll(data, text.data(), text.size());
    ::close(data);
    reply(fd_, "226 Transfer complete.");
}

void Session::retrieve(const std::string& arg) {
    fs::path file = resolve(arg);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) {
        closePassive();
        reply(fd_, "550 No such file.");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        closePassive();
        reply(fd_, "550 Can't open file.");
        return;
    }
    reply(fd_, "150 Opening data connection.");
    int data = openData();
    if (data < 0) {
        reply(fd_, "425 Can't open data connection.");
        return;
    }
    char buffer[8192];
    bool ok = true;
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0) ok = writeAll(data, buffer, size_t(in.gcount()));
    }
    ::close(data);
    reply(fd_, ok ? "226 Transfer complete." : "426 Transfer aborted.");
}

// The upload replaces the file only once all of it has arrived and is on the
// disk: an interrupted transfer, a full disk or a kill keeps the old file.
void Session::store(const std::string& arg) {
    fs::path file = resolve(arg);
    std::error_code ec;
    if (file.empty() || arg.empty() || fs::is_directory(file, ec) ||
        hostIsReplacementName(file.filename().string())) {
        closePassive();
        reply(fd_, "553 File name not allowed.");
        return;
    }
    HostFileReplacement out;
    int opened;
    {
        KernelBlockingScope io;
        opened = out.begin(file.string());
    }
    if (opened != 0) {
        closePassive();
        reply(fd_, "553 Can't create file.");
        return;
    }
    reply(fd_, "150 Opening data connection.");
    int data = openData();
    if (data < 0) {
        reply(fd_, "425 Can't open data connection.");
        return;
    }
    char buffer[8192];
    ssize_t n;
    for (;;) {
        KernelBlockingScope io;
        n = ::recv(data, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.write(buffer, size_t(n));   // a refusal sticks and fails the commit
    }
    ::close(data);
    if (n < 0) {
        out.abandon();
        reply(fd_, "426 Transfer aborted.");
        return;
    }
    int written;
    {
        KernelBlockingScope io;
        written = out.commit();
    }
    reply(fd_, written == 0 ? "226 Transfer complete." : "451 Write failed.");
}

bool Session::command(const std::string& verb, const std::string& arg) {
    if (verb == "QUIT") {
        reply(fd_, "221 Goodbye.");
        return false;
    }
    if (verb == "USER") {
        user_ = arg;
        userGiven_ = true;
        loggedIn_ = false;
        return reply(fd_, "331 Password required.");
    }
    if (verb == "PASS") {
        if (!userGiven_) return reply(fd_, "503 Login with USER first.");
        FtpLoginCheck check;
        {
            std::lock_guard<std::mutex> g(server.mutex);
            check = server.check;
        }
        loggedIn_ = check != nullptr && check(user_.c_str(), arg.c_str()) == OK;
        userGiven_ = false;
        return reply(fd_, loggedIn_ ? "230 User logged in." : "530 Login incorrect.");
    }
    if (!loggedIn_) return reply(fd_, "530 Please login with USER and PASS.");
    std::error_code ec;
    if (verb == "SYST") return reply(fd_, "215 UNIX Type: L8");
    if (verb == "NOOP") return reply(fd_, "200 OK.");
    if (verb == "TYPE") return reply(fd_, "200 Type set.");
    if (verb == "PWD" || verb == "XPWD") return reply(fd_, "257 \"" + cwd_ + "\" is the current directory.");
    if (verb == "CWD" || verb == "CDUP") {
        std::string v;
        fs::path dir = resolve(verb == "CDUP" ? ".." : arg, &v);
        if (verb == "CDUP" && cwd_ == "/") {
            dir = server.home;
            v = "/";
        }
        if (dir.empty() || !fs::is_directory(dir, ec)) return reply(fd_, "550 No such directory.");
        cwd_ = v;
        return reply(fd_, "250 Directory changed.");
    }
    if (verb == "PASV") {
        closePassive();
        sockaddr_in local{};
        socklen_t len = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        passiveFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = local;
        a.sin_port = 0;
        if (passiveFd_ < 0 || ::bind(passiveFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(passiveFd_, 1) != 0) {
            closePassive();
            return reply(fd_, "425 Can't open passive connection.");
        }
        len = sizeof a;
        ::getsockname(passiveFd_, reinterpret_cast<sockaddr*>(&a), &len);
        uint32_t h = ntohl(a.sin_addr.s_addr);
        uint16_t p = ntohs(a.sin_port);
        char b[96];
        std::snprintf(b, sizeof b, "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u).", h >> 24, (h >> 16) & 0xff,
                      (h >> 8) & 0xff, h & 0xff, p >> 8, p & 0xff);
        return reply(fd_, b);
    }
    if (verb == "LIST" || verb == "NLST") {
        list(arg, verb == "NLST");
        return true;
    }
    if (verb == "RETR") {
        retrieve(arg);
        return true;
    }
    if (verb == "STOR") {
        store(arg);
        return true;
    }
    if (verb == "SIZE") {
        fs::path f = resolve(arg);
        if (f.empty() || !fs::is_regular_file(f, ec)) return reply(fd_, "550 No such file.");
        return reply(fd_, "213 " + std::to_string(fs::file_size(f, ec)));
    }
    if (verb == "DELE") {
        fs::path f = resolve(arg);
        if (f.empty() || arg.empty() || !fs::is_regular_file(f, ec) || !fs::remove(f, ec))
            return reply(fd_, "550 Can't delete file.");
        return reply(fd_, "250 File deleted.");
    }
    if (verb == "MKD" || verb == "XMKD") {
        std::string v;
        fs::path d = resolve(arg, &v);
        if (d.empty() || arg.empty() || !fs::create_directory(d, ec)) return reply(fd_, "550 Can't create directory.");
        return reply(fd_, "257 \"" + v + "\" created.");
    }
    if (verb == "RMD" || verb == "XRMD") {
        std::string v;
        fs::path d = resolve(arg, &v);
        if (d.empty() || v == "/" || !fs::is_directory(d, ec) || !fs::remove(d, ec))
            return reply(fd_, "550 Can't remove directory.");
        return reply(fd_, "250 Directory removed.");
    }
    return reply(fd_, "502 Command not implemented.");
}

void Session::run() {
    reply(fd_, "220 FTP server ready.");
    std::string pending, line;
    while (readLine(fd_, pending, line)) {
        auto space = line.find(' ');
        std::string verb = line.substr(0, space);
        std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        debugLog(">", verb == "PASS" ? "PASS ****" : line);
        if (!command(verb, arg)) break;
    }
    closePassive();
}

int sessionTask(long fd, long, long, long, long, long, long, long, long, long) {
    struct Closer {
        int fd;
        ~Closer() {
            {
                std::lock_guard<std::mutex> g(server.mutex);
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
            std::lock_guard<std::mutex> g(server.mutex);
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
            std::lock_guard<std::mutex> g(server.mutex);
            full = int(server.sessions.size()) >= server.maxClients || !running;
            if (!full) server.sessions.insert(fd);
        }
        if (full) {
            reply(fd, "421 Too many connections, try again later.");
            ::close(fd);
            continue;
        }
        if (taskSpawn("tFtpdServ", server.connectionPriority, 0, server.connectionStack, sessionTask, fd) == ERROR) {
            std::lock_guard<std::mutex> g(server.mutex);
            server.sessions.erase(fd);
            ::close(fd);
        }
    }
}

}  // namespace

void ftpdConfigure(int serverPriority, int connectionPriority, int connectionStack, int maxClients) {
    std::lock_guard<std::mutex> g(server.mutex);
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
    std::lock_guard<std::mutex> g(server.mutex);
    server.home = fs::canonical(host, ec);
    return ec ? ERROR : OK;
}

void ftpdLoginInstall(FtpLoginCheck check) {
    std::lock_guard<std::mutex> g(server.mutex);
    server.check = check;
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
        std::lock_guard<std::mutex> g(server.mutex);
        server.listenFd = fd;
        priority = server.serverPriority;
    }
    running = true;
    if (taskSpawn("tFtpdTask", priority, 0, stackSize, serverTask) == ERROR) {
        running = false;
        std::lock_guard<std::mutex> g(server.mutex);
        server.listenFd = -1;
        ::close(fd);
        return ERROR;
    }
    return OK;
}

STATUS ftpdDelete() {
    if (!running.exchange(false)) return ERROR;
    std::lock_guard<std::mutex> g(server.mutex);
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
