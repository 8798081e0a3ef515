/*
 * Runs the driver core against a fake transport under a virtual clock. Input goes from push into
 * the link's pending queue, and the data semaphore wakes a reader that takes it through getChar,
 * getBlock or a lent run. Output gathers in link->buffered and moves to link->sent when it is
 * flushed. Calls that may block run in kernel tasks, and the test body moves them on with
 * kernelRunUntilIdle or kernelAdvance before it looks at results. Callbacks record errors, clears,
 * service requests and connection changes in the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/qzl/drivers/fake_link.h"

namespace {

// Owns one open handle and the link behind it. A test that closes the handle itself must set h to
// null and close the link's two semaphores, because TearDown closes whatever h still points to.
class DriverCore : public ::testing::Test {
protected:
    // The core goes on reading this record after the open: a test may set further entries on it
    // later and they take effect. It has to outlive the handle.
    Drvr_Transport transport = fakeTransport(DRVR_BUILD_LAN);
    std::unique_ptr<FakeLink> link;
    Drvr_Core* h = nullptr;
    STREAM* s = nullptr;
    std::vector<ErrorReport> errors;
    int dcasCalls = 0;
    std::vector<int> srqc;
    std::vector<int> connects;

    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drvr_assertCountReset();
        open(DRVR_BUILD_LAN);
    }

    // The assertion count is checked after the close, so an assertion raised while closing fails
    // the test as well.
    void TearDown() override {
        if (h) closeHandle();
        kernelShutdown();
        inet_osLayerReset();
        EXPECT_EQ(drvr_assertCount(), 0);
    }

    // The callbacks are static because the core takes plain functions. ctx is the fixture that was
    // passed at registration.
    static void onError(Qzl_Int32 e, Qzl_Int32 op, const char* text, Qzl_Boolean, void* ctx) {
        static_cast<DriverCore*>(ctx)->errors.push_back({e, op, text});
    }
    static void onDcas(void* ctx) { static_cast<DriverCore*>(ctx)->dcasCalls++; }
    static void onSrqc(Qzl_Int32 v, void* ctx) { static_cast<DriverCore*>(ctx)->srqc.push_back(v); }
    // Returning 0 accepts the connection. Another value becomes the result of the open, as
    // FailingConnectCallbackLeavesNoHandle shows.
    static Qzl_Int32 onConnect(Drvr_Handle*, Qzl_Boolean connected, void* ctx) {
        static_cast<DriverCore*>(ctx)->connects.push_back(connected);
        return 0;
    }

    // Opening has two phases so that the transport's part can be filled in between. The link and
    // its semaphores must be in place before drvr_coreOpenComplete. The notifications are
    // registered afterwards, so errors during the open itself are not recorded.
    void open(DrvrBuild build) {
        transport.build = build;
        link = std::make_unique<FakeLink>();
        std::int32_t st = -1;
        // The number given here is what Ios_CONNECTION_TYPE returns later: 6 for USB, 2 otherwise.
        // The size makes room for the whole FakeLinkHandle, which the cast below relies on.
        h = drvr_coreOpenInit(nullptr, build == DRVR_BUILD_USB ? 6 : 2, &transport, sizeof(FakeLinkHandle), &st);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(st, 0);
        reinterpret_cast<FakeLinkHandle*>(h)->link = link.get();
        std::int32_t err = 0;
        // Both semaphores start at 0, so a reader sleeps until push releases one.
        link->dataSem = inet_createSemaphore(0, 0x7FFF, nullptr, &err);
        link->writeSem = inet_createSemaphore(0, 0x7FFF, nullptr, &err);
        // The status of the connect callback is carried in st into the second phase.
        st = drvr_coreConnectCallout(h, onConnect, this);
        ASSERT_EQ(drvr_coreOpenComplete(h, &st), 0);
        s = drvr_stream(h);
        Drvr_Handle* d = &h->drvr;
        ASSERT_EQ(d->registerFunction(d, "ErrorNotify", onError, this), hap_OK);
        ASSERT_EQ(d->registerFunction(d, "DCASNotify", onDcas, this), hap_OK);
        ASSERT_EQ(d->registerFunction(d, "SRQCNotify", onSrqc, this), hap_OK);
    }

    // Closes from a task: the close waits 250 ms before the lock goes.
    std::int32_t closeHandle() {
        std::int32_t result = 0;
        TaskRun closer;
        closer.fn = [&]() { result = drvr_coreCloseRoutine(h, nullptr); };
        closer.start("tCloser");
        kernelAdvance(100);
        EXPECT_TRUE(closer.done);
        h = nullptr;
        // The semaphores belong to the fixture and are closed after the handle, when no task of
        // the core waits on them any more.
        inet_closeSemaphore(link->dataSem);
        inet_closeSemaphore(link->writeSem);
        return result;
    }

    // The bytes are queued before the semaphore is released, since the reader looks for them as
    // soon as it wakes. On return the tasks have run as far as they can.
    void push(const std::string& bytes, bool eom) {
        link->pending.push_back({bytes, eom});
        inet_releaseSemaphore(link->dataSem, 1);
        kernelRunUntilIdle();
    }

    // The request is an array of two words, the code first and its argument second. The argument
    // slot exists even for codes that take none.
    Drvr_IoWord control(Drvr_IoWord code, Drvr_IoWord arg = 0) {
        Drvr_IoWord io[2] = {code, arg};
        return s->vectors->control(s, io);
    }
    Drvr_IoWord status(Drvr_IoWord code, Drvr_IoWord arg = 0) {
        Drvr_IoWord io[2] = {code, arg};
        return s->vectors->status(s, io);
    }
    int errorCount(int e) const {
        int n = 0;
        for (const auto& r : errors) n += r.error == e;
        return n;
    }
    std::vector<int> chars(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }
};

// ---- input path ----------------------------------------------------------------------------

TEST_F(DriverCore, MessageEndsBecomeEndCharacters) {
    // A newline that carries the message end is folded into the single code LEX_NL_END. Without a
    // newline the end comes as an extra code, so "XY\n" gives three codes and "XYZ" gives four.
    struct Case {
        const char* bytes;
        bool eom;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"XY\n", true, {'X', 'Y', LEX_NL_END}},
        {"XYZ", true, {'X', 'Y', 'Z', LEX_END}},
        {"\n", true, {LEX_NL_END}},
    };
    for (const Case& c : cases) {
        push(c.bytes, c.eom);
        Reader r;
        // Asking for just the expected number means that a missing code leaves the reader blocked
        // and done false.
        r.startReading(s, static_cast<int>(c.expected.size()));
        kernelRunUntilIdle();
        EXPECT_TRUE(r.done) << c.bytes;
        EXPECT_EQ(r.chars, c.expected) << c.bytes;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(DriverCore, InputWithoutMessageEndBlocksTheReader) {
    push("XY", false);
    Reader r;
    r.startReading(s, 3);
    kernelRunUntilIdle();
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.chars, chars("XY"));
    push("\n", true);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.chars, (std::vector<int>{'X', 'Y', LEX_NL_END}));
}

TEST_F(DriverCore, GetBlockStopsBeforeTheMessageEnd) {
    push("12345\n", true);
    Qzl_UInt8 buf[10] = {};
    Qzl_Int32 n = -1;
    int after = 0;
    TaskRun t;
    t.fn = [&]() {
        // Ten bytes are asked for and five come back: the block ends ahead of the newline that
        // closes the message, and this stays queued for the next getChar as one code.
        n = s->vectors->getBlock(s, buf, 10);
        after = s->getChar(s);
    };
    t.start("tParser");
    kernelRunUntilIdle();
    ASSERT_TRUE(t.done);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "12345");
    EXPECT_EQ(after, LEX_NL_END);
}

TEST_F(DriverCore, UngetAfterMessageEndReturnsItAgain) {
    push("A", true);
    std::vector<int> got;
    TaskRun t;
    t.fn = [&]() {
        got.push_back(s->getChar(s));
        got.push_back(s->getChar(s));
        // An unget works on end codes as on data: the LEX_END is handed out a second time, not the
        // 'A'.
        s->vectors->ungetChar(s);
        got.push_back(s->getChar(s));
    };
    t.start("tParser");
    kernelRunUntilIdle();
    ASSERT_TRUE(t.done);
    EXPECT_EQ(got, (std::vector<int>{'A', LEX_END, LEX_END}));
}

TEST_F(DriverCore, InputCountIncludesPendingUngetAndMessageEnd) {
    // "AB" is taken into the core by the reads below while "CD" stays with the link. The count has
    // to add both places.
    push("AB", true);
    push("CD", false);
    Drvr_IoWord count = -1;
    TaskRun t;
    t.fn = [&]() {
        s->getChar(s);  // A
        s->getChar(s);  // B, LEX_END queued
        s->vectors->ungetChar(s);
        count = status(Ios_INBUFF_COUNT);
    };
    t.start("tParser");
    kernelRunUntilIdle();
    ASSERT_TRUE(t.done);
    EXPECT_EQ(count, 2 + 1 + 1);  // "CD", the pushed-back B, the queued LEX_END
}

TEST_F(DriverCore, BlockedReadLetsStatusAndWritesThrough) {
    Reader r;
    r.startReading(s, 1);
    kernelRunUntilIdle();
    ASSERT_FALSE(r.done);
    // These calls run in the test body while the reader sleeps inside getChar. They return only
    // because a blocked read does not keep the lock that status and output need.
    EXPECT_EQ(status(Ios_CONNECTION_TYPE), 2);
    s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("ok"), 2);
    EXPECT_EQ(link->buffered, "ok");
    Drvr_IoWord st = status(Ios_DRIVER_STATUS);
    EXPECT_TRUE(st & DRVRSTATE_READ_OP);
    push("z", false);
    EXPECT_TRUE(r.done);
}

TEST_F(DriverCore, SecondReaderWaitsForTheFirst) {
    Reader first, second;
    first.startReading(s, 1, 100);
    kernelRunUntilIdle();
    second.startReading(s, 1, 90);  // more urgent, but must queue behind the running read
    kernelRunUntilIdle();
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(second.done);
    // One byte satisfies one reader. The second gets into the core after the first has left, so
    // the bytes go out in the order the reads began, not by priority.
    push("a", false);
    EXPECT_TRUE(first.done);
    EXPECT_FALSE(second.done);
    push("b", false);
    EXPECT_TRUE(second.done);
    EXPECT_EQ(first.chars, chars("a"));
    EXPECT_EQ(second.chars, chars("b"));
}

// ---- output path -----------------------------------------------------------------------------

TEST_F(DriverCore, FirstByteSetsMavAndTheMessageEndFlushClearsIt) {
    s->vectors->putChar(s, '1');
    EXPECT_EQ(s->vectors->spollRead(s) & DRVR_STB_MAV, DRVR_STB_MAV);
    s->vectors->putChar(s, LEX_NL_END);  // the end of parsing is not reported yet
    EXPECT_TRUE(link->sent.empty());
    // From here on an end code in the output flushes. The earlier "1\n" was held back, so it
    // leaves together with the second response in one message.
    EXPECT_EQ(control(Ioc_EOM_PARSED), hap_OK);
    s->vectors->putChar(s, '2');
    s->vectors->putChar(s, LEX_NL_END);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent[0].data, "1\n2\n");
    EXPECT_TRUE(link->sent[0].eom);
    EXPECT_EQ(s->vectors->spollRead(s) & DRVR_STB_MAV, 0);
}

TEST_F(DriverCore, ReadSendsThePendingResponseFirst) {
    s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("42"), 2);
    s->vectors->putChar(s, LEX_NL_END);
    control(Ioc_EOM_PARSED);
    ASSERT_TRUE(link->sent.empty());
    Reader r;
    // Starting a read is what flushes here. The message end was reported after the last output, so
    // the response would otherwise wait while the client waits for it.
    r.startReading(s, 1);
    kernelRunUntilIdle();
    EXPECT_FALSE(r.done);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent[0].data, "42\n");
    EXPECT_TRUE(link->sent[0].eom);
    EXPECT_EQ(s->vectors->spollRead(s) & DRVR_STB_MAV, 0);
    // Gives the blocked reader its code so that it finishes before r goes out of scope.
    push("x", false);
}

TEST_F(DriverCore, PutCallRunsEvenWhenOutputIsRefused) {
    int called = 0;
    drvr_coreDevclrReport(h, true);
    // The callback may release something its caller depends on, so it is run although the clear
    // refuses output. The refusal is still reported once.
    s->vectors->putCall(s, [](void* p) { ++*static_cast<int*>(p); }, &called);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(errorCount(DRVR_ERR_DEVICE_CLEAR), 1);
}

// ---- device clear ---------------------------------------------------------------------------

TEST_F(DriverCore, DeviceClearInterruptsTheReaderAndDropsWritesUntilRelease) {
    Reader r;
    r.startReading(s, 1);
    kernelRunUntilIdle();
    ASSERT_FALSE(r.done);

    drvr_coreDevclrReport(h, true);
    drvr_coreDevclrReport(h, true);  // remembered, not reported yet
    kernelRunUntilIdle();
    EXPECT_EQ(dcasCalls, 1);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.chars, std::vector<int>{LEX_DCAS});

    // Until the parser releases the clear, output is dropped and reported instead of buffered.
    s->vectors->putChar(s, 'x');
    EXPECT_TRUE(link->buffered.empty());
    EXPECT_GE(errorCount(DRVR_ERR_DEVICE_CLEAR), 1);

    // The parser handles LEX_DCAS and releases: the second clear is reported now.
    control(Ioc_RELEASE_ERROR);
    EXPECT_EQ(dcasCalls, 2);
    Reader again;
    again.startReading(s, 1);
    kernelRunUntilIdle();
    EXPECT_EQ(again.chars, std::vector<int>{LEX_DCAS});

    // Nothing more is remembered, so this release ends the clear state. devclrEnds is 2 because
    // each of the two clears was ended towards the link.
    control(Ioc_RELEASE_ERROR);
    EXPECT_EQ(dcasCalls, 2);
    EXPECT_EQ(link->devclrEnds, 2);
    s->vectors->putChar(s, 'y');
    EXPECT_EQ(link->buffered, "y");
    push("q", true);
    Reader after;
    after.startReading(s, 2);
    kernelRunUntilIdle();
    EXPECT_EQ(after.chars, (std::vector<int>{'q', LEX_END}));
}

// Reads as the SCPI lexer does: codes of the run the stream lends taken in
// line while it holds one, getChar where it holds none; code by code, every
// code through getChar.  Counts the codes that came from the run.
struct LexerRead {
    STREAM* s;
    bool lent;
    int fromRun = 0;
    // Asks for the run before every code, because a clear or a reported message end may have
    // emptied it since the last one. Taking a code is advancing run->next; no call into the core
    // is made for it.
    int next() {
        STREAMRun* run = lent ? s->vectors->lendRun(s) : nullptr;
        if (run != nullptr && run->holdsCode()) {
            ++fromRun;
            return *run->next++;
        }
        return s->getChar(s);
    }
};

// A reader that reads `before` codes, waits until the test lets it go on
// (the device clear is made meanwhile), then reads `after` more.
struct PausedReader : TaskRun {
    std::vector<int> chars;
    // Made in startReading with count 0 and a maximum of 1. The test releases it once, and the
    // reader goes on to its second part.
    named_csem* goOn = nullptr;
    int fromRun = 0;
    void startReading(STREAM* s, bool lent, int before, int after) {
        std::int32_t err = 0;
        goOn = inet_createSemaphore(0, 1, nullptr, &err);
        // The task refers to this object through the captured pointer, so a PausedReader must stay
        // where it is until done is set. fromRun is filled in at the end and means nothing
        // earlier.
        fn = [this, s, lent, before, after]() {
            LexerRead in{s, lent};
            for (int i = 0; i < before; ++i) chars.push_back(in.next());
            inet_waitSemaphore(goOn, DRVR_LOCK_TIMEOUT_MS);
            for (int i = 0; i < after; ++i) chars.push_back(in.next());
            fromRun = in.fromRun;
        };
        start("tParser");
    }
    ~PausedReader() {
        if (goOn) inet_closeSemaphore(goOn);
    }
};

TEST_F(DriverCore, LentRunsReadTheSameCodesAsGetCharAndUngetChar) {
    // What a reader sees of two messages and an unget in the middle, read
    // through the lent run and code by code.
    auto readAll = [&](bool lent) {
        // The first message gives 11 codes and the second 10. Four are read, the N is given back,
        // and the remaining 18 are N?;*OPC with its end code, which makes 8, and the 10 of the
        // second message.
        push("*IDN?;*OPC\n", true);
        push("SYST:ERR?", true);
        std::vector<int> got;
        int fromRun = 0;
        TaskRun t;
        t.fn = [&]() {
            LexerRead in{s, lent};
            for (int i = 0; i < 4; ++i) got.push_back(in.next());
            s->vectors->ungetChar(s);  // the parser giving back what the lexer read
            for (int i = 0; i < 18; ++i) got.push_back(in.next());
            fromRun = in.fromRun;
        };
        t.start("tParser");
        kernelRunUntilIdle();
        EXPECT_TRUE(t.done);
        return std::pair{got, fromRun};
    };
    auto [byCode, none] = readAll(false);
    auto [byRun, fromRun] = readAll(true);
    EXPECT_EQ(byRun, byCode);
    EXPECT_EQ(none, 0);
    // More than half of the 22 codes must come from the run; equal results alone would also appear
    // if the core never lent anything.
    EXPECT_GT(fromRun, 10) << "the core lent its block";
    std::vector<int> expected = chars("*IDNN?;*OPC");
    expected.push_back(LEX_NL_END);
    for (int c : chars("SYST:ERR?")) expected.push_back(c);
    expected.push_back(LEX_END);
    EXPECT_EQ(byCode, expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DriverCore, AReaderThatReadsOnCodeByCodeIsLentNothingUntilItAsksAgain) {
    // One ask, then getChar past the lent codes: the core stops copying its
    // block for this reader.  Asking again lends again, and an unget (the
    // lexer giving back a code getChar handed out) does not stop it.
    push("ABCDEFGH\n", true);
    std::vector<int> got;
    std::vector<bool> held;
    TaskRun t;
    t.fn = [&]() {
        // The pointer is kept for the whole test: a later lendRun refills the same run, so the
        // result of the second call need not be stored.
        STREAMRun* run = s->vectors->lendRun(s);
        auto read = [&]() {
            got.push_back(s->getChar(s));
            held.push_back(run->holdsCode());
        };
        read();  // A, the rest lent
        // Calling getChar while the run still holds codes tells the core that this reader does not
        // use it. The run is empty afterwards, yet B is not lost, because getChar returns it.
        read();  // B past the untouched run
        read();  // C
        s->vectors->lendRun(s);
        read();                        // D, lent again
        got.push_back(*run->next++);   // E from the run
        read();                        // F
        s->vectors->ungetChar(s);
        read();  // F again, still lent
        while (run->holdsCode()) got.push_back(*run->next++);
        // The message end is not part of the run. It comes through getChar once the run is used
        // up.
        got.push_back(s->getChar(s));
    };
    t.start("tParser");
    kernelRunUntilIdle();
    ASSERT_TRUE(t.done);
    std::vector<int> expected = chars("ABCDEFFGH");
    expected.push_back(LEX_NL_END);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(held, (std::vector<bool>{true, false, false, true, true, true}));
}

TEST_F(DriverCore, DeviceClearInTheMiddleOfALentRunDiscardsTheRestAsAReadCodeByCodeDoes) {
    // Three codes read, the clear from another task, then the reader goes on:
    // the rest of the block is gone, the clear comes as LEX_DCAS, and after
    // the release the next message is read whole.
    auto readAcrossClear = [&](bool lent) {
        push("MEAS1:POW?;*OPC?\n", true);
        PausedReader r;
        // Three codes before the pause and one after it. With lending, 'M' comes through getChar
        // and 'E' and 'A' from the run, which gives the count of 2 below.
        r.startReading(s, lent, 3, 1);
        kernelRunUntilIdle();
        EXPECT_FALSE(r.done);
        // The reader is paused outside the core here, so no blocked read is interrupted. The clear
        // has to take back codes that were already lent.
        drvr_coreDevclrReport(h, true);
        inet_releaseSemaphore(r.goOn, 1);
        kernelRunUntilIdle();
        EXPECT_TRUE(r.done);
        // The release comes before the next message is pushed, so that "*CLS" arrives after the
        // clear state has ended and is kept.
        control(Ioc_RELEASE_ERROR);
        push("*CLS", true);
        Reader after;
        after.startReading(s, 5);
        kernelRunUntilIdle();
        std::vector<int> got = r.chars;
        got.insert(got.end(), after.chars.begin(), after.chars.end());
        return std::pair{got, r.fromRun};
    };
    auto [byCode, none] = readAcrossClear(false);
    auto [byRun, fromRun] = readAcrossClear(true);
    EXPECT_EQ(fromRun, 2) << "the codes after the first came from the run";
    EXPECT_EQ(byRun, byCode);
    EXPECT_EQ(byCode, (std::vector<int>{'M', 'E', 'A', LEX_DCAS, '*', 'C', 'L', 'S', LEX_END}));
    // One clear for each of the two passes.
    EXPECT_EQ(dcasCalls, 2);
}

TEST_F(DriverCore, MessageEndParsedEndsTheLentRunSoTheNextReadSendsTheResponse) {
    push("A?;B\n", true);
    std::vector<int> got;
    std::string sentBeforeB;
    TaskRun t;
    t.fn = [&]() {
        LexerRead in{s, true};
        for (int i = 0; i < 3; ++i) got.push_back(in.next());  // A ? ;
        s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("1"), 1);
        // 'B' was in the same block and could have come from the run, but then no call would enter
        // the core and the response "1" would stay unsent. Ending the run here forces the next
        // read through getChar.
        control(Ioc_EOM_PARSED);
        got.push_back(in.next());  // B, through getChar, which flushes first
        sentBeforeB = link->sent.empty() ? "" : link->sent.back().data;
    };
    t.start("tParser");
    kernelRunUntilIdle();
    ASSERT_TRUE(t.done);
    EXPECT_EQ(got, chars("A?;B"));
    EXPECT_EQ(sentBeforeB, "1");
}

TEST_F(DriverCore, ClearsAskedForDuringOneAreOneMore) {
    Reader r;
    r.startReading(s, 1);
    kernelRunUntilIdle();
    drvr_coreDevclrReport(h, true);
    // A thousand requests during the clear leave a single one remembered, so dcasCalls reaches 2
    // and not 1001.
    for (int i = 0; i < 1000; ++i) drvr_coreDevclrReport(h, true);
    kernelRunUntilIdle();
    EXPECT_EQ(dcasCalls, 1);

    control(Ioc_RELEASE_ERROR);  // the one remembered clear follows
    EXPECT_EQ(dcasCalls, 2);
    control(Ioc_RELEASE_ERROR);
    EXPECT_EQ(dcasCalls, 2);
    EXPECT_EQ(link->devclrEnds, 2);

    drvr_coreDevclrReport(h, true);  // after the clear state is left: a new one
    EXPECT_EQ(dcasCalls, 3);
    control(Ioc_RELEASE_ERROR);
    EXPECT_EQ(link->devclrEnds, 3);
}

TEST_F(DriverCore, DeviceClearWaitsForTheBlockedWriteToLeave) {
    // Holds the write inside the link, which keeps the writer task in its output call while the
    // clear arrives.
    link->holdWrites = true;
    std::string big(4096, 'w');
    TaskRun writer;
    writer.fn = [&]() { s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>(big.data()), 4096); };
    writer.start("tParser");
    kernelRunUntilIdle();
    ASSERT_FALSE(writer.done);
    EXPECT_EQ(status(Ios_CONNECTION_TYPE), 2);  // status requests go on meanwhile
    EXPECT_TRUE(status(Ios_DRIVER_STATUS) & DRVRSTATE_WRITE_OP);

    drvr_coreDevclrReport(h, true);  // returns only once the write has left its lock
    // Checked before the kernel runs on, so it is drvr_coreDevclrReport itself that waited for the
    // writer and not the later scheduling.
    EXPECT_FALSE(status(Ios_DRIVER_STATUS) & DRVRSTATE_WRITE_OP);
    kernelRunUntilIdle();
    EXPECT_TRUE(writer.done);
    EXPECT_EQ(dcasCalls, 1);
    EXPECT_TRUE(link->buffered.empty());
    EXPECT_EQ(errorCount(DRVR_ERR_DEVICE_CLEAR), 1);

    link->holdWrites = false;
    control(Ioc_RELEASE_ERROR);
    s->vectors->putChar(s, 'y');
    EXPECT_EQ(link->buffered, "y");
}

TEST_F(DriverCore, ReleaseWithoutDeviceClearChangesNothing) {
    control(Ioc_RELEASE_ERROR);
    EXPECT_EQ(dcasCalls, 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(link->devclrEnds, 0);
}

TEST_F(DriverCore, DeviceClearDiscardsPendingOutputAndMav) {
    s->vectors->putChar(s, 'r');
    ASSERT_TRUE(s->vectors->spollRead(s) & DRVR_STB_MAV);
    // A clear asked for through control acts like one reported by the transport: the buffered
    // response goes and MAV with it.
    control(Ioc_DEVICE_CLEAR);
    EXPECT_TRUE(link->buffered.empty());
    EXPECT_EQ(s->vectors->spollRead(s) & DRVR_STB_MAV, 0);
    Qzl_UInt8 buf[4];
    Qzl_Int32 n = -1;
    int next = 0;
    TaskRun t;
    t.fn = [&]() {
        // getBlock can return bytes but no codes, so it answers 0 and leaves LEX_DCAS for the next
        // getChar.
        n = s->vectors->getBlock(s, buf, 4);
        next = s->getChar(s);
    };
    t.start("tParser");
    kernelRunUntilIdle();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(next, LEX_DCAS);
}

// ---- end-of-file, reset ------------------------------------------------------------------------

TEST_F(DriverCore, EndOfFileTerminationFailsEveryOperationUntilReset) {
    Reader r;
    // Five codes are asked for, but the reader ends at the first LEX_EOF.
    r.startReading(s, 5);
    kernelRunUntilIdle();
    control(Ioc_EOF_TERMINATE);
    kernelRunUntilIdle();
    EXPECT_EQ(r.chars, std::vector<int>{LEX_EOF});

    errors.clear();
    // Called straight from the test body: in this state getChar returns at once instead of
    // blocking.
    EXPECT_EQ(s->getChar(s), LEX_EOF);
    s->vectors->putChar(s, 'x');
    EXPECT_EQ(status(Ios_INBUFF_COUNT), 0);
    EXPECT_EQ(status(Ios_CONNECTION_TYPE), 2);  // still readable
    // The three are getChar, putChar and the input count. The connection type does not touch input
    // or output and reports nothing.
    EXPECT_EQ(errorCount(DRVR_ERR_ABORT_EOF), 3);
    EXPECT_TRUE(link->buffered.empty());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].text.find("ERROR 24,I/O aborted, EOF terminate; Operation: getChar"), std::string::npos)
        << errors[0].text;

    // The reset ends the terminated state, and the same handle reads again without being reopened.
    control(Ioc_RESET_DRIVER);
    push("ok", true);
    Reader after;
    after.startReading(s, 3);
    kernelRunUntilIdle();
    EXPECT_EQ(after.chars, (std::vector<int>{'o', 'k', LEX_END}));
}

TEST_F(DriverCore, ResetCharacterIsWhatTheAbortedReadReturns) {
    Reader r;
    r.startReading(s, 2);
    kernelRunUntilIdle();
    // The argument is the code the interrupted read returns, here 0x41 in place of an end code.
    // The reader wants two codes, so it is waiting again when "b" arrives and gets it as the
    // second.
    control(Ioc_RESET_DRIVER, 0x41);  // the parser reads again at once and waits for the reset's end
    kernelRunUntilIdle();
    EXPECT_EQ(r.chars, std::vector<int>{0x41});
    EXPECT_EQ(link->resetBegins, 1);
    EXPECT_EQ(link->resetEnds, 1);
    push("b", false);
    EXPECT_EQ(r.chars, (std::vector<int>{0x41, 'b'}));
}

// ---- disconnect ------------------------------------------------------------------------------------

TEST_F(DriverCore, DisconnectDiscardsWhatIsUnreadAndEndsTheRead) {
    push("AB", false);
    Reader r;
    r.startReading(s, 10);
    kernelRunUntilIdle();
    EXPECT_EQ(r.chars, chars("AB"));
    // Queued without releasing the semaphore, so the reader stays asleep and the bytes are still
    // unread when the disconnect comes.
    link->pending.push_back({"CD", false});  // arrived just before the client went
    link->gone = true;
    drvr_coreDisconnectDrvr(h, false, nullptr);
    kernelRunUntilIdle();
    EXPECT_TRUE(r.done);
    // Nobody takes the answers: what the client sent last is not read.
    EXPECT_EQ(r.chars, (std::vector<int>{'A', 'B', LEX_EOF}));
    // The 1 dates from the open and the 0 from this disconnect.
    EXPECT_EQ(connects, (std::vector<int>{1, 0}));
    drvr_coreDisconnectDrvr(h, false, nullptr);  // a second report changes nothing
    EXPECT_EQ(connects.size(), 2u);
    EXPECT_EQ(s->getChar(s), LEX_EOF);
    s->vectors->putChar(s, 'x');
    EXPECT_GE(errorCount(DRVR_ERR_DISCONNECT), 1);
}

TEST_F(DriverCore, TransportNoticingTheClientGoneDisconnectsAtTheEndOfTheRead) {
    Reader r;
    r.startReading(s, 2);
    kernelRunUntilIdle();
    link->gone = true;
    // Wakes the reader with nothing queued. It finds the client gone, and the core then does the
    // disconnect itself, including the callback with 0.
    inet_releaseSemaphore(link->dataSem, 1);
    kernelRunUntilIdle();
    EXPECT_EQ(r.chars, std::vector<int>{LEX_EOF});
    EXPECT_EQ(connects, (std::vector<int>{1, 0}));
    EXPECT_TRUE(h->driverState & DRVRSTATE_DISCONNECT);
}

// ---- status byte and serial poll ----------------------------------------------------------------------

TEST_F(DriverCore, EnabledBitRaisesRqsOnceAndSerialPollWithdrawsIt) {
    s->vectors->spollEnSet(s, 0x20);
    s->vectors->spollSet(s, 0x20);
    EXPECT_EQ(srqc, std::vector<int>{1});
    ASSERT_EQ(link->srqBytes.size(), 1u);
    // The request byte is the set bit 0x20 together with RQS, 0x40.
    EXPECT_EQ(link->srqBytes[0], 0x60);
    s->vectors->spollSet(s, 0x20);  // already set: no new request
    EXPECT_EQ(srqc.size(), 1u);

    bool locked = false;
    std::uint8_t polled = 0;
    // The poll hands out the byte with RQS and withdraws the request, reported as 0. The next poll
    // returns plain 0x20 and reports nothing, since no request is left to withdraw.
    drvr_coreSpollRequest(h, &polled, true, locked);
    EXPECT_FALSE(locked);
    EXPECT_EQ(polled, 0x60);
    EXPECT_EQ(srqc, (std::vector<int>{1, 0}));
    EXPECT_EQ(h->statusImage & DRVR_STB_RQS, 0);
    // Bit 0x40 has two meanings. In a serial poll it is the pending request, which is gone by now;
    // in spollRead it is the summary of the enabled bits, and 0x20 is still set.
    EXPECT_EQ(s->vectors->spollRead(s), 0x60);  // the summary stays while an enabled bit is set
    drvr_coreSpollRequest(h, &polled, true, locked);
    EXPECT_EQ(polled, 0x20);
    EXPECT_EQ(srqc.size(), 2u);
}

TEST_F(DriverCore, EnableRegisterRules) {
    s->vectors->spollSet(s, 0x04);
    EXPECT_TRUE(srqc.empty());
    s->vectors->spollEnSet(s, 0x04);  // enabling a set bit raises RQS
    EXPECT_EQ(srqc, std::vector<int>{1});
    s->vectors->spollClear(s, 0x04);  // no enabled bit left: withdrawn, no request
    EXPECT_EQ(srqc, (std::vector<int>{1, 0}));
    EXPECT_EQ(link->srqBytes.size(), 1u);
    s->vectors->spollEnSet(s, 0xFF);
    // Bit 0x40 cannot be enabled, so 0xFF is stored as 0xBF.
    EXPECT_EQ(s->vectors->spollEnRead(s), 0xBF);
    s->vectors->spollSet(s, 0x40);  // RQS belongs to the core
    EXPECT_EQ(s->vectors->spollRead(s), 0);
}

TEST_F(DriverCore, ServiceRequestThatPollsSeesRaiseThenWithdraw) {
    // The link polls from inside the service request. The raise must therefore be reported before
    // the link is told, or the 0 of the poll would arrive ahead of the 1.
    link->pollOnSrq = true;
    s->vectors->spollEnSet(s, 0x08);
    s->vectors->spollSet(s, 0x08);
    EXPECT_EQ(srqc, (std::vector<int>{1, 0}));
}

// ---- registry, control and status ---------------------------------------------------------------------

TEST_F(DriverCore, RegistryKnowsItsNamesExactly) {
    Drvr_Handle* d = &h->drvr;
    int reporter = 0;
    EXPECT_EQ(d->registerHandle(d, "hapreporter", &reporter), hap_OK);
    EXPECT_EQ(d->getHandle(d, "hapreporter"), &reporter);
    // Names are compared with their case. An unknown one gives null here without an error report.
    EXPECT_EQ(d->getHandle(d, "HapReporter"), nullptr);
    EXPECT_TRUE(errors.empty());

    void* ctx = nullptr;
    EXPECT_EQ(d->getFunction(d, "DCASNotify", &ctx), Drvr_Function(onDcas));
    EXPECT_EQ(ctx, this);

    // A refused registration fails towards the caller and is also reported through ErrorNotify,
    // with the operation that failed.
    EXPECT_EQ(d->registerFunction(d, "RLCNotify", nullptr, nullptr), hap_systemError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, DRVR_ERR_PARAMETER);
    EXPECT_EQ(errors[0].op, DRVROP_REGISTERFUNCTION);
    // rfind with position 0 tests for a prefix. The text goes on with the source file, which is
    // left out of the comparison.
    EXPECT_EQ(errors[0].text.rfind("ERROR 5,parameter error; Operation: registerFunction; "
                                   "Routine: MODULE_REGISTERFUNCTION(); File: ",
                                   0),
              0u)
        << errors[0].text;
}

TEST_F(DriverCore, UnservedControlAndStatusCodesReportNotSupported) {
    // An unserved code answers 0, which could also be a real answer. The error report is what
    // tells the two apart, so the test counts reports after each call.
    EXPECT_EQ(control(Ioc_RETURN_TO_LOCAL), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, DRVR_ERR_NOT_SUPPORTED);
    EXPECT_NE(errors[0].text.find("Operation: ioc_return_to_local"), std::string::npos);
    EXPECT_EQ(status(99), 0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].text.find("Operation: status"), std::string::npos);
    EXPECT_EQ(status(Ios_HOSTNAME), 0);  // this transport has no host name
    EXPECT_EQ(errors.size(), 3u);
    // Address status is the USB device's; a LAN connection has none.
    EXPECT_EQ(status(Ios_ADDRESS_STATUS), 0);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[3].error, DRVR_ERR_NOT_SUPPORTED);
}

TEST_F(DriverCore, UserPointerAndDriverStatusActivity) {
    int mine = 0;
    control(Ioc_SET_USERPTR, reinterpret_cast<Drvr_IoWord>(&mine));
    EXPECT_EQ(status(Ios_GET_USERPTR), reinterpret_cast<Drvr_IoWord>(&mine));
    s->vectors->putChar(s, 'a');
    // With argument 1 the query hands over the activity bits and clears them. The second query
    // shows neither bit, so the first did not leave a trace of itself.
    Drvr_IoWord first = status(Ios_DRIVER_STATUS, 1);
    EXPECT_TRUE(first & DRVRSTATE_WRITE_ACTIVITY);
    EXPECT_TRUE(first & DRVRSTATE_STATCTRL_ACTIVITY);
    Drvr_IoWord second = status(Ios_DRIVER_STATUS, 1);
    EXPECT_FALSE(second & DRVRSTATE_WRITE_ACTIVITY);
    EXPECT_FALSE(second & DRVRSTATE_STATCTRL_ACTIVITY);
}

TEST_F(DriverCore, ErrorReportTextsAndMergeRules) {
    std::int32_t first = 0;
    std::int32_t err = DRVR_ERR_NOT_SUPPORTED;
    // The report marks err as reported, which is why the second call with the same variable is
    // silent. first collects the error to return, stored as a negative number.
    drvr_coreReportError(h, &err, 12, &first, "", "", 0, false);
    drvr_coreReportError(h, &err, 12, &first, "", "", 0, false);  // the same variable: reported once
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "ERROR 8,operation not supported; Operation: Unknown(12)");
    EXPECT_EQ(first, -DRVR_ERR_NOT_SUPPORTED);

    std::int32_t serious = DRVR_ERR_IO_ERROR;
    // Operation 0 leaves the operation out of the text, and a routine name gets its parentheses
    // added.
    drvr_coreReportError(h, &serious, 0, &first, "R", "", 0, false);
    EXPECT_EQ(errors.back().text, "ERROR 17,I/O error; Routine: R()");
    EXPECT_EQ(first, -DRVR_ERR_IO_ERROR);  // the serious error outranks the low-priority one
    std::int32_t later = DRVR_ERR_DEVICE_CLEAR;
    drvr_coreReportError(h, &later, 0, &first, "", "", 0, false);
    // Once a serious error is held, the later device clear does not replace it: the first serious
    // one is returned.
    EXPECT_EQ(first, -DRVR_ERR_IO_ERROR);
}

TEST_F(DriverCore, OpenFailsCleanlyWithoutMemory) {
    _MemoryHandleRaw_ none{};
    // Every allocation fails, so the open has to give up at its first one, returning null with the
    // reason in st. Lambdas without captures convert to the plain function pointers these fields
    // need.
    none.malloc = [](MemoryHandle, std::size_t) -> void* { return nullptr; };
    none.free = [](MemoryHandle, void*) {};
    std::int32_t st = 0;
    EXPECT_EQ(drvr_coreOpenInit(&none, 2, &transport, sizeof(FakeLinkHandle), &st), nullptr);
    EXPECT_EQ(st, DRVR_ERR_OUT_OF_RESOURCES);
    EXPECT_EQ(drvr_coreVectors.open(s), nullptr);
}

TEST_F(DriverCore, FailingConnectCallbackLeavesNoHandle) {
    int before = inet_semaphoreCount();
    std::int32_t st = 0;
    Drvr_Core* other = drvr_coreOpenInit(nullptr, 3, &transport, sizeof(FakeLinkHandle), &st);
    ASSERT_NE(other, nullptr);
    reinterpret_cast<FakeLinkHandle*>(other)->link = link.get();
    // The callback is called during this registration, as its 17 comes back at once.
    // drvr_coreOpenComplete receives it through st, undoes the open and returns it.
    st = drvr_coreConnectCallout(other, [](Drvr_Handle*, Qzl_Boolean, void*) -> Qzl_Int32 { return 17; }, nullptr);
    EXPECT_EQ(st, 17);
    std::int32_t result = 0;
    TaskRun t;
    t.fn = [&]() { result = drvr_coreOpenComplete(other, &st); };
    t.start("tOpener");
    // After this other must not be used again: the failed completion has released the handle, and
    // the semaphore count shows that nothing was left behind.
    kernelAdvance(100);
    ASSERT_TRUE(t.done);
    EXPECT_EQ(result, 17);
    EXPECT_EQ(inet_semaphoreCount(), before);
}

// ---- close ---------------------------------------------------------------------------------------------

TEST_F(DriverCore, ConcurrentClosesFreeOnce) {
    Reader r, queued;
    r.startReading(s, 5);
    kernelRunUntilIdle();
    queued.startReading(s, 5);  // waits for the read lock
    kernelRunUntilIdle();
    // Both start at 1, so a closer that never ran cannot pass for one that returned 0.
    std::int32_t results[2] = {1, 1};
    TaskRun closers[2];
    for (int i = 0; i < 2; ++i) {
        closers[i].fn = [&, i]() { results[i] = drvr_coreCloseRoutine(h, nullptr); };
        closers[i].start("tCloser", 100);
    }
    kernelAdvance(100);
    EXPECT_TRUE(closers[0].done && closers[1].done);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.chars, std::vector<int>{LEX_EOF});
    EXPECT_TRUE(queued.done);
    EXPECT_EQ(queued.chars, std::vector<int>{LEX_EOF});
    EXPECT_EQ(results[0], 0);
    // The closer that comes second finds the handle already closing and gets an error instead of
    // freeing it again. The link sees one begin and one end.
    EXPECT_EQ(DRVR_ERR_NUM(results[1]), DRVR_ERR_INVALID_HANDLE);
    EXPECT_EQ(link->closeBegins, 1);
    EXPECT_EQ(link->closeEnds, 1);
    // The handle is gone, so TearDown must not close it again. The semaphores, which closeHandle
    // would have closed, are closed here instead.
    h = nullptr;
    inet_closeSemaphore(link->dataSem);
    inet_closeSemaphore(link->writeSem);
}

// ---- USB build -------------------------------------------------------------------------------------------

class DriverCoreUsb : public DriverCore {
protected:
    // Does not call the base SetUp, which would open a LAN handle first. TearDown is inherited.
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drvr_assertCountReset();
        open(DRVR_BUILD_USB);
    }
};

TEST_F(DriverCoreUsb, KnowsTheUsbNamesAndTexts) {
    Drvr_Handle* d = &h->drvr;
    EXPECT_EQ(d->registerFunction(d, "GETNotify", onDcas, this), hap_OK);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(status(Ios_CONNECTION_TYPE), 6);
    std::int32_t first = 0, err = DRVR_ERR_ABORT_EOF;
    drvr_coreReportError(h, &err, 0, &first, "", "", 0, false);
    ASSERT_EQ(errors.size(), 1u);
    // The USB build has its own wording, with the digit 0 in "I/0" where the LAN text has a
    // letter. The whole text is compared, so the two must be kept apart.
    EXPECT_EQ(errors[0].text, "ERROR 24,I/0 aborted, EOF terminate");
}

TEST_F(DriverCoreUsb, RegistryExtensionTakesItsOwnNames) {
    // Static, because the extension functions below are lambdas without captures and can reach
    // nothing local. The values outlive the test, so held is reset before use.
    static Drvr_Function held = nullptr;
    static void* heldCtx = nullptr;
    held = nullptr;
    transport.regFunctionExt = [](Drvr_Core*, const char* name, Drvr_Function fn, void* ctx, Qzl_Happening*) {
        // Returning 0 says the name is not the extension's, and the core then looks among its own.
        // DRVR_ERR_NOTHING_TO_DO says the request has been dealt with, and the core reports
        // success.
        if (std::strcmp(name, "SuspendResumeNotify") != 0) return 0;
        held = fn;
        heldCtx = ctx;
        return static_cast<std::int32_t>(DRVR_ERR_NOTHING_TO_DO);
    };
    transport.getFunctionExt = [](Drvr_Core*, const char* name, Drvr_Function* fn, void** ctx) {
        if (std::strcmp(name, "SuspendResumeNotify") != 0) return 0;
        *fn = held;
        *ctx = heldCtx;
        return static_cast<std::int32_t>(DRVR_ERR_NOTHING_TO_DO);
    };
    Drvr_Handle* d = &h->drvr;
    auto fn = onDcas;
    EXPECT_EQ(d->registerFunction(d, "SuspendResumeNotify", fn, this), hap_OK);
    void* ctx = nullptr;
    EXPECT_EQ(d->getFunction(d, "SuspendResumeNotify", &ctx), Drvr_Function(fn));
    EXPECT_EQ(ctx, this);
    EXPECT_EQ(d->getFunction(d, "GETNotify", &ctx), nullptr);  // the core's own names are untouched
    // Neither the extension nor the core knows this name, so the registration fails and is
    // reported once.
    EXPECT_EQ(d->registerFunction(d, "NoSuchNotify", fn, this), hap_systemError);
    EXPECT_EQ(errorCount(DRVR_ERR_PARAMETER), 1);
}

TEST_F(DriverCoreUsb, OutputIsRefusedInAMessageExchangeCondition) {
    // The condition is set directly in the state word, since no message exchange takes place in
    // this test. Clearing the bit is enough to let output through again.
    h->driverState |= DRVRSTATE_INTERRUPTED;
    s->vectors->putChar(s, 'x');
    EXPECT_TRUE(link->buffered.empty());
    EXPECT_EQ(errorCount(DRVR_ERR_INTERRUPTED), 1);
    h->driverState &= ~DRVRSTATE_INTERRUPTED;
    s->vectors->putChar(s, 'y');
    EXPECT_EQ(link->buffered, "y");
    EXPECT_EQ(h->statusImage & DRVR_STB_MAV, 0);  // the USB transmit path owns MAV
}

TEST_F(DriverCoreUsb, AnActionAbortsAndDiscardsOnlyTheDirectionsItNames) {
    struct Case {
        // In the rows that spell the flags out, the first goes with the abort code reaching the
        // link and the third with discarding the data. The last row aborts both directions and
        // keeps what is queued, and drvr_abortAll(true) discards without passing a code.
        Drvr_AbortSteps input, output;
        bool inputAborted, inputKept, outputAborted, outputKept;
    };
    const Drvr_AbortSteps none{false, false, false, false};
    const Case cases[] = {
        {none, {true, false, true, false}, false, true, true, false},
        {{true, true, true, false}, none, true, false, false, true},
        {drvr_abortAll(true), drvr_abortAll(true), false, false, false, false},
        {{true, false, false, false}, {true, false, false, false}, true, true, true, true},
    };
    for (const Case& c : cases) {
        push("in", true);
        link->buffered = "out";
        link->inputAbortCode = link->outputAbortCode = 0;
        bool locked = false;
        EXPECT_EQ(drvr_coreAbortInputOutput(h, DRVR_ERR_DEADLOCK, c.input, c.output, DRVROP_MEPE_DEADLOCKED, locked), 0);
        // The call reports through locked whether it left the handle locked, and the caller has to
        // pass that on to the unlock.
        drvr_coreUnlockHndl(h, locked);
        EXPECT_EQ(link->inputAbortCode != 0, c.inputAborted);
        EXPECT_EQ(!link->pending.empty(), c.inputKept);
        EXPECT_EQ(link->outputAbortCode != 0, c.outputAborted);
        EXPECT_EQ(!link->buffered.empty(), c.outputKept);
        // Kept input would otherwise still be there when the next row pushes its own and checks
        // what remains.
        link->pending.clear();
    }
    // Takes the last row's codes off the link again before TearDown closes the handle over it.
    link->inputAbortCode = link->outputAbortCode = 0;
}

}  // namespace
