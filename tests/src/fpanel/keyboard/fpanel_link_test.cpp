// The bytes each operation puts on the link, and what comes back.
#include <cstring>
#include <fstream>
#include <functional>

#include "tests/src/fpanel/keyboard/panel_fixture.h"

namespace {

// A request is the function's code byte, a payload that may be empty, and a newline; this one has
// no payload.
const std::string kStatusQuery = std::string{char(FUNC_ERROR_STATUS_QUERY), '\n'};

struct LinkCase {
    const char* name;
    std::function<int(FPanelDrvInst_t*)> call;
    int result;
    std::vector<std::string> sent;   // lines the panel received, in order
};

std::string req(int func, const std::string& payload) { return std::string(1, char(func)) + payload + "\n"; }

}  // namespace

TEST_F(PanelFixture, RequestsPutTheirBytesOnTheLinkThenAskForTheErrorStatus) {
    // Static, so that the lambdas below can use the arrays without capturing them and so fit a
    // common signature.
    static const uint8_t keysAB[] = {'A', 0x20, 'B'};
    static const uint8_t invalid[] = {0x20, 0x7F, 0x40};
    static uint8_t many[63];
    // The codes run from 0x41 to 0x7E and the 63rd wraps round to 0x41. They are all printable, so
    // the call is refused for the count and not for a code.
    for (int i = 0; i < 63; ++i) many[i] = uint8_t(0x41 + i % 62);
    // The wire values are scaled or limited ones. Repeat rate 20 goes out as 20 / 4 = 5, and 3000
    // stops at 255; delay 20 becomes 10. Tone 70 is held to 60, a serial number is cut to 11
    // characters, and averaging stays within 1 to 64. Key codes out of range are dropped, and if
    // none is left nothing is sent, though the call succeeds. Too many keys is an error, also with
    // nothing sent.
    const LinkCase cases[] = {
        {"repeat rate 20", [](FPanelDrvInst_t* d) { return d->keyRepeatRate(d, 20); }, 0,
         {req(FUNC_KEY_REPEAT_RATE, "5"), kStatusQuery}},
        {"repeat rate 3000", [](FPanelDrvInst_t* d) { return d->keyRepeatRate(d, 3000); }, 0,
         {req(FUNC_KEY_REPEAT_RATE, "255"), kStatusQuery}},
        {"repeat delay 20", [](FPanelDrvInst_t* d) { return d->keyRepeatDelay(d, 20); }, 0,
         {req(FUNC_REPEAT_DELAY, "10"), kStatusQuery}},
        {"beeper 70 10", [](FPanelDrvInst_t* d) { return d->soundBeeper(d, 70, 10); }, 0,
         {req(FUNC_BEEPER, "60 5"), kStatusQuery}},
        {"enable A, 0x20, B", [](FPanelDrvInst_t* d) { return d->enableKey(d, keysAB, 3); }, 0,
         {req(FUNC_KEY_ENABLE, "AB"), kStatusQuery}},
        {"enable invalid codes only", [](FPanelDrvInst_t* d) { return d->enableKey(d, invalid, 3); }, 0, {}},
        {"enable 63 keys", [](FPanelDrvInst_t* d) { return d->enableKey(d, many, 63); }, FP_DRV_INVALID_ARG, {}},
        {"LEDs take 0x7F", [](FPanelDrvInst_t* d) { return d->ledOn(d, invalid, 3); }, 0,
         {req(FUNC_LED_ON, "\x7F"), kStatusQuery}},
        {"serial of 15", [](FPanelDrvInst_t* d) { return d->setSerialNumber(d, "ABCDEFGHIJKLMNO"); }, 0,
         {req(FUNC_SERIAL_NUMBER, "ABCDEFGHIJK"), kStatusQuery}},
        {"serial of 4", [](FPanelDrvInst_t* d) { return d->setSerialNumber(d, "WXYZ"); }, 0,
         {req(FUNC_SERIAL_NUMBER, "WXYZ"), kStatusQuery}},
        {"averaging 0", [](FPanelDrvInst_t* d) { return d->diagAveraging(d, 0); }, 0,
         {req(FUNC_DIAG_AVERAGING, "1"), kStatusQuery}},
        {"averaging 100", [](FPanelDrvInst_t* d) { return d->diagAveraging(d, 100); }, 0,
         {req(FUNC_DIAG_AVERAGING, "64"), kStatusQuery}},
        {"duty-cycle scale 20", [](FPanelDrvInst_t* d) { return d->dutyCycleScale(d, 20); }, 0,
         {req(FUNC_DUTY_CYCLE_SCALE, "80"), kStatusQuery}},
        {"backlight on", [](FPanelDrvInst_t* d) { return d->backlightOn(d); }, 0,
         {req(FUNC_BACKLIGHT_ON, ""), kStatusQuery}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(drv), c.result);
        // The lines are taken out case by case, so each comparison covers one call, including the
        // status query that follows the request.
        EXPECT_EQ(panelSimTakeReceived(), c.sent);
    }
    EXPECT_EQ(panelSimView().serialNumber, "WXYZ");
    EXPECT_EQ(panelSimView().beeperTone, 60);
}

TEST_F(PanelFixture, ErrorStatusWithoutTheLowThreeBitsIsDoneAndAFailureRestoresTheKeyTable) {
    static const uint8_t keyC[] = {'C'};
    // 8 is binary 1000: its low three bits are clear, so the request counts as done and key C is
    // enabled. The 9 used below is 1001, which is a failure and is returned as it came.
    panelSimFailNextRequest(8);
    EXPECT_EQ(drv->enableKey(drv, keyC, 1), FP_DRV_OK);
    panelSimInjectLine(line({FUNC_KEY_CODE, 'C', '\n'}));
    settle();
    EXPECT_EQ(events(), (std::vector<std::pair<int, int>>{{FUNC_KEY_CODE, 'C'}}));

    static const uint8_t keyD[] = {'D'};
    panelSimFailNextRequest(9);
    EXPECT_EQ(drv->enableKey(drv, keyD, 1), 9);
    // The panel sends the key all the same. The driver put its table back after the failure, so it
    // drops the event and counts it in discard.
    panelSimInjectLine(line({FUNC_KEY_CODE, 'D', '\n'}));
    settle();
    EXPECT_EQ(events().size(), 1u);   // D is still disabled
    EXPECT_EQ(fpanelDrv_recvLog(drv).discard, 1);

    panelSimFailNextRequest(9);
    // The failed request must not leave the driver believing that the keys are off; C's event
    // below has to arrive.
    EXPECT_EQ(drv->disableAllKeys(drv), 9);   // C stays enabled
    panelSimInjectLine(line({FUNC_KEY_CODE, 'C', '\n'}));
    settle();
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(PanelFixture, AReplyAfterItsTimeOutIsDiscardedAndCounted) {
    uint8_t status = 77;
    // The reply comes after 250 ticks and the call gives up after 200. Advancing by 60 more takes
    // the clock to 260, past the late reply.
    panelSimDelayNextReply(250);
    const uint32_t start = tickGet();
    EXPECT_EQ(drv->errorStatus(drv, &status), FP_DRV_NO_REPLY);
    EXPECT_EQ(tickGet() - start, 200u);
    EXPECT_EQ(status, 77);
    kernelAdvance(60);
    EXPECT_EQ(fpanelDrv_recvLog(drv).discard, 1);
    // The next query gets its own answer; the late one was not kept for it.
    EXPECT_EQ(drv->errorStatus(drv, &status), FP_DRV_OK);
    EXPECT_EQ(status, 0);
}

TEST_F(PanelFixture, GarbageAndUnawaitedLinesAreCountedAndTheLinkGoesOn) {
    // The literal is split because the hex escape would otherwise swallow the letters a, b and c.
    // No function has the code 0xFF, so the line counts as a function error.
    panelSimInjectLine("\xFF" "abc\n");
    panelSimInjectLine(line({FUNC_KEY_CODE, 0x20, '\n'}));              // key code out of range
    panelSimInjectLine(line({FUNC_ID}, "FPNL,1,2,3\n"));                // nobody asked
    panelSimInjectLine(line({FUNC_RPG_SWITCH, 'x', '\n'}));             // malformed
    settle();
    FPANEL_DRV_RECV_LOG log = fpanelDrv_recvLog(drv);
    EXPECT_EQ(log.funcErr, 1);
    // The key code out of range and the malformed knob switch line.
    EXPECT_EQ(log.fmtErr, 2);
    // The identity line is well formed, but no request was waiting for it.
    EXPECT_EQ(log.discard, 1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(drv->init(drv), FP_DRV_OK);
}

TEST_F(PanelFixture, KeyRepeatAndKnobEventsPassOnlyWhenEnabled) {
    // This enables key presses only; repeats, the knob and its switch are each enabled separately.
    EXPECT_EQ(drv->enableAllKeys(drv), FP_DRV_OK);
    static const uint8_t keyE[] = {'E'};
    EXPECT_EQ(drv->enableKeyRepeat(drv, keyE, 1), FP_DRV_OK);
    panelSimRepeatKey('E');
    panelSimRepeatKey('F');       // repeat not enabled
    panelSimTurnKnob(3);          // knob not enabled
    settle();
    EXPECT_EQ(events(), (std::vector<std::pair<int, int>>{{FUNC_KEY_CODE_REPEAT, 'E'}}));
    EXPECT_EQ(drv->enableRpg(drv), FP_DRV_OK);
    EXPECT_EQ(drv->enableRpgSwitch(drv), FP_DRV_OK);
    // Leaves only what arrives after the knob is enabled for the next comparison.
    events().clear();
    // The sign becomes the function code and the event carries the size: 3 arrives as clockwise 3,
    // and -2 as counter-clockwise 2.
    panelSimTurnKnob(3);
    panelSimTurnKnob(-2);
    panelSimPushKnob();
    panelSimPressKey(KEY_PRESET);
    settle();
    EXPECT_EQ(events(), (std::vector<std::pair<int, int>>{
                            {FUNC_CW_RPG, 3}, {FUNC_CCW_RPG, 2}, {FUNC_RPG_SWITCH, KEY_RPG}, {FUNC_KEY_CODE, KEY_PRESET}}));
}

// Keys written faster than the instrument reads them (the state folder's
// FIFO takes any number at once): the panel's key buffer holds 16 the
// instrument has not read, the rest are dropped at once, and once the
// instrument has read them the next key goes out again.
TEST_F(PanelFixture, KeysBeyondThePanelsKeyBufferAreDroppedAtOnce) {
    EXPECT_EQ(drv->enableAllKeys(drv), FP_DRV_OK);
    settle();
    events().clear();
    // Nothing settles inside the loop, so the driver reads none of the keys meanwhile. The command
    // reports success even for a key that is dropped.
    for (int i = 0; i < 70000; ++i) ASSERT_TRUE(panelSimCommand(i % 2 == 0 ? "PRESET" : "LOCAL"));
    settle();
    std::vector<std::pair<int, int>> buffered;
    // The buffer keeps the oldest keys and not the newest, so the events are the first 16 of the
    // sequence, starting with PRESET.
    for (int i = 0; i < 16; ++i) buffered.push_back({FUNC_KEY_CODE, i % 2 == 0 ? KEY_PRESET : KEY_LOCAL});
    EXPECT_EQ(events(), buffered);
    events().clear();
    ASSERT_TRUE(panelSimCommand("DONE"));
    settle();
    EXPECT_EQ(events(), (std::vector<std::pair<int, int>>{{FUNC_KEY_CODE, KEY_DONE}}));
}

TEST_F(PanelFixture, SelfTestIdentityAndOnTimeRepliesAreParsed) {
    PanelSimSelfTest st;
    st.supplyVoltage = 12.25f;
    st.adRefVoltage = 2.5f;
    st.matrix = "R3C2 stuck";
    st.keypadIntLogic = 0;
    // Fields not set here keep their defaults, among them the checksum checked below.
    panelSimSetSelfTest(st);
    FP_DRV_SELF_TEST_INFO info{};
    ASSERT_EQ(drv->selfTest(drv, &info), FP_DRV_OK);
    EXPECT_EQ(info.flashChecksum, 0x5A3Cu);
    EXPECT_FLOAT_EQ(info.supplyVoltage, 12.25f);
    EXPECT_STREQ(info.keypadMatrix.matrix, "R3C2 stuck");
    // A matrix text that reports a stuck key counts as a failed matrix test.
    EXPECT_EQ(info.keypadMatrix.pass, 0u);
    EXPECT_EQ(info.keypadIntLogic, 0u);
    EXPECT_EQ(info.lvdsGP0, 0u);

    EXPECT_EQ(drv->setSerialNumber(drv, "SN42"), FP_DRV_OK);
    FP_DRV_ID_INFO id{};
    ASSERT_EQ(drv->readInfo(drv, &id), FP_DRV_OK);
    EXPECT_STREQ(id.assyName, "FPNL");
    EXPECT_STREQ(id.partNumber, "K4410-61002");
    EXPECT_STREQ(id.serialNumber, "SN42");
    EXPECT_STREQ(id.fwRevision, "A.01");
    // The panel keeps its serial number in a file of its state folder, so it does not live in
    // memory alone.
    std::ifstream kept(dir_ / "panel_serial");
    std::string keptSerial;
    std::getline(kept, keptSerial);
    EXPECT_EQ(keptSerial, "SN42");

    EXPECT_EQ(drv->clearOnTime(drv), FP_DRV_OK);
    // At 100 ticks a second, 100 * 60 is a minute, and 25 * 60 + 61 = 1561 minutes is 1440 + 120 +
    // 1. The on time was cleared just before, so this is all of it.
    taskDelay(100 * 60 * (25 * 60 + 61));   // a day, two hours and a minute
    FP_DRV_ON_TIME_INFO on{};
    ASSERT_EQ(drv->onTime(drv, &on), FP_DRV_OK);
    EXPECT_EQ(on.days, 1);
    EXPECT_EQ(on.hours, 2);
    EXPECT_EQ(on.minutes, 1);
}

TEST_F(PanelFixture, TheRevisionIsCutToTheCallersBuffer) {
    // Filled with x, so the terminator has to come from the call. Three bytes hold two characters
    // and the zero, and cutting the text is not reported as an error.
    char small[3] = {'x', 'x', 'x'};
    ASSERT_EQ(drv->firmwareRevision(drv, small, sizeof small), FP_DRV_OK);
    EXPECT_STREQ(small, "A.");
    char whole[32];
    ASSERT_EQ(drv->firmwareRevision(drv, whole, sizeof whole), FP_DRV_OK);
    EXPECT_STREQ(whole, "A.01");
}

// The time-outs differ by request: 100 ticks for init, 500 for the self test, against 200 for the
// error status above.
TEST_F(PanelFixture, ASilentPanelTimesOutEveryExchangeAndLeavesOutputsAlone) {
    panelSimSetSilent(true);
    // A voltage the panel would not report, so an output written in spite of the time-out would
    // show.
    float volts = -1.0f;
    uint32_t start = tickGet();
    EXPECT_EQ(drv->init(drv), FP_DRV_NO_REPLY);
    EXPECT_EQ(tickGet() - start, 100u);
    start = tickGet();
    EXPECT_EQ(drv->selfTest(drv, nullptr), FP_DRV_NO_REPLY);
    EXPECT_EQ(tickGet() - start, 500u);
    EXPECT_EQ(drv->displayThermVoltage(drv, &volts), FP_DRV_NO_REPLY);
    EXPECT_EQ(volts, -1.0f);
    EXPECT_EQ(drv->lcdVccOn(drv), FP_DRV_NO_REPLY);
}
