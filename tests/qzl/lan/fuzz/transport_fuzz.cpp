// Fuzz target: the socket transport's input path with the SCPI parser
// behind it.  The input, after a first byte that picks raw socket or telnet,
// the echo and the ring size, is what a client sent before closing its side;
// the parser reads it through the transport's receive, line assembly and
// lending of the ring (telsock_inputGetBuffer / telsock_inputReleaseBuffer)
// until the transport reports the client gone.  Answers go to a sink.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/lan/telsock.h"
#include "qzl/scpi/scpi_haps.h"
#include "tests/qzl/scpi/fuzz/fuzz_parser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The parser's input: characters of the stretch the transport lends, the
// stream codes it lends as 16-bit units, LEX_EOF once the client is gone.
struct TransportStream {
    STREAM head{getChar, &vectors};
    Telsock_Handle* t = nullptr;
    const void* lent = nullptr;
    std::int32_t count = 0, used = 0;
    bool byteSized = true;
    LEX_CHAR last = LEX_INVALID_CHAR;
    bool unget = false;
    bool ended = false;
    static TransportStream* of(STREAM* s) { return reinterpret_cast<TransportStream*>(s); }
    void giveBack() {
        if (!lent) return;
        bool locked = false;
        check(telsock_inputReleaseBuffer(t, lent, count, byteSized, &locked) == DRVR_ERR_NONE);
        lent = nullptr;
    }
    LEX_CHAR next() {
        if (unget) {
            unget = false;
            return last;
        }
        if (lent && used == count) giveBack();
        if (!lent) {
            if (ended) return last = LEX_EOF;
            bool locked = false, endOnLast = false;
            std::int32_t err = telsock_inputGetBuffer(t, &lent, &count, &byteSized, &endOnLast, &locked);
            if (err != DRVR_ERR_NONE) {
                check(err == DRVR_ERR_DISCONNECT);  // the client closed its side
                lent = nullptr;
                ended = true;
                return last = LEX_EOF;
            }
            check(lent != nullptr && count > 0 && count <= t->maxBufSize);
            used = 0;
        }
        std::int32_t i = used++;
        last = byteSized ? LEX_CHAR(static_cast<const std::uint8_t*>(lent)[i])
                         : LEX_CHAR(static_cast<const std::uint16_t*>(lent)[i]);
        return last;
    }
    static LEX_CHAR getChar(STREAM* s) { return of(s)->next(); }
    static void ungetChar(STREAM* s) { of(s)->unget = true; }
    static Qzl_Int32 getBlock(STREAM* s, Qzl_UInt8* b, Qzl_Int32 n) {
        Qzl_Int32 got = 0;
        while (got < n) {
            LEX_CHAR c = of(s)->next();
            if (!lex_isData(c)) {
                of(s)->unget = true;
                break;
            }
            b[got++] = Qzl_UInt8(c);
        }
        return got;
    }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return hap_OK; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, getChar, ungetChar, getBlock, nullptr, nullptr, nullptr, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

struct SinkStream {
    STREAM head{nullptr, &vectors};
    static void putChar(STREAM*, Qzl_UInt16) {}
    static void putBlock(STREAM*, const Qzl_UInt8* b, Qzl_Int32 n) {
        volatile Qzl_UInt8 sink = 0;
        for (Qzl_Int32 i = 0; i < n; ++i) sink = Qzl_UInt8(sink ^ b[i]);
    }
    static Drvr_IoWord control(STREAM*, Drvr_IoWord*) { return hap_OK; }
    static constexpr STREAMVectors vectors = {
        nullptr, nullptr, nullptr, nullptr, nullptr, putChar, putBlock, putBlock, nullptr, nullptr,
        control, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
};

struct Evaluator {
    Se_HandleRec se{};
    Evaluator() { se.evaluate = evaluate; }
    static Qzl_Happening evaluate(Se_Handle, const Se_Fop*, Se_Parm**, Qzl_Boolean*, Qzl_Boolean) { return hap_OK; }
};

// A connection record as the server builds one, without its reader thread:
// the parser's own receives fill the ring.
struct Connection {
    Telsock_Handle t{};
    std::vector<std::uint8_t> ring, out;
    int peer = -1;
    Connection(bool telnet, bool echo, int size) : ring(size + 1), out(size + 1) {
        int sv[2];
        check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) == 0);
        int big = 1 << 20;
        ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        ::setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        t.dataSocket = sv[0];
        peer = sv[1];
        t.isTelnet = telnet ? 1 : 0;
        t.maxBufSize = size;
        t.inputBuffer = ring.data();
        t.outputBuffer = out.data();
        t.inputMutex = semMCreate(SEM_Q_PRIORITY);
        t.listenControlSocket = t.controlSocket = -1;
        if (telnet) {
            t.local[1] = echo ? 1 : 0;
            t.local[3] = 1;
            t.promptBuffer[0] = '>';
            t.promptLength = 1;
        }
    }
    ~Connection() {
        semDelete(t.inputMutex);
        ::close(t.dataSocket);
        ::close(peer);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzParserStart();
    if (size == 0) return 0;
    Connection c((data[0] & 1) != 0, (data[0] & 2) == 0, 16 + (data[0] >> 2) % 48);
    std::size_t sent = size - 1 > 0 ? static_cast<std::size_t>(::send(c.peer, data + 1, size - 1, 0)) : 0;
    check(sent == size - 1);
    ::shutdown(c.peer, SHUT_WR);  // then the client is gone
    TransportStream in;
    in.t = &c.t;
    SinkStream out;
    Evaluator eval;
    fuzzParse(&in.head, &out.head, &eval.se);
    in.giveBack();
    check(drvr_assertCount() == 0);
    return 0;
}
