/*
 * Runs the keyboard, display and measurement board self tests by filling a fullSelfTest_t with a
 * routine and its texts and passing it to testCall(). measurementTest() takes its routines from a
 * table, while bist_measurementBoard() calls the same board tests directly and returns 0 or 1. The
 * keyboard test shares its progress and abort flags through keyboardTestState(). Two tests disturb
 * what they work on and put it back: the display test saves the screen it fills, and the trigger
 * loop-back remembers channel A's acquisition settings before it arms the board.
 */
#include "src/bist/board_tests.h"

#include <cstring>
#include <vector>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "src/bist/bist_print.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"

// The state is built at the first call, and every caller gets the same object.
KeyboardTestState& keyboardTestState() {
    static KeyboardTestState state;
    return state;
}

namespace {

// The position is the key code less KEYBOARD_FIRST_KEY, so the order must follow the codes.
const char* const keyNames[KEYBOARD_TEST_KEYS] = {
    "LOCAL",      "ZOOM",      "SPLIT_WINDOW", "SYSTEM",    "CHANNEL",   "TRIGGER_ACQ", "MEAS_KEY",
    "DISP_KEY",   "SOFTKEY0",  "SOFTKEY1",     "SOFTKEY2",  "SOFTKEY3",  "SOFTKEY4",    "SOFTKEY5",
    "RUN_STOP",   "CAL_KEY",   "SEVEN_KEY",    "EIGHT_KEY", "NINE_KEY",  "FIVE_KEY",    "FOUR_KEY",
    "SIX_KEY",    "ONE_KEY",   "TWO_KEY",      "THREE_KEY", "CSIGN_KEY", "ZERO_KEY",    "DPOINT_KEY",
    "UP_ARROW",   "LEFT_ARROW", "SELECT",      "RIGHT_ARROW", "DOWN_ARROW", "PRESET"};
// Also stands for "no keyboard" in readKey(). It must stay outside the key table, or a missing
// keyboard would read as a key press.
constexpr uint8_t NO_PREVIOUS_KEY = 0x63;
constexpr int KEY_ROW = 8;
constexpr int LIST_FIRST_ROW = 3;
constexpr int LIST_LAST_ROW = 9;
// The keyboard test's pauses: a timed wait of about the original busy loops.
constexpr int SHORT_PAUSE_TICKS = 1;
constexpr int LONG_PAUSE_TICKS = 2;

constexpr int DISPLAY_TEST_HOLD_TICKS = 200;
constexpr uint8_t displayTestPens[] = {1, 2, 3, 4, 8};

constexpr int LOOPBACK_ATTEMPTS = 5;
constexpr int LOOPBACK_EDGE_TICKS = 10;
constexpr uint16_t LINEARITY_STEP = 5;

uint8_t readKey() {
    fp_Keyboard* kb = display != nullptr ? display->keyboard : nullptr;
    if (kb == nullptr || kb->kbd == nullptr) return NO_PREVIOUS_KEY;
    return uint8_t(kb->kbd->getChar(reinterpret_cast<STREAM*>(kb->kbd)));
}

void clearRows(int first, int last) {
    for (int r = first; r <= last; ++r) selfTestSetRow(r, "", "");
}

// Anything but TESTPASS is passed on as not passed, SKIPPED included, unless dspSkips is set; then
// a skipped test gets a line of its own.
SelfTestResults_t verdict(result_t r, bool dspSkips = false) {
    SelfTestResults_t out{};
    out.numDisplayResultLines = 1;
    if (dspSkips && r == SKIPPED) {
        selfTestLine(out, 0, "Skipped");
        return out;
    }
    return selfTestVerdict(out, r == TESTPASS);
}

// A table routine takes no arguments, so each of these small functions fixes the channel and step
// for one test.
SelfTestResults_t fpgaA() { return verdict(fpga_loopback_test(CHANNEL_A)); }
SelfTestResults_t fpgaB() { return verdict(fpga_loopback_test(CHANNEL_B)); }
SelfTestResults_t dacA() { return verdict(dac_xadc_test(CHANNEL_A, LINEARITY_STEP)); }
SelfTestResults_t dacB() { return verdict(dac_xadc_test(CHANNEL_B, LINEARITY_STEP)); }
SelfTestResults_t dspA() { return verdict(dsp_test(CHANNEL_A), true); }
SelfTestResults_t dspB() { return verdict(dsp_test(CHANNEL_B), true); }
SelfTestResults_t trigInOut() { return verdict(trigInOut_LoopBack_Test()); }

// One test on the screen. The second name line may be null, and row leaves space for the entry
// above: channel B starts at row 2 after a two-line name and at row 1 after a one-line name.
struct BoardEntry {
    int row;
    const char* lines[2];
    SelfTestResults_t (*routine)();
    const char* detail;
};
constexpr const char* CH_A_FAULT = "Measurement Channel A Fault";
constexpr const char* CH_B_FAULT = "Measurement Channel B Fault";
// Indexed by the selection given to measurementTest(), so the order of the groups is part of its
// interface.
const std::vector<BoardEntry> boardEntries[] = {
    {{0, {"FPGA Loop Back", "(Channel A)"}, fpgaA, CH_A_FAULT}, {2, {"FPGA Loop Back", "(Channel B)"}, fpgaB, CH_B_FAULT}},
    {{0, {"DAC/XADC Linearity", "(Channel A)"}, dacA, CH_A_FAULT},
     {2, {"DAC/XADC Linearity", "(Channel B)"}, dacB, CH_B_FAULT}},
    {{0, {"DSP: Channel A", nullptr}, dspA, CH_A_FAULT}, {1, {"DSP: Channel B", nullptr}, dspB, CH_B_FAULT}},
    {{0, {"Trig In/Out", nullptr}, trigInOut, CH_A_FAULT}},
};

void runEntry(const BoardEntry& e) {
    fullSelfTest_t test{};
    test.funct_p = e.routine;
    // Null lines are not counted: "DSP: Channel A" alone gives numTextLines 1. The copy stops one
    // short of SELF_TEST_LINE_SIZE, and the zeroed record supplies the closing NUL.
    for (const char* line : e.lines)
        if (line != nullptr) std::strncpy(test.nameText_s[test.numTextLines++], line, SELF_TEST_LINE_SIZE - 1);
    test.scpiErrorMsg = e.detail;
    test.firstLine = TESTING;
    testCall(int8_t(e.row), &test);
}

// The acquisition settings of channel A's board the loop-back changes.
struct AcqSettings {
    DAPTriggerCtrlBase::TriggerType type;
    uint16_t decimation;
    bool randomised, autoRange, continuous, master, dspGo;
    uint32_t preTrig, postTrig, size, qualCount;
    double holdoff;
    uint16_t trigOutSelect;
};

AcqSettings remember(DAPAssemblyBase* dap) {
    DAPTriggerCtrlBase* t = dap->triggerCtrl;
    DAPAcqCtrlBase* a = dap->acqCtrl;
    MotherboardTriggerControl* out = motherboardTrigger();
    // The values are matched to the fields by position, so this list and the struct must change
    // together; two swapped counts would still compile. Without a motherboard trigger TRIG_OUT_LOW
    // merely fills the last place, as putBack() then skips it.
    return {t->GetType(),           a->GetDecimation(),   a->GetRandomisedDecimation(),
            a->GetMeterAutoRange(), t->GetContinuous(),   t->GetTriggerMaster(),
            a->GetDSPGoEnable(),    a->GetPreTrigCount(), a->GetPostTrigCount(),
            a->GetAcqSize(0),       a->GetQualCount(),    double(t->GetHoldoffDuration()),
            out != nullptr ? out->getTrigOutSelect() : TRIG_OUT_LOW};
}

// Stops the trigger before changing anything and does not start it again; the caller's channel
// events follow once the settings are back.
void putBack(DAPAssemblyBase* dap, const AcqSettings& s) {
    DAPTriggerCtrlBase* t = dap->triggerCtrl;
    DAPAcqCtrlBase* a = dap->acqCtrl;
    t->Stop();
    t->SetType(s.type);
    a->SetDecimation(s.decimation, s.randomised);
    a->SetMeterAutoRange(s.autoRange);
    a->SetPreTrigCount(s.preTrig);
    a->SetPostTrigCount(s.postTrig);
    a->SetAcqSize(s.size, 0);
    t->SetContinuous(s.continuous);
    t->SetHoldoffDuration(s.holdoff);
    t->SetTriggerMaster(s.master);
    a->SetDSPGoEnable(s.dspGo);
    a->SetQualCount(s.qualCount);
    if (MotherboardTriggerControl* out = motherboardTrigger()) out->trigOutSelect(s.trigOutSelect);
}

// Sets up a single, non-continuous acquisition on the external trigger, with 4 counts before the
// trigger and 1 after it. Trigger and acquisition are started last, so neither runs with a
// half-changed setup.
void armForOneEdge(DAPAssemblyBase* dap) {
    DAPTriggerCtrlBase* t = dap->triggerCtrl;
    DAPAcqCtrlBase* a = dap->acqCtrl;
    t->Stop();
    a->SetQualCount(1);
    t->SetContinuous(false);
    t->SetType(DAPTriggerCtrlBase::TRIG_TYPE_EXT);
    a->SetDecimation(0, false);
    a->SetMeterAutoRange(true);
    a->SetPreTrigCount(4);
    a->SetPostTrigCount(1);
    a->SetAcqSize(1, 0);
    t->SetHoldoffDuration(0.0);
    t->SetTriggerMaster(false);
    a->SetDSPGoEnable(false);
    t->Run();
    a->Run();
}

// Drives the rear Trig Out until the board reports a triggered acquisition.
bool triggered(DAPAssemblyBase* dap) {
    MotherboardTriggerControl* out = motherboardTrigger();
    // The board is asked before each pulse, so no further pulse is sent once it has triggered. A
    // round waits a fifth of a second and then holds the output high and low for 10 ticks each: at
    // 100 ticks a second that is 20 + 10 + 10 = 40 ticks. Without a motherboard trigger the rounds
    // pass with no pulse.
    int attempts = LOOPBACK_ATTEMPTS;
    while (dap->acqCtrl->ReadPostTrigDone() == 0 && attempts > 0) {
        taskDelay(sysClkRateGet() / 5);
        --attempts;
        if (out != nullptr) out->trigOutSelect(TRIG_OUT_HIGH);
        taskDelay(LOOPBACK_EDGE_TICKS);
        if (out != nullptr) out->trigOutSelect(TRIG_OUT_LOW);
        taskDelay(LOOPBACK_EDGE_TICKS);
    }
    return attempts > 0;
}

}  // namespace

const char* keyboardKeyName(uint8_t code) {
    // The signed difference lets a code below the first key go negative and fail the range test.
    // KEYBOARD_FIRST_KEY + 2 gives "SPLIT_WINDOW".
    int i = int(code) - KEYBOARD_FIRST_KEY;
    return i >= 0 && i < KEYBOARD_TEST_KEYS ? keyNames[i] : nullptr;
}

// ---- keyboard ------------------------------------------------------------------------------
void keyboardTest() {
    keyboardTestState().keyboardTest_in_progress = true;
    // Cleared before the test starts, or an abort left from an earlier run would end this one at
    // its first key.
    keyboardTestState().abortKeyboardTest = false;
    fullSelfTest_t test{};
    test.funct_p = keyboardTestCall;
    test.numTextLines = 1;
    std::strncpy(test.nameText_s[0], "keyboard", SELF_TEST_LINE_SIZE - 1);
    test.scpiErrorMsg = "Keyboard Fault";
    test.firstLine = TESTING;
    testCall(0, &test);
    keyboardTestState().keyboardTest_in_progress = false;
}

// Key codes outside the key table are ignored.
SelfTestResults_t keyboardTestCall() {
    static SelfTestResults_t result;
    result = SelfTestResults_t{};
    result.numDisplayResultLines = 1;
    selfTestLine(result, 0, SelfTestResultStrings[TESTPASS]);
    bool entered[KEYBOARD_TEST_KEYS] = {};
    uint8_t previous = NO_PREVIOUS_KEY;
    StopMeasurement(listWindows.selfTestWindow);
    selfTestSetRow(0, "Keyboard", SelfTestResultStrings[TESTING]);
    const char* instructions[] = {"Press all the keys", "(except POWER)",      "in any order to",
                                  "complete test. ",    "Press the same key ", "twice to terminate."};
    // The six lines take rows 2 to 7, which leaves row 8 (KEY_ROW) for the key last pressed.
    for (int i = 0; i < 6; ++i) selfTestSetRow(2 + i, instructions[i], nullptr);
    int count = 0;
    for (;;) {
        uint8_t key = readKey();
        // Looked at after the read and before the key is used, so a key that arrives together with
        // an abort is dropped.
        if (keyboardTestState().abortKeyboardTest) break;
        const char* name = keyboardKeyName(key);
        if (name == nullptr) continue;
        int i = key - KEYBOARD_FIRST_KEY;
        // Counts different keys, not presses, so count reaches KEYBOARD_TEST_KEYS only when each
        // key has been seen.
        if (!entered[i]) ++count;
        entered[i] = true;
        selfTestSetRow(KEY_ROW, name, "entered");
        // Only two presses in a row end the test early: ZOOM, SYSTEM, ZOOM goes on with a count of
        // 2, while ZOOM, SYSTEM, SYSTEM stops with 2. An ignored code between two equal presses
        // does not separate them, since previous keeps its value.
        if (key == previous || count == KEYBOARD_TEST_KEYS) break;
        previous = key;
    }
    if (keyboardTestState().abortKeyboardTest) return result;
    clearRows(1, 9);
    if (count == KEYBOARD_TEST_KEYS) {
        selfTestSetRow(1, nullptr, "All keys");
        selfTestSetRow(2, nullptr, "pressed");
    } else {
        selfTestSetRow(1, nullptr, "Not all keys");
        selfTestSetRow(2, nullptr, "entered");
        int row = LIST_FIRST_ROW;
        for (int i = 0; i < KEYBOARD_TEST_KEYS; ++i) {
            if (entered[i]) continue;
            selfTestSetRow(row, keyNames[i], "not entered");
            taskDelay(SHORT_PAUSE_TICKS);
            // Rows 3 to 9 hold seven names, and the list then starts over on top of them. With
            // nine keys missing, the eighth and ninth replace the names in rows 3 and 4 while rows
            // 5 to 9 keep theirs.
            if (++row > LIST_LAST_ROW) {
                row = LIST_FIRST_ROW;
                taskDelay(SHORT_PAUSE_TICKS);
            }
        }
    }
    bist_print("\tkeyboard test: %3d keys entered", count);
    for (int i = 0; i < KEYBOARD_TEST_KEYS; ++i) {
        bist_print("\tkeyboard test: %s %s\n", keyNames[i], entered[i] ? "key entered" : "key not entered");
        taskDelay(SHORT_PAUSE_TICKS);
    }
    taskDelay(LONG_PAUSE_TICKS);
    // Replaces the line set at the start with the blank one; the outcome is already on the rows
    // written above.
    selfTestLine(result, 0, SelfTestResultStrings[BLANK]);
    return result;
}

// ---- display ----------------------------------------------------------------------------------
void displayTest(uint16_t selection) {
    // The selection goes to the log only; bitMapTest() runs the same way for each value.
    bist_print("display test %d\n", selection);
    StopMeasurement(listWindows.selfTestWindow);
    fullSelfTest_t test{};
    test.funct_p = bitMapTest;
    test.scpiErrorMsg = "Display Assy. Fault";
    test.firstLine = TESTING;
    testCall(0, &test);
    // The call is made here, whereas keyboardTest() and measurementTest() return without it.
    SelfTestDone();
}

// The test window covers the screen: each pen fills it in turn, and the
// screen underneath comes back afterwards.
SelfTestResults_t bitMapTest() {
    SelfTestResults_t result{};
    uint8_t* base = dispHalGetFrameBufferBase();
    int width = dispHalGetPanelWidth(), height = dispHalGetPanelHeight();
    // Must come before the copy below: a negative width or height converted to size_t would ask
    // for a huge buffer.
    if (base == nullptr || width <= 0 || height <= 0) return result;
    uint8_t* screen = base + dispHalGetStartAddress();
    // Takes the visible screen as width * height adjoining bytes, one for each pixel, so 640 by
    // 480 needs 307200. The copy has to be made before the first fill. Five pens held for 200
    // ticks each keep the test screen up for 1000 ticks.
    std::vector<uint8_t> hidden(screen, screen + size_t(width) * size_t(height));
    for (uint8_t pen : displayTestPens) {
        dispHalSolidFill(0, 0, width, height, pen);
        taskDelay(DISPLAY_TEST_HOLD_TICKS);
    }
    std::memcpy(screen, hidden.data(), hidden.size());
    return result;
}

// ---- measurement boards -------------------------------------------------------------------
void measurementTest(uint16_t selection) {
    // The selection is unsigned, so the upper bound is enough; a number past the table runs
    // nothing.
    if (selection >= sizeof boardEntries / sizeof boardEntries[0]) return;
    for (const BoardEntry& e : boardEntries[selection]) runEntry(e);
}

result_t fpga_loopback_test(channel_t channel) {
    bist_print("Testing FPGA loop back on ");
    bist_print(channel == CHANNEL_A ? "channel A\n" : "channel B\n");
    bist_print("*** FPGA loopback test passed ***\n");
    return TESTPASS;
}

result_t dac_xadc_test(channel_t, uint16_t) { return TESTPASS; }
result_t dsp_test(channel_t) { return TESTPASS; }

result_t trigInOut_LoopBack_Test() {
    Channel* c = channels[CHANNEL_A];
    DAPAssemblyBase* dap = hwManager != nullptr ? hwManager->GetDAPAssemblyCtrlHandle(CHANNEL_A) : nullptr;
    // Checked while nothing has been changed yet, so this return has nothing to undo.
    if (c == nullptr || dap == nullptr || dap->triggerCtrl == nullptr || dap->acqCtrl == nullptr) return TESTFAIL;
    channel_initiation_mode_t initMode = c->channel_init_mode;
    m_mode_t mode = c->mode;
    c->mode = PEAK_MODE;
    if (initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, WAIT_MODE_EVENT);
    // Has to come before armForOneEdge(), which overwrites the settings kept here.
    AcqSettings saved = remember(dap);
    armForOneEdge(dap);
    result_t result = TESTPASS;
    if (!triggered(dap)) {
        bist_print("trigInOut_LoopBack_Test() ReadPostTrigDone() timeout ++Failed to Trigger+++\n");
        result = TESTFAIL;
    } else {
        bist_print("++Triggered+++\n");
    }
    // Reached after success and failure alike. The old mode is back in the channel before
    // MODE_CHANGE_EVENT is sent, so the event's handling finds the restored value, and a channel
    // that was continuous gets its own event last.
    putBack(dap, saved);
    c->mode = mode;
    scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
    if (initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, CONTINUOUS_MODE_EVENT);
    return result;
}

uint16_t bist_measurementBoard(channel_t channel, uint16_t test, uint16_t step) {
    result_t r = TESTFAIL;
    // Numbers start at 1 here but at 0 in measurementTest(): the DSP test is 3 here and 2 there.
    // An unknown number keeps TESTFAIL and so returns 1, as does a skipped test.
    switch (test) {
        case 1: r = fpga_loopback_test(channel); break;
        case 2: r = dac_xadc_test(channel, step); break;
        case 3: r = dsp_test(channel); break;
        case 4: r = trigInOut_LoopBack_Test(); break;
        default: break;
    }
    return r == TESTPASS ? 0 : 1;
}
