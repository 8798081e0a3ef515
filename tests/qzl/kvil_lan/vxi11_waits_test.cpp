// Calls that wait (reads, writes, lock waits) and the links around them:
// a wait takes no lock that another link needs, waitlock waits for another
// link's lock without taking one, each link gets its own answers, and a
// client that hangs up while a call of its own waits frees its slot.
#include <cerrno>
#include <cstring>
#include <vector>

#include "tests/qzl/kvil_lan/vxi11_fixture.h"

namespace {
constexpr long WAITLOCK = 0x1, END = 0x8;
constexpr unsigned long FOREVER = 0xFFFFFFF0u;  // ms, about 49 days

template <class T>
bool ready(std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

long lockLink(CLIENT* c, long lid, long flags, unsigned long lockTimeout) {
    Device_LockParms p{lid, flags, lockTimeout};
    Device_Error* r = device_lock_1(&p, c);
    return r ? r->error : -1L;
}

// The words of a call of DEVICE_CORE procedure `proc` with AUTH_NONE.
std::vector<std::uint32_t> callWords(std::uint32_t xid, std::uint32_t proc, std::vector<std::uint32_t> args) {
    std::vector<std::uint32_t> w = {xid, 0, 2, DEVICE_CORE, 1, proc, 0, 0, 0, 0};
    w.insert(w.end(), args.begin(), args.end());
    return w;
}
}  // namespace

class Vxi11WaitsTest : public Vxi11Test {
protected:
    // A link of a raw client ("inst0"); its id, or 0.
    long rawLink(RawClient& raw) {
        std::vector<std::uint32_t> reply;
        raw.send(callWords(1, create_link, {7, 0, 0, 5, 0x696E7374u, 0x30000000u}));  // "inst0"
        if (!call([&] { return raw.receive(&reply); }) || reply.size() < 8 || reply[6] != 0) return 0;
        return long(reply[7]);
    }
    // The parser's end of a device clear: the link layer takes input again.
    void clearSeen() { s()->vectors->control(s(), io(Ioc_RELEASE_ERROR)); }
    // Holds the lock on `lid` of client `c`.
    void lockedBy(CLIENT* c, long lid) { ASSERT_EQ(call([&] { return lockLink(c, lid, 0, 0); }), 0); }
};

// A read with waitlock and nothing queued takes no lock: another link's
// plain write goes through while it waits.
TEST_F(Vxi11WaitsTest, AWaitlockReadTakesNoLock) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    auto reader = std::async(std::launch::async, [&] { return readFrom(a, la.lid, 100, 500, WAITLOCK, 500); });
    ASSERT_TRUE(runUntil([&] { return lan_linkWaits(la.lid); }));
    EXPECT_EQ(write(b, lb.lid, "*CLS\n", END), 0);
    EXPECT_EQ(readInput(5), "*CLS\n");
    EXPECT_EQ(call([&] { return lockLink(b, lb.lid, 0, 0); }), 0);  // and it may lock
    EXPECT_EQ(call([&] { return device_unlock_1(&lb.lid, b)->error; }), 0);
    ASSERT_TRUE(runUntil([&] { return ready(reader); }, 2000));
    EXPECT_EQ(reader.get().error, 15);  // nothing was queried
}

// Waitlock on a device locked by another link: 11 when the lock wait runs
// out, for I/O and for device_lock alike; the call goes through once the
// lock is released in time.
TEST_F(Vxi11WaitsTest, WaitlockRunsOutWith11) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    lockedBy(a, la.lid);
    struct Case {
        const char* what;
        std::function<long()> run;
    } cases[] = {
        {"device_lock", [&] { return lockLink(b, lb.lid, WAITLOCK, 500); }},
        {"device_read", [&] { return readFrom(b, lb.lid, 10, 500, WAITLOCK, 500).error; }},
        {"device_readstb", [&] {
             Device_GenericParms p{lb.lid, WAITLOCK, 500, 500};
             return device_readstb_1(&p, b)->error;
         }},
    };
    for (const Case& k : cases) {
        const auto before = tickGet();
        EXPECT_EQ(call(k.run), 11) << k.what;
        EXPECT_GE(tickGet() - before, std::uint32_t(sysClkRateGet() / 2)) << k.what;  // it waited
    }
    auto waiting = std::async(std::launch::async, [&] { return lockLink(b, lb.lid, WAITLOCK, 600000); });
    for (int i = 0; i < 50; ++i) kernelRunUntil([] { return false; }, 10), kernelAdvance(1);
    EXPECT_FALSE(ready(waiting));
    EXPECT_EQ(call([&] { return device_unlock_1(&la.lid, a)->error; }), 0);
    ASSERT_TRUE(runUntil([&] { return ready(waiting); }));
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(write(a, la.lid, "*CLS\n", END), 11);  // now b holds it
}

// Two links query at once: the second link's query waits until the first
// has read its answer, and each reads its own.
TEST_F(Vxi11WaitsTest, TwoLinksQueryingAtOnceGetTheirOwnAnswers) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    ASSERT_EQ(write(a, la.lid, "A?\n"), 0);
    auto second = std::async(std::launch::async, [&] {
        std::string text = "B?\n";
        Device_WriteParms p{lb.lid, 100000, 0, END, {u_int(text.size()), text.data()}};
        return device_write_1(&p, b)->error;
    });
    ASSERT_TRUE(runUntil([&] { return lan_linkWaits(lb.lid); }));
    EXPECT_EQ(readInput(3), "A?\n");
    answer("ANSWER-A");
    ReadResult ra = call([&] { return readFrom(a, la.lid, 100); });
    EXPECT_EQ(ra.data, "ANSWER-A\n");
    ASSERT_TRUE(runUntil([&] { return ready(second); }));
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(readInput(3), "B?\n");
    answer("ANSWER-B");
    // a's read now has nothing queried: it times out and takes nothing of b's
    EXPECT_EQ(call([&] { return readFrom(a, la.lid, 100, 200); }).error, 15);
    ReadResult rb = call([&] { return readFrom(b, lb.lid, 100); });
    EXPECT_EQ(rb.error, 0);
    EXPECT_EQ(rb.data, "ANSWER-B\n");
}

// A command without a query ends its exchange with its message; a device
// clear ends one whose answer is still unread.
TEST_F(Vxi11WaitsTest, CommandsAndClearsEndTheExchange) {
    CLIENT* a = connect();
    CLIENT* b = connect();
    Create_LinkResp la = link(a);
    Create_LinkResp lb = link(b);
    ASSERT_EQ(write(a, la.lid, "*CLS\n"), 0);
    EXPECT_EQ(write(b, lb.lid, "*RST\n"), 0);
    EXPECT_EQ(readInput(10), "*CLS\n*RST\n");
    ASSERT_EQ(write(a, la.lid, "A?\n"), 0);
    readInput(3);
    EXPECT_EQ(generic(device_clear_1, a, la.lid).error, 0);
    clearSeen();
    EXPECT_EQ(write(b, lb.lid, "*RST\n"), 0);
    EXPECT_EQ(readInput(5), "*RST\n");
}

// While a link's read waits for its answer in the library, another client
// creates, uses and destroys a link of its own.
TEST_F(Vxi11WaitsTest, AWaitingReadKeepsNoOtherLinkWaiting) {
    CLIENT* a = connect();
    Create_LinkResp la = link(a);
    ASSERT_EQ(write(a, la.lid, "Q?\n"), 0);
    readInput(3);
    auto reader = std::async(std::launch::async, [&] { return readFrom(a, la.lid, 100, FOREVER); });
    ASSERT_TRUE(linkWaiting());
    CLIENT* b = connect();
    Create_LinkResp lb = link(b);
    ASSERT_EQ(lb.error, 0);
    EXPECT_EQ(call([&] { return lockLink(b, lb.lid, 0, 0); }), 0);
    EXPECT_EQ(call([&] { return device_unlock_1(&lb.lid, b)->error; }), 0);
    EXPECT_EQ(call([&] { return destroy_link_1(&lb.lid, b)->error; }), 0);
    EXPECT_FALSE(ready(reader));
    answer("ANSWER");
    ASSERT_TRUE(runUntil([&] { return ready(reader); }));
    EXPECT_EQ(reader.get().data, "ANSWER\n");
}

// An abort ends a read that waits in the server with nothing queried.
TEST_F(Vxi11WaitsTest, AbortEndsAReadWithNothingQueried) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    CLIENT* ab = connect(DEVICE_ASYNC, l.abortPort);
    auto reader = std::async(std::launch::async, [&] { return readFrom(c, l.lid, 100, FOREVER); });
    ASSERT_TRUE(runUntil([&] { return lan_linkWaits(l.lid); }));
    Device_Link lid = l.lid;
    EXPECT_EQ(call([&] { return device_abort_1(&lid, ab)->error; }), 0);
    ASSERT_TRUE(runUntil([&] { return ready(reader); }));
    EXPECT_EQ(reader.get().error, 23);
}

namespace {

// A plain connection to `port` from the loopback address `from`.
int dialFrom(const char* from, unsigned short port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << from;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << from;
    return s;
}

// Whether the server has closed (or reset) the connection, looked at without waiting.
bool closedByServer(int s) {
    char b;
    ssize_t n = ::recv(s, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace

// A link's abort port keeps 2 connections from one address and 8 in all;
// any other is closed as soon as it is accepted, and those kept serve on.
TEST_F(Vxi11WaitsTest, AbortConnectionsBeyondTheBoundAreClosedAtOnce) {
    CLIENT* c = connect();
    Create_LinkResp l = link(c);
    CLIENT* ab = connect(DEVICE_ASYNC, l.abortPort);   // the first from 127.0.0.1
    struct Case {
        const char* from;
        bool kept;
    };
    const Case cases[] = {{"127.0.0.1", true},  {"127.0.0.1", false}, {"127.0.0.2", true}, {"127.0.0.2", true},
                          {"127.0.0.2", false}, {"127.0.0.3", true},  {"127.0.0.3", true}, {"127.0.0.4", true},
                          {"127.0.0.4", true},  {"127.0.0.5", false}};
    std::vector<int> kept;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        const int s = dialFrom(k.from, l.abortPort);
        if (k.kept) {
            kept.push_back(s);
            continue;
        }
        // Accepted in turn: once this one is closed, every earlier one has been looked at.
        EXPECT_TRUE(runUntil([&] { return closedByServer(s); }));
        ::close(s);
    }
    for (int s : kept) {
        EXPECT_FALSE(closedByServer(s));
        ::close(s);
    }
    Device_Link lid = l.lid;
    EXPECT_EQ(call([&] { return device_abort_1(&lid, ab)->error; }), 0);
}

// A client that hangs up while a call of its own waits, with a time-out of
// about 49 days: its service task ends and frees its slot, whichever the
// wait (in the server, in the library for an answer, for another link's
// lock), and the links of others serve on.
TEST_F(Vxi11WaitsTest, AHangUpEndsTheWaitAndFreesTheSlot) {
    CLIENT* owner = connect();
    Create_LinkResp lo = link(owner);
    enum Wait { nothingQueried, answer, lock };
    for (Wait w : {nothingQueried, answer, lock}) {
        SCOPED_TRACE(int(w));
        {
            RawClient raw(port);
            const long lid = rawLink(raw);
            ASSERT_NE(lid, 0);
            std::vector<std::uint32_t> reply;
            if (w == answer) {
                raw.send(callWords(2, device_write, {std::uint32_t(lid), 1000, 0, END, 3, 0x513F0A00u}));  // "Q?\n"
                ASSERT_TRUE(call([&] { return raw.receive(&reply); }));
                readInput(3);
            }
            if (w == lock) {
                lockedBy(owner, lo.lid);
                raw.send(callWords(3, device_lock, {std::uint32_t(lid), WAITLOCK, std::uint32_t(FOREVER)}));
            } else {
                raw.send(callWords(4, device_read, {std::uint32_t(lid), 100, std::uint32_t(FOREVER), 0, 0, '\n'}));
            }
            if (w == nothingQueried) {
                ASSERT_TRUE(runUntil([&] { return lan_linkWaits(lid); }));
            }
            if (w == answer) {
                ASSERT_TRUE(linkWaiting());
            }
        }  // hangs up
        ASSERT_TRUE(runUntil([] { return lan_availServers() == 19; }));
        if (w == lock) {
            EXPECT_EQ(call([&] { return device_unlock_1(&lo.lid, owner)->error; }), 0);
        }
        if (w == answer) {
            EXPECT_EQ(generic(device_clear_1, owner, lo.lid).error, 0);  // the unread query goes
            clearSeen();
        }
        ASSERT_EQ(write(owner, lo.lid, "*CLS\n"), 0);
        EXPECT_EQ(readInput(5), "*CLS\n");
    }
}
