// The DIAGnostic state dumps, diagnostic variables, display commands, test
// multiplexer, keyboard lock and measurement-board queries through the
// connection's parser.
#include <algorithm>
#include <cstdint>
#include <string>

#include "include/cwProcessing.h"
#include "include/ist_safe_write.h"
#include "platform/display_hal.h"
#include "platform/lcd.h"
#include "platform/motherboard.h"
#include "platform/service_test_hw.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/mp.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

// Each test sends command text through ask and checks the outcome in three places: the reply, the
// queue read by errors(), and the state the command should have changed in a channel record, the
// IST table, display memory or the motherboard model. Reading errors() also empties the queue, so
// every check covers just the commands sent since the previous one. The fixture installs the
// motherboard model, and resets the display once the base SetUp has run. Tests that need the
// display or cwStuff globals create the object, hand it to keptObjects() and set the global back
// to null at the end.
class DiagState : public ChannelsAB {
protected:
    void installBoards() override { motherboardInstall(); }
    void removeBoards() override { motherboardRemove(); }
    void SetUp() override {
        ChannelsAB::SetUp();
        dispHalReset();
    }
    struct sensor* sensorOf(channel_t c) { return channels[c]->sensor; }
    // Builds a little-endian word from four reply bytes: 36 30 01 00 gives 0x13036, which is
    // 77878. Each char goes through uint8_t first, because a signed char of 0x80 or more would
    // sign-extend and fill the higher bytes with ones. The caller must make sure that at + 3 lies
    // inside s.
    uint32_t le32(const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
               uint32_t(uint8_t(s[at + 3])) << 24;
    }
};

TEST_F(DiagState, SettingsAndStatesNameTheirChannelsAndStates) {
    writeEnum(IST_trig_source, 0, CHANNEL_B);   // INTernal1
    std::string s = ask("DIAG2:SETT?");
    // The settings dump counts channels from zero, so suffix 2 is headed CHANNEL 1, while the
    // state dump below heads the same suffix CHANNEL 2.
    EXPECT_NE(s.find("CHANNEL 1 ***..."), std::string::npos) << s;
    EXPECT_NE(s.find("trig_source       = BUS"), std::string::npos) << s;
    EXPECT_NE(s.find("cal_factor        = "), std::string::npos) << s;
    EXPECT_NE(ask("DIAG1:SETT?").find("CHANNEL 0 ***..."), std::string::npos);

    channels[CHANNEL_B]->channel_init_mode = CONTINUOUS_MODE;
    sensorOf(CHANNEL_B)->position = REAR;
    std::string st = ask("DIAG2:STAT?");
    EXPECT_NE(st.find("CHANNEL 2 ***...\nMODE:               CONTINUOUS\nWAITING:            NO\n"), std::string::npos)
        << st;
    EXPECT_NE(st.find("SENSOR:             Kesto\nSENSOR POSITION:    REAR"), std::string::npos) << st;
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagState, SensorDescriptionTellsTypeConnectorAndTwoInputs) {
    sensorOf(CHANNEL_A)->position = FRONT;
    EXPECT_NE(ask("DIAG1:DET:SENS?").find("Kesto sensor on front connector"), std::string::npos);
    sensorOf(CHANNEL_A)->setType(sensorOf(CHANNEL_A), QV622X, D_TYPE, STD);
    sensorOf(CHANNEL_A)->position = REAR;
    EXPECT_NE(ask("DIAG1:DET:SENS?").find("D-type sensor on rear connector"), std::string::npos);
    MeasPath* path = channels[CHANNEL_A]->path;
    ASSERT_NE(path, nullptr);
    // With a sensor on both inputs the reply is the error text, even though the sensor record
    // still describes a valid D-type on the rear connector.
    path->fp_sensor_type = {T_SERIES, KESTO, STD, 0};
    path->rp_sensor_type = {QV622X, A_TYPE, STD, 0};
    EXPECT_NE(ask("DIAG1:DET:SENS?").find("ERROR: sensors on front & rear"), std::string::npos);
    // Both inputs and the sensor's own type are cleared, so the last query finds neither two
    // inputs nor a sensor.
    path->fp_sensor_type = path->rp_sensor_type = NO_SENSOR_ID;
    sensorOf(CHANNEL_A)->setType(sensorOf(CHANNEL_A), NO_SENSOR, NOT_KNOWN, STD);
    EXPECT_NE(ask("DIAG1:DET:SENS?").find("No sensor (front or rear)"), std::string::npos);
}

TEST_F(DiagState, DiagnosticVariablesReadWhatTheyWrite) {
    struct Case {
        const char* set;
        const char* query;
        double expected;
    } const cases[] = {
        {"DIAG1:SETV 13,1", "DIAG1:SETV? 13", 512},   // cal_char shifted by 9
        {"DIAG1:SETV 0,0.25", "DIAG1:SETV? 0", 0.25},
        {"DIAG2:SETV 5,42", "DIAG2:SETV? 5", 42},       // through the state
        {"DIAG1:SETV 6,0", "DIAG1:SETV? 6", 0},          // lower range, and no error
        {"DIAG1:SETV 6,3", "DIAG1:SETV? 6", 1},
        {"DIAG1:SETV 7,-12", "DIAG1:SETV? 7", -12},
        {"DIAG1:SETV 18,9", "DIAG1:SETV? 18", 9},
        {"DIAG1:SETV 2,1000", "DIAG1:SETV? 2", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ask(c.set);
        // Checked before the query is sent, so an error here belongs to the set command. An empty
        // reply to the query would make std::stod throw and fail the test.
        EXPECT_TRUE(errors().empty());
        EXPECT_DOUBLE_EQ(std::stod(ask(c.query)), c.expected);
    }
    EXPECT_EQ(readI32(IST_raw_adc, CHANNEL_B), 42);
    // The last write to variable 6 was 3, which reads back as 1 and leaves the range at upper.
    EXPECT_EQ(sensorOf(CHANNEL_A)->range, RANGE_UPPER);
}

TEST_F(DiagState, DiagnosticVariablesRefuseWhatTheyCannotReach) {
    struct Case {
        const char* message;
        int error;
    } const cases[] = {
        {"DIAG1:SETV? 3", -241},   // wexel only
        {"DIAG1:SETV? 9", -241},
        {"DIAG1:SETV 3,1", -224},  // read only
        {"DIAG1:SETV 19,1", -224},
        {"DIAG1:SETV? 19", -224},
        {"DIAG3:SETV 5,1", -241},  // no raw ADC value for channel C
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ask(c.message);
        std::vector<int> e = errors();
        // Only the first queued error is compared, and this assertion guarantees that e[0] exists.
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e[0], c.error);
    }
    // Variable 6 was readable with the Kesto sensor in the test above; with a DORRIT on the same
    // channel the query is refused.
    sensorOf(CHANNEL_A)->setType(sensorOf(CHANNEL_A), T_SERIES, DORRIT, STD);
    ask("DIAG1:SETV? 6");
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

// Only the shape is compared, since the text varies with the build: 11 characters of date, a space
// at index 11, then 8 of time with its first colon at index 14.
TEST_F(DiagState, FirmwareVersionIsDateAndTime) {
    std::string v = ask("DIAG:VERS:FW?");
    EXPECT_EQ(v.size(), std::string("Mar  9 2010 19:09:09").size()) << v;
    EXPECT_EQ(v[11], ' ');
    EXPECT_EQ(v[14], ':');
}

TEST_F(DiagState, DisplayBufferCommands) {
    ask("DIAG:DISP:BUFF 3");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    ask("DIAG:DISP:BUFF 2");
    ask("DIAG:DISP:DBUFF 1");
    EXPECT_EQ(ask("DIAG:DISP:DBUFF?"), "1");
    ask("DIAG:DISP:DBUFF 0");
    EXPECT_EQ(ask("DIAG:DISP:DBUFF?"), "0");
    ask("DIAG:DISP:BRIG:UP");
    ask("DIAG:DISP:BRIG:DOWN");
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagState, DisplayDumpReversesTheBitsOfFortyBytes) {
    // Row 5 of the visible image, at one byte per pixel, counted from the start address and not
    // from the base of the frame buffer.
    uint8_t* row = dispHalGetFrameBufferBase() + dispHalGetStartAddress() + 5 * dispHalGetPanelWidth();
    row[0] = 0x01;
    row[39] = 0xF0;
    row[40] = 0xFF;   // past the forty
    std::string d = ask("DIAG:DISP:DUMP? 5");
    EXPECT_EQ(d.substr(0, 10), "0x80,0x00,") << d;
    EXPECT_EQ(d.substr(d.size() - 5), ",0x0f") << d;
    // 39 commas separate 40 values, so row[40] is not part of the dump.
    EXPECT_EQ(std::count(d.begin(), d.end(), ','), 39);
}

TEST_F(DiagState, ScreenImageIsAnEightBitBmpBlock) {
    dispHalSolidFill(0, 0, 320, 240, 7);
    // Must follow the full-screen fill, which would otherwise paint over this pixel.
    dispHalSolidFill(0, 0, 1, 1, 9);   // top-left pixel: last row of the file
    std::string r = askRaw("DIAG:DISP:BMP?");
    // The size is 54 bytes of headers, 256 palette entries of 4 bytes and 320 x 240 pixels: 54 +
    // 1024 + 76800 = 77878. In front stands the block header "#5" with the five digits of that
    // length.
    ASSERT_GE(r.size(), 7u + 77878u);
    EXPECT_EQ(r.substr(0, 7), "#577878");
    std::string bmp = r.substr(7, 77878);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), 77878u);
    EXPECT_EQ(le32(bmp, 18), 320u);
    EXPECT_EQ(le32(bmp, 22), 240u);
    EXPECT_EQ(uint8_t(bmp[28]), 8);
    uint32_t pixels = le32(bmp, 10);
    EXPECT_EQ(uint8_t(bmp[pixels]), 7);
    // BMP rows run from bottom to top, and 320 is a multiple of 4, so rows carry no padding and
    // the top one starts 239 x 320 bytes into the pixels.
    EXPECT_EQ(uint8_t(bmp[pixels + 239 * 320]), 9);
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagState, TestMuxSelectsItsInput) {
    ask("DIAG:BIST:MUX 8");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    // The refused input 8 leaves the multiplexer with nothing selected.
    EXPECT_EQ(testMuxSelected(), -1);
    ask("DIAG:BIST:MUX 7");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(testMuxSelected(), 7);
}

TEST_F(DiagState, KeyboardLockAndLastKey) {
    fp_Keyboard keyboard{};
    display = display_create();
    keptObjects().push_back(display);
    display->keyboard = &keyboard;
    keyboard.lastkeyPressed = 0x4F;
    EXPECT_EQ(ask("DIAG:BIST:KEYB:KEY?"), "+79");
    ask("DIAG:BIST:KEYB:DIS");
    EXPECT_TRUE(keyboard.disabled && keyboard.presetDisabled);
    ask("DIAG:BIST:KEYB:ENAB");
    EXPECT_FALSE(keyboard.disabled || keyboard.presetDisabled);
    // The keyboard is a local variable while the display object is held by keptObjects(), so the
    // pointer is detached before the keyboard goes out of scope.
    display->keyboard = nullptr;
    display = nullptr;
}

TEST_F(DiagState, MeasurementBoardQueries) {
    struct Case {
        const char* query;
        std::string answer;
        int error;
    } const cases[] = {
        {"DIAG:BIST:MEAS? 2", "0", 0}, {"DIAG:BIST:MEAS? 2,511", "0", 0}, {"DIAG:BIST:MEAS? 2,512", "", -224},
        {"DIAG:BIST:MEAS? 1", "0", 0},     {"DIAG:BIST:MEAS? 3", "0", 0},     {"DIAG:BIST:MEAS? 5", "", -224},
        {"DIAG:BIST:MEAS? 0", "", -224},
        // No acquisition board on channel A: the loop-back cannot trigger.
        {"DIAG:BIST:MEAS? 4", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ask(c.query), c.answer);
        std::vector<int> e = errors();
        if (c.error == 0) {
            // The message operand is evaluated only when the expectation fails, so e[0] is not
            // read from an empty vector.
            EXPECT_TRUE(e.empty()) << e[0];
        } else {
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e[0], c.error);
        }
    }
}

// The trigger routing commands on the motherboard's trigger control: the
// internal analogue trigger of the suffix's channel and back, the input
// termination, and the 10 MHz time base (no header: its handlers).
TEST_F(DiagState, TriggerRoutingAndTermination) {
    using Trig = MotherboardTriggerControl;
    cwStuff = new cwProcessing;
    keptObjects().push_back(cwStuff);
    Trig* t = cwStuff->trigControl();
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* command;
        Qzl_GenericEnum input, secondPath;
        Qzl_UInt16 out;
    } const cases[] = {
        {"DIAG1:BIST:TRIG:AINT ON", Trig::INT1_ANALOG, Trig::INTernal1, 3},
        {"DIAG2:BIST:TRIG:AINT ON", Trig::INT2_ANALOG, Trig::INTernal2, 3},
        {"DIAG2:BIST:TRIG:AINT OFF", Trig::INT1_DIGITAL, Trig::EXTernal, 1},
    };
    // The rows share one trigger control and depend on their order: the OFF row undoes the ON row
    // before it, and goes to INT1_DIGITAL although its suffix is 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ask(c.command);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(t->getTrigSelect(), c.input);
        EXPECT_EQ(t->getMADTrigInSelect(), c.secondPath);
        EXPECT_EQ(t->getTrigOutSelect(), c.out);
    }
    for (const char* state : {"OFF", "ON", "OFF"}) {
        SCOPED_TRACE(state);
        ask(std::string("DIAG:BIST:TRIG:IMP ") + state);
        // The second letter tells the states apart: 'N' in ON, 'F' in OFF. Starting and ending
        // with OFF covers the change in both directions.
        EXPECT_EQ(t->get50OhmTrigInputImpedence(), state[1] == 'N' ? 1 : 0);
        EXPECT_EQ(ask("DIAG:BIST:TRIG:IMP?"), state[1] == 'N' ? "1" : "0");
    }
    // Set beforehand so that the check below shows that switching the time base on clears it.
    IstSafeWriteBool(IST_trig_output, true, CHANNEL_A);
    Qzl_Boolean on = false;
    EXPECT_EQ(diag_bist_10MHz_on_off(true), hap_OK);
    diag_bist_10MHz_on_off_q(&on);
    EXPECT_TRUE(on);
    EXPECT_EQ(t->getTrigOutSelect(), 0);
    EXPECT_FALSE(readBool(IST_trig_output));
    EXPECT_EQ(diag_bist_10MHz_on_off(false), hap_OK);
    diag_bist_10MHz_on_off_q(&on);
    EXPECT_FALSE(on);
    EXPECT_EQ(t->getTrigOutSelect(), 1);
    cwStuff = nullptr;
}

TEST_F(DiagState, ScreenTestFlagReachesTheDisplay) {
    display = display_create();
    keptObjects().push_back(display);
    ask("DIAG:SCR:TEST ON");
    EXPECT_TRUE(display->enableTraceCtrlScreenTest);
    EXPECT_EQ(ask("DIAG:SCR:TEST?"), "1");
    ask("DIAG:SCR:TEST OFF");
    EXPECT_FALSE(display->enableTraceCtrlScreenTest);
    EXPECT_TRUE(errors().empty());
    display = nullptr;
}

}  // namespace
