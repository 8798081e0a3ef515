// The RPC server in process, on the LAN instrument driver and the library
// with the virtual clock; clients are libtirpc clients on host threads.  The
// test's root task plays the meter's parser: it reads what the links wrote
// and answers.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/kvil_lan/kvil_lan.h"
#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/m_kvil/kvil.h"
#include "qzl/qzldrv/inet_driver.h"
#include "qzl/qzldrv/inet_internal.h"
#include "qzl/zopha/t488.h"
#include "tests/support/os_layers.h"
#include "vxi11.h"

// A TCP connection that sends one record of XDR words and reads one back.
struct RawClient {
    int sock = -1;
    explicit RawClient(unsigned short port) {
        sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor cannot use the fatal assertions, which return from the function, so a
        // failed connect is only recorded and the test goes on.
        EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Bounds each later recv at 20 seconds, so a reply that never comes makes receive() return
        // false instead of hanging the host thread.
        timeval tv{20, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // Leaving the scope is how a test hangs up while a call is still waiting.
    ~RawClient() { ::close(sock); }
    void send(const std::vector<std::uint32_t>& words) {
        // The record mark carries the last-fragment bit on top and the byte count below it: three
        // words give 0x8000000C.
        std::vector<std::uint32_t> rec = {htonl(0x80000000u | std::uint32_t(words.size() * 4))};
        for (std::uint32_t w : words) rec.push_back(htonl(w));
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return,
        // where SIGPIPE would end the whole test process.
        ASSERT_EQ(::send(sock, rec.data(), rec.size() * 4, MSG_NOSIGNAL), ssize_t(rec.size() * 4));
    }
    bool receive(std::vector<std::uint32_t>* words) {
        std::uint32_t mark = 0;
        if (::recv(sock, &mark, 4, MSG_WAITALL) != 4) return false;
        // The last-fragment bit is masked off unread, so a reply is taken to be a single fragment
        // of at most 4096 bytes, or 1024 words.
        const std::uint32_t n = ntohl(mark) & 0x7FFFFFFFu;
        if (n > 4096 || n % 4) return false;
        words->resize(n / 4);
        if (::recv(sock, words->data(), n, MSG_WAITALL) != ssize_t(n)) return false;
        for (std::uint32_t& w : *words) w = ntohl(w);
        return true;
    }
};

struct ReadResult {
    // Both stay -1 when the RPC itself fails, which tells that case from an error code the server
    // returned.
    long error = -1, reason = -1;
    std::string data;
};

// Blocks until the reply, so it has to run on a host thread, through call() or std::async, while
// the root task runs the server's tasks. Mind the order of the last two arguments: flags come
// before lockTimeout here, but after it in Device_ReadParms.
inline ReadResult readFrom(CLIENT* c, long lid, unsigned long requestSize, unsigned long ioTimeout = 1000,
                           long flags = 0, unsigned long lockTimeout = 0) {
    Device_ReadParms p{lid, requestSize, ioTimeout, lockTimeout, flags, '\n'};
    // Zeroed so that data_val is null and the XDR decoder allocates the buffer itself; xdr_free
    // below releases it once the bytes are copied out.
    Device_ReadResp r{};
    timeval tv{30, 0};
    ReadResult out;
    if (clnt_call(c, device_read, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms), reinterpret_cast<char*>(&p),
                  reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&r), tv) != RPC_SUCCESS)
        return out;
    out.error = r.error;
    out.reason = r.reason;
    out.data.assign(r.data.data_val, r.data.data_len);
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&r));
    return out;
}

class Vxi11Test : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual, 50);
        drvr_assertCountReset();
        kvil_thread_start();
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        Qzl_Int32 status = -1;
        drvr = inet_open("inst0", 8, "qvib7", 7, 13, 1024, 2048, 300, mem, nullptr, nullptr, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(inet_start_VXI11_server(-1, -1, -1, -1, -1), 0);
        // The port reads 0 until the started server has run and has its socket, so the tasks must
        // run before it is stored.
        ASSERT_TRUE(kernelRunUntil([] { return inet_VXI11_serverPort() != 0; }));
        port = inet_VXI11_serverPort();
    }
    // Clients go first so that their connections end, then the server, then the driver, and the
    // memory manager only after the driver that was opened on it. The tasks run between these
    // steps so that each can finish its closing before the kernel goes.
    void TearDown() override {
        for (CLIENT* c : clients) clnt_destroy(c);
        inet_shutdown_VXI11_server();
        // 20 is the count with every slot free; one connected client leaves 19.
        EXPECT_TRUE(runUntil([] { return inet_VXI11_serverPort() == 0 && lan_availServers() == 20; }));
        kernelRunUntilIdle();
        // TearDown also runs after a fatal failure in SetUp, when drvr may still be null.
        if (drvr) inet_close(&drvr->stream);
        kernelRunUntilIdle();
        kvil_thread_exit();
        mem->close(mem);
        kernelShutdown();
        kvil_libraryReset();
        t488_osLayerReset();
        resetOsLayers();
    }

    // A client of `prog` on `p` (the core port by default).
    CLIENT* connect(unsigned long prog = DEVICE_CORE, unsigned short p = 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // A port of 0 in the address would make clnttcp_create ask the port mapper, so the core
        // port stands in for it.
        a.sin_port = htons(p ? p : port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int sock = RPC_ANYSOCK;
        CLIENT* c = clnttcp_create(&a, prog, 1, &sock, 0, 0);
        EXPECT_NE(c, nullptr);
        if (c) {
            timeval tv{20, 0};
            clnt_control(c, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
            // TearDown destroys every client listed here, so a test must not destroy one itself.
            clients.push_back(c);
        }
        return c;
    }
    // Lets the tasks run until `done` holds; the clock moves a tick whenever
    // they settle without it (the library's closes wait in ticks).
    template <class D>
    static bool runUntil(D done, int rounds = 400) {
        for (int i = 0; i < rounds; ++i) {
            if (kernelRunUntil(done, 50)) return true;
            kernelAdvance(1);
        }
        // Looks once more, since the last round ends with a tick that may have made it true.
        return done();
    }
    // Runs `f` on a host thread while the tasks run, and returns its result.
    template <class F>
    auto call(F f) {
        // The stub blocks its thread, while the server's tasks advance only as this thread runs
        // the kernel, hence the second thread. If the rounds run out, get() still waits for `f`
        // with no task running, so `f` needs a time-out of its own.
        auto fut = std::async(std::launch::async, f);
        EXPECT_TRUE(runUntil([&] { return fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return fut.get();
    }
    Create_LinkResp link(CLIENT* c, const char* device = "inst0", bool lock = false, unsigned long lockTimeout = 0) {
        return call([=] {
            Create_LinkParms p{};
            p.clientId = 7;
            p.lockDevice = lock;
            p.lock_timeout = lockTimeout;
            p.device = const_cast<char*>(device);
            Create_LinkResp* r = create_link_1(&p, c);
            EXPECT_NE(r, nullptr);
            return r ? *r : Create_LinkResp{-1, 0, 0, 0};
        });
    }
    // The default flags of 8 set the end bit, so the text is a whole message; pass 0 to leave it
    // open. `size` is written only when a reply came.
    long write(CLIENT* c, long lid, const std::string& text, long flags = 8, unsigned long* size = nullptr) {
        return call([=] {
            Device_WriteParms p{};
            p.lid = lid;
            p.io_timeout = 1000;
            p.lock_timeout = 0;
            p.flags = flags;
            p.data.data_len = u_int(text.size());
            p.data.data_val = const_cast<char*>(text.data());
            Device_WriteResp* r = device_write_1(&p, c);
            EXPECT_NE(r, nullptr);
            if (r && size) *size = r->size;
            return r ? r->error : -1L;
        });
    }
    Device_Error generic(Device_Error* (*proc)(Device_GenericParms*, CLIENT*), CLIENT* c, long lid) {
        return call([=] {
            Device_GenericParms p{lid, 0, 0, 1000};
            Device_Error* r = proc(&p, c);
            EXPECT_NE(r, nullptr);
            return r ? *r : Device_Error{-1};
        });
    }

    // The parser's side.
    STREAM* s() { return &drvr->stream; }
    // `n` counts characters as the parser gets them, and a newline with its end mark is one:
    // "*CLS\n" takes 5.
    std::string readInput(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            int w = s()->getChar(s());
            text += w == LEX_NL_END ? '\n' : char(w);
        }
        return text;
    }
    // Marks the message as a parsed query before any output is put. The final 256 lies outside the
    // byte range and ends the response: after answer("ANSWER-A") the client reads "ANSWER-A\n".
    void answer(const std::string& text) {
        s()->vectors->control(s(), io(Ioc_VALID_QUERY));
        s()->vectors->control(s(), io(Ioc_EOM_PARSED));
        s()->vectors->putBlock(s(), reinterpret_cast<const Qzl_UInt8*>(text.data()), Qzl_Int32(text.size()));
        s()->vectors->putChar(s(), 256);
    }
    // A link of the driver waits in a transfer (looked at under the driver's
    // entry mutex, as the service task's transport works outside the CPU).
    bool linkWaiting() {
        for (int round = 0; round < 1000; ++round) {
            bool waiting = false;
            InetDriver_Handle* e = inet_handleOf(s())->shMemDrvrHandle;
            for (QzlInet_Lid* l = e->openServerLids; l; l = l->nextLid) {
                // A link whose mutex cannot be had in time is passed over and looked at again in
                // the next round.
                if (inet_lockMutex(l->shMemHndlMutex, 1000) != 0) continue;
                waiting = waiting || l->inWait;
                inet_unlockMutex(l->shMemHndlMutex);
            }
            if (waiting) return true;
            // The predicate never holds, so this just gives the tasks a turn; unlike runUntil, no
            // kernelAdvance follows.
            kernelRunUntil([] { return false; }, 10);
        }
        return false;
    }
    Drvr_IoWord* io(Qzl_Int32 code) {
        // The array is shared by all calls, so the returned words hold only until the next io().
        ioWords[0] = code;
        ioWords[1] = 0;
        return ioWords;
    }

    MemoryHandle mem = nullptr;
    Drvr_Handle* drvr = nullptr;
    unsigned short port = 0;
    std::vector<CLIENT*> clients;
    Drvr_IoWord ioWords[2] = {};
};
