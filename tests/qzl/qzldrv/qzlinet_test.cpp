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
