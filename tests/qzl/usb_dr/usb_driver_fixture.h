// The USB device driver opened through usb_Open on the chip model, by a task
// of the parser's priority, the host port as the PC; a parser task reads
// the connection's stream and releases each device clear as the parser does.
#pragma once

#include <string>
#include <vector>

#include "qzl/drivers/lex_codes.h"
#include "qzl/usb_dr/usb_driver.h"
#include "qzl/usb_dr/usb_dr.h"
#include "qzl/usb_dr/usbll_sx2.h"
#include "tests/qzl/drivers/fake_link.h"
#include "tests/qzl/usb_dr/usb_board.h"

// The meter's USB488 capabilities.
inline Usb_ProductSpecific meterProduct() {
    Usb_ProductSpecific p = boardTestProduct();
    p.indicatorPulse = true;
    p.is488_DOT_2 = p.acceptRemoteLocalCommands = p.acceptMsgIdTrigger = true;
    p.is488_SCPI = p.is488_SR1 = p.is488_RL1 = p.is488_DT1 = true;
    return p;
}

inline std::vector<uint8_t> devDepMsgOut(uint8_t tag, const std::string& data, bool eom = true) {
    uint32_t n = uint32_t(data.size());
    std::vector<uint8_t> m = {MSGID_DEV_DEP_MSG_OUT, tag, uint8_t(~tag), 0, uint8_t(n), uint8_t(n >> 8),
                              uint8_t(n >> 16), uint8_t(n >> 24), uint8_t(eom ? 1 : 0), 0, 0, 0};
    m.insert(m.end(), data.begin(), data.end());
    while (m.size() % 4) m.push_back(0);
    return m;
}

// What the parser does with a query, in its own task: reads it to its end,
// tells the valid query, answers (`puts`) and tells the end of the parsed
// message; the happening of that end.
inline Drvr_IoWord answerQuery(STREAM* s, const std::function<void()>& puts) {
    while (s->getChar(s) != LEX_NL_END) {
    }
    Drvr_IoWord valid[2] = {Ioc_VALID_QUERY, 0}, eom[2] = {Ioc_EOM_PARSED, 0};
    s->vectors->control(s, valid);
    puts();
    return s->vectors->control(s, eom);
}

// The parser's place: characters read, each device clear released.
struct UsbParser : TaskRun {
    std::vector<int> chars;
    void startOn(STREAM* s) {
        fn = [this, s] {
            for (;;) {
                int c = s->getChar(s);
                chars.push_back(c);
                if (c == LEX_EOF) return;
                if (c == LEX_DCAS || c == LEX_UNTERM || c == LEX_INTERRUPT) {
                    Drvr_IoWord io[2] = {Ioc_RELEASE_ERROR, 0};
                    s->vectors->control(s, io);
                }
            }
        };
        start("tParser", 100);
    }
    std::string text() const {
        std::string t;
        for (int c : chars)
            if (lex_isData(c)) t.push_back(char(c));
        return t;
    }
};

class UsbDriverFixture : public ::testing::Test {
protected:
    static constexpr int kOpenerPriority = 100;
    UsbBoard board;
    Drvr_Handle* d = nullptr;
    STREAM* s = nullptr;
    Usb_Handle* h = nullptr;
    std::vector<std::string> events;
    std::vector<ErrorReport> errors;

    static void onError(Qzl_Int32 e, Qzl_Int32 op, const char* text, Qzl_Boolean, void* self) {
        static_cast<UsbDriverFixture*>(self)->errors.push_back({e, op, text});
    }
    static void onSrqc(Qzl_Int32 v, void* self) {
        static_cast<UsbDriverFixture*>(self)->events.push_back("SRQC " + std::to_string(v));
    }
    static void onRlc(Qzl_Int32 v, void* self) {
        static_cast<UsbDriverFixture*>(self)->events.push_back("RLC " + std::to_string(v));
    }
    static void onGet(void* self) { static_cast<UsbDriverFixture*>(self)->events.push_back("GET"); }

    // The clock moved a tick at a time until `done`, at most 20 s of it.
    template <class F>
    static bool advanceUntil(F done) {
        for (int i = 0; i < 20000 && !done(); ++i) kernelAdvance(1);
        return done();
    }
    void SetUp() override { board.up("duo_usb_driver"); }
    void TearDown() override {
        if (HasFailure()) UsbBoard::printTrace();
        if (d) close();
        usbPortDetach();
        board.down();
    }
    // usb_Open from a task of the parser's priority.
    Drvr_Handle* openTask(const Usb_ProductSpecific* p, int32_t in, int32_t out, int32_t* status) {
        Drvr_Handle* got = nullptr;
        TaskRun opener;
        opener.fn = [&] { got = usb_Open(in, out, nullptr, p, status); };
        opener.start("tOpener", kOpenerPriority);
        EXPECT_TRUE(advanceUntil([&] { return opener.done; }));
        return got;
    }
    // Opens the meter's device, the callbacks registered, the bus enumerated.
    void open(const Usb_ProductSpecific& p = meterProduct(), UsbSpeed speed = UsbSpeed::High) {
        int32_t st = -1;
        d = openTask(&p, 32768, 32768, &st);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(st, 0);
        s = &d->stream;
        h = usbHandle(drvr_core(d));
        d->registerFunction(d, "ErrorNotify", onError, this);
        d->registerFunction(d, "SRQCNotify", onSrqc, this);
        d->registerFunction(d, "RLCNotify", onRlc, this);
        d->registerFunction(d, "GETNotify", onGet, this);
        ASSERT_TRUE(UsbBoard::enumerate(speed));
    }
    // The board as at power-up (the chip's READY comes once): a device
    // opens again.
    void powerCycle() {
        usbPortDetach();
        board.down();
        board.up("duo_usb_driver");
    }
    void close() {
        TaskRun closer;
        closer.fn = [&] { s->vectors->close(s); };
        closer.start("tCloser", kOpenerPriority);
        EXPECT_TRUE(advanceUntil([&] { return closer.done; }));
        d = nullptr;
        s = nullptr;
        h = nullptr;
    }
    // A stream call made by a task, as the parser makes it.
    void inTask(const std::function<void()>& fn) {
        TaskRun r;
        r.fn = fn;
        r.start("tCall", kOpenerPriority);
        EXPECT_TRUE(kernelRunUntil([&] { return r.done; }));
        kernelRunUntilIdle();   // the notification thread
    }
    Drvr_IoWord control(Drvr_IoWord code, Drvr_IoWord arg = 0) {
        Drvr_IoWord io[2] = {code, arg}, r = 0;
        inTask([&] { r = s->vectors->control(s, io); });
        return r;
    }
    Drvr_IoWord status(Drvr_IoWord code, Drvr_IoWord arg = 0) {
        Drvr_IoWord io[2] = {code, arg}, r = 0;
        inTask([&] { r = s->vectors->status(s, io); });
        return r;
    }
    // A class request to the device: its answer, or none after a stall.
    struct Answer {
        int error;
        std::vector<uint8_t> bytes;
    };
    static Answer classIn(uint8_t request, uint16_t wValue, uint16_t wIndex, uint16_t wLength,
                          uint8_t type = 0xA1) {
        uint8_t data[256] = {};
        UsbResult r = usbPortControl({type, request, wValue, wIndex, wLength}, data, kHostMs);
        kernelRunUntilIdle();
        return {r.error, std::vector<uint8_t>(data, data + r.bytes)};
    }
    // CLEAR_FEATURE(ENDPOINT_HALT) on both bulk endpoints.
    static void releaseHalts() {
        uint8_t none[1];
        for (uint16_t ep : {uint16_t(BulkOutEndpt), uint16_t(0x80 | BulkInEndpt)})
            EXPECT_EQ(usbPortControl({0x02, 1, 0, ep, 0}, none, kHostMs).error, 0);
        kernelRunUntilIdle();
    }
    static void send(const std::vector<uint8_t>& transfer) {
        ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, transfer.data(), transfer.size(), kHostMs).error, 0);
        kernelRunUntilIdle();
    }
    static std::vector<std::vector<uint8_t>> notifications(size_t n) { return UsbBoard::interruptIn(n); }
    // Nothing more waits on interrupt-IN once the device is idle.
    static bool noMoreNotifications() {
        kernelRunUntilIdle();
        uint8_t b[2] = {};
        return usbPortInterruptIn(IntInEndpt, b, 2, 5).error == ETIMEDOUT;
    }
};
