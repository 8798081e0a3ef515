// Input words, the output ring and the message exchange seen from both
// sides: client writes and reads in tasks, the root task as the parser.
#include "qzl/core/hapreporter.h"
#include "tests/qzl/qzldrv/inet_fixture.h"

namespace {

using InetIo = InetDriverTest;

TEST_F(InetIo, WritesBecomeInputWords) {
    struct Case {
        const char* text;
        Qzl_Int32 flags;
        std::vector<int> words;
    };
    const Case cases[] = {
        {"*IDN?\n", QZLINET_FLAG_END, {'*', 'I', 'D', 'N', '?', LEX_NL_END}},
        {"*IDN?\n", 0, {'*', 'I', 'D', 'N', '?', '\n'}},
        {"AB", QZLINET_FLAG_END, {'A', 'B', LEX_END}},
        {"", QZLINET_FLAG_END, {}},
    };
    ASSERT_EQ(open(), 0);
    control(Ioc_MEPE_OFF);
    QzlInet_Lid* l = link();
    for (const Case& c : cases) {
        Qzl_Int32 actual = -1;
        std::string text = c.text;
        EXPECT_EQ(qzlinet_write(l, 1000, c.flags, text.data(), Qzl_Int32(text.size()), &actual), 0);
        EXPECT_EQ(actual, Qzl_Int32(text.size()));
        EXPECT_EQ(status(Ios_INBUFF_COUNT), Drvr_IoWord(c.words.size())) << text;
        EXPECT_EQ(readWords(int(c.words.size())), c.words) << text;
    }
}

TEST_F(InetIo, AWriteLargerThanTheInputBufferTimesOutWithThePartialCount) {
    ASSERT_EQ(open(8, 256), 0);
    QzlInet_Lid* l = link();
    Op w;
    startWrite(w, l, std::string(20, 'x'), QZLINET_FLAG_END, 100);
    kernelAdvance(10);
    EXPECT_FALSE(w.done);
    kernelAdvance(5);
    ASSERT_TRUE(w.done);
    EXPECT_EQ(w.result, DRVR_ERR_IO_TIMEOUT);
    EXPECT_EQ(w.actual, 8);
}

TEST_F(InetIo, AReadOfNothingEndsOnTheRequestCount) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    char buf[4];
    Qzl_Int32 reason = -1, actual = -1;
    EXPECT_EQ(qzlinet_read(l, 1000, 0, 0, '\n', buf, &reason, &actual), 0);
    EXPECT_EQ(reason, QZLINET_REASON_REQCNT);
    EXPECT_EQ(actual, 0);
}

TEST_F(InetIo, AQueryIsAnsweredWithItsTerminatorAndEnd) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    ASSERT_EQ(write(l, "*IDN?\n"), 0);
    EXPECT_EQ(readWords(6), (std::vector<int>{'*', 'I', 'D', 'N', '?', LEX_NL_END}));
    control(Ioc_VALID_QUERY);
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_OK);
    respond("ID,1");
    Op r;
    startRead(r, l, 100);
    kernelRunUntilIdle();
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.text(), "ID,1\n");
    EXPECT_EQ(r.reason, QZLINET_REASON_CHR | QZLINET_REASON_END);
    EXPECT_EQ(s()->vectors->spollRead(s()) & 0x10, 0);  // message available went with the terminator
}

TEST_F(InetIo, AReadInIdleIsUnterminatedAndWaitsForTheRelease) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    Op r;
    startRead(r, l, 100);
    kernelRunUntilIdle();
    EXPECT_FALSE(r.done);
    EXPECT_EQ(s()->getChar(s()), LEX_UNTERM);
    respond("lost");  // discarded while unterminated
    kernelRunUntilIdle();
    EXPECT_FALSE(r.done);
    control(Ioc_RELEASE_ERROR);
    respond("late");
    kernelRunUntilIdle();
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.text(), "late\n");
}

TEST_F(InetIo, NewInputWhileAResponseIsPendingInterrupts) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    ASSERT_EQ(write(l, "Q?\n"), 0);
    readWords(3);
    control(Ioc_VALID_QUERY);
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_OK);
    respond("partial", false);
    EXPECT_EQ(s()->vectors->spollRead(s()) & 0x10, 0x10);
    Op w;
    startWrite(w, l, "N\n", QZLINET_FLAG_END);
    kernelRunUntilIdle();
    EXPECT_FALSE(w.done);  // waits until the parser has seen the interruption
    EXPECT_EQ(s()->vectors->spollRead(s()) & 0x10, 0);  // the output was discarded
    EXPECT_EQ(s()->getChar(s()), LEX_INTERRUPT);
    control(Ioc_RELEASE_ERROR);
    kernelRunUntilIdle();
    ASSERT_TRUE(w.done);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(readWords(2), (std::vector<int>{'N', LEX_NL_END}));
}

TEST_F(InetIo, EndOfMessageReportsOkOrInterrupted) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    ASSERT_EQ(write(l, "A"), 0);
    readWords(2);
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_OK);  // READ, nothing more: IDLE
    EXPECT_EQ(entry()->mx.state, MEPE_IDLE_STATE);
    ASSERT_EQ(write(l, "Q?"), 0);
    readWords(3);
    control(Ioc_VALID_QUERY);
    ASSERT_EQ(write(l, "B"), 0);  // more input before the query ended
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_interrupted);
    EXPECT_EQ(inet_mepe(entry(), 8, true), 0);  // no such event
    EXPECT_EQ(inet_mepe(entry(), 99, false), 0);
}

struct RecordingReporter {
    HrHandle hr{};
    std::vector<Qzl_Happening> haps;
    static Qzl_Boolean write(HrHandle* h, Qzl_Happening hap) {
        reinterpret_cast<RecordingReporter*>(h)->haps.push_back(hap);
        return 0;
    }
    RecordingReporter() { hr.write = write; }
};

TEST_F(InetIo, AResponseFillingTheRingWhileAWriterWaitsForRoomIsADeadlock) {
    ASSERT_EQ(open(4, 64), 0);
    RecordingReporter reporter;
    drvr->registerHandle(drvr, "hapreporter", &reporter.hr);
    QzlInet_Lid* l = link();
    Op w;
    startWrite(w, l, "Q?ABCDEFGH", QZLINET_FLAG_END, 100000);
    kernelRunUntilIdle();
    ASSERT_FALSE(w.done);  // four words in, waiting for room
    control(Ioc_VALID_QUERY);
    respond(std::string(100, 'r'));  // the ring is full while the writer waits: deadlock
    EXPECT_EQ(reporter.haps, (std::vector<Qzl_Happening>{hap_deadlocked}));
    EXPECT_EQ(entry()->driverState, INET_STATE_DEADLOCK);
    std::vector<int> in;
    while (in.empty() || in.back() != LEX_END) in.push_back(s()->getChar(s()));
    std::vector<int> expected = wordsOf("Q?ABCDEFGH");
    expected.push_back(LEX_END);
    EXPECT_EQ(in, expected);
    kernelRunUntilIdle();
    EXPECT_TRUE(w.done);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_deadlocked);
    EXPECT_EQ(entry()->driverState, INET_STATE_NONE);
}

TEST_F(InetIo, ABlockAsLargeAsTheRingGoesInPiecesReadableOnTheirOwn) {
    ASSERT_EQ(open(64, 100), 0);
    control(Ioc_MEPE_OFF);
    QzlInet_Lid* l = link();
    ClientTask parser;
    parser.fn = [&] { respond(std::string(100, 'p')); };
    parser.start();
    kernelRunUntilIdle();
    EXPECT_FALSE(parser.done);  // the second piece waits for room
    char buf[200];
    Qzl_Int32 reason = 0, actual = 0;
    ASSERT_EQ(qzlinet_read(l, 1000, 0, 80, '\n', buf, &reason, &actual), 0);
    EXPECT_EQ(actual, 80);
    EXPECT_EQ(reason, QZLINET_REASON_REQCNT);
    ASSERT_EQ(qzlinet_read(l, 1000, QZLINET_FLAG_TERMCHR, 100, '\n', buf, &reason, &actual), 0);
    EXPECT_EQ(actual, 21);
    EXPECT_EQ(reason, QZLINET_REASON_CHR | QZLINET_REASON_END);
    kernelRunUntilIdle();
    EXPECT_TRUE(parser.done);
}

TEST_F(InetIo, A256ByteStringCarriesTheFourByteLength) {
    ASSERT_EQ(open(64, 1024), 0);
    control(Ioc_MEPE_OFF);
    std::string text(256, 'z');
    text[255] = '!';
    respond(text, false);
    const Qzl_UInt8* ring = entry()->boBottom;
    EXPECT_EQ(std::vector<int>(ring, ring + 6), (std::vector<int>{OUT_SEND_STRING_BUFFERRED, 0, 0, 1, 0, 0}));
    QzlInet_Lid* l = link();
    char buf[300];
    Qzl_Int32 reason = 0, actual = 0;
    ASSERT_EQ(qzlinet_read(l, 1000, 0, 256, '\n', buf, &reason, &actual), 0);
    EXPECT_EQ(std::string(buf, size_t(actual)), text);
}

TEST_F(InetIo, GetBlockStopsBeforeAnEndCode) {
    ASSERT_EQ(open(), 0);
    control(Ioc_MEPE_OFF);
    QzlInet_Lid* l = link();
    ASSERT_EQ(write(l, "ABC"), 0);
    Qzl_UInt8 buf[10] = {};
    EXPECT_EQ(s()->vectors->getBlock(s(), buf, 10), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "ABC");
    EXPECT_EQ(s()->getChar(s()), LEX_END);
}

TEST_F(InetIo, ADeviceClearReplacesTheInputAndDiscardsOutputUntilReleased) {
    ASSERT_EQ(open(), 0);
    QzlInet_Lid* l = link();
    ASSERT_EQ(write(l, "ABCDEF", 0), 0);
    EXPECT_EQ(s()->getChar(s()), 'A');
    EXPECT_EQ(qzlinet_clear(l, 1000), 0);
    EXPECT_EQ(readWords(6), std::vector<int>(6, LEX_DCAS));  // the rest of the old buffer and the new one
    respond("gone");  // released in the special state: discarded
    EXPECT_EQ(entry()->boEmpty, entry()->boEnd);
    EXPECT_EQ(s()->vectors->spollRead(s()) & 0x10, 0);
    Op w;
    startWrite(w, l, "X", QZLINET_FLAG_END);
    kernelRunUntilIdle();
    EXPECT_FALSE(w.done);  // until the parser releases the clear
    control(Ioc_RELEASE_ERROR);
    kernelRunUntilIdle();
    EXPECT_TRUE(w.done);
    EXPECT_EQ(readWords(2), (std::vector<int>{'X', LEX_END}));
}

}  // namespace
