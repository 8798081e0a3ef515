/*
 * Serves a text protocol on a Unix socket and carries out each line as a call on the one
 * GpibController. Bytes gather in serve() until a line feed completes a line;
 * gpibEndpointCommand() splits that line into words, run() checks them and makes the call, and the
 * answer goes back before the next line is looked at. While a call waits on the bus, the
 * controller looks in through clientGone(), so a client that leaves ends its own request. The
 * listening descriptor is shared between the task and gpibEndpointStop(), and -1 in it tells the
 * task to end.
 */
#include "platform/gpib_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/gpib_bus.h"
#include "platform/kernel.h"
#include "platform/unix_listener.h"

namespace {

constexpr size_t kMaxLine = 65536;        // a longer line is refused whole
// The line limit can be met first: 32768 bytes written as hex digits take 65536 characters, which
// leaves no room for the command word. Plain quoted text, at one character a byte, can reach the
// full count.
constexpr size_t kMaxData = 32768;        // bytes a write or cmd carries
constexpr size_t kMaxRead = 1 << 20;      // bytes a read may ask for
constexpr size_t kDefaultRead = 65536;
constexpr int kMaxWaitMs = 600000;
constexpr int kDefaultWaitMs = 10000;

GpibController controller;   // used by the endpoint's task alone

// ---- the line's words ------------------------------------------------------------------------
// Splits on blanks; a quoted word keeps its blanks and escapes.
bool words(const std::string& line, std::vector<std::string>* out) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        size_t start = i;
        if (line[i] == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // word. A backslash at the very end moves i past the line, which counts as
            // unterminated.
            for (++i; i < line.size() && line[i] != '"'; ++i)
                if (line[i] == '\\') ++i;
            if (i >= line.size()) return false;   // unterminated quote
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        }
        // The word keeps its quotes, because data() tells text from hex digits by them.
        out->push_back(line.substr(start, i - start));
    }
    // A blank line gives true with no words, so the caller has to test for an empty list before it
    // uses the first word.
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Data: "quoted text" with \n \r \t \\ \" \xHH, or hex digits (0x optional).
bool data(const std::string& w, std::string* out) {
    // A refusal can leave part of the bytes in `out`; only a true result makes them usable. Empty
    // quotes are valid data of no bytes, while an empty hex word is refused.
    out->clear();
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
        const size_t end = w.size() - 1;   // the closing quote
        for (size_t i = 1; i < end; ++i) {
            if (w[i] != '\\') {
                out->push_back(w[i]);
                continue;
            }
            if (i + 1 >= end) return false;
            switch (w[++i]) {
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case '\\': out->push_back('\\'); break;
            case '"': out->push_back('"'); break;
            case 'x':
                // Here i stands on the x, and both digits must lie before the closing quote. For
                // \x1B the digits give 1 * 16 + 11 = 27.
                if (i + 2 >= end || hexDigit(w[i + 1]) < 0 || hexDigit(w[i + 2]) < 0) return false;
                out->push_back(static_cast<char>(hexDigit(w[i + 1]) * 16 + hexDigit(w[i + 2])));
                i += 2;
                break;
            default: return false;
            }
        }
        return out->size() <= kMaxData;
    }
    // The prefix is skipped before the digits are paired: 0x0D0A and 0d0a both give the bytes 13
    // and 10, and an odd count of digits is refused.
    size_t start = w.rfind("0x", 0) == 0 || w.rfind("0X", 0) == 0 ? 2 : 0;
    if ((w.size() - start) % 2 != 0 || w.size() == start) return false;
    for (size_t i = start; i < w.size(); i += 2) {
        int hi = hexDigit(w[i]), lo = hexDigit(w[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return out->size() <= kMaxData;
}

// Takes decimal digits alone, so a sign or a 0x is refused. `out` is written only on success,
// which leaves run()'s defaults standing when an argument is absent.
bool number(const std::string& w, long lo, long hi, long* out) {
    if (w.empty() || w.size() > 10) return false;
    long v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Writes bytes in the form data() reads back. The \x escape has exactly two digits, so a digit
// that follows is not drawn into it: the bytes 0x1B 0x41 become \x1BA. The loop variable is
// unsigned so that bytes from 0x80 up land in the escape branch instead of comparing as negative.
std::string quoted(const std::string& bytes) {
    std::string q = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n') q += "\\n";
        else if (c == '\r') q += "\\r";
        else if (c == '\t') q += "\\t";
        else if (c == '\\') q += "\\\\";
        else if (c == '"') q += "\\\"";
        else if (c < 0x20 || c >= 0x7F) {
            char h[5];
            std::snprintf(h, sizeof h, "\\x%02X", c);
            q += h;
        } else {
            q.push_back(static_cast<char>(c));
        }
    }
    return q + "\"";
}

std::string hexByte(uint8_t b) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", b);
    return t;
}

// The call passed as the argument has finished before the body runs, so error() is read after it.
std::string result(bool ok) { return ok ? "OK" : "ERR " + controller.error(); }

// Needs at least one word. Each branch tests the word count and parses its arguments before it
// touches the bus, so a known command with a wrong argument falls through to the last line like an
// unknown one.
std::string run(const std::vector<std::string>& w) {
    const std::string& op = w[0];
    const size_t n = w.size();
    long a = 0, max = long(kDefaultRead), ms = kDefaultWaitMs;
    auto address = [&](size_t i) { return n > i && number(w[i], 0, 30, &a); };
    std::string bytes;
    if (op == "ifc" && n == 1) return result(controller.ifc());
    if (op == "ren" && n == 2 && (w[1] == "0" || w[1] == "1")) {
        controller.ren(w[1] == "1");
        return "OK";
    }
    if (op == "write" && (n == 3 || (n == 4 && w[3] == "noeoi")) && address(1) && data(w[2], &bytes))
        return result(controller.write(int(a), bytes, n == 3));
    // Both trailing arguments are optional: "read 5" asks for up to 65536 bytes within 10000 ms. A
    // wait of 0 is accepted, a size of 0 is not.
    if (op == "read" && n >= 2 && n <= 4 && address(1) && (n < 3 || number(w[2], 1, long(kMaxRead), &max)) &&
        (n < 4 || number(w[3], 0, kMaxWaitMs, &ms))) {
        GpibRead r = controller.read(int(a), size_t(max), int(ms));
        // Running out of time is not an error here: the bytes received so far are answered with OK
        // and the word TIMEOUT. Only an error text from the controller gives ERR.
        if (!controller.error().empty()) return "ERR " + controller.error();
        const char* end = r.end == GpibEnd::End ? "END" : r.end == GpibEnd::Count ? "COUNT" : "TIMEOUT";
        return "OK " + quoted(r.data) + " " + end;
    }
    if (op == "spoll" && n == 2 && address(1)) {
        uint8_t sb = 0;
        if (!controller.spoll(int(a), &sb)) return "ERR " + controller.error();
        return "OK " + hexByte(sb);
    }
    if (op == "srq" && n == 1) return controller.srq() ? "OK 1" : "OK 0";
    if (op == "ppoll" && n == 1) return "OK " + hexByte(controller.ppoll());
    if (op == "clear" && n == 2 && address(1)) return result(controller.clear(int(a)));
    if (op == "dcl" && n == 1) return result(controller.dcl());
    if (op == "trigger" && n == 2 && address(1)) return result(controller.trigger(int(a)));
    if (op == "llo" && n == 1) return result(controller.llo());
    if (op == "gtl" && n == 2 && address(1)) return result(controller.gtl(int(a)));
    if (op == "cmd" && n == 2 && data(w[1], &bytes))
        return result(controller.command(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    if (op == "listeners" && n == 1) {
        std::string s = "OK";
        for (int l : controller.listeners()) s += " " + std::to_string(l);
        return s;
    }
    return "ERR bad request";
}

// ---- the socket ------------------------------------------------------------------------------
std::string socketPath;
std::atomic<int> listenFd{-1};
TASK_ID serverTask = 0;

// send() may take only part of the line, so the rest is sent in further rounds. MSG_NOSIGNAL turns
// a closed peer into a false return instead of a SIGPIPE, which by default ends the process.
bool sendLine(int fd, const std::string& s) {
    std::string line = s + "\n";
    size_t off = 0;
    while (off < line.size()) {
        ssize_t k;
        {
            KernelBlockingScope io;
            k = ::send(fd, line.data() + off, line.size() - off, MSG_NOSIGNAL);
        }
        if (k <= 0) return false;
        off += size_t(k);
    }
    return true;
}

// The connection has to be accepted even to refuse it; left in the queue, it would make each later
// poll return at once.
void refuseBusy(int listener) {
    int other = ::accept(listener, nullptr, nullptr);
    if (other < 0) return;
    const char busy[] = "ERR busy\n";
    (void)::send(other, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(other);
}

// Whether the client has gone (its end closed), from what poll found.
bool going(int client, short revents) {
    if (revents & (POLLHUP | POLLERR)) return true;
    char c;
    // End of stream shows as readable with 0 bytes. MSG_PEEK leaves a waiting byte in place for
    // serve() to read.
    return (revents & POLLIN) && ::recv(client, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Whether the client has gone, looked at while a request waits on the bus:
// a request it left ends at once.  A client that comes meanwhile is told
// that the endpoint is busy, unless the served one has gone: that one is
// the next.
bool clientGone(int client, int listener) {
    pollfd fds[2] = {{client, POLLIN, 0}, {listener, POLLIN, 0}};
    if (::poll(fds, 2, 0) <= 0) return false;
    if (going(client, fds[0].revents)) return true;
    if (fds[1].revents & POLLIN) refuseBusy(listener);
    return false;
}

// Serves one client until it goes; a second is refused meanwhile.
void serve(int client, int listener) {
    std::string pending;
    bool discarding = false;   // inside a line that was too long
    char buf[4096];
    for (;;) {
        size_t nl;
        // One recv() may bring several lines; they are answered in order before the socket is read
        // again.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (discarding) {
                discarding = false;
                if (!sendLine(client, "ERR line too long")) return;
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!sendLine(client, gpibEndpointCommand(line))) return;
        }
        // No line feed is left in `pending` here, so this is one unfinished line. Its bytes are
        // dropped to bound the memory, and the refusal waits until its line feed arrives. A
        // complete line over the limit is refused by gpibEndpointCommand() instead.
        if (pending.size() > kMaxLine) {
            pending.clear();
            discarding = true;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {listener, POLLIN, 0}};
        int ready;
        {
            KernelBlockingScope waiting;
            ready = ::poll(fds, 2, -1);
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A client that comes as this one goes is the next one, not refused.
        if ((fds[1].revents & POLLIN) && !going(client, fds[0].revents)) refuseBusy(listener);
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t k;
        {
            KernelBlockingScope io;
            k = ::recv(client, buf, sizeof buf, 0);
        }
        if (k <= 0) return;
        if (!discarding)
            pending.append(buf, size_t(k));
        else if (const void* p = std::memchr(buf, '\n', size_t(k))) {
            size_t at = size_t(static_cast<const char*>(p) - buf);
            // The line feed put in front stands for the end of the dropped line: the loop above
            // finds it, answers the error once and goes on with the bytes behind it.
            pending.assign("\n");
            pending.append(buf + at + 1, size_t(k) - at - 1);
        }
    }
}

int serverEntry(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        int listener = listenFd.load();
        if (listener < 0) return 0;
        int client;
        {
            KernelBlockingScope waiting;
            client = ::accept(listener, nullptr, nullptr);
        }
        if (client < 0) {
            if (listenFd.load() < 0) return 0;
            continue;
        }
        controller.setGiveUp([client, listener] { return clientGone(client, listener); });
        serve(client, listener);
        // Taken back before the descriptor is closed, as the callback holds its number and the
        // system may give that number to another file.
        controller.setGiveUp(nullptr);
        ::close(client);
        controller.release();   // a controller switched off: ATN and REN go
    }
}

}  // namespace

std::string gpibEndpointCommand(const std::string& line) {
    if (line.size() > kMaxLine) return "ERR line too long";
    std::vector<std::string> w;
    if (!words(line, &w) || w.empty()) return "ERR bad request";
    return run(w);
}

bool gpibEndpointStart(const std::string& path) {
    int fd = unixListenerMake(path, "GPIB controller");
    if (fd < 0) return false;
    socketPath = path;
    // Set before the task starts, since serverEntry() ends at once when it finds -1.
    listenFd = fd;
    serverTask = taskSpawn("tGpibCtl", 254, 0, 65536, serverEntry);   // below every firmware task
    return serverTask != 0 && serverTask != ERROR;
}

void gpibEndpointStop() {
    // The -1 must be in place before shutdown() wakes the waiting accept(), because the task then
    // reads it to tell a stop from a failed accept. A second call gets -1 here and closes nothing.
    int fd = listenFd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    if (!socketPath.empty()) ::unlink(socketPath.c_str());
    socketPath.clear();
}
