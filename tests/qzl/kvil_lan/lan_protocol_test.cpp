// The older LAN protocol through its rpcgen-built client: sessions, nesting
// locks, the abort program and the shared callback channel.
#include "lan_rpc.h"
#include "tests/qzl/kvil_lan/callback_server.h"
#include "tests/qzl/kvil_lan/vxi11_fixture.h"

namespace {
// Each helper makes one RPC inside the fixture's call() and hands back the server's error code, or
// for lanConnect the whole reply. The const_casts are there because the rpcgen structs hold plain
// char pointers; encoding only reads through them.
class LanProtocolTest : public Vxi11Test {
protected:
    Lan_ConnectResp lanConnect(CLIENT* c, const char* device = "inst0") {
        return call([=] {
            Lan_ConnectParms p{42, const_cast<char*>(device)};
            Lan_ConnectResp* r = lan_connect_1(&p, c);
            // The reply is copied out because the rpcgen stub returns a pointer to static storage,
            // which its next call overwrites. A call without a reply becomes error -1.
            return r ? *r : Lan_ConnectResp{-1, 0, {}, 0, 0};
        });
    }
    // The default flags 8 ask for no lock-wait, so a write to a device locked by another session
    // is refused instead of waiting.
    long lanWrite(CLIENT* c, long sid, const std::string& text, long flags = 8) {
        return call([=] {
            Lan_WriteParms p{sid, 1000, flags, {u_int(text.size()), const_cast<char*>(text.data())}};
            Lan_WriteResp* r = lan_write_1(&p, c);
            return r ? r->error : -1L;
        });
    }
    long lock(CLIENT* c, long sid) {
        return call([=] {
            Lan_LockParms p{sid, 0, 1000};
            return lan_lock_1(&p, c)->error;
        });
    }
    long unlock(CLIENT* c, long sid) {
        return call([=] {
            Lan_Sess s = sid;
            return lan_unlock_1(&s, c)->error;
        });
    }
    // The defaults describe a registration the server accepts, so a test overrides just the part
    // it wants refused. The host is in host byte order, as INADDR_LOOPBACK is.
    long setCallback(CLIENT* c, long sid, bool on, unsigned long proc, unsigned short cbPort,
                     const std::string& handle = "cb", unsigned long prog = LAN_CB, unsigned long vers = 1,
                     unsigned long host = INADDR_LOOPBACK) {
        return call([=] {
            Lan_CbParms p{};
            p.sid = sid;
            p.enable = on;
            p.funcptr = {host, cbPort, prog, vers, LAN_TCP, proc};
            p.handle = {u_int(handle.size()), const_cast<char*>(handle.data())};
            return lan_set_callback_1(&p, c)->error;
        });
    }
};
}  // namespace

TEST_F(LanProtocolTest, ConnectWriteReadDisconnect) {
    CLIENT* c = connect(LAN_CORE);
    Lan_ConnectResp cr = lanConnect(c);
    ASSERT_EQ(cr.error, 0);
    EXPECT_NE(cr.sid, 0);
    EXPECT_NE(cr.asyncPort, 0);
    EXPECT_EQ(cr.maxRecvSize, 131072u);
    EXPECT_EQ(cr.info.sessionType, 2);
    EXPECT_EQ(lanWrite(c, cr.sid, "*IDN?\n"), 0);
    EXPECT_EQ(readInput(6), "*IDN?\n");
    answer("DUO,OLD");
    // Calls clnt_call with a result of its own instead of the stub's static one, so the test owns
    // the decoded data and must release it with xdr_free once it is compared.
    Lan_ReadResp r = call([&] {
        Lan_ReadParms p{cr.sid, 100, 1000, 0, '\n'};
        Lan_ReadResp out{};
        timeval tv{20, 0};
        clnt_call(c, lan_read, reinterpret_cast<xdrproc_t>(xdr_Lan_ReadParms), reinterpret_cast<char*>(&p),
                  reinterpret_cast<xdrproc_t>(xdr_Lan_ReadResp), reinterpret_cast<char*>(&out), tv);
        return out;
    });
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(std::string(r.data.data_val, r.data.data_len), "DUO,OLD\n");
    // Bit 4 marks the end of the answer: 8 bytes came, well short of the 100 asked for. The mask
    // lets other reason bits be set as well.
    EXPECT_EQ(r.reason & 4, 4);
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Lan_ReadResp), reinterpret_cast<char*>(&r));
    // An id that was never handed out is answered with 4, on the abort program too.
    EXPECT_EQ(lanWrite(c, cr.sid + 1000, "*RST\n"), 4);
    // The abort program on the session's abort port.
    CLIENT* ab = connect(LAN_ABORT, cr.asyncPort);
    Lan_Sess bad = cr.sid + 1000, sid = cr.sid;
    EXPECT_EQ(call([&] { return lan_abort_1(&bad, ab)->error; }), 4);
    EXPECT_EQ(call([&] { return lan_abort_1(&sid, ab)->error; }), 0);
    EXPECT_EQ(call([&] { return lan_disconnect_1(&sid, c)->error; }), 0);
    // The first disconnect ended the session, so its id is now as unknown as the bad one.
    EXPECT_EQ(call([&] { return lan_disconnect_1(&sid, c)->error; }), 4);
}

TEST_F(LanProtocolTest, LocksNestAndHoldOtherSessionsOff) {
    CLIENT* a = connect(LAN_CORE);
    CLIENT* b = connect(LAN_CORE);
    Lan_ConnectResp sa = lanConnect(a);
    Lan_ConnectResp sb = lanConnect(b);
    // The lock depth goes 1, 2, then 1 after the first unlock, so b's write is still refused with
    // 11. The second unlock brings it to 0, a third finds no lock and answers 12, and b's next
    // write passes.
    EXPECT_EQ(lock(a, sa.sid), 0);
    EXPECT_EQ(lock(a, sa.sid), 0);
    EXPECT_EQ(unlock(a, sa.sid), 0);
    EXPECT_EQ(lanWrite(b, sb.sid, "*RST\n", 8), 11);  // still locked once; no lock-wait
    EXPECT_EQ(unlock(a, sa.sid), 0);
    EXPECT_EQ(unlock(a, sa.sid), 12);
    EXPECT_EQ(lanWrite(b, sb.sid, "*CLS\n", 8), 0);
    // Reading exactly *CLS also shows that the refused *RST left nothing in the input.
    EXPECT_EQ(readInput(5), "*CLS\n");
}

TEST_F(LanProtocolTest, CallbackRequestsAreChecked) {
    CallbackServer cb;
    CLIENT* c = connect(LAN_CORE);
    Lan_ConnectResp s = lanConnect(c);
    struct Case {
        const char* what;
        unsigned long prog, vers, proc;
        long error;
    } cases[] = {
        {"VXI-11 interrupt program", DEVICE_INTR, 1, device_intr_srq, 8},
        {"version 2", LAN_CB, 2, lan_cb_srq, 5},
        {"procedure 32", LAN_CB, 1, 32, 8},
    };
    // A wrong program or procedure answers 8, a wrong version 5.
    for (const Case& k : cases) EXPECT_EQ(setCallback(c, s.sid, true, k.proc, cb.port, "h", k.prog, k.vers), k.error) << k.what;
    EXPECT_EQ(setCallback(c, s.sid + 1000, true, lan_cb_srq, cb.port), 4);
    EXPECT_EQ(setCallback(c, s.sid, true, lan_cb_srq, cb.port, "h", LAN_CB, 1, 0x0A010203), 5);  // not the client's address
    // The same session registers successfully after all the refusals, so none of them left it
    // unusable.
    EXPECT_EQ(setCallback(c, s.sid, true, lan_cb_srq, cb.port), 0);
}

// Service requests and interrupts of one interface session share one
// channel; it stays while either is on and goes when both are off.
TEST_F(LanProtocolTest, SrqAndInterruptCallbacksShareOneChannel) {
    CallbackServer cb;
    CLIENT* c = connect(LAN_CORE);
    Lan_ConnectResp ss = lanConnect(c, "qvib7");
    ASSERT_EQ(ss.error, 0);
    // Type 1 is the interface session, against type 2 for inst0 in the connect test.
    ASSERT_EQ(ss.info.sessionType, 1);
    ASSERT_EQ(setCallback(c, ss.sid, true, lan_cb_srq, cb.port, "srq-handle"), 0);
    // Same port as the first registration but another handle, which replaces the session's earlier
    // one for both kinds of callback.
    ASSERT_EQ(setCallback(c, ss.sid, true, lan_cb_intr, cb.port, "intr-handle"), 0);
    ASSERT_EQ(call([&] {
        Lan_SetIntrParms p{ss.sid, 16, 1};
        return lan_set_intr_cond_1(&p, c)->error;
    }), 0);
    // The enable mask is set before the status bit, so that the bit is already enabled when it
    // appears. This one event has to produce both callbacks.
    inet_sen_set(s(), 0x10);
    inet_spoll_set(s(), 0x10);
    kernelRunUntilIdle();
    ASSERT_TRUE(runUntil([&] { return cb.calls().size() == 2; }));
    std::vector<CallbackServer::Call> calls = cb.calls();
    EXPECT_EQ(calls[0].prog, unsigned(LAN_CB));
    EXPECT_EQ(calls[0].proc, unsigned(lan_cb_srq));
    EXPECT_EQ(calls[0].handle, "intr-handle");  // the session's last handle
    EXPECT_EQ(calls[1].proc, unsigned(lan_cb_intr));
    // The condition 16 set through lan_set_intr_cond_1 comes back as the reason.
    EXPECT_EQ(calls[1].reason, 16);
    ASSERT_EQ(setCallback(c, ss.sid, false, lan_cb_srq, cb.port), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(cb.closed(), 0);  // the interrupts still use it
    ASSERT_EQ(setCallback(c, ss.sid, false, lan_cb_intr, cb.port), 0);
    // The close reaches the callback server over its own connection, so the test waits for it
    // instead of checking at once.
    ASSERT_TRUE(runUntil([&] { return cb.closed() == 1; }));
}
