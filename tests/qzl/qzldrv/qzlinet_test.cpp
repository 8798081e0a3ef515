// Links waiting at the same time each go on when their own condition
// changes; an abort ends a link's waiting operation at once.
#include "tests/qzl/qzldrv/inet_fixture.h"

namespace {

using LinkWaits = InetDriverTest;

TEST_F(LinkWaits, AWriterAndAReaderWaitingTogetherEachGoOnAtTheirOwnChange) {
    for (bool outputFirst : {false, true}) {
        SCOPED_TRACE(outputFirst ? "output first" : "input first");
        ASSERT_EQ(open(4, 256), 0);
        control(Ioc_MEPE_OFF);
        QzlInet_Lid* writer = link();
        QzlInet_Lid* reader = link();
        Op w, r;
        startWrite(w, writer, "ABCDEF", QZLINET_FLAG_END, 500);
        startRead(r, reader, 100, QZLINET_FLAG_TERMCHR, 500);
        kernelRunUntilIdle();
        ASSERT_FALSE(w.done);
        ASSERT_FALSE(r.done);
        auto giveRoom = [&] {
            EXPECT_EQ(s()->getChar(s()), 'A');
            kernelRunUntilIdle();  // no tick passes
            EXPECT_TRUE(w.done);
            EXPECT_EQ(w.result, 0);
            EXPECT_EQ(w.actual, 6);
        };
        auto giveOutput = [&] {
            respond("R");
            kernelRunUntilIdle();
            EXPECT_TRUE(r.done);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.text(), "R\n");
        };
        if (outputFirst) {
            giveOutput();
            EXPECT_FALSE(w.done);
            giveRoom();
        } else {
            giveRoom();
            EXPECT_FALSE(r.done);
            giveOutput();
        }
        while (!links.empty()) destroy(links.back());
        closeDriver();
    }
}

TEST_F(LinkWaits, AnAbortEndsTheWaitingOperationWithItsCountAndTheLinkGoesOn) {
    ASSERT_EQ(open(4, 256), 0);
    QzlInet_Lid* l = link();
    EXPECT_EQ(qzlinet_abort(l), 0);  // nothing waits: nothing happens
    ASSERT_EQ(write(l, "Q?\n"), 0);
    readWords(3);
    control(Ioc_VALID_QUERY);
    ASSERT_EQ(control(Ioc_EOM_PARSED), hap_OK);
    respond("AB", false);
    Op r;
    startRead(r, l, 100, 0, 100000);
    kernelRunUntilIdle();
    ASSERT_FALSE(r.done);  // "AB" copied, waiting for the rest
    ClientTask aborter;
    aborter.fn = [&] { qzlinet_abort(l); };
    aborter.start();
    kernelRunUntilIdle();
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.result, DRVR_ERR_ABORT_RESET);
    EXPECT_EQ(r.text(), "AB");

    respond("C");
    Op next;
    startRead(next, l, 100);
    kernelRunUntilIdle();
    ASSERT_TRUE(next.done);
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.text(), "C\n");

    ASSERT_EQ(write(l, "Q2?\n"), 0);  // and the next query is served
    EXPECT_EQ(readWords(4), (std::vector<int>{'Q', '2', '?', LEX_NL_END}));
    control(Ioc_VALID_QUERY);
    ASSERT_EQ(control(Ioc_EOM_PARSED), hap_OK);
    respond("ANSWER");
    char buf[64];
    Qzl_Int32 reason = 0, actual = 0;
    ASSERT_EQ(qzlinet_read(l, 1000, QZLINET_FLAG_TERMCHR, 64, '\n', buf, &reason, &actual), 0);
    EXPECT_EQ(std::string(buf, size_t(actual)), "ANSWER\n");
}

TEST_F(LinkWaits, AnAbortEndsAWriteWaitingForInputRoom) {
    ASSERT_EQ(open(4, 256), 0);
    control(Ioc_MEPE_OFF);
    QzlInet_Lid* l = link();
    Op w;
    startWrite(w, l, "ABCDEFGH", QZLINET_FLAG_END, 100000);
    kernelRunUntilIdle();
    ASSERT_FALSE(w.done);
    qzlinet_abort(l);
    kernelRunUntilIdle();
    ASSERT_TRUE(w.done);
    EXPECT_EQ(w.result, DRVR_ERR_ABORT_RESET);
    EXPECT_EQ(w.actual, 4);
    EXPECT_EQ(readWords(4), wordsOf("ABCD"));
}

}  // namespace

namespace {

using LinkOperations = InetDriverTest;

TEST_F(LinkOperations, RemoteLocalAndTransfersSetTheAddressStatus) {
    ASSERT_EQ(open(), 0);
    control(Ioc_MEPE_OFF);
    QzlInet_Lid* l = link();
    struct Step {
        const char* what;
        std::function<Qzl_Int32()> op;
        Drvr_IoWord status;
    };
    char buf[8];
    Qzl_Int32 reason = 0, actual = 0;
    const Step steps[] = {
        {"remote with lockout", [&] { return qzlinet_remote(l, 1000, 1); }, 0xE4},
        {"read keeps remote", [&] { respond("x"); return qzlinet_read(l, 1000, 0, 1, 0, buf, &reason, &actual); }, 0xC2},
        {"local without lockout", [&] { return qzlinet_local(l, 1000, 0); }, 0x24},
        {"remote", [&] { return qzlinet_remote(l, 1000, 0); }, 0xA4},
        {"write keeps remote", [&] { return write(l, "a", 0); }, 0x84},
        {"trigger", [&] { return qzlinet_trigger(l, 1000); }, 0xA4},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.op(), 0) << step.what;
        EXPECT_EQ(status(Ios_ADDRESS_STATUS), step.status) << step.what;
    }
    EXPECT_EQ(readWords(2), (std::vector<int>{'a', LEX_GET}));
    control(Ioc_RETURN_TO_LOCAL);
    EXPECT_EQ(status(Ios_ADDRESS_STATUS), 0x24);
    qzlinet_remote(l, 1000, 1);
    control(Ioc_RETURN_TO_LOCAL);  // local lockout keeps it remote
    EXPECT_EQ(status(Ios_ADDRESS_STATUS), 0xE4);
}

TEST_F(LinkOperations, ATransactionWritesTheQueryAndReturnsTheResponse) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    char response[64] = {};
    Icmd_Instr_Transact_Data t{};
    t.cmdBuf = "Q?\n";
    t.cmdBufLen = 3;
    t.cmdBufSendEnd = 1;
    t.respBuf = response;
    t.respBufMaxLen = sizeof response;
    t.respTermChar = '\n';
    ClientTask client;
    Qzl_Int32 result = -1;
    client.fn = [&] { result = qzlinet_instrTransaction(l, 1000, sizeof t, &t, nullptr, nullptr); };
    client.start();
    kernelRunUntilIdle();
    EXPECT_FALSE(client.done);
    EXPECT_EQ(readWords(3), (std::vector<int>{'Q', '?', LEX_NL_END}));
    control(Ioc_VALID_QUERY);
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_OK);
    respond("42");
    kernelRunUntilIdle();
    EXPECT_FALSE(client.done);  // the parser may still add to the response
    ClientTask parser;  // back to reading input: the response is complete
    parser.fn = [&] { s()->getChar(s()); };
    parser.start();
    kernelRunUntilIdle();
    ASSERT_TRUE(client.done);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(t.cmdBufActualCnt, 3);
    EXPECT_EQ(std::string(response, size_t(t.respBufActualCnt)), "42\n");
    EXPECT_EQ(t.respTermReason, QZLINET_REASON_CHR | QZLINET_REASON_END);
    EXPECT_EQ(t.returnStatus & 1, 0);
    ASSERT_EQ(write(l, "x", 0), 0);  // lets the waiting parser go
    kernelRunUntilIdle();
    EXPECT_TRUE(parser.done);
}

}  // namespace
