// The driver's open and the USB build of the core through the connection's
// stream: product checks and corrections, buffer sizes, one device only,
// the USB control and status codes and extensions, service requests.
#include <cstring>

#include "qzl/usb_dr/tmc488_488.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usb_hooks.h"
#include "qzl/usb_dr/usb_open.h"
#include "tests/qzl/usb_dr/usb_driver_fixture.h"

namespace {

class UsbOpenTest : public UsbDriverFixture {};

TEST_F(UsbOpenTest, ProductDataThatCannotBeServedIsRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* what;
        void (*spoil)(Usb_ProductSpecific&);
    };
    // Every case starts from a sound product and spoils it in one respect. The two SR1 cases also
    // clear the other standard's flag, so that the refusal can come only from the one named.
    const Case cases[] = {
        {"DT1 without TRIGGER", [](Usb_ProductSpecific& p) { p.acceptMsgIdTrigger = false; }},
        {"RL1 without the REN commands", [](Usb_ProductSpecific& p) { p.acceptRemoteLocalCommands = false; }},
        {"488.2 without SR1", [](Usb_ProductSpecific& p) { p.is488_SR1 = false; p.is488_SCPI = false; }},
        {"SCPI without SR1", [](Usb_ProductSpecific& p) { p.is488_SR1 = false; p.is488_DOT_2 = false; }},
        {"a slash in the serial number", [](Usb_ProductSpecific& p) { p.iSerialNumberString = "SN/1"; }},
        {"a colon in the product", [](Usb_ProductSpecific& p) { p.iProductString = "K2204:A"; }},
        {"a star in the manufacturer", [](Usb_ProductSpecific& p) { p.iManufacturerString = "Makers*"; }},
        {"no product string", [](Usb_ProductSpecific& p) { p.iProductString = nullptr; }},
        {"no serial number", [](Usb_ProductSpecific& p) { p.iSerialNumberString = nullptr; }},
    };
    // Baseline for the loop: a refusal that had already made a semaphore or a mutex would raise
    // these counts, even if the driver's slot stayed empty.
    int semaphores = inet_semaphoreCount(), mutexes = inet_mutexCount();
    for (const Case& c : cases) {
        Usb_ProductSpecific p = meterProduct();
        c.spoil(p);
        int32_t st = -1;
        EXPECT_EQ(openTask(&p, 32768, 32768, &st), nullptr) << c.what;
        EXPECT_EQ(st, DRVR_ERR_PARAMETER) << c.what;
        EXPECT_EQ(tmc488Driver.hTmc488[0], nullptr) << c.what;
        EXPECT_EQ(inet_semaphoreCount(), semaphores) << c.what;
        EXPECT_EQ(inet_mutexCount(), mutexes) << c.what;
    }
    int32_t st = -1;
    EXPECT_EQ(openTask(nullptr, 32768, 32768, &st), nullptr);
    EXPECT_EQ(st, DRVR_ERR_PARAMETER);
}

TEST_F(UsbOpenTest, TheHandleKeepsACorrectedCopyAndTheCallersRecordStays) {
    Usb_ProductSpecific p = meterProduct();
    p.idVendor = 0;
    p.bcdUSB = 0x0110;
    p.iManufacturerString = nullptr;
    p.bInterfaceClass = 3;
    // The snapshot is taken after the fields are spoiled, so the byte compare below shows whether
    // the open wrote its corrections into the caller's record.
    const Usb_ProductSpecific before = p;
    open(p);
    EXPECT_EQ(h->productSpecific.idVendor, 0x2C7E);
    EXPECT_EQ(h->productSpecific.bcdUSB, 0x0200);
    EXPECT_STREQ(h->productSpecific.iManufacturerString, "Corvane Technologies");
    EXPECT_EQ(h->productSpecific.bInterfaceClass, 0xFE);
    EXPECT_EQ(h->productSpecific.bInterfaceSubClass, 3);
    EXPECT_EQ(h->productSpecific.bInterfaceProtocol, 1);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    // The PC reads the corrected identity.
    uint8_t dev[18] = {};
    // A standard GET_DESCRIPTOR for the 18-byte device descriptor. Its fields are little-endian:
    // bcdUSB is in bytes 2 and 3, so 0x00 0x02 reads as 0x0200, and idVendor is in bytes 8 and 9.
    ASSERT_EQ(usbPortControl({0x80, 6, 0x0100, 0, 18}, dev, kHostMs).error, 0);
    EXPECT_EQ(dev[2] | dev[3] << 8, 0x0200);
    EXPECT_EQ(dev[8] | dev[9] << 8, 0x2C7E);
    // A vendor of its own stays.
    close();
    powerCycle();
    p.idVendor = 0x1234;
    open(p);
    EXPECT_EQ(h->productSpecific.idVendor, 0x1234);
}

TEST_F(UsbOpenTest, BufferSizesAreWholeBlocksOfAtLeast8192) {
    struct Case {
        // The sizes fit a rounding down to 512-byte blocks with a floor of 8192: 9000 becomes 17 *
        // 512 = 8704, 32768 is 64 whole blocks and stays, and 5000, 8191 and even -1 end at 8192.
        int32_t asked, ring;
    } cases[] = {{9000, 8704}, {5000, 8192}, {32768, 32768}, {-1, 8192}, {8191, 8192}};
    for (const Case& c : cases) {
        Usb_ProductSpecific p = meterProduct();
        int32_t st = -1;
        // The open is made through openTask to pass the sizes, so the fixture's device, stream and
        // handle are filled in by hand for the checks and the close that follow.
        d = openTask(&p, c.asked, c.asked, &st);
        ASSERT_NE(d, nullptr) << c.asked;
        s = &d->stream;
        h = usbHandle(drvr_core(d));
        EXPECT_EQ(h->tmc488Interface->rxBuf->capacity, uint32_t(c.ring)) << c.asked;
        EXPECT_EQ(h->tmc488Interface->txBuf->capacity, uint32_t(c.ring)) << c.asked;
        close();
        powerCycle();
    }
}

TEST_F(UsbOpenTest, ASecondOpenFindsNoDeviceAndTheFirstGoesOn) {
    open();
    Usb_ProductSpecific p = meterProduct();
    int32_t st = -1;
    // The refusal is NOT_FOUND and not a parameter error: the product is sound, but the one device
    // is already taken. The parser then shows that the first open still receives.
    EXPECT_EQ(openTask(&p, 32768, 32768, &st), nullptr);
    EXPECT_EQ(st, DRVR_ERR_NOT_FOUND);
    UsbParser parser;
    parser.startOn(s);
    send(devDepMsgOut(1, "*IDN?\n"));
    EXPECT_EQ(parser.text(), "*IDN?");
    // The newline and the end of the message reach the parser as the single character LEX_NL_END.
    EXPECT_EQ(parser.chars.back(), LEX_NL_END);
    // Closed, the device opens again.
    close();
    // The parser is still waiting for input when the device closes. The close has to wake it with
    // LEX_EOF so that its task ends before the parser object goes out of scope.
    EXPECT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(parser.chars.back(), LEX_EOF);
    powerCycle();
    open();
}

TEST_F(UsbOpenTest, AChipThatDoesNotStartLeavesNothingBehind) {
    open();
    close();
    // No power-up READY this time: the interface cannot open.
    int semaphores = inet_semaphoreCount(), mutexes = inet_mutexCount();
    Usb_ProductSpecific p = meterProduct();
    int32_t st = -1;
    EXPECT_EQ(openTask(&p, 32768, 32768, &st), nullptr);
    EXPECT_EQ(st, DRVR_ERR_NOT_ACCESSIBLE);
    EXPECT_EQ(tmc488Driver.hTmc488[0], nullptr);
    EXPECT_EQ(inet_semaphoreCount(), semaphores);
    EXPECT_EQ(inet_mutexCount(), mutexes);
    // With the power cycled the chip reports ready again, and this open succeeds only if the
    // failed one did not keep the device's slot.
    powerCycle();
    open();
}

TEST_F(UsbOpenTest, CallbacksOnlyTheUsbDriverKnows) {
    open();
    // Static, because a lambda that captures it could not be turned into the plain function
    // pointer that is registered.
    static int activity = 0;
    auto pulse = [](const Qzl_Int32*, void*) { ++activity; };
    // Naming the pointer type converts the lambda once, so the pointer registered and the one
    // compared below are the same value.
    Drvr_ActivityNotify fn = pulse;
    EXPECT_EQ(d->registerFunction(d, "ActivityNotify", fn, &activity), hap_OK);
    void* ptr = nullptr;
    EXPECT_EQ(d->getFunction(d, "ActivityNotify", &ptr), Drvr_Function(fn));
    EXPECT_EQ(ptr, &activity);
    EXPECT_EQ(d->getFunction(d, "activitynotify", &ptr), nullptr);   // names are exact
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, DRVR_ERR_PARAMETER);
    // The wrong name above left one expected error. It is cleared so that the last loop can treat
    // any error as a failure.
    errors.clear();
    activity = 0;
    EXPECT_EQ(classIn(64, 0, 0, 1).bytes, (std::vector<uint8_t>{0x01}));   // INDICATOR_PULSE
    EXPECT_EQ(activity, 1);
    for (const ErrorReport& e : errors) ADD_FAILURE() << e.text;
}

// ---- the USB build of the core -----------------------------------------------------------------

TEST_F(UsbOpenTest, ReturnToLocalAndAddressStatusAreServed) {
    open();
    // Remote needs REN first: with it asserted, the next message takes the device from local to
    // remote, which gives the status 0x80 and the event RLC 128.
    ASSERT_EQ(classIn(160, 1, 0, 1).bytes, (std::vector<uint8_t>{1}));   // REN asserted
    send(devDepMsgOut(1, "*CLS\n"));
    EXPECT_EQ(status(Ios_ADDRESS_STATUS), 0x80);
    EXPECT_EQ(control(Ioc_RETURN_TO_LOCAL), 0);
    EXPECT_EQ(status(Ios_ADDRESS_STATUS), 0);
    EXPECT_EQ(h->tmc488Interface->localRemoteState, LocalState);
    // Telnet and socket status is not the USB device's.
    for (Drvr_IoWord code : {8, 9, 10, 11, 12}) status(code);
    EXPECT_EQ(errors.size(), 5u);
    for (const ErrorReport& e : errors) EXPECT_EQ(e.error, DRVR_ERR_NOT_SUPPORTED) << e.text;
    // One event per change, with the new address status as its value: 0x80 is 128 on going remote,
    // then 0 after the return to local.
    EXPECT_EQ(events, (std::vector<std::string>{"RLC 128", "RLC 0"}));
}

TEST_F(UsbOpenTest, ExtensionsAnswerTheirCodesOnly) {
    open();
    Drvr_IoWord ret = -1;
    Drvr_IoWord connect[2] = {IOC_CONNECT, 1};
    int r = -1;
    inTask([&] { r = usb_controlExtension(h, connect, &ret, true); });
    // The device is connected already, as IOS_CONNECT answers 1 further down, so a request to
    // connect changes nothing and says so.
    EXPECT_EQ(r, DRVR_ERR_NOTHING_TO_DO);
    // Neither extension knows code 35. With the last argument true the call returns 0 all the
    // same; with false the status extension reports it as not supported.
    Drvr_IoWord other[2] = {35, 0};
    EXPECT_EQ(usb_statusExtension(h, other, &ret, true), 0);
    EXPECT_EQ(usb_statusExtension(h, other, &ret, false), DRVR_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(usb_controlExtension(h, other, &ret, true), 0);
    // Through the stream: the status codes of the class layer.
    struct Case {
        Drvr_IoWord code, answer;
    } cases[] = {{IOS_SUSPEND_STATUS, 0}, {IOS_CONNECT, 1}, {IOS_SPEED_STATUS, 1}, {IOS_DMA_DIRECTION, 3}};
    for (const Case& c : cases) EXPECT_EQ(status(c.code), c.answer) << c.code;
    EXPECT_TRUE(errors.empty());
    status(35);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, DRVR_ERR_NOT_SUPPORTED);
    // A suspend told by control code 31 ends remote.
    h->tmc488Interface->REN = asserted;
    send(devDepMsgOut(2, "*CLS\n"));
    EXPECT_EQ(control(IOC_CONNECT, 0), 0);
    EXPECT_EQ(h->tmc488Interface->localRemoteState, LocalState);
    // Still the one error from code 35: the suspend itself reports none.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UsbOpenTest, InputCountIsTheBytesLentAndTheSavedCharacters) {
    open();
    UsbParser parser;
    int32_t count = -1;
    parser.fn = [&] {
        // One of the four characters is taken before the count is read, so the answer is 4 - 1 =
        // 3, whether the rest is still lent from the buffer or already saved.
        s->getChar(s);   // 'A' of "ABCD"
        Drvr_IoWord io[2] = {Ios_INBUFF_COUNT, 0};
        count = int32_t(s->vectors->status(s, io));
    };
    parser.start("tParser", kOpenerPriority);
    send(devDepMsgOut(1, "ABCD"));
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(count, 3);
}

TEST_F(UsbOpenTest, EmptyBlockWithoutABufferIsNoError) {
    open();
    inTask([&] { s->vectors->putBlock(s, nullptr, 0); });
    for (const ErrorReport& e : errors) ADD_FAILURE() << e.text;
    // The same null pointer with a length of 1 is an error, so it is the length that decides
    // whether the pointer is looked at.
    inTask([&] { s->vectors->putBlock(s, nullptr, 1); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, DRVR_ERR_PARAMETER);
}

TEST_F(UsbOpenTest, RaisedServiceRequestIsOneNotificationAndTwoChanges) {
    open();
    // The bit is enabled before it is set, so setting it raises the summary bit as well: 0x10 |
    // 0x40 = 0x50, the second byte of the notification.
    inTask([&] { s->vectors->spollEnSet(s, 0x10); });
    inTask([&] { s->vectors->spollSet(s, 0x10); });
    EXPECT_EQ(notifications(1), (std::vector<std::vector<uint8_t>>{{0x81, 0x50}}));
    EXPECT_TRUE(noMoreNotifications());
    // The request goes on and off again although the status bit is never cleared in between, so
    // the end of the request does not depend on the bit.
    EXPECT_EQ(events, (std::vector<std::string>{"SRQC 1", "SRQC 0"}));
    Qzl_UInt8 stb = 0;
    inTask([&] { stb = s->vectors->spollRead(s); });
    EXPECT_EQ(stb, 0x50);   // the summary stays while the bit is set
    // A clear of every bit also drops what waits for the interrupt-IN queue.
    h->tmc488Interface->m_StatusByte = 0x20;
    inTask([&] { s->vectors->spollClear(s, 0xFF); });
    EXPECT_EQ(h->tmc488Interface->m_StatusByte, 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UsbOpenTest, SerialPollSectionLocksWhatItFindsUnlocked) {
    open();
    // The state tells the exit what to undo. An asynchronous call locks nothing (1), a handle
    // locked by the caller leaves just the interrupts to lock (3), and with neither locked the
    // section takes both (2).
    struct Case {
        bool async, handleLocked;
        int32_t state;
        bool intsLocked;
    } cases[] = {{true, false, 1, false}, {false, true, 3, true}, {false, false, 2, true}};
    for (const Case& c : cases) {
        inTask([&] {
            bool locked = c.handleLocked;
            if (locked) {
                // The lock call sets the flag through its argument, so the flag has to say
                // unlocked when the handle is taken.
                locked = false;
                drvr_coreLockHndl(&h->core, DRVR_LOCK_TIMEOUT_MS, locked);
            }
            int32_t state = 0;
            usb_coreEnterSpollCritSect(h, c.async, &locked, &state);
            EXPECT_EQ(state, c.state);
            EXPECT_EQ(h->spollIntsDisabled, c.intsLocked);
            usb_coreExitSpollCritSect(h, c.async, &locked, &state);
            EXPECT_EQ(state, 0);
            EXPECT_FALSE(h->spollIntsDisabled);
            // The exit gives back what the section took and no more: a handle that the caller had
            // locked is still locked and is released below.
            EXPECT_EQ(locked, c.handleLocked);
            if (locked) drvr_coreUnlockHndl(&h->core, locked);
        });
    }
}

TEST_F(UsbOpenTest, AQueryAnsweredWordByWordLeavesAsItsBytesAndItsEnd) {
    open();
    // While the output is aborted a word is refused and nothing is queued.
    h->abortOutput = 23;
    int refused = -1;
    inTask([&] {
        bool locked = false;
        // The call may take the handle's lock and leave it held, even when it refuses the word;
        // the flag tells whether it has to be released here.
        refused = usb_outputWord(h, 0x41, &locked);
        if (locked) drvr_coreUnlockHndl(&h->core, locked);
    });
    EXPECT_EQ(refused, 23);
    h->abortOutput = 0;
    // The parser reads the query and answers it a word at a time.
    Drvr_IoWord happening = -1;
    TaskRun parser;
    parser.fn = [&] {
        happening = answerQuery(s, [&] {
            // 0xFFFF is -1 as a signed word and must still go out as the byte 0xFF, not be taken
            // for an end. LEX_END adds the closing line feed, which makes three bytes.
            for (Qzl_UInt16 w : {Qzl_UInt16(0x41), Qzl_UInt16(0xFFFF), Qzl_UInt16(LEX_END)}) s->vectors->putChar(s, w);
        });
    };
    parser.start("tParser", kOpenerPriority);
    send(devDepMsgOut(1, "*IDN?\n"));
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(happening, hap_OK);
    // 'A', 0xFF (the word -1) and the message end as a line feed.
    send({MSGID_REQUEST_DEV_DEP_MSG_IN, 2, 0xFD, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    uint8_t in[512] = {};
    UsbResult r = usbPortBulkIn(BulkInEndpt, in, sizeof in, kHostMs);
    ASSERT_EQ(r.error, 0);
    // The 12-byte header and 3 data bytes make 15. More may arrive as padding, so the size field
    // in the header is what tells the real length.
    ASSERT_GE(r.bytes, 15u);
    EXPECT_EQ(usbLe32(in + 4), 3u);
    EXPECT_EQ(in[8] & BIH_EOM_BIT, BIH_EOM_BIT);
    EXPECT_EQ(std::vector<uint8_t>(in + 12, in + 15), (std::vector<uint8_t>{'A', 0xFF, '\n'}));
    for (const ErrorReport& e : errors) ADD_FAILURE() << e.text;
}

TEST_F(UsbOpenTest, AQueryBeforeTheLastAnswerWasReadInterruptsItUntilReleased) {
    open();
    std::vector<int> after;
    Drvr_IoWord happening = -1;
    TaskRun parser;
    parser.fn = [&] {
        happening = answerQuery(s, [&] {
            s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>("ONE"), 3);
            s->vectors->putChar(s, LEX_END);
        });
        for (;;) {
            // The second query arrives while "ONE" still waits to be read, so the parser gets
            // LEX_INTERRUPT before any character of Q2?.
            int c = s->getChar(s);
            after.push_back(c);
            if (c == LEX_INTERRUPT) {
                // The interrupted condition is held until the parser releases it; after that the
                // characters of the second query follow in order.
                Drvr_IoWord release[2] = {Ioc_RELEASE_ERROR, 0};
                s->vectors->control(s, release);
            }
            // LEX_EOF ends the loop as well, so a close while the parser waits does not leave its
            // task running.
            if (c == LEX_NL_END || c == LEX_EOF) return;
        }
    };
    parser.start("tParser", kOpenerPriority);
    send(devDepMsgOut(1, "Q1?\n"));
    EXPECT_EQ(happening, hap_OK);
    send(devDepMsgOut(2, "Q2?\n"));   // the answer to Q1? was never asked for
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(after, (std::vector<int>{LEX_INTERRUPT, 'Q', '2', '?', LEX_NL_END}));
    // The release also has to clear the saved character and the state flag; if either stayed, a
    // later read could meet the old interruption again.
    EXPECT_EQ(h->core.savedRelChar, LEX_INVALID_CHAR);
    EXPECT_FALSE(h->core.driverState & DRVRSTATE_MEPECOND);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].error, DRVR_ERR_INTERRUPTED) << errors[0].text;
}

}  // namespace
