// The I/O library on loopback peers of the test's own: a TCP server for
// SOCKET resources and a GPIB controller endpoint speaking its line
// protocol.
#include "upgrader/visa.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "upgrader/instrument_search.h"

using namespace visa;

namespace {

// A peer: `serve` gets each accepted connection (its number, from 0) on a
// thread of its own, until the listener is closed.
class Peer {
public:
    // The thread is started in the body, not in the initialiser list, because it uses mutex_ and
    // connections_, which are declared after thread_ and would not exist yet.
    Peer(int listener, std::function<void(int, int)> serve) : listener_(listener), serve_(std::move(serve)) {
        thread_ = std::thread([this] {
            for (int n = 0;; ++n) {
                // Blocks until a client comes; it fails once the destructor has shut the listener
                // down, and that ends the loop.
                int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                std::lock_guard<std::mutex> hold(mutex_);
                // The new thread owns fd and closes it when serve_ returns, so a serve function
                // that returns at once hangs up on its client.
                connections_.emplace_back([this, fd, n] {
                    serve_(fd, n);
                    ::close(fd);
                });
            }
        });
    }
    // Shutting the listener down wakes the blocked accept, which a close alone need not do. The
    // destructor then waits for the serve functions, and those here end when their client hangs
    // up, so clients must be closed first. The tests declare Library after the peer and so destroy
    // it before.
    ~Peer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        // With the accepting thread joined nobody adds to connections_ any more, so it is walked
        // without the mutex.
        for (auto& t : connections_) t.join();
    }

private:
    int listener_;
    std::function<void(int, int)> serve_;
    std::thread thread_;
    std::mutex mutex_;  // guards connections_
    std::vector<std::thread> connections_;
};

// The port is left at 0, so the kernel picks a free one and getsockname tells which; tests running
// side by side cannot collide. The caller owns the returned descriptor, which Peer closes.
int tcp_listener(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    ::listen(fd, 4);
    return fd;
}

// The socket file of an earlier run would make bind fail, hence the unlink first.
int unix_listener(const std::string& path) {
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copies one byte less than the field holds; the zeroed structure supplies the terminator.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 4);
    return fd;
}

// Reads byte by byte so that nothing after the LF is taken from the next line. The LF is dropped,
// and a closed connection gives whatever had come, usually an empty string, which Endpoint::serve
// takes as the end.
std::string read_line(int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
}

// MSG_NOSIGNAL turns a write to a client that has gone into an error; otherwise SIGPIPE would end
// the whole test program.
void send_text(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Configures the library and opens a resource manager for one test's scope. The destructor closes
// the manager before it puts an empty configuration back, so that the next test does not inherit
// this one's endpoints.
struct Library {
    explicit Library(Configuration c) {
        // Keeps the lock files in the test's temporary folder.
        c.lock_folder = testing::TempDir();
        configure(std::move(c));
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    }
    ~Library() {
        viClose(rm);
        configure({});
    }
    ViSession open(const std::string& resource) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS) << resource;
        return vi;
    }
    ViSession rm = VI_NULL;
};

// Returns just the bytes received. The status is handed back separately because a successful read
// has several codes, which tell whether it ended at the termination character, at the full count
// or at END.
std::string read_text(ViSession vi, ViUInt32 count, ViStatus* status) {
    std::string data(count, '\0');
    ViUInt32 got = 0;
    *status = viRead(vi, data.data(), count, &got);
    data.resize(got);
    return data;
}

TEST(SocketSession, ReadsEndAtTheTermCharAndAtTheReadsSize) {
    uint16_t port = 0;
    Peer peer(tcp_listener(&port), [](int fd, int) {
        // All three parts go out in one send, so bytes that arrive behind a termination character
        // have to be kept for the next read.
        send_text(fd, "+1\n+22\nabcdefgh");
        read_line(fd);  // until the client goes
    });
    Library lib({});
    ViSession vi = lib.open("TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET");
    uint16_t type = 0;
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    // The loop below sets this attribute again for each read.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    struct {
        ViUInt32 count;
        bool termchar;
        const char* data;
        ViStatus status;
    } reads[] = {
        {256, true, "+1\n", VI_SUCCESS_TERM_CHAR},
        {256, true, "+22\n", VI_SUCCESS_TERM_CHAR},
        {3, false, "abc", VI_SUCCESS_MAX_CNT},
        {5, false, "defgh", VI_SUCCESS_MAX_CNT},
    };
    for (const auto& r : reads) {
        viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, r.termchar ? VI_TRUE : VI_FALSE);
        ViStatus s = 0;
        EXPECT_EQ(read_text(vi, r.count, &s), r.data);
        EXPECT_EQ(s, r.status) << r.data;
    }
    // The stream is now used up and the peer keeps the connection open, so this read can only time
    // out; 50 ms keeps the test short.
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 50);
    ViStatus s = 0;
    EXPECT_EQ(read_text(vi, 10, &s), "");
    EXPECT_EQ(s, VI_ERROR_TMO);
    viClose(vi);
}

TEST(SocketSession, ALockHeldElsewhereTimesOut) {
    uint16_t port = 0;
    Peer peer(tcp_listener(&port), [](int fd, int) { read_line(fd); });
    Library lib({});
    std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
    ViSession first = lib.open(resource);
    // The lock time-out of 0 means that viLock does not wait: a lock held by another session gives
    // VI_ERROR_TMO at once. Two sessions of the same process exclude each other just as two
    // programs do.
    ASSERT_EQ(viLock(first, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    ViSession second = VI_NULL;
    // The peer serves one connection at a time; the lock is the library's.
    ASSERT_EQ(viOpen(lib.rm, resource.c_str(), VI_NO_LOCK, 0, &second), VI_SUCCESS);
    EXPECT_EQ(viLock(second, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_TMO);
    EXPECT_EQ(viUnlock(first), VI_SUCCESS);
    EXPECT_EQ(viLock(second, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    viClose(first);
    viClose(second);
}

// A controller endpoint that records its requests; the first client is
// served, later ones get "ERR busy" while `busy` is set.
struct Endpoint {
    explicit Endpoint(const std::string& path)
        : peer(unix_listener(path), [this](int fd, int n) { serve(fd, n); }) {}

    // Runs on the connection's thread; n is the connection's number, so number 0 is served even
    // while busy is set.
    void serve(int fd, int n) {
        if (n > 0 && busy) {
            send_text(fd, "ERR busy\n");
            return;
        }
        for (std::string line; !(line = read_line(fd)).empty();) {
            {
                // The request is recorded before its answer is sent, so a client that has its
                // answer finds the request in taken().
                std::lock_guard<std::mutex> hold(mutex);
                requests.push_back(line);
            }
            // The reply text travels quoted, with its LF written as a backslash and an n, and END
            // says that the message is complete. The library has to undo the quoting: the test
            // reads "+0" and a real LF.
            if (line.rfind("read", 0) == 0) send_text(fd, "OK \"+0\\n\" END\n");
            else if (line == "listeners") send_text(fd, "OK 15 22\n");
            else if (line == "srq") send_text(fd, "OK 0\n");
            else send_text(fd, "OK\n");
        }
    }

    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> hold(mutex);
        return requests;
    }

    std::mutex mutex;  // guards requests
    std::vector<std::string> requests;
    std::atomic<bool> busy = false;
    // Declared last on purpose: its thread uses the members above, so they must exist before it
    // starts, and it is destroyed, its threads joined, before they are.
    Peer peer;
};

TEST(GpibSession, EoiGoesWithTheLastByteOnlyWhenSendEndIsSet) {
    std::string path = testing::TempDir() + "/gpib_end";
    Endpoint endpoint(path);
    // The pair {0, path} ties GPIB board 0 to the endpoint's socket.
    Library lib({{}, {{0, path}}, {}});
    ViSession vi = lib.open("GPIB0::15::INSTR");
    ASSERT_EQ(viLock(vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    // The header is 22 characters long, "#5" standing for the five digits of 40000, so the message
    // has 40022 bytes, too many for one write request.
    std::string block = "DIAG:UPD:BLOC? #540000" + std::string(40000, 'x');
    ViUInt32 written = 0;
    // With send-end off the device must not take the end of this write for the end of the message;
    // the LF written below completes it.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(viWrite(vi, block.data(), static_cast<ViUInt32>(block.size()), &written), VI_SUCCESS);
    EXPECT_EQ(written, block.size());
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(viWrite(vi, "\n", 1, &written), VI_SUCCESS);
    ViStatus s = 0;
    EXPECT_EQ(read_text(vi, 511, &s), "+0\n");
    // Plain VI_SUCCESS, not one of the special codes, since END and not the count ended the read.
    EXPECT_EQ(s, VI_SUCCESS);
    viClose(vi);

    auto requests = endpoint.taken();
    std::vector<std::string> writes;
    for (const auto& r : requests)
        if (r.rfind("write", 0) == 0) writes.push_back(r);
    // Three requests carry the block and one the LF. The ASSERT also protects writes.back() below.
    ASSERT_EQ(writes.size(), 4u);
    // The last request is left out: it has no " noeoi", so EOI goes with its single byte 0A.
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_TRUE(writes[i].ends_with(" noeoi")) << i;
    EXPECT_EQ(writes.back(), "write 15 0A");
    EXPECT_EQ(requests.back(), "read 15 511 2000");
}

TEST(GpibSession, ABusyEndpointIsALockThatCannotBeHad) {
    std::string path = testing::TempDir() + "/gpib_busy";
    Endpoint endpoint(path);
    // Set before a session is opened; the first connection is served all the same.
    endpoint.busy = true;
    Library lib({{}, {{0, path}}, {}});
    ViSession first = lib.open("GPIB0::15::INSTR");
    ASSERT_EQ(viLock(first, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    // Opening still succeeds. The endpoint's "ERR busy" shows only in viLock, as the same
    // VI_ERROR_TMO that a held lock gives, which Exchange reports as a device locked by another
    // process.
    ViSession second = lib.open("GPIB0::15::INSTR");
    EXPECT_EQ(viLock(second, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_TMO);
    ViSession unknown = VI_NULL;
    // No endpoint is configured for board 1, so the resource does not exist.
    EXPECT_EQ(viOpen(lib.rm, "GPIB1::15::INSTR", VI_NO_LOCK, 0, &unknown), VI_ERROR_RSRC_NFOUND);
    viClose(second);
    viClose(first);
}

TEST(InstrumentSearch, ListsTheKnownInstrumentsAndTheListenersSortedButNoSerialPort) {
    std::string path = testing::TempDir() + "/gpib_find";
    Endpoint endpoint(path);
    Library lib({{"TCPIP0::10.0.0.9::inst0::INSTR", "ASRL1::INSTR", "TCPIP0::10.0.0.9::5025::SOCKET"},
                 {{0, path}},
                 {}});
    // The SOCKET resource is left out as well as the serial port, and the order is by name, not by
    // where an instrument was found.
    EXPECT_EQ(find_instruments(), (std::vector<std::string>{"GPIB0::15::INSTR", "GPIB0::22::INSTR",
                                                            "TCPIP0::10.0.0.9::inst0::INSTR"}));
}

}  // namespace
