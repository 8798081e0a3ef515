// The drivers' receive that waits for a client's next message (drvr_receive.h).
#include "qzl/drivers/drvr_receive.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "platform/kernel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto RECEIVE_SPIN = std::chrono::microseconds(DRVR_RECEIVE_SPIN_US);

bool nothingYet(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

// Looks at the socket until bytes come or `end` passes: the receive's
// result, or -1 with EAGAIN when nothing came.
ssize_t spinReceive(int sock, void* at, std::size_t room, Clock::time_point end) {
    for (;;) {
        const ssize_t n = ::recv(sock, at, room, MSG_DONTWAIT);
        if (!nothingYet(n) || Clock::now() >= end) return n;
    }
}

}  // namespace

ssize_t drvr_receiveWaiting(int sock, void* at, std::size_t room, bool* peerQuick) {
    const auto since = Clock::now();
    if (*peerQuick && kernelWaitsSpin()) {
        const ssize_t n = spinReceive(sock, at, room, since + RECEIVE_SPIN);
        if (!nothingYet(n)) return n;
    }
    const ssize_t n = ::recv(sock, at, room, 0);
    *peerQuick = Clock::now() - since < RECEIVE_SPIN;
    return n;
}
