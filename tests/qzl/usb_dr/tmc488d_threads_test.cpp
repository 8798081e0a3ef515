// Threads on the real clock: the PC's end of the cable in two host threads
// (queries with their requests for the answer on Bulk-OUT and Bulk-IN, and
// a poll of interrupt-IN), against the parser task, the transport,
// notification and interrupt-IN threads and the chip's interrupts.  Every
// query is answered whole and in order; run under ThreadSanitizer this is
// the check that the paths share their data under their locks.  Queries of
// many lengths at both speeds put the next header into FIFO2 while the
// message before it is still being taken, in every phase of its taking.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "tests/qzl/usb_dr/tmc488_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRounds = 200;
constexpr int kBoundMs = 60000;   // far above need, also under ThreadSanitizer on loaded cores

// A query of `size` bytes naming its round from 17 bytes on, padded as the
// class asks.
Bytes query(uint8_t tag, int round, size_t size = 20) {
    std::string q = size < 17 ? "*IDN?" : "MEAS:POW? " + std::to_string(100000 + round);
    q.resize(size - 1, ' ');
    q += "\n";
    uint32_t n = uint32_t(q.size());
    Bytes m = {MSGID_DEV_DEP_MSG_OUT, tag, uint8_t(~tag), 0, uint8_t(n), uint8_t(n >> 8), 0, 0, BOH_EOM_BIT, 0, 0, 0};
    m.insert(m.end(), q.begin(), q.end());
    while (m.size() % 4) m.push_back(0);
    return m;
}

Bytes request(uint8_t tag) {
    return {MSGID_REQUEST_DEV_DEP_MSG_IN, tag, uint8_t(~tag), 0, 100, 0, 0, 0, 0, 0, 0, 0};
}

// The answer the parser gives to a query: 40 bytes naming it.
std::string answerTo(const std::string& q) {
    std::string a = "+1.2345E-03," + (q.size() < 17 ? "short" : q.substr(10, 6));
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
    // The PC: a query of the next length of `sizes`, its request for the
    // answer and the answer's read, `rounds` times, while a second thread
    // polls interrupt-IN; the parser task answers.  What went wrong, or "".
    std::string exchange(int rounds, const std::vector<size_t>& sizes) {
        std::string parserFailure;
        TaskRun parser;
        parser.fn = [&] { parse(rounds, &parserFailure); };

        std::atomic<bool> hostDone{false};
        std::string hostFailure;
        std::thread host([&] {
            for (int round = 0; round < rounds && hostFailure.empty(); ++round) {
                Bytes q = query(tagOf(round), round, sizes[size_t(round) % sizes.size()]), r = request(tagOf(round));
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
        if (!ended) return "the parser did not end; " + hostFailure;
        if (!hostFailure.empty()) return hostFailure;
        return parserFailure;
    }
    std::atomic<int> notifications{0}, wrongNotifications{0};
};

TEST_F(Tmc488ThreadsTest, QueriesAnswersAndServiceRequestsOnTheRealClock) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    EXPECT_EQ(exchange(kRounds, {20}), "");
    EXPECT_GE(notifications, 1);
    EXPECT_EQ(wrongNotifications, 0);
}

// One query answered in many small puts, as the parser answers a message of
// many queries, read by the PC in transfers that take all that is held: a
// put often finds the transfer of everything before it under way and starts
// a new token, and the transfer's completion comes at any point of that.
// The answer arrives whole and in order, round after round.
TEST_F(Tmc488ThreadsTest, ALongAnswerInManyPutsArrivesWholeWhileTransfersComplete) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    constexpr int kAnswerRounds = 20, kPuts = 3000;
    auto piece = [](int round, int i) {
        char b[24];
        std::snprintf(b, sizeof b, "%06d%010d%c", round, i, i + 1 == kPuts ? '\n' : ';');
        return std::string(b);
    };
    std::string parserFailure;
    TaskRun parser;
    parser.fn = [&] {
        for (int round = 0; round < kAnswerRounds && parserFailure.empty(); ++round) {
            bool eom = false, locked = false;
            while (!eom) {
                const void* buf = nullptr;
                int32_t count = 0;
                bool byteSize = true;
                int r = tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &locked);
                if (r == 0) tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &locked);
                if (r != 0) parserFailure = "read " + std::to_string(r);
                if (r != 0) break;
            }
            for (int s : {MEPE_VALID_QUERY_SI, MEPE_EOM_PARSED_SI})
                if (parserFailure.empty())
                    if (int r = usb_mepe(h, s, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked))
                        parserFailure = "exchange " + std::to_string(r);
            for (int i = 0; i < kPuts && parserFailure.empty(); ++i) {
                const std::string p = piece(round, i);   // the caller's bytes go with the put's return
                if (int r = tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(p.data()), int32_t(p.size()),
                                               i + 1 == kPuts, &locked))
                    parserFailure = "put " + std::to_string(r);
            }
            if (locked) drvr_coreUnlockHndl(&h->core, locked);
        }
    };
    std::string hostFailure;
    std::thread host([&] {
        uint8_t tag = 1;
        auto next = [&] { return tag = uint8_t(tag % 255 + 1); };
        for (int round = 0; round < kAnswerRounds && hostFailure.empty(); ++round) {
            Bytes q = query(next(), round);
            if (usbPortBulkOut(BulkOutEndpt, q.data(), q.size(), kBoundMs).error) hostFailure = "query not taken";
            std::string want, got;
            for (int i = 0; i < kPuts; ++i) want += piece(round, i);
            bool end = false;
            while (!end && hostFailure.empty() && got.size() <= want.size()) {
                const uint8_t ask = next();
                Bytes r = {MSGID_REQUEST_DEV_DEP_MSG_IN, ask, uint8_t(~ask), 0, 0, 0x50, 0, 0, 0, 0, 0, 0};
                Bytes in(0x5000 + 12 + 512);
                UsbResult asked = usbPortBulkOut(BulkOutEndpt, r.data(), r.size(), kBoundMs);
                UsbResult answer = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kBoundMs);
                const uint32_t size = answer.bytes >= 12 ? usbLe32(&in[4]) : 0;
                if (asked.error || answer.error || answer.bytes < 12 + size || in[1] != ask) {
                    hostFailure = "round " + std::to_string(round) + ": errors " + std::to_string(asked.error) + " " +
                                  std::to_string(answer.error) + ", " + std::to_string(answer.bytes) + " bytes of tag " +
                                  std::to_string(in[1]) + " for " + std::to_string(ask) + " after " +
                                  std::to_string(got.size());
                    break;
                }
                got.append(in.begin() + 12, in.begin() + 12 + size);
                end = in[8] & BIH_EOM_BIT;
            }
            if (hostFailure.empty() && got != want)
                hostFailure = "round " + std::to_string(round) + ": " + std::to_string(got.size()) + " of " +
                              std::to_string(want.size()) + " bytes, first difference at " +
                              std::to_string(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                                             got.begin());
        }
    });
    bool ended = runToEnd(parser, "tParser", kOpenerPriority);
    {
        KernelBlockingScope hostThreads;
        host.join();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(hostFailure, "");
    EXPECT_EQ(parserFailure, "");
}

// Lengths around the packet sizes, the receive path's copy by programmed
// I/O and its DMA runs: the header of the request for the answer arrives
// while the query's last packets, last word or completion are under way.
class Tmc488BackToBackTest : public Tmc488ThreadsTest, public ::testing::WithParamInterface<UsbSpeed> {};

TEST_P(Tmc488BackToBackTest, EveryHeaderIsReadWholeWhateverTheMessageBeforeItIsDoing) {
    ASSERT_TRUE(enumerate(GetParam()));
    const std::vector<size_t> sizes = {6, 8, 20, 52, 53, 64, 116, 180, 181, 200, 244, 500, 501, 1000, 1523, 3000, 4100, 9000, 33000};
    EXPECT_EQ(exchange(int(sizes.size()) * 15, sizes), "");
    EXPECT_EQ(wrongNotifications, 0);
    EXPECT_TRUE(UsbBoard::traced("rapBOH,unexpected bulk-OUT empty,stall endpt").empty());
}

INSTANTIATE_TEST_SUITE_P(Speeds, Tmc488BackToBackTest, ::testing::Values(UsbSpeed::Full, UsbSpeed::High),
                         [](const auto& info) { return info.param == UsbSpeed::High ? "High" : "Full"; });

}  // namespace
