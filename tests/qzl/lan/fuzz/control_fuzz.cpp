// Fuzz target: the control connection's line input on a bare connection
// record.  Each step is a length byte and that many bytes the client sent,
// taken as the control thread takes a receive.  After every step the line
// buffer holds no line end and has room; the client hears only line feeds;
// and a device clear is asked for only where a "DCL" line (any case) was
// completed.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "qzl/lan/telsock.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Record {
    Telsock_Handle t{};
    int peer = -1;
    std::string pending;  // what the client sent since the last line end, upper case
    Record() {
        int sv[2];
        check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) == 0);
        int big = 1 << 20;
        ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        t.controlSocket = sv[0];
        t.listenControlSocket = t.dataSocket = -1;
        peer = sv[1];
    }
    ~Record() {
        ::close(t.controlSocket);
        ::close(peer);
    }
    // Whether the bytes complete a line that is exactly "DCL" as the buffer
    // would hold it; a line that overflowed the buffer loses its start, so
    // only a line that fits is a sure one.
    bool completesDcl(const std::uint8_t* data, int n) {
        bool any = false;
        for (int i = 0; i < n; ++i) {
            char c = static_cast<char>(data[i]);
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != '\n') {
                pending += c;
                continue;
            }
            any = any || (pending.size() >= 3 && pending.compare(pending.size() - 3, 3, "DCL") == 0);
            pending.clear();
        }
        return any;
    }
    void receive(const std::uint8_t* data, int n) {
        bool mayClear = completesDcl(data, n);
        for (int at = 0; at < n;) {
            bool clearWanted = false;
            int taken = telsock_controlReceived(&t, reinterpret_cast<const char*>(data + at), n - at, clearWanted);
            check(taken > 0 && taken <= n - at);
            check(!clearWanted || mayClear);
            at += taken;
            check(t.controlLength >= 0 && t.controlLength < TELSOCK_CONTROL_BUFSIZE);
            check(std::memchr(t.controlBuffer, '\n', static_cast<std::size_t>(t.controlLength)) == nullptr);
        }
        char heard[4096];
        ssize_t k;
        while ((k = ::recv(peer, heard, sizeof heard, 0)) > 0)
            for (ssize_t i = 0; i < k; ++i) check(heard[i] == '\n');
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool kernel = (kernelInit(KernelClock::Virtual), true);
    (void)kernel;
    Record r;
    for (std::size_t i = 0; i < size;) {
        int n = data[i++];
        if (static_cast<std::size_t>(n) > size - i) n = static_cast<int>(size - i);
        if (n > 0) r.receive(data + i, n);
        i += static_cast<std::size_t>(n);
    }
    return 0;
}
