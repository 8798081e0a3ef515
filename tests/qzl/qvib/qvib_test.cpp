// The GPIB driver through the bus: what a controller sees and what the
// parser reads.
#include "tests/qzl/qvib/qvib_fixture.h"

namespace {

TEST_F(QvibTest, QueryAnswersWithLineFeedAndEnd) {
    ASSERT_NE(openAndParse(), nullptr);
    EXPECT_EQ(ask("*IDN?"), "DUO,TEST\n");
    ASSERT_EQ(parser.seen.size(), 1u);
    EXPECT_EQ(parser.seen[0].text, "*IDN?");
    EXPECT_EQ(parser.seen[0].end, LEX_END);
    EXPECT_EQ(ask("HALF?"), "1.5\n");
}

}  // namespace

namespace {

// The masks and the chip's set-up an open writes, by its options.
TEST_F(QvibTest, OpenProgramsTheMasksByItsOptions) {
    struct Case {
        int mac, srqc, rlc;
        uint8_t mask0, mask1;
    } cases[] = {{0, 0, 0, 0x30, 0xC8}, {0, 0, 1, 0x32, 0xC8}, {1, 1, 1, 0x37, 0xC9}, {0, 1, 0, 0x34, 0xC8}};
    for (const Case& c : cases) {
        busLogStart();
        Qvib_Handle* h = qvib_open(GPIB_CHIP_BASE, 9, 256, 512, 1, nullptr, c.mac, c.srqc, c.rlc, STORE_HANDLE);
        busLogStop();
        ASSERT_NE(h, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const BusAccess& a : busLogTake())
            if (a.write && !a.dcr && a.addr >= GPIB_CHIP_BASE && a.addr < GPIB_CHIP_BASE + 8)
                writes.push_back({a.addr - GPIB_CHIP_BASE, a.value});
        const std::vector<std::pair<uint32_t, uint32_t>> expected = {
            {3, 0x80}, {4, 9}, {5, 0}, {0, c.mask0}, {1, c.mask1}, {3, 0x13}, {3, 0x97}, {3, 0x03}, {3, 0x04}, {3, 0x00}};
        EXPECT_EQ(writes, expected) << c.mac << c.srqc << c.rlc;
        EXPECT_EQ(qvibHandleScpi, h);
        EXPECT_EQ(qvib_publishedStream(), &h->drvr);
        qvib_close(h);
        EXPECT_EQ(qvibHandleScpi, nullptr);
        EXPECT_EQ(qvib_publishedStream(), nullptr);
    }
}

// A memory manager that refuses its n-th allocation.
struct FailingHeap {
    static inline int left = 0;
    static inline int live = 0;
    static void* alloc(MemoryHandle, size_t n) {
        if (left-- == 0) return nullptr;
        ++live;
        return std::malloc(n);
    }
    static void release(MemoryHandle, void* p) {
        --live;
        std::free(p);
    }
};

TEST_F(QvibTest, AFailedAllocationHoldsNothing) {
    _MemoryHandleRaw_ heap{};
    heap.malloc = FailingHeap::alloc;
    heap.free = FailingHeap::release;
    // Input buffers, output buffer, handle, signal table: each refused in turn.
    for (int fail = 0; fail < 5; ++fail) {
        FailingHeap::left = fail;
        FailingHeap::live = 0;
        EXPECT_EQ(qvib_open(GPIB_CHIP_BASE, 5, 256, 512, 1, &heap, 0, 0, 1, STORE_HANDLE), nullptr) << fail;
        EXPECT_EQ(FailingHeap::live, 0) << fail;
    }
    FailingHeap::left = 100;
    Qvib_Handle* h = qvib_open(GPIB_CHIP_BASE, 5, 256, 512, 1, &heap, 0, 0, 1, STORE_HANDLE);
    ASSERT_NE(h, nullptr);
    qvib_close(h);
    EXPECT_EQ(FailingHeap::live, 0);
}

TEST_F(QvibTest, RegistryKnowsItsNames) {
    ASSERT_NE(open(), nullptr);
    Drvr_Handle* d = &h_->drvr;
    int context = 0;
    auto f = Drvr_Function(+[](Qzl_Int32, void*) {});
    EXPECT_EQ(d->registerFunction(d, "SRQCNotify", f, &context), hap_OK);
    void* back = nullptr;
    EXPECT_EQ(d->getFunction(d, "SRQCNotify", &back), f);
    EXPECT_EQ(back, &context);
    EXPECT_EQ(d->registerFunction(d, "Foo", f, &context), hap_systemError);
    EXPECT_EQ(d->getFunction(d, "Foo", &back), nullptr);
    EXPECT_EQ(d->registerHandle(d, "hapreporter", &context), hap_OK);
    EXPECT_EQ(d->getHandle(d, "hapreporter"), &context);
    EXPECT_EQ(d->registerHandle(d, "other", &context), hap_systemError);
}

TEST_F(QvibTest, DwellTimesAreStoredInPolls) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        Drvr_IoWord set, stored, read;
    } cases[] = {{200, 41, 200}, {3, 1, 0}, {0, 1, 0}, {1000, 201, 1000}};
    for (const Case& c : cases) {
        control(Ioc_SET_INPUT_DWELL, c.set);
        control(Ioc_SET_OUTPUT_DWELL, c.set);
        EXPECT_EQ(h_->biDwell, c.stored) << c.set;
        EXPECT_EQ(h_->boDwell, c.stored) << c.set;
        EXPECT_EQ(status(Ios_GET_INPUT_DWELL), c.read);
        EXPECT_EQ(status(Ios_GET_OUTPUT_DWELL), c.read);
    }
    EXPECT_EQ(status(99), 0);
    EXPECT_EQ(control(99), 0);
}

// Program messages end at the byte with END: a line feed is the end code
// alone, any other byte is kept before it.
TEST_F(QvibTest, MessagesEndAtTheByteWithEnd) {
    ASSERT_NE(openAndParse(), nullptr);
    struct Case {
        std::string sent;
        std::string text;
        LEX_CHAR end;
    } cases[] = {{"ABC\n", "ABC", LEX_NL_END}, {"ABC", "AB", LEX_END}, {"\n", "", LEX_NL_END}};
    for (const Case& c : cases) {
        parser.seen.clear();
        ASSERT_TRUE(bus.write(kMeter, c.sent));
        kernelRunUntilIdle();
        ASSERT_EQ(parser.seen.size(), 1u) << c.sent;
        EXPECT_EQ(parser.seen[0].end, c.end) << c.sent;
    }
    // "ABC" without its line feed: the last byte is data.
    EXPECT_EQ(parser.seen.size(), 1u);
}

// A message far longer than the input passes whole: the chip holds each
// byte off until the parser has made room.
TEST_F(QvibTest, ALongMessagePassesTheInputWhole) {
    ASSERT_NE(openAndParse(), nullptr);
    std::string message(2000, 'x');
    for (size_t i = 0; i < message.size(); ++i) message[i] = char('a' + i % 26);
    ASSERT_TRUE(bus.write(kMeter, message + "\n"));
    kernelRunUntilIdle();
    ASSERT_EQ(parser.seen.size(), 1u);
    EXPECT_EQ(parser.seen[0].text, message);
}

TEST_F(QvibTest, GetBlockStopsBeforeTheEndCode) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "AB\n"));
    STREAM* s = &h_->drvr.stream;
    Qzl_UInt8 block[10] = {};
    EXPECT_EQ(s->vectors->getBlock(s, block, 10), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 2), "AB");
    EXPECT_EQ(s->getChar(s), LEX_NL_END);
}

TEST_F(QvibTest, AResponseGoesOutWithEndAndClearsMessageAvailable) {
    ASSERT_NE(openAndParse(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "HALF?"));
    kernelRunUntilIdle();
    EXPECT_EQ(h_->statusImage & 0x10, 0x10);   // message available
    uint8_t sb = 0;
    ASSERT_TRUE(bus.spoll(kMeter, &sb));
    EXPECT_EQ(sb, 0x10);
    GpibRead r = bus.read(kMeter, 100, 1000);
    EXPECT_EQ(r.data, "1.5\n");
    EXPECT_EQ(r.end, GpibEnd::End);
    kernelRunUntilIdle();
    EXPECT_EQ(h_->statusImage & 0x10, 0);
}

// The long length form, and blocks longer than the buffer in pieces.
TEST_F(QvibTest, LongBlocksLeaveWhole) {
    ASSERT_NE(openAndParse(), nullptr);
    EXPECT_EQ(ask("LONG?"), std::string(300, 'L') + "\n");
    std::string big = std::string(1500, 'Q') + "?";
    EXPECT_EQ(ask(big), big + "\n");
}

TEST_F(QvibTest, ReadingInCountsKeepsTheRestInTheMeter) {
    ASSERT_NE(openAndParse(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "*IDN?"));
    GpibRead a = bus.read(kMeter, 3, 1000);
    EXPECT_EQ(a.data, "DUO");
    EXPECT_EQ(a.end, GpibEnd::Count);
    GpibRead b = bus.read(kMeter, 100, 1000);
    EXPECT_EQ(b.data, ",TEST\n");
    EXPECT_EQ(b.end, GpibEnd::End);
}

// The message exchange's errors, as the parser and the controller see them.
TEST_F(QvibTest, AReadWithNothingQueriedIsUnterminated) {
    ASSERT_NE(openAndParse(), nullptr);
    GpibRead r = bus.read(kMeter, 100, 200);
    EXPECT_EQ(r.end, GpibEnd::Timeout);
    EXPECT_EQ(r.data, "");
    kernelRunUntilIdle();
    ASSERT_FALSE(parser.seen.empty());
    EXPECT_EQ(parser.seen.back().end, LEX_UNTERM);
    EXPECT_EQ(ask("*IDN?"), "DUO,TEST\n");
}

TEST_F(QvibTest, ANewMessageBeforeTheAnswerIsReadInterrupts) {
    ASSERT_NE(openAndParse(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "*IDN?"));
    ASSERT_TRUE(bus.write(kMeter, "HALF?"));
    kernelRunUntilIdle();
    bool interrupted = false;
    for (const Seen& s : parser.seen) interrupted |= s.end == LEX_INTERRUPT;
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(ask("*IDN?"), "DUO,TEST\n");
}

// Output full while the controller keeps writing until the input is full:
// the answer is dropped, the input flows again, and the end of the message
// reports the deadlock.
TEST_F(QvibTest, FullInputAndOutputDeadlock) {
    ASSERT_NE(openAndParse(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "FILL?"));
    kernelRunUntilIdle();
    ASSERT_TRUE(bus.write(kMeter, std::string(300, 'x') + "\n"));
    kernelRunUntilIdle();
    ASSERT_FALSE(parser.eom.empty());
    EXPECT_EQ(parser.eom.front(), hap_deadlocked);
    ASSERT_EQ(parser.seen.size(), 2u);
    EXPECT_EQ(parser.seen[1].text, std::string(300, 'x'));
    EXPECT_EQ(ask("*IDN?"), "DUO,TEST\n");
}

TEST_F(QvibTest, DeviceClearDiscardsThePendingAnswer) {
    ASSERT_NE(openAndParse(), nullptr);
    for (bool selected : {true, false}) {
        ASSERT_TRUE(bus.write(kMeter, "*IDN?"));
        kernelRunUntilIdle();
        ASSERT_TRUE(selected ? bus.clear(kMeter) : bus.dcl()) << bus.error();
        kernelRunUntilIdle();
        EXPECT_EQ(parser.seen.back().end, LEX_DCAS);
        EXPECT_EQ(h_->statusImage & 0x10, 0);
        EXPECT_EQ(ask("HALF?"), "1.5\n") << selected;
    }
}

TEST_F(QvibTest, GroupExecuteTriggerWakesTheParser) {
    ASSERT_NE(openAndParse(), nullptr);
    ASSERT_TRUE(bus.trigger(kMeter)) << bus.error();
    kernelRunUntilIdle();
    ASSERT_FALSE(parser.seen.empty());
    EXPECT_EQ(parser.seen.back().end, LEX_GET);
}

// The trigger actions may wait and lock: they run once per trigger in the
// reader's task as it reads the trigger's code, never at interrupt level.
TEST_F(QvibTest, GroupExecuteTriggerIsToldInTheReadersTask) {
    static std::vector<bool> told;   // at interrupt level, per notice
    told.clear();
    ASSERT_NE(open(), nullptr);
    h_->drvr.registerFunction(&h_->drvr, "GETNotify",
                              Drvr_Function(+[](void*) { told.push_back(intContext()); }), nullptr);
    parser.start(h_);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(bus.trigger(kMeter)) << bus.error();
        kernelRunUntilIdle();
    }
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
}

// A trigger into a full input waits in the chip until the parser has read.
TEST_F(QvibTest, GroupExecuteTriggerOnAFullInputWaits) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, std::string(256, 'z'), false, 100));
    EXPECT_FALSE(bus.trigger(kMeter));   // the DAC holdoff outlasts the wait
    parser.start(h_);
    kernelRunUntilIdle();
    ASSERT_TRUE(bus.trigger(kMeter)) << bus.error();
    kernelRunUntilIdle();
    ASSERT_FALSE(parser.seen.empty());
    EXPECT_EQ(parser.seen.back().end, LEX_GET);
}

// Service requests: set a bit that is enabled, enable one that is set,
// clear the last enabled one.
TEST_F(QvibTest, ServiceRequestFollowsStatusAndEnable) {
    ASSERT_NE(open(), nullptr);
    std::vector<int> notified;
    static std::vector<int>* sink = nullptr;
    sink = &notified;
    h_->drvr.registerFunction(&h_->drvr, "SRQCNotify",
                              Drvr_Function(+[](Qzl_Int32 v, void*) { sink->push_back(v); }),
                              nullptr);
    qvib_spoll_set(h_, 0x20);
    EXPECT_FALSE(bus.srq());
    EXPECT_EQ(qvib_spoll_read(h_), 0x20);
    qvib_sen_set(h_, 0x20);
    EXPECT_TRUE(bus.srq());
    EXPECT_EQ(qvib_spoll_read(h_), 0x60);
    uint8_t sb = 0;
    ASSERT_TRUE(bus.spoll(kMeter, &sb));
    EXPECT_EQ(sb, 0x60);
    EXPECT_FALSE(bus.srq());   // the poll answered the request
    qvib_spoll_set(h_, 0x04);  // not enabled: no new request
    EXPECT_FALSE(bus.srq());
    qvib_spoll_clear(h_, 0x20);
    EXPECT_EQ(notified, (std::vector<int>{1, 0}));
}

TEST_F(QvibTest, RemoteEnableAndGoToLocal) {
    ASSERT_NE(open(), nullptr);
    static std::vector<int>* sink = nullptr;
    std::vector<int> rlc;
    sink = &rlc;
    h_->drvr.registerFunction(&h_->drvr, "RLCNotify",
                              Drvr_Function(+[](Qzl_Int32 v, void*) { sink->push_back(v & 0x80); }),
                              nullptr);
    bus.ren(true);
    ASSERT_TRUE(bus.write(kMeter, "A"));
    EXPECT_EQ(status(Ios_ADDRESS_STATUS) & 0x80, 0x80);
    ASSERT_TRUE(bus.gtl(kMeter));
    EXPECT_EQ(status(Ios_ADDRESS_STATUS) & 0x80, 0);
    ASSERT_TRUE(bus.write(kMeter, "A"));
    control(Ioc_RETURN_TO_LOCAL);   // the front panel's local key
    EXPECT_EQ(status(Ios_ADDRESS_STATUS) & 0x80, 0);
    ASSERT_TRUE(bus.write(kMeter, "A"));
    bus.ren(false);
    bus.write(kMeter, "A");
    EXPECT_EQ(status(Ios_ADDRESS_STATUS) & 0x80, 0);
    EXPECT_EQ(rlc, (std::vector<int>{0x80, 0, 0x80, 0, 0x80, 0}));
}

TEST_F(QvibTest, InterfaceClearUnaddresses) {
    ASSERT_NE(open(1, 0, 1), nullptr);
    static int macs = 0;
    macs = 0;
    h_->drvr.registerFunction(&h_->drvr, "MACNotify",
                              Drvr_Function(+[](Qzl_Int32, void*) { ++macs; }), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "A", false));
    EXPECT_EQ(status(Ios_ADDRESS_STATUS) & 0x04, 0x04);   // listener
    int before = macs;
    bus.ifc();
    kernelRunUntilIdle();
    EXPECT_EQ(status(Ios_ADDRESS_STATUS) & 0x06, 0);
    EXPECT_GT(macs, before);
}

TEST_F(QvibTest, AddressChangesWhereTheMeterListens) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(bus.listeners(), std::vector<int>{kMeter});
    control(Ioc_SET_ADDRESS, 7);
    EXPECT_EQ(bus.listeners(), std::vector<int>{7});
    EXPECT_EQ(status(Ios_GET_ADDRESS), 7);
    EXPECT_FALSE(bus.write(kMeter, "X"));
    EXPECT_EQ(bus.error(), "no listener");
}

TEST_F(QvibTest, PutWaitReturnsOnceTheControllerHasReadEverything) {
    ASSERT_NE(open(), nullptr);
    static bool waited = false;
    waited = false;
    struct Writer {
        static int run(long h, long, long, long, long, long, long, long, long, long) {
            STREAM* st = &reinterpret_cast<Qvib_Handle*>(h)->drvr.stream;
            while (st->getChar(st) < 256) {
            }
            Drvr_IoWord io[2] = {Ioc_VALID_QUERY, 0};
            qvib_control(reinterpret_cast<Qvib_Handle*>(h), io);
            st->vectors->putBlock(st, reinterpret_cast<const Qzl_UInt8*>("WXYZ"), 4);
            st->vectors->putChar(st, LEX_NL_END);
            st->vectors->putWait(st);
            waited = true;
            return 0;
        }
    };
    taskSpawn("tWrite", 100, 0, 65536, Writer::run, reinterpret_cast<long>(h_));
    ASSERT_TRUE(bus.write(kMeter, "Q?"));
    kernelRunUntilIdle();
    EXPECT_FALSE(waited);
    GpibRead r = bus.read(kMeter, 100, 1000);
    EXPECT_EQ(r.data, "WXYZ\n");
    kernelRunUntilIdle();
    EXPECT_TRUE(waited);
}

TEST_F(QvibTest, ACallBehindDiscardedOutputIsStillMade) {
    ASSERT_NE(open(), nullptr);
    static int calls = 0;
    calls = 0;
    STREAM* s = &h_->drvr.stream;
    s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("DATA"), 4);
    s->vectors->putCall(s, [](void*) { ++calls; }, nullptr);
    EXPECT_EQ(calls, 0);
    control(Ioc_CLEAR_OUTPUT);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(h_->statusImage & 0x10, 0);
}

// The chip is left alone while the language bridge runs it.
TEST_F(QvibTest, ClosedHandlesAreRefused) {
    ASSERT_NE(open(), nullptr);
    Qvib_Handle* h = h_;
    qvib_close(h);
    h_ = nullptr;
    EXPECT_FALSE(qvib_isOpen(h));
    EXPECT_EQ(qvibHandleScpi, nullptr);
    vSignalString(h);   // refused, logged
    qvib_close(h);      // refused, logged
    EXPECT_FALSE(bus.write(kMeter, "X"));   // no routine serves a closed handle
}

// A driver opened while the controller's message waits at the listening
// chip (the language switch's next message) keeps it: no reset unaddresses
// the chip in the middle of the write, and the new routine reads the held
// byte first.
TEST_F(QvibTest, AnOpenKeepsTheMessageAListeningChipHolds) {
    ASSERT_NE(open(), nullptr);
    qvib_close(h_);
    h_ = nullptr;
    using Self = std::remove_pointer_t<decltype(this)>;
    auto reopen = [](long self, long, long, long, long, long, long, long, long, long) {
        auto* t = reinterpret_cast<Self*>(self);
        taskDelay(5);
        if (t->open() != nullptr) t->parser.start(t->h_);
        return 0;
    };
    taskSpawn("tReopen", 100, 0, 65536, reopen, reinterpret_cast<long>(this));
    EXPECT_TRUE(bus.write(kMeter, "*IDN?")) << bus.error();
    GpibRead r = bus.read(kMeter, 4096, 1000);
    EXPECT_EQ(r.data, "DUO,TEST\n");
    EXPECT_EQ(r.end, GpibEnd::End);
}

}  // namespace
