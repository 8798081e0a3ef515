// Threads on the real clock: the PC's end of the cable in two host threads
// (queries with their requests for the answer on Bulk-OUT and Bulk-IN, and
// a poll of interrupt-IN), against the parser task, the transport,
// notification and interrupt-IN threads and the chip's interrupts.  Every
// query is answered whole and in order; run under ThreadSanitizer this is
// the check that the paths share their data under their locks.
#include <atomic>
#include <string>
#include <thread>

#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "tests/qzl/usb_dr/tmc488_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRounds = 200;
constexpr int kBoundMs = 60000;   // far above need, also under ThreadSanitizer on loaded cores

Bytes query(uint8_t tag, int round) {
    std::string q = "MEAS:POW? " + std::to_string(100000 + round) + "\n";   // 17 bytes
    q.resize(20, ' ');
    Bytes m = {MSGID_DEV_DEP_MSG_OUT, tag, uint8_t(~tag), 0, uint8_t(q.size()), 0, 0, 0, BOH_EOM_BIT, 0, 0, 0};
    m.insert(m.end(), q.begin(), q.end());
    return m;
}

Bytes request(uint8_t tag) {
    return {MSGID_REQUEST_DEV_DEP_MSG_IN, tag, uint8_t(~tag), 0, 100, 0, 0, 0, 0, 0, 0, 0};
}

// The answer the parser gives to a query: 40 bytes naming it.
std::string answerTo(const std::string& q) {
    std::string a = "+1.2345E-03," + q.substr(10, 6);
    a.resize(39, '0');
    return a + "\n";
}

uint8_t tagOf(int round) { return uint8_t(round % 255 + 1); }

class Tmc488ThreadsTest : public Tmc488Fixture {
protected:
    Tmc488ThreadsTest() { clock = KernelClock::Real; }

    // The parser: reads a message to its end, tells the message exchange
    // it was a query, answers, and asks for service every tenth round.
    void parse(int rounds, std::string* failure) {
        for (int round = 0; round < rounds; ++round) {
            std::string got;
            bool eom = false;
            while (!eom) {
                const void* buf = nullptr;
                int32_t count = 0;
                bool byteSize = true, locked = false;
                int r = tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &locked);
                if (r == 0 && byteSize) got.append(static_cast<const char*>(buf), size_t(count));
                if (r == 0) tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &locked);
                if (locked) drvr_coreUnlockHndl(&h->core, locked);
                if (r != 0) return void(*failure = "read " + std::to_string(r));
            }
            bool locked = false;
            for (int s : {MEPE_VALID_QUERY_SI, MEPE_EOM_PARSED_SI})
                if (int r = usb_mepe(h, s, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked))
                    return void(*failure = "exchange " + std::to_string(r));
            std::string a = answerTo(got);
            int r = tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()), true, &locked);
            if (round % 10 == 0) tmc488_generateSRQ(t, 0x40, &locked);
            if (locked) drvr_coreUnlockHndl(&h->core, locked);
            if (r != 0) return void(*failure = "put " + std::to_string(r));
        }
    }
};

TEST_F(Tmc488ThreadsTest, QueriesAnswersAndServiceRequestsOnTheRealClock) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    std::string parserFailure;
    TaskRun parser;
    parser.fn = [&] { parse(kRounds, &parserFailure); };

    std::atomic<bool> hostDone{false};
    std::string hostFailure;
    std::thread host([&] {
        for (int round = 0; round < kRounds && hostFailure.empty(); ++round) {
            Bytes q = query(tagOf(round), round), r = request(tagOf(round));
            Bytes in(512);
            UsbResult sent = usbPortBulkOut(BulkOutEndpt, q.data(), q.size(), kBoundMs);
            UsbResult asked = usbPortBulkOut(BulkOutEndpt, r.data(), r.size(), kBoundMs);
            UsbResult answer = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kBoundMs);
            std::string want = answerTo(std::string(q.begin() + 12, q.end()));
            std::string data(in.begin() + 12, in.begin() + long(std::max<size_t>(answer.bytes, 12)));
            data.resize(std::min(data.size(), want.size()));
            if (sent.error || asked.error || answer.error || in[1] != tagOf(round) || data != want ||
                in[8] != BIH_EOM_BIT)
                hostFailure = "round " + std::to_string(round) + ": errors " + std::to_string(sent.error) + " " +
                              std::to_string(asked.error) + " " + std::to_string(answer.error) + ", answer " + data;
        }
        hostDone = true;
    });
    std::atomic<int> notifications{0}, wrongNotifications{0};
    std::thread poller([&] {
        while (!hostDone) {
            uint8_t b[2] = {};
            UsbResult r = usbPortInterruptIn(IntInEndpt, b, 2, 20);
            if (r.error != 0 || r.bytes != 2) continue;
            ++notifications;
            if (b[0] != TMC488_SRQ_TAG || b[1] != 0x40) ++wrongNotifications;
        }
    });
    bool ended = runToEnd(parser, "tParser", kOpenerPriority);
    if (!ended) hostDone = true;
    {
        KernelBlockingScope hostThreads;   // the device's tasks run while the PC's threads end
        host.join();
        hostDone = true;
        poller.join();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(hostFailure, "");
    EXPECT_EQ(parserFailure, "");
    EXPECT_GE(notifications, 1);
    EXPECT_EQ(wrongNotifications, 0);
}

}  // namespace
