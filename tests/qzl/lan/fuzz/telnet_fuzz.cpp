// Fuzz target: the telnet input filter and the line assembly on a bare
// connection record with a small ring.  The first byte picks the ring size
// and the echo; then each step is a length byte and that many received bytes,
// or (length 0) the parser taking the next byte offered through the
// transport.  After every step the ring's bookkeeping must hold, and what is
// offered while the meter echoes must be free of CR.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/lan/telsock.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Record {
    Telsock_Handle t{};
    std::vector<std::uint8_t> ring, out;
    int peer = -1;
    explicit Record(int size, bool echo) : ring(size + 1), out(size + 1) {
        int sv[2];
        check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) == 0);
        int big = 1 << 20;
        ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        t.dataSocket = sv[0];
        peer = sv[1];
        t.isTelnet = 1;
        t.maxBufSize = size;
        t.inputBuffer = ring.data();
        t.outputBuffer = out.data();
        t.local[1] = echo ? 1 : 0;
        t.local[3] = 1;
        t.listenControlSocket = t.controlSocket = -1;
        t.inputMutex = semMCreate(SEM_Q_PRIORITY);
    }
    ~Record() {
        semDelete(t.inputMutex);
        ::close(t.dataSocket);
        ::close(peer);
    }
    void drainPeer() {
        char sink[4096];
        while (::recv(peer, sink, sizeof sink, 0) > 0) {
        }
    }
    // The bytes arrive on the socket; the transport's receive takes what
    // fits in the ring, block by block, and the line assembly follows.
    // A client whose socket is full waits while the parser takes bytes.
    void receive(const std::uint8_t* data, int n) {
        int sent = 0;
        for (int waits = 0; sent < n && !t.clientDisconnected; ++waits) {
            ssize_t k = ::send(peer, data + sent, static_cast<std::size_t>(n - sent), 0);
            if (k > 0) {
                sent += static_cast<int>(k);
            } else {
                check(errno == EAGAIN && waits < 100000);
                takeOne();
            }
            pump();
        }
    }
    void pump() {
        bool locked = false;
        while (!t.clientDisconnected && telsockInputAddBlock(&t, &locked) == 0) {
            drainPeer();
            if (telsock_lineMode(&t)) telnetInputPart2Process(&t);
            invariants();
        }
    }
    // The parser takes one byte of what the transport offers (complete
    // lines while the meter echoes, free of CR), or the overflow mark.
    void takeOne() {
        bool line = telsock_lineMode(&t);
        if (line) telnetInputPart2Process(&t);
        if (!t.lineOverflowPending && (line ? t.lineInputSize : t.inputSize) == 0) return;
        const void* lent = nullptr;
        std::int32_t count = 0;
        bool byteSize = true, endOnLast = false, locked = false;
        check(telsock_inputGetBuffer(&t, &lent, &count, &byteSize, &endOnLast, &locked) == DRVR_ERR_NONE);
        check(lent != nullptr && count > 0 && count <= t.maxBufSize);
        if (byteSize && line)
            for (std::int32_t i = 0; i < count; ++i) check(static_cast<const std::uint8_t*>(lent)[i] != '\r');
        check(telsock_inputReleaseBuffer(&t, lent, byteSize ? 1 : count, byteSize, &locked) == DRVR_ERR_NONE);
        invariants();
    }
    void invariants() const {
        check(t.inputSize >= 0 && t.inputSize <= t.maxBufSize);
        check(t.lineInputSize >= 0 && t.lineInputSize <= t.inputSize);
        check(t.lineRawSize >= 0 && t.lineInputSize + t.lineRawSize <= t.inputSize);
        check(t.inputGetPosition >= 0 && t.inputGetPosition < t.maxBufSize);
        check(t.inputFillPosition >= 0 && t.inputFillPosition < t.maxBufSize);
        check((t.inputGetPosition + t.inputSize) % t.maxBufSize == t.inputFillPosition);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool kernel = (kernelInit(KernelClock::Virtual), true);
    (void)kernel;
    if (size == 0) return 0;
    Record r(8 + data[0] % 57, (data[0] & 0x80) == 0);
    std::size_t i = 1;
    while (i < size) {
        int n = data[i++];
        if (n == 0) {
            r.takeOne();
            continue;
        }
        if (static_cast<std::size_t>(n) > size - i) n = static_cast<int>(size - i);
        r.receive(data + i, n);
        i += static_cast<std::size_t>(n);
        if (r.t.clientDisconnected) break;  // a Ctrl-D
    }
    for (int k = 0; k < 200 && r.t.inputSize > 0; ++k) r.takeOne();
    check(drvr_assertCount() == 0);
    return 0;
}
