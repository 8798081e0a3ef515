// The VXI-11 core and abort programs through libtirpc clients.
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/qzl/kvil_lan/vxi11_fixture.h"


TEST_F(Vxi11Test, SecondStartAnswers29AndShutdownWhenStopped6) {
    EXPECT_EQ(inet_start_VXI11_server(-1, -1, -1, -1, -1), 29);
    EXPECT_EQ(inet_shutdown_VXI11_server(), 0);
    EXPECT_EQ(inet_shutdown_VXI11_server(), 6);
}

TEST_F(Vxi11Test, QueryRoundTripOnALink) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ASSERT_EQ(l.error, 0);
    EXPECT_NE(l.lid, 0);
    EXPECT_NE(l.abortPort, 0);
    EXPECT_EQ(l.maxRecvSize, 131072u);
    unsigned long size = 0;
    ASSERT_EQ(write(c, l.lid, "*IDN?\n", 8, &size), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(readInput(6), "*IDN?\n");
    answer("DUO,TEST");
    ReadResult r = call([&] { return readFrom(c, l.lid, 100); });
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.data, "DUO,TEST\n");
    EXPECT_EQ(r.reason & 4, 4);
}

TEST_F(Vxi11Test, LinkIdsAreTheCallingConnectionsOnly) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    ASSERT_EQ(la.error, 0);
    ASSERT_EQ(lb.error, 0);
    EXPECT_NE(la.lid, lb.lid);
    EXPECT_EQ(write(b, la.lid, "*RST\n"), 4);
    EXPECT_EQ(write(a, 12345, "*RST\n"), 4);
    EXPECT_EQ(generic(device_trigger_1, b, la.lid).error, 4);
    EXPECT_EQ(call([&] { return device_unlock_1(&la.lid, b)->error; }), 4);
    EXPECT_EQ(call([&] { return destroy_link_1(&la.lid, b)->error; }), 4);
    EXPECT_EQ(call([&] { return destroy_link_1(&la.lid, a)->error; }), 0);
    EXPECT_EQ(write(a, la.lid, "*RST\n"), 4);  // closed
}

TEST_F(Vxi11Test, CreateLinkRefusals) {
    CLIENT* c = connect();
    struct Case {
        const char* device;
        long error;
    } cases[] = {{"vxi0", 8}, {"vxi", 8}, {"vxi0,3", -1}, {"inst0", 0}};
    for (const Case& k : cases) {
        Create_LinkResp l = link(c, k.device);
        if (k.error >= 0) EXPECT_EQ(l.error, k.error) << k.device;
        else EXPECT_NE(l.error, 8) << k.device;
    }
}

TEST_F(Vxi11Test, HintBits0x200AreRefusedBeforeAnyDataMoves) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    EXPECT_EQ(write(c, l.lid, "*RST\n", 0x208), 5);
    EXPECT_EQ(inet_handleOf(s())->shMemDrvrHandle != nullptr, true);
    EXPECT_EQ(write(c, l.lid, "*CLS\n", 8), 0);
    EXPECT_EQ(readInput(5), "*CLS\n");  // the refused write left nothing
}

TEST_F(Vxi11Test, LocksDoNotNestAndUnlockNeedsALock) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    auto lock = [&] {
        return call([&] {
            Device_LockParms p{l.lid, 0, 0};
            return device_lock_1(&p, c)->error;
        });
    };
    auto unlock = [&] { return call([&] { return device_unlock_1(&l.lid, c)->error; }); };
    EXPECT_EQ(unlock(), 12);
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(lock(), 11);
    EXPECT_EQ(unlock(), 0);
    EXPECT_EQ(unlock(), 12);
}

TEST_F(Vxi11Test, LockedDeviceRefusesOtherLinksAndCreateLinkWithLock) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    ASSERT_EQ(call([&] {
        Device_LockParms p{la.lid, 0, 0};
        return device_lock_1(&p, a)->error;
    }), 0);
    EXPECT_EQ(write(b, lb.lid, "*RST\n", 8), 11);  // no waitlock: at once
    Create_LinkResp lc = link(b, "inst0", true, 0);
    EXPECT_EQ(lc.error, 11);
    EXPECT_EQ(call([&] { return device_unlock_1(&la.lid, a)->error; }), 0);
    EXPECT_EQ(write(b, lb.lid, "*CLS\n", 8), 0);
    EXPECT_EQ(readInput(5), "*CLS\n");
}

TEST_F(Vxi11Test, DocmdRefusesTheListedCommandsAndPassesOthers) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    auto docmd = [&](long cmd) {
        return call([&] {
            char data[4] = {};
            Device_DocmdParms p{};
            p.lid = l.lid;
            p.io_timeout = 1000;
            p.cmd = cmd;
            p.datasize = 1;
            p.data_in.data_in_len = 1;
            p.data_in.data_in_val = data;
            Device_DocmdResp r{};
            timeval tv{20, 0};
            clnt_call(c, device_docmd, reinterpret_cast<xdrproc_t>(xdr_Device_DocmdParms), reinterpret_cast<char*>(&p),
                      reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), reinterpret_cast<char*>(&r), tv);
            long e = r.error;
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), reinterpret_cast<char*>(&r));
            return e;
        });
    };
    const long refused[] = {KVIL_GPIB_PPOLL, KVIL_GPIB_PPOLL_CONFIG, KVIL_GPIB_SET_T1DELAY, 0x10000, 0x5FFFF};
    for (long cmd : refused) EXPECT_EQ(docmd(cmd), 8) << std::hex << cmd;
    // Send command reaches the library: the answer is the library's own.
    INST id = iopen("inst0");
    char data[4] = {};
    const int direct = icmd(id, KVIL_GPIB_SEND_CMD, 1, 1, data);
    iclose(id);
    EXPECT_EQ(docmd(KVIL_GPIB_SEND_CMD), direct);
}

TEST_F(Vxi11Test, ReadBufferIsRoundedAndCappedAtTheReceiveSize) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ASSERT_EQ(write(c, l.lid, "Q?\n"), 0);
    readInput(3);
    answer("ABCDEFGHIJKLMNOP");
    ReadResult r = call([&] { return readFrom(c, l.lid, 10); });
    EXPECT_EQ(r.data, "ABCDEFGHIJ");
    EXPECT_EQ(r.reason, 1);  // the client's count
    r = call([&] { return readFrom(c, l.lid, 10); });
    EXPECT_EQ(r.data, "KLMNOP\n");
    ASSERT_EQ(write(c, l.lid, "Q?\n"), 0);
    readInput(3);
    auto reader = std::async(std::launch::async, [&] {
        ReadResult first = readFrom(c, l.lid, 200000, 100000);
        for (ReadResult rest = first; rest.error == 0 && !(rest.reason & 4);)  // drain the answer
            rest = readFrom(c, l.lid, 200000, 100000);
        return first;
    });
    answer(std::string(200000, 'x'));  // the parser waits while the link drains its output
    ASSERT_TRUE(runUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    r = reader.get();
    EXPECT_EQ(r.error, 0);
    EXPECT_LE(r.data.size(), 131072u);
    EXPECT_EQ(r.reason & 1, 0);  // the client's own count was not reached
}

// Hostile records on a raw connection: each is refused (GARBAGE_ARGS or the
// connection closed) without allocating what it claims, and the server
// serves a well-formed client afterwards.
TEST_F(Vxi11Test, LyingLengthsAreGarbageArgs) {
    struct Case {
        const char* what;
        unsigned long proc;
        std::vector<std::uint32_t> args;  // XDR words after the call header
    } cases[] = {
        {"device name of 300 bytes", create_link, {1, 0, 0, 300}},
        {"device name claiming 4 GB", create_link, {1, 0, 0, 0xFFFFFFF0u}},
        {"write data claiming 1 GB", device_write, {1, 0, 0, 8, 0x40000000u}},
        {"write data of 131073 bytes", device_write, {1, 0, 0, 8, 131073}},
        {"docmd data claiming 2 GB", device_docmd, {1, 0, 0, 0, KVIL_GPIB_SEND_CMD, 0, 1, 0x80000000u}},
        {"srq handle of 41 bytes", device_enable_srq, {1, 1, 41}},
    };
    for (const Case& k : cases) {
        RawClient raw(port);
        std::vector<std::uint32_t> words = {1, 0, 2, DEVICE_CORE, 1, std::uint32_t(k.proc), 0, 0, 0, 0};
        words.insert(words.end(), k.args.begin(), k.args.end());
        words.resize(words.size() + 4, 0x41414141u);  // a little of what the lengths claim
        raw.send(words);
        std::vector<std::uint32_t> reply;
        ASSERT_TRUE(call([&] { return raw.receive(&reply); })) << k.what;
        ASSERT_GE(reply.size(), 6u) << k.what;
        EXPECT_EQ(reply[1], 1u) << k.what;             // a reply
        EXPECT_EQ(reply[2], 0u) << k.what;             // accepted
        EXPECT_EQ(reply[5], GARBAGE_ARGS) << k.what;
    }
    CLIENT* c = connect();
    EXPECT_EQ(link(c).error, 0);
}

TEST_F(Vxi11Test, AbortEndsAWaitingReadAndTheLinkServesOn) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    CLIENT* ab = connect(DEVICE_ASYNC, l.abortPort);
    ASSERT_EQ(write(c, l.lid, "Q?\n"), 0);
    readInput(3);  // not answered
    auto reader = std::async(std::launch::async, [&] { return readFrom(c, l.lid, 100, 10000); });
    // The read waits in the library for the answer until the link's session is aborted.
    ASSERT_TRUE(linkWaiting());
    long bad = l.lid + 1000;
    EXPECT_EQ(call([&] { return device_abort_1(&bad, ab)->error; }), 4);
    Device_Link lid = l.lid;
    EXPECT_EQ(call([&] { return device_abort_1(&lid, ab)->error; }), 0);
    ASSERT_TRUE(runUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ReadResult r = reader.get();
    EXPECT_EQ(r.error, 23);
    EXPECT_EQ(call([&] { return device_unlock_1(&lid, c)->error; }), 12);  // the core channel serves on
}

namespace {
int getCalls = 0;
void onGet(void*) { ++getCalls; }
}  // namespace

// device_trigger reaches the parser as a group execute trigger; remote and
// local answer 0 on the instrument and on the emulated bus device.
TEST_F(Vxi11Test, TriggerRemoteAndLocal) {
    getCalls = 0;
    ASSERT_EQ(drvr->registerFunction(drvr, "GETNotify", onGet, this), hap_OK);
    CLIENT* c = connect();
    for (const char* device : {"inst0", "qvib7,13"}) {
        Create_LinkResp l = link(c, device);
        ASSERT_EQ(l.error, 0) << device;
        EXPECT_EQ(generic(device_remote_1, c, l.lid).error, 0) << device;
        EXPECT_EQ(generic(device_local_1, c, l.lid).error, 0) << device;
    }
    Create_LinkResp l = link(c);
    EXPECT_EQ(generic(device_trigger_1, c, l.lid).error, 0);
    EXPECT_TRUE(runUntil([] { return getCalls == 1; }));
}

// Time-outs of 0 are 1 ms, not the server's default of 120 s: a read with
// nothing queried ends with 15 after a tick or two.
TEST_F(Vxi11Test, ZeroTimeoutsMeanOneMillisecond) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ReadResult r = call([&] { return readFrom(c, l.lid, 100, 0, 0, 0); });
    EXPECT_EQ(r.error, 15);
}

// A write with waitlock waits for another link's lock: it ends with 11 at
// its lock time-out, and goes through when the lock is released in time.
TEST_F(Vxi11Test, WaitlockWriteWaitsForTheUnlock) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    ASSERT_EQ(call([&] {
        Device_LockParms p{la.lid, 0, 0};
        return device_lock_1(&p, a)->error;
    }), 0);
    auto waitlockWrite = [&](unsigned long lockTimeout) {
        return std::async(std::launch::async, [=] {
            std::string text = "*CLS\n";
            Device_WriteParms p{lb.lid, 1000, lockTimeout, 0x9, {u_int(text.size()), text.data()}};
            Device_WriteResp* r = device_write_1(&p, b);
            return r ? r->error : -1L;
        });
    };
    auto ready = [](std::future<long>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const auto before = tickGet();
    auto timedOut = waitlockWrite(1000);
    ASSERT_TRUE(runUntil([&] { return ready(timedOut); }, 2000));
    EXPECT_EQ(timedOut.get(), 11);
    EXPECT_GE(tickGet() - before, std::uint32_t(sysClkRateGet()));  // it waited its second
    auto waiting = waitlockWrite(600000);
    for (int i = 0; i < 50; ++i) kernelRunUntil([] { return false; }, 10), kernelAdvance(1);
    EXPECT_FALSE(ready(waiting));
    EXPECT_EQ(call([&] { return device_unlock_1(&la.lid, a)->error; }), 0);
    ASSERT_TRUE(runUntil([&] { return ready(waiting); }));
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(readInput(5), "*CLS\n");
}

// The 21st client is closed at once; after one leaves, a new one is served.
TEST_F(Vxi11Test, TheTwentyFirstClientIsRefused) {
    for (int i = 0; i < 20; ++i) ASSERT_EQ(link(connect()).error, 0) << i;
    EXPECT_EQ(lan_availServers(), 0);
    {
        RawClient extra(port);
        std::vector<std::uint32_t> reply;
        EXPECT_FALSE(call([&] { return extra.receive(&reply); }));  // closed without a reply
    }
    clnt_destroy(clients.back());
    clients.pop_back();
    ASSERT_TRUE(runUntil([] { return lan_availServers() == 1; }));
    EXPECT_EQ(link(connect()).error, 0);
}

// Broken records, each on its own connection: none stalls the server or
// keeps its client's slot, and a well-formed client is served beside a
// client that sent half a record and stays.
TEST_F(Vxi11Test, MalformedRecordsAreDroppedWithTheirConnection) {
    const std::uint32_t call[] = {1, 0, 2, DEVICE_CORE, 1, create_link, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;  // sent as they are (record marks included)
    } cases[] = {
        {"fragment claiming 2 GB", {0x7FFFFFFFu, 1, 0, 2}},
        {"last fragment claiming 1 GB", {0xC0000000u, 1, 0, 2}},
        {"record cut in the call header", {0x80000028u, 1, 0, 2}},
        {"first fragment, then nothing", {0x00000008u, 1, 0}},
        {"RPC version 3", {0x80000028u, 1, 0, 3, DEVICE_CORE, 1, create_link, 0, 0, 0, 0}},
        {"empty record", {0x80000000u}},
        {"reply instead of a call", {0x80000028u, 1, 1, 2, DEVICE_CORE, 1, create_link, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        RawClient raw(port);
        std::vector<std::uint32_t> net;
        for (std::uint32_t w : k.words) net.push_back(htonl(w));
        ASSERT_EQ(::send(raw.sock, net.data(), net.size() * 4, MSG_NOSIGNAL), ssize_t(net.size() * 4)) << k.what;
        ::shutdown(raw.sock, SHUT_WR);  // the client goes
        std::vector<std::uint32_t> reply;
        this->call([&] { return raw.receive(&reply); });
    }
    RawClient half(port);
    std::vector<std::uint32_t> net = {htonl(0x80000000u | sizeof call)};
    for (int i = 0; i < 5; ++i) net.push_back(htonl(call[i]));
    ::send(half.sock, net.data(), net.size() * 4, MSG_NOSIGNAL);
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    EXPECT_EQ(l.error, 0);
    EXPECT_EQ(write(c, l.lid, "*IDN?\n"), 0);
    EXPECT_EQ(readInput(6), "*IDN?\n");
    EXPECT_TRUE(runUntil([] { return lan_availServers() == 18; }));  // the broken ones left
}

// A write of the receive size comes in many fragments of the client's
// stream, far more than one receive takes: it is served once it is whole,
// and the link serves on.
TEST_F(Vxi11Test, AWriteOfTheReceiveSizeIsServedWholeAndTheLinkServesOn) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    ASSERT_EQ(l.error, 0);
    std::string big(l.maxRecvSize, 'a');
    big.back() = '\n';
    auto writer = std::async(std::launch::async, [&] {   // ends as the parser takes the last of it
        Device_WriteParms p{l.lid, 10000, 0, 8, {u_int(big.size()), big.data()}};
        Device_WriteResp* r = device_write_1(&p, c);
        return r != nullptr && r->error == 0 ? long(r->size) : -1L;
    });
    EXPECT_EQ(readInput(int(big.size())), big);
    ASSERT_TRUE(runUntil([&] { return writer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(writer.get(), long(big.size()));
    ASSERT_EQ(write(c, l.lid, "*IDN?\n"), 0);
    EXPECT_EQ(readInput(6), "*IDN?\n");
}

// A record whose marks claim more than any call takes ends its connection
// at once, also while its client stays; other clients are served on.
TEST_F(Vxi11Test, ARecordLongerThanAnyCallEndsItsConnection) {
    const int before = lan_availServers();
    RawClient raw(port);
    const std::uint32_t net[] = {htonl(300000), htonl(1), htonl(0), htonl(2)};   // a first fragment of 300000 bytes
    ASSERT_EQ(::send(raw.sock, net, sizeof net, MSG_NOSIGNAL), ssize_t(sizeof net));
    std::vector<std::uint32_t> reply;
    EXPECT_FALSE(call([&] { return raw.receive(&reply); }));   // closed by the server
    EXPECT_TRUE(runUntil([&] { return lan_availServers() == before; }));
    CLIENT* c = connect();
    EXPECT_EQ(link(c).error, 0);
}

// A whole record with half of the next one behind it, sent at once: the
// whole one is answered, and the half one is waited for outside the CPU, so
// another client is served meanwhile.
TEST_F(Vxi11Test, AHalfRecordBehindAWholeOneStallsNoOtherClient) {
    const std::uint32_t nullCall[] = {0x80000028u, 5, 0, 2, DEVICE_CORE, 1, NULLPROC, 0, 0, 0, 0};
    const std::uint32_t halfCall[] = {0x80000028u, 6, 0, 2, DEVICE_CORE};
    RawClient pipelined(port);
    std::vector<std::uint32_t> net;
    for (std::uint32_t w : nullCall) net.push_back(htonl(w));
    for (std::uint32_t w : halfCall) net.push_back(htonl(w));
    ASSERT_EQ(::send(pipelined.sock, net.data(), net.size() * 4, MSG_NOSIGNAL), ssize_t(net.size() * 4));
    std::vector<std::uint32_t> reply;
    ASSERT_TRUE(call([&] { return pipelined.receive(&reply); }));
    // xid, REPLY, MSG_ACCEPTED, verifier AUTH_NONE of length 0, SUCCESS
    EXPECT_EQ(reply, (std::vector<std::uint32_t>{5, 1, 0, 0, 0, 0}));
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    EXPECT_EQ(l.error, 0);
    EXPECT_EQ(write(c, l.lid, "*IDN?\n"), 0);
    EXPECT_EQ(readInput(6), "*IDN?\n");
}

// Whole records sent at once, one behind the other or in several
// fragments, are each answered once, in order, with their own xid: also
// the replies the server writes itself (an unknown version, an unknown
// procedure).
TEST_F(Vxi11Test, WholeRecordsSentAtOnceAreEachAnsweredWithTheirXid) {
    auto callWords = [](std::uint32_t xid, std::uint32_t version, std::uint32_t proc) {
        return std::vector<std::uint32_t>{xid, 0, 2, DEVICE_CORE, version, proc, 0, 0, 0, 0};
    };
    // The call as one fragment, or as two when `cut` words go first.
    auto record = [](const std::vector<std::uint32_t>& words, std::size_t cut) {
        std::vector<std::uint32_t> net;
        if (cut > 0) net.push_back(htonl(std::uint32_t(cut * 4)));
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i == cut) net.push_back(htonl(0x80000000u | std::uint32_t((words.size() - cut) * 4)));
            net.push_back(htonl(words[i]));
        }
        return net;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> records;   // sent in one piece
        std::vector<std::vector<std::uint32_t>> replies;
    } cases[] = {
        {"two calls back to back",
         {record(callWords(7, 1, NULLPROC), 0), record(callWords(8, 1, NULLPROC), 0)},
         {{7, 1, 0, 0, 0, 0}, {8, 1, 0, 0, 0, 0}}},
        {"one call in two fragments", {record(callWords(9, 1, NULLPROC), 4)}, {{9, 1, 0, 0, 0, 0}}},
        {"one call in a fragment per word", {[&] {
             std::vector<std::uint32_t> net;
             const std::vector<std::uint32_t> words = callWords(10, 1, NULLPROC);
             for (std::size_t i = 0; i < words.size(); ++i) {
                 net.push_back(htonl((i + 1 == words.size() ? 0x80000000u : 0) | 4u));
                 net.push_back(htonl(words[i]));
             }
             return net;
         }()},
         {{10, 1, 0, 0, 0, 0}}},
        // PROG_MISMATCH with the versions served (1 to 1), then PROC_UNAVAIL.
        {"an unknown version, then an unknown procedure",
         {record(callWords(11, 9, NULLPROC), 0), record(callWords(12, 1, 99), 0)},
         {{11, 1, 0, 0, 0, 2, 1, 1}, {12, 1, 0, 0, 0, 3}}},
    };
    for (const Case& k : cases) {
        RawClient raw(port);
        std::vector<std::uint32_t> net;
        for (const auto& r : k.records) net.insert(net.end(), r.begin(), r.end());
        ASSERT_EQ(::send(raw.sock, net.data(), net.size() * 4, MSG_NOSIGNAL), ssize_t(net.size() * 4)) << k.what;
        for (const auto& expected : k.replies) {
            std::vector<std::uint32_t> reply;
            ASSERT_TRUE(call([&] { return raw.receive(&reply); })) << k.what;
            EXPECT_EQ(reply, expected) << k.what;
        }
    }
}

// The server's end of the client's connection `sock` (this process holds
// both); -1 when there is none.
static int serverEndOf(int sock) {
    sockaddr_in mine{}, peer{};
    socklen_t len = sizeof mine;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
    for (int fd = 0; fd < 1024; ++fd) {
        len = sizeof peer;
        if (fd != sock && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
            peer.sin_family == AF_INET && peer.sin_port == mine.sin_port)
            return fd;
    }
    return -1;
}

// A client that sends calls without reading their replies fills its
// receive window and then the server's (small) send buffer: the replies
// that no longer fit at once are finished outside the CPU while another
// client is served, and once the client reads it gets every reply, whole
// and in order.
TEST_F(Vxi11Test, RepliesThatDoNotFitAtOnceArriveWholeAndInOrder) {
    constexpr std::uint32_t kCalls = 5000;   // far more replies than both buffers hold
    RawClient slow(port);
    const int small = 4096;
    ::setsockopt(slow.sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    int served = -1;
    ASSERT_TRUE(runUntil([&] { return (served = serverEndOf(slow.sock)) >= 0; }));
    ::setsockopt(served, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);   // replies soon stop fitting
    std::vector<std::uint32_t> net;
    for (std::uint32_t xid = 1; xid <= kCalls; ++xid)
        for (std::uint32_t w : {0x80000028u, xid, 0u, 2u, std::uint32_t(DEVICE_CORE), 1u, 0u, 0u, 0u, 0u, 0u})
            net.push_back(htonl(w));
    std::thread sender([&] { ::send(slow.sock, net.data(), net.size() * 4, MSG_NOSIGNAL); });
    EXPECT_TRUE(runUntil([&] {
        int unsent = 0;   // the client's window is full: replies wait in the server's send buffer
        return ::ioctl(served, SIOCOUTQNSD, &unsent) == 0 && unsent >= small;
    }));
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    EXPECT_EQ(l.error, 0);
    EXPECT_EQ(write(c, l.lid, "*IDN?\n"), 0);
    EXPECT_EQ(readInput(6), "*IDN?\n");
    const bool all = call([&] {
        std::vector<std::uint32_t> reply;
        for (std::uint32_t xid = 1; xid <= kCalls; ++xid)
            if (!slow.receive(&reply) || reply != std::vector<std::uint32_t>{xid, 1, 0, 0, 0, 0}) return false;
        return true;
    });
    sender.join();
    EXPECT_TRUE(all);
}
