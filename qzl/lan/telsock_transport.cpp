// The socket transport under the driver core: the input ring filled by the
// parser's own receives or by the connection's reader thread, the output
// buffer sent when full, on a flush and before every wait for input, and the
// waits that pending aborts end.
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/drivers/drvr_receive.h"
#include "qzl/lan/telsock.h"
#include "qzl/lan/telsock_core.h"

namespace {

constexpr int INPUT_WAIT_MS = 500;
constexpr int WRITE_FIRST_WAIT_MS = 500;
constexpr int WRITE_NEXT_WAIT_MS = 100;
constexpr int DRAIN_WAIT_MS = 100;
constexpr int DRAIN_ROUNDS = 100;
constexpr int DRAIN_QUIET = 6;
constexpr int TELNET_POLL_MS = 25;
constexpr int SOCKETS_POLL_MS = 200;

void lockInput(Telsock_Handle* t) {
    STATUS st = semTake(t->inputMutex, WAIT_FOREVER);
    DRVR_ASSERT(st == OK);
}

void unlockInput(Telsock_Handle* t) {
    if (semGive(t->inputMutex) != OK) {
        std::int32_t err = DRVR_ERR_SYSTEM;
        TELSOCK_REPORT(t, err, DRVROP_DRIVER_ROUTINE, nullptr, "inet_unlockMutex");
    }
}

void checkInvariants(const Telsock_Handle* t) {
    DRVR_ASSERT(t->isTelnet == 0 || t->isTelnet == 1);
    DRVR_ASSERT(t->clientDisconnected == 0 || t->clientDisconnected == 1);
    DRVR_ASSERT(t->outputLength >= 0 && t->outputLength <= t->maxBufSize);
    DRVR_ASSERT(t->inputSize >= 0 && t->inputSize <= t->maxBufSize);
    DRVR_ASSERT(t->inputGetPosition >= 0 && t->inputGetPosition < t->maxBufSize);
    DRVR_ASSERT(t->inputFillPosition >= 0 && t->inputFillPosition < t->maxBufSize);
    DRVR_ASSERT(t->lineInputSize >= 0 && t->lineRawSize >= 0);
    DRVR_ASSERT(t->lineInputSize + t->lineRawSize <= t->inputSize);
}

// Bytes the core may take now (complete lines while the meter echoes).
int available(const Telsock_Handle* t) { return telsock_lineMode(t) ? t->lineInputSize : t->inputSize; }

// Bytes one receive may take.  A telnet receive leaves room for the line
// end the filter may add behind a CR: before the unread bytes when the free
// stretch ends there, else in the spare byte past the ring's end (moved to
// the ring's start afterwards).
int ringRoom(const Telsock_Handle* t) {
    int free = t->maxBufSize - t->inputSize;
    int room;
    if (t->inputFillPosition < t->inputGetPosition) {
        room = t->inputGetPosition - t->inputFillPosition;
        if (t->isTelnet) room -= 1;
    } else {
        room = t->maxBufSize - t->inputFillPosition;
        if (t->isTelnet && room > free - 1) room = free - 1;
    }
    if (room > free) room = free;
    return room < 0 ? 0 : room;
}

bool abortIsDisconnect(std::int32_t a) { return a == DRVR_ERR_DISCONNECT || a == -DRVR_ERR_DISCONNECT; }

void emptyRing(Telsock_Handle* t) {
    t->inputSize = t->lineInputSize = 0;
    t->inputGetPosition = t->inputFillPosition = 0;
    t->inputGetBufferReleaseBufferCount = 0;
    telnetLineReset(t);
}

// What the parser reads in place of a line dropped for its length.
const std::uint16_t overflowMark[1] = {LEX_OVERFLOW};

// The reader thread's wait for the data socket: 1 readable, 0 time-out, -1
// error in errno, 2 the client has reset the connection or closed it both
// ways.  Once the client's input has ended only the last is waited for: the
// end of input stays readable.
int waitReader(int sock, int ms, bool input) {
    pollfd p{sock, static_cast<short>(input ? POLLIN : 0), 0};
    int n;
    {
        KernelBlockingScope hostIo;
        n = ::poll(&p, 1, ms);
    }
    if (n < 0) return -1;
    if (n == 0) return 0;
    return (p.revents & (POLLERR | POLLHUP)) ? 2 : 1;
}

// The client is seen gone by the caller, which is the one to tell the core
// (false: another thread was first).  Only one ever does: a reader thread
// that told it after the parser had ended the connection would wait for
// the parser, and the parser's close for it.
bool claimGone(Telsock_Handle* t) { return t->clientDisconnected.exchange(1) == 0; }

// A client whose input has ended and that has refused what was sent to it
// (a reset comes back at once on a close both ways) is gone: nothing more of
// what it sent is run.
bool refusedAfterItsEnd(const Telsock_Handle* t) { return t->inputEnded && waitReader(t->dataSocket, 0, false) == 2; }

}  // namespace

bool telsock_lineMode(const Telsock_Handle* t) { return t->isTelnet && t->local[1]; }

int telsock_waitSocket(int sock, bool forWrite, int ms) {
    pollfd p{sock, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    int n;
    {
        KernelBlockingScope hostIo;
        n = ::poll(&p, 1, ms);
    }
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
}

// ---- input ---------------------------------------------------------------------------------------

bool telsock_prepareDataSocket(int sock) {
    const timeval limit{INPUT_WAIT_MS / 1000, (INPUT_WAIT_MS % 1000) * 1000};
    return ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

namespace {

// A receive into the ring: at once, or waiting in host I/O for the first
// bytes up to the socket's receive time-out.
ssize_t receive(Telsock_Handle* t, std::uint8_t* at, int room, bool wait) {
    if (!wait) return ::recv(t->dataSocket, at, static_cast<std::size_t>(room), MSG_DONTWAIT);
    KernelBlockingScope hostIo;
    return drvr_receiveWaiting(t->dataSocket, at, static_cast<std::size_t>(room), &t->peerQuick);
}

}  // namespace

int telsockInputAddBlock(Telsock_Handle* t, bool* handleLocked, bool wait) {
    if (t->clientDisconnected) return 0;
    if (t->inputEnded) return 1;
    if (t->inputSize == 0) t->inputGetPosition = t->inputFillPosition = 0;
    int room = ringRoom(t);
    if (room <= 0) {
        if (wait) telsock_waitSocket(t->dataSocket, false, INPUT_WAIT_MS);
        return 1;
    }
    std::uint8_t* at = t->inputBuffer + t->inputFillPosition;
    ssize_t n = receive(t, at, room, wait);
    if (n > 0) {
        int kept = static_cast<int>(n);
        int disconnects = 0;
        if (t->isTelnet) {
            int interrupts = 0;
            kept = telnetInputPart1Process(t, at, kept, &interrupts, &disconnects);
            if (interrupts) t->telnetDeviceClearCount += interrupts;
        }
        if (std::memchr(at, '\n', static_cast<std::size_t>(kept)) != nullptr) t->lastMessageTick = tickGet64();
        t->inputFillPosition += kept;
        if (t->inputFillPosition > t->maxBufSize) t->inputBuffer[0] = t->inputBuffer[t->maxBufSize];
        if (t->inputFillPosition >= t->maxBufSize) t->inputFillPosition -= t->maxBufSize;
        t->inputSize += kept;
        t->lineRawSize += kept;
        if (!disconnects && !t->peerLost) return 0;
        // A Ctrl-D or a failed echo: the client is gone.
    } else if (n == 0) {
        // The client has ended its sending, which is no leaving: it may
        // still read the answers to what it sent.  One that has closed both
        // ways resets at the first answer sent to it, which ends it then.
        t->inputEnded = 1;
        return 1;
    } else if (errno == ECONNABORTED || errno == ECONNRESET) {
        // gone
    } else if (errno == ESHUTDOWN) {
        return 0;
    } else if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR) {
        return 1;
    } else {
        TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, nullptr, "telsockInputAddBlock::recv");
        return 1;  // waited for, not retried at once
    }
    if (!handleLocked) {
        // The reader thread: the core's disconnect takes the handle lock.
        if (claimGone(t)) {
            unlockInput(t);
            telsock_disconnect(t, false, nullptr);
            lockInput(t);
        }
    } else {
        claimGone(t);  // the core handles the disconnect error
    }
    return 2;
}

std::int32_t telsock_inputGetBuffer(Telsock_Handle* t, const void** buffer, std::int32_t* count, bool* byteSize,
                                    bool* EndOnLast, bool* handleLocked) {
    lockInput(t);
    checkInvariants(t);
    t->inputActivityCount++;
    telsock_outputFlush(t, false, handleLocked);
    if (refusedAfterItsEnd(t)) {
        claimGone(t);
        unlockInput(t);
        return DRVR_ERR_DISCONNECT;
    }
    // Lines received earlier behind the one just taken.
    if (telsock_lineMode(t)) telnetInputPart2Process(t);
    bool deliverNow = false;
    bool received = false;   // by the wait below, just now
    while (!deliverNow && available(t) == 0 && !t->lineOverflowPending) {
        if (t->clientDisconnected) {
            unlockInput(t);
            return DRVR_ERR_DISCONNECT;
        }
        if (t->inputEnded) {
            // All it sent is parsed and its answers are out (flushed above):
            // the connection ends.
            claimGone(t);
            unlockInput(t);
            return DRVR_ERR_DISCONNECT;
        }
        int r = received ? 0 : telsockInputAddBlock(t, handleLocked);
        received = false;
        if (r == 0) {
            if (telsock_lineMode(t)) telnetInputPart2Process(t);
            continue;
        }
        if (r == 2 || t->clientDisconnected) {
            unlockInput(t);
            return DRVR_ERR_DISCONNECT;
        }
        if (handleLocked && *handleLocked) {
            std::int32_t err = drvr_coreUnlockHndl(&t->core, *handleLocked);
            if (err) {
                unlockInput(t);
                return err;
            }
        }
        for (;;) {
            std::int32_t abort = t->abortInput;
            if (abort) {
                if (abortIsDisconnect(abort)) {
                    deliverNow = true;
                    break;
                }
                unlockInput(t);
                return abort;
            }
            telsock_outputFlush(t, false, handleLocked);
            // A closing connection keeps waiting here until the close's abort
            // arrives: receiving again at once would spin.
            if (t->clientDisconnected) break;
            t->inputActivityCount++;
            telsock_outputFlush(t, false, handleLocked);
            // The wait is the receive itself: a poll before it would be one
            // system call more for every message.
            int w = telsockInputAddBlock(t, handleLocked, true);
            received = w == 0;
            if (w != 1 || t->inputEnded) break;   // gone or ended: seen at the top of the loop
        }
    }
    if (telsock_lineMode(t)) telnetInputPart2Process(t);
    std::int32_t abort = t->abortInput;
    if (abort && !abortIsDisconnect(abort)) {
        unlockInput(t);
        return abort;
    }
    if (t->lineOverflowPending) {
        *buffer = overflowMark;
        *count = 1;
        *byteSize = false;
        *EndOnLast = false;
        t->inputGetBufferReleaseBufferCount = 1;
        unlockInput(t);
        return DRVR_ERR_NONE;
    }
    int avail = available(t);
    if (avail == 0) {
        unlockInput(t);
        if (abort) return abort;
        return t->clientDisconnected ? DRVR_ERR_DISCONNECT : DRVR_ERR_IO_TIMEOUT;
    }
    int toEnd = t->maxBufSize - t->inputGetPosition;
    *buffer = t->inputBuffer + t->inputGetPosition;
    *count = avail < toEnd ? avail : toEnd;
    // Once the client's input has ended, a message at a time: the answers
    // to one go out, and a client that refuses them is seen gone, before
    // the next is parsed.
    if (t->inputEnded) {
        const void* lineEnd = std::memchr(*buffer, '\n', static_cast<std::size_t>(*count));
        if (lineEnd != nullptr) *count = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(lineEnd) -
                                                                   static_cast<const std::uint8_t*>(*buffer) + 1);
    }
    *byteSize = true;
    *EndOnLast = false;
    t->inputGetBufferReleaseBufferCount = 1;
    checkInvariants(t);
    unlockInput(t);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_inputReleaseBuffer(Telsock_Handle* t, const void* buffer, std::int32_t count, bool byteSize,
                                        bool*) {
    lockInput(t);
    t->inputActivityCount++;
    t->inputGetBufferReleaseBufferCount = 0;
    if (buffer == overflowMark) {
        t->lineOverflowPending = 0;
        unlockInput(t);
        return DRVR_ERR_NONE;
    }
    DRVR_ASSERT(byteSize);
    DRVR_ASSERT(count > 0 && count <= t->maxBufSize);
    if (count > t->inputSize) count = t->inputSize;
    t->inputGetPosition = (t->inputGetPosition + count) % t->maxBufSize;
    t->inputSize -= count;
    // The ring holds, from its start: complete lines, the line being
    // assembled, then bytes the line assembly has not seen.  The parser
    // takes from the start in either echo mode, so the complete lines go
    // first and the unseen bytes last; the counts stay right for when the
    // meter takes the echo back.
    t->lineInputSize -= count;
    if (t->lineInputSize < 0) t->lineInputSize = 0;
    if (t->lineRawSize > t->inputSize) t->lineRawSize = t->inputSize;
    if (t->inputSize == 0) t->inputGetPosition = t->inputFillPosition = 0;
    checkInvariants(t);
    unlockInput(t);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_inputDiscard(Telsock_Handle* t, std::int32_t, bool* handleLocked) {
    lockInput(t);
    t->inputActivityCount++;
    emptyRing(t);
    int quiet = 0;
    // A closing connection is not drained: its input goes with it.
    for (int round = 0; round < DRAIN_ROUNDS && !t->clientDisconnected && !t->inputEnded && !t->stopDriverThreads &&
                        quiet <= DRAIN_QUIET;
         ++round) {
        int w = telsock_waitSocket(t->dataSocket, false, DRAIN_WAIT_MS);
        if (w > 0) {
            int before = t->inputSize;
            int r = telsockInputAddBlock(t, handleLocked);
            if (r == 2) {
                emptyRing(t);
                unlockInput(t);
                return DRVR_ERR_DISCONNECT;
            }
            bool data = r == 0 && t->inputSize > before;
            emptyRing(t);
            quiet = data ? 1 : quiet + 1;
        } else {
            quiet++;
        }
    }
    unlockInput(t);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_inputBufCout(Telsock_Handle* t, std::int32_t* count, bool*) {
    lockInput(t);
    *count = available(t) - *count;
    unlockInput(t);
    return DRVR_ERR_NONE;
}

// ---- reader thread ------------------------------------------------------------------------------------

void telsockWatchdogThreadProcedure(void* handle) {
    Telsock_Handle* t = static_cast<Telsock_Handle*>(handle);
    const int interval = t->isTelnet ? TELNET_POLL_MS : SOCKETS_POLL_MS;
    int idle = 0;
    int lastSeen = t->inputActivityCount;
    while (!t->stopDriverThreads && !t->clientDisconnected) {
        if (t->isTelnet && t->telnetDeviceClearCount > 0 && !t->telnetClearRunning && !t->stopDriverThreads) {
            // One clear for every interrupt typed so far; those typed while
            // it runs are part of it (its end forgets them): a burst of
            // Ctrl-C is one clear, not one after another.
            t->telnetClearRunning = 1;
            t->telnetDeviceClearCount = 0;
            if (telsock_coreDevclrReport(t, true) != DRVR_ERR_NONE) t->telnetClearRunning = 0;
        }
        int w = waitReader(t->dataSocket, interval, !t->inputEnded);
        if (w == 2 && !t->stopDriverThreads && !t->clientDisconnected) {
            // Reset, or gone both ways: nothing it sent is wanted any more,
            // however busy the parser is.
            if (claimGone(t)) telsock_disconnect(t, false, nullptr);
            break;
        }
        if (w == 0) {
            idle = 0;
            lastSeen = t->inputActivityCount;
            continue;
        }
        if (w < 0) {
            if (errno != EINTR) {
                TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, nullptr,
                               "telsockWatchdogThreadProcedure::select");
                inet_sleep(interval);
            }
            continue;
        }
        if (t->stopDriverThreads || t->clientDisconnected) break;
        if (t->inputActivityCount == lastSeen) {
            idle++;
        } else {
            idle = 0;
            lastSeen = t->inputActivityCount;
        }
        if (idle <= 1) {
            inet_sleep(interval);
            continue;
        }
        // The parser is reading: stand aside for one interval, no longer.
        // It counts the interrupts it reads and then waits for input with
        // the lock held, so that only this thread starts the clear they ask
        // for, at the top of the loop.
        if (semTake(t->inputMutex, calculateTicks(interval)) != OK) continue;
        bool full = ringRoom(t) <= 0;
        if (!full) telsockInputAddBlock(t, nullptr);
        unlockInput(t);
        if (full) inet_sleep(interval);
    }
    while (!t->stopDriverThreads) inet_sleep(10);
    inet_closeThreadHandle(t->handleTelsockWatchdogThread);
    t->handleTelsockWatchdogThread = 0;
}

// ---- output -----------------------------------------------------------------------------------------

std::int32_t socket_write(Telsock_Handle* t, int sock, const void* buffer, int length, bool* handleLocked) {
    const char* p = static_cast<const char*>(buffer);
    const bool data = sock == t->dataSocket;
    bool firstWait = true;
    int sent = 0;
    while (sent < length) {
        ssize_t n = ::send(sock, p + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        int e = n == 0 ? 0 : errno;
        if (e == EINTR) continue;
        if (e == ESHUTDOWN || (t->stopDriverThreads && data)) return DRVR_ERR_DISCONNECT;
        if (n == 0 || e == ECONNABORTED || e == ECONNRESET || e == EPIPE) {
            // A lost control client closes only the control connection.
            if (!data) return DRVR_ERR_DISCONNECT;
            if (!handleLocked)
                t->peerLost = 1;  // the transport's own thread reports it
            else if (claimGone(t))
                telsock_disconnect(t, true, handleLocked);
            return DRVR_ERR_DISCONNECT;
        }
        if (e != EWOULDBLOCK && e != EAGAIN) {
            TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + e, DRVROP_DRIVER_ROUTINE, nullptr, "socket_write::send");
            return -DRVR_ERR_SYSTEM;
        }
        if (data && t->abortOutput) return t->abortOutput;
        if (handleLocked && *handleLocked) {
            std::int32_t err = drvr_coreUnlockHndl(&t->core, *handleLocked);
            if (err) return err;
        }
        for (;;) {
            int w = telsock_waitSocket(sock, true, firstWait ? WRITE_FIRST_WAIT_MS : WRITE_NEXT_WAIT_MS);
            firstWait = false;
            if (w > 0) break;
            if (w < 0) {
                if (errno == EINTR) continue;
                TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, nullptr, "socket_write::select");
                return -DRVR_ERR_SYSTEM;
            }
            if (data && t->abortOutput) return t->abortOutput;
        }
    }
    return DRVR_ERR_NONE;
}

std::int32_t telsock_outputFlush(Telsock_Handle* t, bool EOMflag, bool* handleLocked) {
    if (t->isTelnet && EOMflag) {
        std::int32_t err = telsock_outputBuff(t, reinterpret_cast<const std::uint8_t*>(t->promptBuffer),
                                              t->promptLength, handleLocked);
        if (err) return err;
    }
    if (t->outputLength == 0) return DRVR_ERR_NONE;
    if (t->abortOutput) {
        t->outputLength = 0;
        return t->abortOutput;
    }
    std::int32_t err = socket_write(t, t->dataSocket, t->outputBuffer, t->outputLength, handleLocked);
    if (t->abortOutput) {
        t->outputLength = 0;
        return t->abortOutput;
    }
    if (!err) t->outputLength = 0;
    if (!err && refusedAfterItsEnd(t)) {
        if (!handleLocked)
            t->peerLost = 1;  // the transport's own thread reports it
        else if (claimGone(t))
            telsock_disconnect(t, true, handleLocked);
        return DRVR_ERR_DISCONNECT;
    }
    return err;
}

std::int32_t telsock_outputWord(Telsock_Handle* t, std::uint16_t word, bool* handleLocked) {
    if (t->clientDisconnected) return DRVR_ERR_DISCONNECT;
    if (t->abortOutput) {
        t->outputLength = 0;
        return t->abortOutput;
    }
    int need = 1;
    if (t->isTelnet) need = word > 255 ? (t->telnetOutputMode == CR_SEEN ? 4 : 2) : 3;
    if (t->maxBufSize - t->outputLength < need) {
        std::int32_t err = telsock_outputFlush(t, false, handleLocked);
        if (err) return err;
    }
    if (t->isTelnet)
        telnetOutputTranslate(t, word);
    else
        t->outputBuffer[t->outputLength++] = word > 255 ? '\n' : static_cast<std::uint8_t>(word);
    if (t->outputLength >= t->maxBufSize) {
        if (t->abortOutput) {
            t->outputLength = 0;
            return t->abortOutput;
        }
        return telsock_outputFlush(t, false, handleLocked);
    }
    return DRVR_ERR_NONE;
}

std::int32_t telsock_outputBuff(Telsock_Handle* t, const std::uint8_t* buffer, std::int32_t count,
                                bool* handleLocked) {
    if (!t->isTelnet) {
        while (count > 0) {
            if (t->clientDisconnected) return DRVR_ERR_DISCONNECT;
            if (t->abortOutput) {
                t->outputLength = 0;
                return t->abortOutput;
            }
            int n = t->maxBufSize - t->outputLength;
            if (n > count) n = count;
            std::memcpy(t->outputBuffer + t->outputLength, buffer, static_cast<std::size_t>(n));
            t->outputLength += n;
            buffer += n;
            count -= n;
            if (t->outputLength == t->maxBufSize) {
                std::int32_t err = socket_write(t, t->dataSocket, t->outputBuffer, t->outputLength, handleLocked);
                if (t->abortOutput) {
                    t->outputLength = 0;
                    return t->abortOutput;
                }
                if (err) return err;
                t->outputLength = 0;
            }
        }
        return DRVR_ERR_NONE;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (t->clientDisconnected) return DRVR_ERR_DISCONNECT;
        if (t->abortOutput) {
            t->outputLength = 0;
            return t->abortOutput;
        }
        if (t->maxBufSize - t->outputLength <= 2) {
            std::int32_t err = telsock_outputFlush(t, false, handleLocked);
            if (err) return err;
        }
        telnetOutputTranslate(t, buffer[i]);
    }
    return DRVR_ERR_NONE;
}

std::int32_t telsock_outputDiscard(Telsock_Handle* t, std::int32_t, bool*) {
    t->outputLength = 0;
    return DRVR_ERR_NONE;
}
