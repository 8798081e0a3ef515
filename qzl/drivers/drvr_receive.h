// The receive with which a network driver waits for its client's next
// message.  A client that has its answer usually sends its next message
// within microseconds (a client on the loopback within 5-10 us of the
// answer's send), while a host thread asleep in its receive takes longer than
// that to wake: 8-12 us on a virtual machine whose processor has gone idle,
// the better part of a raw *STB?'s round trip.  So while the client's last
// message came within DRVR_RECEIVE_SPIN_US, the receive looks at the socket
// for that long before it sleeps; a slower client (its next message later)
// makes the next receive sleep at once, so that it costs at most one spin,
// and an idle connection none.  It spins only where the kernel's waits do
// (kernelWaitsSpin): with few cores on the simulated clock the spinning
// thread would take the core the clock's steps need (at pace 1000 on three
// cores a polling client's queries let the clock reach 19 times real time
// with the spin, 112 without) or, on two, the instrument's other tasks'
// (a test command's storms of clients ran longer), and tests on the virtual
// clock, many at once on few cores, would only lose a core.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Chosen, as the kernel's spin for a hand-over of the CPU.
constexpr int DRVR_RECEIVE_SPIN_US = 30;

// Receives up to `room` bytes from `sock` into `at`, waiting for the first
// ones up to the socket's receive time-out, as recv(2) does; `peerQuick`
// says whether the client's last message came within the spin, and is set
// for the next call.  The caller is outside the CPU (KernelBlockingScope).
ssize_t drvr_receiveWaiting(int sock, void* at, std::size_t room, bool* peerQuick);
