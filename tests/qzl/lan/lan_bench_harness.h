// A bench for the LAN servers: a stand-in for the framework's remote objects
// (connect callback with a client limit per server) that runs a scripted
// parser task per connection, and loopback clients.  The kernel runs on the
// real clock: the transport waits on host sockets with host-time limits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/lan/telsock.h"
#include "tests/support/free_ports.h"

namespace lanbench {

constexpr const char* IDN = "LABS,PM-TEST,0001,1.00";
constexpr int PARSER_PRIORITY = 130;
constexpr int LONG_COMMAND_TICKS = 300;  // "LONG" runs for 3 s

struct Lab;

// One connection as the framework would keep it.
struct Connection {
    Lab* lab = nullptr;
    Drvr_Handle* handle = nullptr;
    bool telnet = false;
    std::string got;  // data characters the parser read
    std::atomic<int> dcas{0};
    std::atomic<uint64_t> dcasTick{0};
    std::atomic<uint64_t> longEndTick{0};
    std::atomic<bool> ended{false};
};

// A server's remote object: the client limit and the live count.  The
// counts change in the server's tasks while a test reads them (a task that
// computes may run beside the test's own): atomic.
struct Remote {
    Lab* lab = nullptr;
    bool telnet = false;
    std::atomic<int> limit{1};
    std::atomic<int> live{0};
    std::atomic<int> refused{0};
    std::atomic<int> disconnects{0};
    std::atomic<uint64_t> lastDisconnectTick{0};
};

struct Lab {
    Remote raw, tel;
    std::vector<Connection*> connections;
    SEM_ID events = nullptr;  // given on every change a test may wait for
    std::atomic<int> parsersRunning{0};
    std::vector<std::string> errors;
    Inet_Telnet_Sockets_Server_Handle* rawServer = nullptr;
    Inet_Telnet_Sockets_Server_Handle* telServer = nullptr;

    void signal() { semGive(events); }
};

inline void onError(Qzl_Int32, Qzl_Int32, const char* text, Qzl_Boolean, void* ctx) {
    static_cast<Connection*>(ctx)->lab->errors.push_back(text);
}

inline void onDcas(void* ctx) {
    auto* c = static_cast<Connection*>(ctx);
    c->dcas++;
    c->dcasTick = tickGet64();
    c->lab->signal();
}

inline void answer(STREAM* s, const std::string& text) {
    s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>(text.data()), static_cast<Qzl_Int32>(text.size()));
    s->vectors->putChar(s, 0x100);
}

// The scripted parser: one line at a time.
inline void runCommand(Connection* c, STREAM* s, const std::string& line) {
    Drvr_IoWord eom[2] = {Ioc_EOM_PARSED, 0};
    s->vectors->control(s, eom);
    if (line == "*IDN?") {
        answer(s, IDN);
    } else if (line == "LONG") {
        taskDelay(LONG_COMMAND_TICKS);
        c->longEndTick = tickGet64();
        answer(s, "DONE");
    } else if (line == "SRQ") {
        s->vectors->spollEnSet(s, 0x20);
        s->vectors->spollSet(s, 0x20);
        s->vectors->spollClear(s, 0x20);
    } else if (line == "PORT?") {
        Drvr_IoWord io[2] = {Ios_SOCKETS_PORTNO, 0};
        answer(s, std::to_string(s->vectors->status(s, io)));
    } else if (line == "HOST?") {
        Drvr_IoWord a[2] = {Ios_HOSTNAME, 0}, b[2] = {Ios_IPADDR, 0};
        const char* host = reinterpret_cast<const char*>(s->vectors->status(s, a));
        const char* ip = reinterpret_cast<const char*>(s->vectors->status(s, b));
        answer(s, std::string(host ? host : "-") + "," + (ip ? ip : "-"));
    } else if (line == "CRTEXT?") {
        answer(s, "a\rb");
    } else if (line == "BIG?") {
        // 16 MB: more than the sockets hold while the client does not read.
        static const std::string chunk(64 * 1024, 'x');
        for (int i = 0; i < 256; ++i)
            s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>(chunk.data()),
                                 static_cast<Qzl_Int32>(chunk.size()));
        s->vectors->putChar(s, 0x100);
    } else if (line.rfind("PROMPT ", 0) == 0) {
        std::string text = line.substr(7);
        Drvr_IoWord io[2] = {Ioc_TELNET_PROMPT, reinterpret_cast<Drvr_IoWord>(text.c_str())};
        s->vectors->control(s, io);
    } else if (line.rfind("ECHO ", 0) == 0) {
        Drvr_IoWord io[2] = {Ioc_TELNET_ECHO_MODE, std::atoi(line.c_str() + 5)};
        s->vectors->control(s, io);
        Drvr_IoWord q[2] = {Ios_TELNET_ECHO_MODE, 0};
        answer(s, "MODE " + std::to_string(s->vectors->status(s, q)));
    }
}

inline int parserEntry(long arg, long, long, long, long, long, long, long, long, long) {
    auto* c = reinterpret_cast<Connection*>(arg);
    Drvr_Handle* d = c->handle;
    d->registerFunction(d, "ErrorNotify", onError, c);
    d->registerFunction(d, "DCASNotify", onDcas, c);
    STREAM* s = &d->stream;
    std::string line;
    for (;;) {
        LEX_CHAR ch = s->getChar(s);
        if (ch == LEX_EOF) break;
        if (ch == LEX_DCAS) {
            Drvr_IoWord io[2] = {Ioc_RELEASE_ERROR, 0};
            s->vectors->control(s, io);
            line.clear();
            continue;
        }
        if (ch == LEX_OVERFLOW) {
            c->got += '!';  // a line dropped for its length
            continue;
        }
        if (!lex_isData(ch) && ch != LEX_NL_END) continue;
        if (ch == '\n' || ch == LEX_NL_END) {
            c->got += '\n';
            runCommand(c, s, line);
            line.clear();
        } else {
            c->got += static_cast<char>(ch);
            line += static_cast<char>(ch);
        }
    }
    s->vectors->close(s);
    c->ended = true;
    c->lab->parsersRunning--;
    c->lab->signal();
    return 0;
}

inline Qzl_Int32 onConnect(Drvr_Handle* h, Qzl_Boolean connected, void* ctx) {
    auto* r = static_cast<Remote*>(ctx);
    Lab* lab = r->lab;
    if (!connected) {
        r->live--;
        r->disconnects++;
        r->lastDisconnectTick = tickGet64();
        lab->signal();
        return 0;
    }
    if (r->live >= r->limit) {
        r->refused++;
        lab->signal();
        return DRVR_ERR_OUT_OF_RESOURCES;
    }
    auto* c = new Connection;
    c->lab = lab;
    c->handle = h;
    c->telnet = r->telnet;
    lab->connections.push_back(c);
    r->live++;
    lab->parsersRunning++;
    taskSpawn("tParse", PARSER_PRIORITY, 0, 64 * 1024, parserEntry, reinterpret_cast<long>(c));
    lab->signal();
    return 0;
}

// Waits for `done` to hold; the guard only stops a broken test from hanging.
template <class F>
bool waitFor(Lab& lab, F done, int guardMs = 20000) {
    uint64_t end = tickGet64() + static_cast<uint64_t>(guardMs) * sysClkRateGet() / 1000;
    while (!done()) {
        if (tickGet64() >= end) return done();
        semTake(lab.events, sysClkRateGet() / 10);
    }
    return true;
}

// A port offset with the servers' ports and the first control ports free.
inline int freePortOffset() {
    return ::freePortOffset({5000, 5001, 5002, 5003, 5004, 5024, 5025, 5026, 5027, 5100});
}

// ---- a bare server's listener ----------------------------------------------------

// A listener on a free loopback port, its address in `bound`; -1 on failure.
inline int listenOnLoopback(sockaddr_in* bound) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    *bound = sockaddr_in{};
    bound->sin_family = AF_INET;
    bound->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *bound;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(bound), sizeof *bound) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(bound), &len) != 0 || ::listen(s, 1) != 0) {
        if (s >= 0) ::close(s);
        return -1;
    }
    return s;
}

// ---- clients (plain host sockets; a task calls them in a KernelBlockingScope) -------

inline int connectTo(int hostPortNumber, const char* from = "127.0.0.1") {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval guard{20, 0};  // a guard against a hang, not a timing
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(hostPortNumber));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

inline bool sendAll(int s, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(s, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until `buffer` holds `n` bytes; false on end of stream or guard.
inline bool recvSome(int s, std::string& buffer, std::size_t n) {
    char chunk[4096];
    while (buffer.size() < n) {
        ssize_t got = ::recv(s, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// Takes everything up to and including `end` from the stream.
inline std::string readUntil(int s, std::string& pending, const std::string& end) {
    char chunk[4096];
    for (;;) {
        std::size_t at = pending.find(end);
        if (at != std::string::npos) {
            std::string out = pending.substr(0, at + end.size());
            pending.erase(0, at + end.size());
            return out;
        }
        ssize_t got = ::recv(s, chunk, sizeof chunk, 0);
        if (got <= 0) {
            std::string out = pending;
            pending.clear();
            return out + "<closed>";
        }
        pending.append(chunk, static_cast<std::size_t>(got));
    }
}

// True when the peer closes the connection (end of stream or reset).
inline bool closedByPeer(int s) {
    char c;
    ssize_t n = ::recv(s, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

}  // namespace lanbench
