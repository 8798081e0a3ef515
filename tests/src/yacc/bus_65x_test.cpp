// The 652/653 bus layer on the GPIB driver in its old-model mode, the
// simulated chip and a controller: what reaches the management task's
// queue, the holdoffs it keeps and the polls it answers.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "qzl/core/memmgr.h"
#include "tests/src/yacc/driver_65x_fixture.h"

namespace {

std::vector<std::string> taken;   // the requests the stand-in management task took

// In place of the management task and the parser loop: takes each request
// and, for a message, releases the holdoff the message's end keeps.
int takeRequests(long, long, long, long, long, long, long, long, long, long) {
    char message[LEGACY_MESS_LEN];
    while (msgQReceive(legacy_mess_avail, message, sizeof message, WAIT_FOREVER) == LEGACY_MESS_LEN) {
        taken.emplace_back(message, sizeof message);
        if (message[0] == LEGACY_MESSAGE_REQUEST) {
            qvib_int_65X_BI_end();
            rdf_Holdoff_Release();
        }
    }
    return 0;
}

class Bus65x : public Driver65xTest {
protected:
    void SetUp() override {
        Driver65xTest::SetUp();
        taken.clear();
        taskSpawn("tTake", 100, 0, 16384, takeRequests, 0);
    }
    // The requests queued so far, taken.
    static std::vector<std::string> requests() {
        kernelRunUntilIdle();
        std::vector<std::string> out;
        out.swap(taken);
        return out;
    }
    // A received message's data as the request carries it.
    static std::string data(const std::string& request) {
        return std::string(request.c_str() + 2);
    }
};

TEST_F(Bus65x, AMessageArrivesFoldedToLowerCase) {
    struct Case {
        std::string sent, data;
    };
    const Case cases[] = {
        {"FETCH?\n", "fetch?"},
        {std::string("Ab\0C\n", 5), "ab@c"},
        {"\xC1Z9\n", "az9"},   // bit 7 stripped
        {"Q\n", "q"},           // nothing left of the longer one before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        ASSERT_TRUE(bus.write(kMeter, c.sent)) << bus.error();
        std::vector<std::string> r = requests();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0], LEGACY_MESSAGE_REQUEST);
        EXPECT_EQ(data(r[0]), c.data);
        EXPECT_EQ(legacyBus().receivingData, 0);
    }
}

// While the connection's reader waits for input the driver reports a
// message's end twice: the message is queued once, so it is parsed, and
// its commands run, once.
TEST_F(Bus65x, AMessageIsQueuedOnceWhileTheReaderWaits) {
    for (const char* sent : {"ST0EN\n", "X\n"}) {
        SCOPED_TRACE(sent);
        FgetChStruct = 1;
        ASSERT_TRUE(bus.write(kMeter, sent)) << bus.error();
        std::vector<std::string> r = requests();
        FgetChStruct = 0;
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0], LEGACY_MESSAGE_REQUEST);
    }
}

// Past its room a message keeps overwriting the last data position and the
// input pointers stay inside their buffers (the sanitizers watch).
TEST_F(Bus65x, ALongMessageStaysWithinItsBuffers) {
    std::string sent(200, 'X');

    ASSERT_TRUE(bus.write(kMeter, sent, false));
    kernelRunUntilIdle();
    EXPECT_EQ(qv65x->shadowBak_ptr, qv65x->shadowBak_buff + DVR_BUFF_SIZE - 1);
    EXPECT_EQ(qv65x->dvr_ptrIn, qv65x->dvr_buffIn + DVR_BUFF_SIZE - 1);
    ASSERT_TRUE(bus.write(kMeter, "\n"));
    std::vector<std::string> r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(uint8_t(r[0][1]), 150);
    EXPECT_EQ(data(r[0]), std::string(145, 'x') + "x");
}

// After "@2" the learn string's bytes pass until its length: 30 bytes in
// all for the 653, 60 for the 652. The message ends there (the holdoff
// stays, so no line feed could end it) and reaches the queue whole.
TEST_F(Bus65x, ALearnStringEndsItsMessageAtItsLength) {
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        languageState().Channel_Mode_65x = mode;
        init_65X_struct();
        legacyBus().lp_bc = 0;
        const size_t length = mode == 2 ? 30 : 60;
        std::string sent = "@2" + std::string(100, 'q');
        bus.write(kMeter, sent, false, 200);
        std::vector<std::string> r = requests();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0][0], LEGACY_MESSAGE_REQUEST);
        EXPECT_EQ(uint8_t(r[0][1]), length);
        EXPECT_EQ(data(r[0]), sent.substr(0, length));
        EXPECT_EQ(qv65x->ip_xfer, 1) << "the parser ends the learn input";
        bus_srvc_65x_DCAS();   // ends the learn input and lets the bus go
        EXPECT_EQ(qv65x->ip_xfer, 0);
        bus.clear(kMeter);
        kernelRunUntilIdle();
        legacyBus().isr_cmd_cnt = 2;
        legacyBus().isr_cmd_cnt_process = 1;
        legacyBus().receivingData = 0;
        requests();
    }
}

// A line feed without END ends its message as one with END does: the next
// message of the same write comes once the parser has taken the first.
TEST_F(Bus65x, TwoMessagesInOneWriteArriveOneAfterTheOther) {
    ASSERT_TRUE(bus.write(kMeter, "BEKB91EN\nFM3EN\n", true, 2000)) << bus.error();
    std::vector<std::string> r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(data(r[0]), "bekb91en\n");
    EXPECT_EQ(data(r[1]), "fm3en") << "the line feed with END is not stored";
    ASSERT_TRUE(bus.write(kMeter, "AP\n\n;\n", true, 2000)) << bus.error();
    r = requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(data(r[1]), "\n");
    EXPECT_EQ(data(r[2]), ";");
}

// A talk address while a message still comes in is not reported; once the
// message is through, one is.
TEST_F(Bus65x, ATalkAddressIsReportedOnlyOutsideAMessage) {
    ASSERT_TRUE(bus.write(kMeter, "AB", false));
    kernelRunUntilIdle();
    EXPECT_EQ(legacyBus().receivingData, 1);
    bus.read(kMeter, 1, 100);
    EXPECT_TRUE(requests().empty()) << "a talk address while a message comes in";
    ASSERT_TRUE(bus.write(kMeter, "C\n"));
    std::vector<std::string> r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(data(r[0]), "abc") << "a message in two bursts arrives whole";
    bus.read(kMeter, 1, 100);
    r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], std::string(1, char(LEGACY_TALK_REQUEST)) + std::string(LEGACY_MESS_LEN - 1, '\0'));
}

// The end of a serial poll clears RQS (and a read triggered reading's bit)
// before the byte goes back into the register, and on the 653 the entry
// A run that ends while a talk address waits for its response leaves the
// next run's driver nothing of that wait: its first message arrives.
TEST_F(Bus65x, ATalkLeftWaitingDoesNotDeafenTheNextRun) {
    bus.read(kMeter, 1, 100);   // nothing loaded: the service waits for a response
    ASSERT_EQ(requests().size(), 1u);
    qvib_close(h_);
    KMCB_int_cfg_Disconnect_65x();
    ASSERT_NE(open65x(), nullptr);
    ASSERT_TRUE(bus.write(kMeter, "Q\n")) << bus.error();
    std::vector<std::string> r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(data(r[0]), "q");
}

// error and limit statuses their bits no longer show.
TEST_F(Bus65x, TheEndOfASerialPollClearsTheServiceRequest) {
    struct Case {
        unsigned short status;
        int triggeredRead;
        unsigned short after;
        bool entryCleared, limitsCleared;
    };
    const Case cases[] = {{0x41, 0, 0x01, true, true},
                          {0x41, 1, 0x00, true, true},
                          {0x54, 0, 0x14, false, false},
                          {0x50, 0, 0x10, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " read " << c.triggeredRead);
        qv65x->status_reg = c.status;
        qv65x->triggered_measurment_read = c.triggeredRead;
        qv65x->status_message.entry_error_code = 7;
        qv65x->status_message.limitsStatus_A = qv65x->status_message.limitsStatus_B = 1;
        bus_srvc_65x_SPAS();
        EXPECT_EQ(qv65x->status_reg, c.after);
        uint8_t status = 0xFF;
        ASSERT_TRUE(bus.spoll(kMeter, &status));
        EXPECT_EQ(status, c.after) << "the register holds the byte without RQS";
        EXPECT_EQ(qv65x->status_message.entry_error_code == 0, c.entryCleared);
        EXPECT_EQ(qv65x->status_message.limitsStatus_A == 0, c.limitsCleared);
        EXPECT_TRUE(requests().empty()) << "the poll's talk address starts no talk";
    }
}

// A serial poll sends the status byte and starts no talk, also while the
// meter is still addressed from a talk before; a talk that waits for its
// response (none loaded) holds off none of the controller's bytes.
TEST_F(Bus65x, ASerialPollStartsNoTalkAndAWaitingTalkHoldsNothingOff) {
    uint8_t status = 0xFF;
    ASSERT_TRUE(bus.spoll(kMeter, &status)) << bus.error();
    EXPECT_TRUE(requests().empty()) << "a poll";
    bus.read(kMeter, 1, 100);   // a talk: its request waits for a response
    ASSERT_EQ(requests().size(), 1u) << "a talk";
    ASSERT_TRUE(bus.spoll(kMeter, &status)) << bus.error();
    EXPECT_TRUE(requests().empty()) << "a poll while addressed and the talk waits";
    ASSERT_TRUE(bus.write(kMeter, "Q\n")) << bus.error();
    std::vector<std::string> r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(data(r[0]), "q");
}

// The parallel-poll response follows the configured sense of RQS.
TEST_F(Bus65x, TheParallelPollFollowsItsSense) {
    struct Case {
        int sense;
        unsigned short status;
        uint8_t response;
    };
    const Case cases[] = {{0, 0x00, 0x08}, {0, 0x40, 0x00}, {8, 0x40, 0x08}, {8, 0x00, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sense " << c.sense << " status " << c.status);
        qv65x->ppoll_enable = 1;
        qv65x->ppoll_sense = c.sense;
        qv65x->ppoll_bit = 0x08;
        qv65x->status_reg = c.status;
        set_ppoll_reg();
        EXPECT_EQ(bus.ppoll(), c.response);
    }
    qv65x->ppoll_enable = 0;
    set_ppoll_reg();
    EXPECT_EQ(bus.ppoll(), 0);
}

// The controller's parallel-poll configuration reaches the bus layer as
// unrecognised commands: a configure and its secondary set the line and
// sense, a disable, an unconfigure or any other unrecognised command ends
// it (the last without rewriting the register); none leaves the bus held,
// and a configuration in one burst with the listen address is served
// whole.
TEST_F(Bus65x, ParallelPollConfigurationComesFromTheController) {
    constexpr uint8_t PPC = 0x05, PPU = 0x15, TCT = 0x09;
    const uint8_t listen = uint8_t(0x20 | kMeter), unlisten = 0x3F;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;   // after the meter's listen address
        int enable, sense, bit;
        uint8_t response;             // with RQS set
    };
    const Case cases[] = {
        {"configure, secondary 0x6B", {PPC, 0x6B}, 1, 8, 0x08, 0x08},
        {"configure, secondary 0x62", {PPC, 0x62}, 1, 0, 0x04, 0x00},
        {"configure, then disable", {PPC, 0x6B, PPC, 0x70}, 0, 8, 0x08, 0x00},
        {"configure, then unconfigure", {PPC, 0x6B, PPU}, 0, 8, 0x08, 0x00},
        {"configure, then another command", {PPC, 0x6B, TCT}, 0, 8, 0x08, 0x08},
    };
    // The listen address on its own, served before the configuration
    // comes, or in one burst with it.
    for (bool burst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (burst ? ", in one burst" : ""));
            qv65x->status_reg = 0x40;
            qv65x->ppoll_enable = qv65x->ppoll_flag = 0;
            set_ppoll_reg();
            std::vector<uint8_t> bytes = {unlisten, listen};
            if (!burst) {
                ASSERT_TRUE(bus.command(bytes)) << bus.error();
                kernelRunUntilIdle();
                bytes.clear();
            }
            bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
            bytes.push_back(unlisten);
            ASSERT_TRUE(bus.command(bytes)) << bus.error();
            kernelRunUntilIdle();
            EXPECT_EQ(qv65x->ppoll_enable, c.enable);
            EXPECT_EQ(qv65x->ppoll_sense, c.sense);
            EXPECT_EQ(qv65x->ppoll_bit, c.bit);
            EXPECT_EQ(qv65x->ppoll_flag, 0);
            EXPECT_EQ(bus.ppoll(), c.response);
            ASSERT_TRUE(bus.write(kMeter, "Q\n")) << "the bus goes on";
            requests();
        }
    }
    qv65x->status_reg = 0;
    qv65x->ppoll_enable = 0;
    set_ppoll_reg();
}

// A loaded response goes out whole at the talk address, byte by byte as
// the controller takes them: one that ends with its own line feed sends it
// with END and nothing after it; another gets the driver's line feed.
TEST_F(Bus65x, AResponseGoesOutWholeWithOneLineFeed) {
    struct Case {
        const char* loaded;
        const char* read;
    };
    const Case cases[] = {{"+1.0E-03\n", "+1.0E-03\n"}, {"AB\n", "AB\n"}, {"Z\n", "Z\n"}, {"AB", "AB\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        output_qvib(c.loaded);
        GpibRead r = bus.read(kMeter, 100, 2000);
        EXPECT_EQ(r.data, c.read);
        EXPECT_EQ(r.end, GpibEnd::End);
        EXPECT_EQ(qv65x->bo_flag, 0);
        EXPECT_TRUE(requests().empty()) << "the loaded response answers the talk";
        GpibRead after = bus.read(kMeter, 100, 200);
        EXPECT_EQ(after.data, "") << "nothing follows";
        requests();   // the second talk address
    }
}

// A response loaded while an earlier one is not all out replaces it: not a
// byte of the earlier one goes out at the next talk.
TEST_F(Bus65x, ANewResponseReplacesOneNotAllOut) {
    for (size_t taken : {0u, 1u, 2u}) {
        SCOPED_TRACE(taken);
        output_qvib("-9.9997E+00\n");
        if (taken > 0) {
            EXPECT_EQ(bus.read(kMeter, taken, 2000).data, std::string("-9.9997E+00\n", taken));
        }
        requests();
        output_qvib("QV653A,VER5.00\n");
        GpibRead r = bus.read(kMeter, 100, 2000);
        EXPECT_EQ(r.data, "QV653A,VER5.00\n");
        EXPECT_EQ(r.end, GpibEnd::End);
        requests();
    }
}

// A message that comes while a response is not all out drops it, with the
// byte the chip holds for the controller (a serial poll's talk address, a
// read cut short leave one there): the next talk begins with the next
// response.
TEST_F(Bus65x, AMessageDropsTheResponseNotAllOut) {
    for (bool poll : {true, false}) {
        SCOPED_TRACE(poll ? "serial poll" : "one byte read");
        output_qvib("+1.0000E-04\n");
        if (poll) {
            uint8_t status = 0;
            ASSERT_TRUE(bus.spoll(kMeter, &status)) << bus.error();
        } else {
            EXPECT_EQ(bus.read(kMeter, 1, 2000).data, "+");
        }
        kernelRunUntilIdle();
        ASSERT_TRUE(bus.write(kMeter, "CS\n")) << bus.error();
        requests();
        EXPECT_EQ(bus.read(kMeter, 100, 200).data, "") << "nothing is loaded for this talk";
        requests();
        output_qvib("QV653A,VER5.00\n");
        EXPECT_EQ(bus.read(kMeter, 100, 2000).data, "QV653A,VER5.00\n");
        requests();
    }
}

// A binary response (a learn record, a one-byte status answer) goes out
// as its count of raw bytes, 0 bytes among them, then the driver's line
// feed; a one-byte answer goes with END of its own, the line feed after
// it. The next response is ASCII text again.
TEST_F(Bus65x, ABinaryResponseGoesOutAsItsCountOfBytes) {
    struct Case {
        std::string record;
        std::vector<std::string> reads;   // each ended by END
    };
    const Case cases[] = {
        {std::string("\x00", 1), {std::string("\x00", 1), "\n"}},
        {"\n", {"\n", "\n"}},
        {std::string("A\x00\x00" "B\n", 5), {std::string("A\x00\x00" "B\n\n", 6)}},
        {std::string("\x00\xFF\x00\x01\x00", 5), {std::string("\x00\xFF\x00\x01\x00\n", 6)}},
        {std::string(30, '\x00'), {std::string(30, '\x00') + "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.size());
        qv65x->op_xfer = 1;
        qv65x->buffLen = int(c.record.size());
        output_qvib(c.record.data());
        GpibRead r = bus.read(kMeter, 100, 2000);
        EXPECT_TRUE(requests().empty()) << "the loaded record answers the talk";
        std::vector<std::string> reads{r.data};
        while (reads.size() < c.reads.size()) {
            EXPECT_EQ(r.end, GpibEnd::End);
            r = bus.read(kMeter, 100, 2000);
            requests();
            reads.push_back(r.data);
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(r.end, GpibEnd::End);
        EXPECT_EQ(qv65x->bo_flag, 0);
        EXPECT_EQ(qv65x->op_xfer, 0);
        GpibRead after = bus.read(kMeter, 100, 200);
        EXPECT_EQ(after.data, "") << "nothing follows";
        requests();   // the talk address without a response
        output_qvib("+1.0E-03\n");
        EXPECT_EQ(bus.read(kMeter, 100, 2000).data, "+1.0E-03\n");
        requests();
    }
}

TEST_F(Bus65x, TwentyPendingRequestsAreDroppedForTheNewOne) {
    for (int i = 0; i < PARSER_LIST_SIZE; ++i) parserQueueAdd(PARSER_MESSAGE);
    parserQueueAdd(PARSER_TALK);
    EXPECT_EQ(parserQueueHead(), PARSER_TALK);
    parserQueueRemove();
    EXPECT_EQ(parserQueueHead(), 0);
    parserQueueAdd(PARSER_MESSAGE);
    parserQueueAdd(PARSER_TALK);
    parserQueueRemove();
    EXPECT_EQ(parserQueueHead(), PARSER_TALK);
}

// A message copied in where the input already holds bytes takes only the
// room left: the buffer keeps its terminating 0.
TEST_F(Bus65x, AMessageTakesOnlyTheRoomLeftInTheInput) {
    remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    remote_mess_processed = semBCreate(SEM_Q_FIFO, SEM_FULL);   // as if parsed at once
    for (int used : {0, 100, DVR_BUFF_SIZE - 1}) {
        SCOPED_TRACE(used);
        init_65X_struct();
        std::fill(std::begin(qv65x->dvr_buffIn), std::end(qv65x->dvr_buffIn), 'u');
        qv65x->dvr_ptrIn = qv65x->dvr_buffIn + used;
        std::fill(legacy_receivedRequest(), legacy_receivedRequest() + CMD_LEGACY_ISR_BUFF_SIZE, uint8_t('m'));
        legacy_receivedRequest()[1] = CMD_LEGACY_DATA_MAX;   // a full request
        EXPECT_EQ(ProcessDataInput(), 1);
        const size_t n = size_t(std::min(CMD_LEGACY_DATA_MAX, DVR_BUFF_SIZE - 1 - used));
        EXPECT_EQ(std::string(qv65x->dvr_ptrIn), std::string(n, 'm'));
        EXPECT_EQ(parserQueueHead(), PARSER_MESSAGE);
        parserQueueRemove();
        semGive(remote_mess_processed);
    }
    semDelete(remote_mess_avail);
    semDelete(remote_mess_processed);
    remote_mess_avail = remote_mess_processed = nullptr;
}

// The string driver hands out the injected text and says when its last
// byte has gone.
TEST(StringDriver65x, TheLastByteMarksTheStringHandedOut) {
    MemoryHandle mem = os_memMgrOpen("strdrv", nullptr, 0, 0);
    Strdrv_Handle* d = strdrv_open(mem);
    ASSERT_NE(d, nullptr);
    STREAM* s = reinterpret_cast<STREAM*>(d);
    languageState().stat_65xParseComplete = 7;
    d->setInPtr(d, "");
    EXPECT_EQ(strdrv_getChar(s), LEX_EOF);
    EXPECT_EQ(languageState().stat_65xParseComplete, 7) << "an empty input leaves it";
    d->setInPtr(d, "ab");
    languageState().stat_65xParseComplete = 0;
    EXPECT_EQ(strdrv_getChar(s), 'a');
    EXPECT_EQ(languageState().stat_65xParseComplete, 0);
    strdrv_ungetChar(s);
    EXPECT_EQ(strdrv_getChar(s), 'a');
    EXPECT_EQ(strdrv_getChar(s), 'b');
    EXPECT_EQ(languageState().stat_65xParseComplete, 1);
    EXPECT_EQ(strdrv_getChar(s), LEX_EOF);
    d->setInPtr(d, "\xE9");
    EXPECT_EQ(strdrv_getChar(s), 0xE9) << "a byte above 127 comes unsigned";
    languageState().stat_65xParseComplete = 0;
    s->vectors->close(s);
    mem->close(mem);
}

}  // namespace
