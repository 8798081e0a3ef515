// The simulated analog sensor heads on the motherboard, driven at register
// level as the firmware drives them: identity bands, the sensor bus (24LC64
// and latch), the thermistor on the temperature ADC, the CW words per chop
// with saturation, overload and over-range, and the input model with its
// sensors.conf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sensor_image.h"
#include "platform/sensor_inputs.h"
#include "platform/sys_lib.h"
#include "tests/support/source_dir.h"

namespace {

using namespace mbreg;

// Installs the board model and the inputs on a virtual clock, so chops and ticks happen when a
// test advances time. The helpers reach the model through bus reads and writes; sensorInputsHead()
// gives direct access where a test needs the head's own state.
class SensorHeadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's state directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_head_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left this directory behind, and an old sensors.conf in
        // it would change the test.
        std::filesystem::remove_all(dir_);
        // The state directory is set before the inputs are installed, because sensors.conf is
        // created and read there.
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        motherboardInstall();
        sensorInputsInstall(confFile_);
    }
    void TearDown() override {
        // Takes things down in the reverse order of SetUp. The directory goes last, after the
        // inputs and the NVRAM window have been closed.
        sensorInputsRemove();
        motherboardRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    static uint16_t rd(uint32_t off) { return busRead16(MB_WINDOW + off); }
    static void wr(uint32_t off, uint16_t v) { busWrite16(MB_WINDOW + off, v); }

    // The defaults (-10 dBm, 50 MHz, 25 degrees, front connector) are the operating point that
    // several expected words below are given for.
    static SimChannelInput head(const char* name, double dBm = -10, double hertz = 50e6, double celsius = 25,
                                int connector = MB_FRONT_CONNECTOR) {
        SimChannelInput in;
        in.head = name;
        in.connector = connector;
        in.input.dBm = dBm;
        in.input.hertz = hertz;
        in.input.celsius = celsius;
        return in;
    }
    // A latch byte over channel A's sensor bus; true when a latch answered.
    static bool latch(uint8_t value, bool typeA = true) {
        // Bit 14 chooses the expander address, set for a PCF8574A and clear for a PCF8574; the
        // latch byte travels in the low eight bits.
        wr(I2C_A + 0xA, static_cast<uint16_t>((typeA ? 0x4000 : 0) | value));
        // Bit 15 of the status reports that no device acknowledged, so a clear bit means the latch
        // took the byte.
        return (rd(I2C_A + 4) & 0x8000) == 0;
    }
    // Channel A's chopper running (at the T-Series rate when asked) with its
    // chop and over-range interrupts enabled; the words of the latest chop.
    struct Words {
        // Both words are signed and come from the same chop. The high one is the low one with
        // about 100 times the gain, until it saturates: 71332 and 7133226 at -60 dBm.
        int32_t low, high;
    };
    static Words chop(bool tSeriesRate = true) {
        wr(INT_STATUS, MB_INT_CHOP_A | MB_INT_OVERRANGE_A | MB_INT_SENSOR_A);
        // Bit 2 selects the T-Series rate, at which the words have half the size they have at the
        // other rate.
        wr(CHOPPER_CTRL_A, tSeriesRate ? 0x0005 : 0x0001);
        // Time has to pass after any change of head, power or latch, or the result registers would
        // still hold an earlier chop.
        kernelAdvance(2);
        return {static_cast<int32_t>(busRead32(MB_WINDOW + CW_RESULT_A)),
                static_cast<int32_t>(busRead32(MB_WINDOW + CW_RESULT_A + 4))};
    }
    // The level search of the sensor-detect control on one connector: the
    // band whose low threshold first sets the delta bit (6: none, type A).
    static int band(int connector) {
        // The thresholds fall, so the first one that sets the bit is the lower edge of the band.
        // For band 2, 966 and 702 leave the bit clear and 453 sets it. An open connector already
        // answers at 966, which gives band 0.
        static const uint16_t low[6] = {966, 702, 453, 298, 170, 56};
        // Each connector has its own 16-bit level register, two bytes apart, and its own bit in
        // the shared status register.
        const uint32_t reg = LEVEL_DETECT_A_FRONT + 2 * connector;
        for (int i = 0; i < 6; ++i) {
            wr(reg, 1023);   // re-arm above every level
            wr(reg, low[i]);
            if (rd(SENSOR_STATUS_A) & (1 << connector)) return i;
        }
        return 6;
    }

    // SetUp() hands this to sensorInputsInstall(), so a derived fixture has to set it in its
    // constructor; its own SetUp() body would be too late if it called the base first.
    bool confFile_ = false;
    std::filesystem::path dir_;
};

// Expected words from sensor_head_reference.py (an independent computation
// of the kesto head from its description's numbers).
TEST_F(SensorHeadTest, TheWordsFollowTheDetectorLawInBothRanges) {
    // The first and sixth rows differ only in the chop rate: 24331156 becomes 48662312, twice as
    // much, and the top of the scale moves from 2^30 - 1 to 2^31 - 1. In most rows the high word
    // sits at that top; only -60 dBm leaves it room.
    const struct {
        double dBm, hertz, celsius;
        bool lower, tSeriesRate;
        int32_t low, high;
    } cases[] = {
        {-10, 5e+07, 25, false, true, 24331156, 1073741823},
        {0, 1e+09, 25, false, true, 80388613, 1073741823},
        {15, 1.8e+10, 25, false, true, 466803816, 1073741823},
        {-14, 5e+07, 25, false, true, 14388685, 1073741823},
        {-10, 5e+07, 45, false, true, 25525700, 1073741823},
        {-10, 5e+07, 25, false, false, 48662312, 2147483647},
        {-60, 5e+07, 25, true, true, 71332, 7133226},
        {-30, 1e+09, 25, true, true, 49323934, 1073741823},
        {-20, 5.5e+09, 10, true, true, 355383921, 1073741823},
        {-14, 5e+07, 25, true, true, 920127814, 1073741823},
    };
    sensorInputsSet(MB_CHANNEL_A, head("kesto"));
    for (const auto& c : cases) {
        sensorInputsSet(MB_CHANNEL_A, head("kesto", c.dBm, c.hertz, c.celsius));
        ASSERT_TRUE(latch(c.lower ? 0xFE : 0xFA));   // bit 2: the lower range
        Words w = chop(c.tSeriesRate);
        // Allows 2e-7 of the expected word but at least two counts: 24331156 may be off by about
        // 4.9, while 71332 would get only 0.014 without the floor.
        const double tolerance = std::max(2.0, std::abs(double(c.low)) * 2e-7);
        EXPECT_NEAR(w.low, c.low, tolerance) << c.dBm << " dBm, lower " << c.lower;
        EXPECT_NEAR(w.high, c.high, std::max(2.0, std::abs(double(c.high)) * 2e-7)) << c.dBm << " dBm";
        // Confirms that the head took its range from the latch byte, so a matching word cannot
        // come from the wrong range by chance.
        EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A)->lowerRange(), c.lower);
    }
}

TEST_F(SensorHeadTest, AHeadPluggedIntoARunningChopperTakesItsRate) {
    wr(INT_STATUS, MB_INT_CHOP_A);
    // The chopper is started while the channel is still empty. A head that missed the rate set
    // before it was plugged would read about 48662312 instead of 24331156.
    wr(CHOPPER_CTRL_A, 0x0005);
    sensorInputsSet(MB_CHANNEL_A, head("kesto"));
    ASSERT_TRUE(latch(0xFA));
    kernelAdvance(2);
    EXPECT_NEAR(static_cast<int32_t>(busRead32(MB_WINDOW + CW_RESULT_A)), 24331156, 5) << "the T-Series rate's scale";
}

TEST_F(SensorHeadTest, EachHeadsDetectVoltageFallsInItsSeriesBandOnItsOwnConnector) {
    // The bands are indices as band() returns them. The five named heads share band 1, between
    // thresholds 702 and 966; type A falls below the last threshold, 56, and so gives 6.
    const struct {
        const char* head;
        int band;
    } cases[] = {{"kesto", 1}, {"virna", 1}, {"solban", 1}, {"wexel", 1}, {"dorrit", 1}, {"622x-d", 2},
                 {"622x-b", 3}, {"622x-h", 4}, {"622x-x", 5}, {"622x-a", 6}};
    for (int connector : {MB_FRONT_CONNECTOR, MB_REAR_CONNECTOR})
        for (const auto& c : cases) {
            sensorInputsSet(MB_CHANNEL_A, head(c.head, -10, 50e6, 25, connector));
            EXPECT_EQ(band(connector), c.band) << c.head << " on connector " << connector;
            // Front and rear are 0 and 1, so 1 - connector is the other one. Checking it shows
            // that a head pulls down only the line it is plugged into.
            EXPECT_EQ(band(1 - connector), 0) << c.head << ": the other connector is open";
            // Unplugging between cases makes each head start on an empty channel.
            sensorInputsSet(MB_CHANNEL_A, head("none"));
        }
    sensorInputsSet(MB_CHANNEL_A, head("622x-h", -10, 50e6, 25, SIM_BOTH_CONNECTORS));
    EXPECT_EQ(band(MB_FRONT_CONNECTOR), 4);
    EXPECT_EQ(band(MB_REAR_CONNECTOR), 4);
}

TEST_F(SensorHeadTest, EepromWritesLandOnlyWhileTheWriteProtectBitAllows) {
    // The bit that protects is not the same for all heads: kesto, solban and wexel use bit 4 (0xEA
    // against 0xFA), dorrit uses bit 0 (0xFE against 0xFF).
    const struct {
        const char* head;
        uint8_t allow, protect;   // latch bytes
    } cases[] = {{"kesto", 0xEA, 0xFA}, {"solban", 0xEA, 0xFA}, {"dorrit", 0xFE, 0xFF}, {"wexel", 0xEB, 0xFB}};
    for (const auto& c : cases) {
        sensorInputsSet(MB_CHANNEL_A, head(c.head));
        // The latch answers at one expander address only, so the right one must be chosen for each
        // head or the ASSERT on latch() fails.
        const bool typeA = std::string(c.head) == "kesto" || std::string(c.head) == "solban";
        // This points into the plugged head's own memory, so bus writes show through it directly.
        // It is used only until the head is unplugged at the end of the case.
        uint8_t* rom = sensorInputsHead(MB_CHANNEL_A)->eeprom();
        const uint8_t before = rom[8000];
        // The allowed write comes last, so the byte must hold 0x5A afterwards. The check on the
        // value read before shows that it was not there from the start.
        for (uint8_t byte : {c.protect, c.allow}) {
            ASSERT_TRUE(latch(byte, typeA)) << c.head;
            // The data byte is loaded first; writing the EEPROM address to offset 8 then starts
            // the transfer. Address 8000 lies within the 8192 bytes of a 24LC64.
            busWrite8(MB_WINDOW + I2C_A, 0x5A);
            wr(I2C_A + 8, 8000);
        }
        EXPECT_EQ(rom[8000], 0x5A) << c.head << ": written while allowed";
        ASSERT_TRUE(latch(c.protect, typeA));
        // A different value is sent this time, so a write that got past the protection would
        // replace 0x5A and be seen.
        busWrite8(MB_WINDOW + I2C_A, 0x33);
        wr(I2C_A + 8, 8000);
        EXPECT_EQ(rom[8000], 0x5A) << c.head << ": kept while protected";
        EXPECT_NE(before, 0x5A);
        sensorInputsSet(MB_CHANNEL_A, head("none"));
    }
}

TEST_F(SensorHeadTest, TheLatchAnswersOnlyAtItsFamilysExpander) {
    // Each head is tried at both addresses, so an answer at the wrong one fails as surely as
    // silence at the right one. The 622x-a answers at neither.
    const struct {
        const char* head;
        bool atA, atPlain;   // PCF8574A, PCF8574
    } cases[] = {{"kesto", true, false}, {"virna", true, false}, {"solban-cft", true, false},
                 {"wexel", false, true}, {"dorrit", false, true}, {"622x-a", false, false}};
    for (const auto& c : cases) {
        sensorInputsSet(MB_CHANNEL_A, head(c.head));
        EXPECT_EQ(latch(0xFA, true), c.atA) << c.head;
        EXPECT_EQ(latch(0xFA, false), c.atPlain) << c.head;
    }
}

TEST_F(SensorHeadTest, TheTemperatureAdcReadsTheThermistorOfTheHeadTemperature) {
    // The voltage falls as the head gets warmer, from 1.854 V at 0 degrees to 0.727 V at 50.
    const struct {
        double celsius;
        uint32_t word;   // thermistor volts / 5 in the ADC's format (reference script)
        double volts;
    } cases[] = {{0, 735950890, 1.8540767768052626}, {25, 671088640, 1.25}, {50, 614942676, 0.727099969911871}};
    for (const auto& c : cases) {
        sensorInputsSet(MB_CHANNEL_A, head("kesto", -10, 50e6, c.celsius));
        const uint32_t word = uint32_t(rd(PEAK_ADC_A)) << 16 | rd(PEAK_ADC_A + 2);
        EXPECT_EQ(word, c.word) << c.celsius;
        // The firmware's decoding: the sign bit, the range bit, 29 bits of fraction.
        uint32_t y = word & (1u << 28) ? (word ^ (1u << 29)) & 0x3FFFFFFF : word & 0x0FFFFFFF;
        // At 25 degrees the word is 0x28000000. Bit 28 is clear, so y is 0x08000000; shifted left
        // by two it is 2^29, a quarter of 2^31, and a quarter of 5 V is 1.25 V.
        EXPECT_NEAR(static_cast<int32_t>(y << 2) / 2147483648.0 * 5.0, c.volts, 1e-7) << c.celsius;
    }
}

TEST_F(SensorHeadTest, AFullScaleWordSetsTheOverloadBitUntilThePowerFalls) {
    sensorInputsSet(MB_CHANNEL_A, head("kesto", 25));
    ASSERT_TRUE(latch(0xFA));
    Words w = chop();
    EXPECT_EQ(w.low, 0x3FFFFFFF) << "the top of the T-Series rate's scale";
    EXPECT_EQ(w.high, 0x3FFFFFFF);
    // The overload bit goes with the low word. The high word is already at its top at -14 dBm, so
    // at the 0 dBm used further down it is still saturated while the bit reads 0.
    EXPECT_EQ(rd(OVERLOAD_A), 1);
    EXPECT_EQ(rd(INT_STATUS) & MB_INT_OVERRANGE_A, 0) << "the upper range has no over-range comparator";
    sensorInputsSet(MB_CHANNEL_A, head("kesto", 0));
    // A new chop is needed here: the result registers and the overload bit are judged on words
    // taken after the power fell.
    w = chop();
    EXPECT_LT(w.low, 0x3FFFFFFF);
    EXPECT_EQ(rd(OVERLOAD_A), 0);
}

TEST_F(SensorHeadTest, TheLowerRangeOverItsTopRaisesTheOverRangeInterrupt) {
    // The pair at -14 and -5 dBm brackets the lower range's top: -14 dBm gives 920127814 at 50
    // MHz, still under 2^30 - 1. The same -5 dBm with the upper range latched raises nothing.
    const struct {
        double dBm;
        uint8_t latch;
        bool overRange;
    } cases[] = {{-20, 0xFE, false}, {-14, 0xFE, false}, {-5, 0xFE, true}, {-5, 0xFA, false}, {10, 0xFA, false}};
    sensorInputsSet(MB_CHANNEL_A, head("kesto"));
    for (const auto& c : cases) {
        sensorInputsSet(MB_CHANNEL_A, head("kesto", c.dBm));
        ASSERT_TRUE(latch(c.latch));
        chop();
        // Reading the status clears what is pending, including anything left by the previous case
        // or by the change of range. The next tick then shows whether the condition still holds.
        rd(INT_STATUS);
        kernelAdvance(1);
        EXPECT_EQ((rd(INT_STATUS) & MB_INT_OVERRANGE_A) != 0, c.overRange) << c.dBm << " dBm, latch " << int(c.latch);
    }
}

TEST_F(SensorHeadTest, ThePowerReferenceReachesAHeadOnIt) {
    SimChannelInput ref = head("kesto");
    // The head now takes its signal from the board's power reference, so the dBm value in its
    // input should play no part.
    ref.input.source = SimHeadInput::Source::Reference;
    sensorInputsSet(MB_CHANNEL_A, ref);
    ASSERT_TRUE(latch(0xFA));
    const int32_t zero = chop().low;
    // The zero of 23993 is in Q31 and is halved at the T-Series rate, giving 11996; the tolerance
    // of one covers the rounding.
    EXPECT_NEAR(zero, 23993 / 2, 1) << "reference off: the upper range's zero only";
    wr(REF_CALIBRATOR, 0xFFFF);
    const int32_t on = chop().low;
    // The same head is given 0 dBm, which is 1 mW, from an ordinary source. The words must be
    // equal to the count, so both sources have to go through the same law.
    sensorInputsSet(MB_CHANNEL_A, head("kesto", 0, 50e6));
    EXPECT_EQ(on, chop().low) << "1 mW at 50 MHz";
}

TEST_F(SensorHeadTest, NoiseIsOffByDefaultAndReplaysFromItsSeed) {
    sensorInputsSet(MB_CHANNEL_A, head("kesto"));
    ASSERT_TRUE(latch(0xFA));
    // Two separate chops are compared, so any noise left on by default would very likely make them
    // differ.
    EXPECT_EQ(chop().low, chop().low) << "no noise";
    SimChannelInput noisy = head("kesto");
    noisy.input.noise = 1e-4;
    noisy.input.seed = 7;
    // The words of four chops in a row after the input is set (the model's
    // chops, taken straight from the head).
    auto run = [&] {
        // Going back to the quiet input first makes each run begin with a real change of input, so
        // the noise starts from its seed again instead of carrying on from the last run.
        sensorInputsSet(MB_CHANNEL_A, head("kesto"));
        sensorInputsSet(MB_CHANNEL_A, noisy);
        std::vector<int32_t> words;
        // The head is called directly and not through the bus, so the lock is held for the whole
        // sequence to keep the model's own chops from taking noise values in between.
        BusCycleLock g;
        for (int i = 0; i < 4; ++i) {
            uint32_t low = 0, high = 0;
            sensorInputsHead(MB_CHANNEL_A)->cwWords(i + 1, low, high);
            words.push_back(static_cast<int32_t>(low));
        }
        return words;
    };
    std::vector<int32_t> first = run();
    EXPECT_NE(first[0], first[1]);
    // The noise is a fraction of the T-Series scale of 2^30: 1e-4 is about 107374 counts rms, so
    // five rms allow about 536871 either way.
    for (int32_t w : first) EXPECT_NEAR(w, 24334126, 5e-4 * 1073741824.0) << "within five rms of the reading";
    EXPECT_EQ(run(), first) << "the same seed, the same noise";
    noisy.input.seed = 8;
    EXPECT_NE(run(), first);
}

TEST_F(SensorHeadTest, ShiftedZerosAndCalOffsetsMoveTheWords) {
    sensorInputsSet(MB_CHANNEL_A, head("kesto"));
    ASSERT_TRUE(latch(0xFA));
    // The reading with factory values is the base for both comparisons below, which look at
    // changes and not at absolute words.
    const int32_t factory = chop().low;
    SimSensorHead* h = sensorInputsHead(MB_CHANNEL_A);
    // The first argument belongs to the lower range and the second to the upper. The latch selects
    // the upper one, so only the added 2000 can show, as 1000 counts.
    h->setZeros(39559, 23993 + 2000);
    EXPECT_EQ(chop().low, factory + 1000) << "the zero in Q31, halved at the T-Series rate";
    h->setCalOffsets(53640, 53640 * 2);
    // The zero is added after the cal offset has scaled the detector value, so each word has its
    // own zero taken off before the halves are compared: 12996 from the new one, 11996 from the
    // factory one.
    EXPECT_NEAR(chop().low - (23993 + 2000) / 2, (factory - 23993 / 2) / 2.0, 1) << "twice the cal offset: half the detector";
}

// ---- the input model and sensors.conf ---------------------------------------------------

TEST(SensorInputsParse, KeysBadLinesAndTheDefaultFile) {
    SimInputs in;
    std::vector<std::string> errors;
    SimInputs both;
    std::vector<std::string> none;
    sensorInputsParse("[B]\nconnector = both\n", both, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(both[1].connector, SIM_BOTH_CONNECTORS);
    // The expected errors are given by line number in this text, so a line added or removed here
    // shifts the numbers in the comments and in the list checked below.
    sensorInputsParse("# heads\n"
                      "power = 3\n"                    // 2: outside a section
                      "[A]\n"
                      "head = Virna\n"
                      "connector = rear\n"
                      "power = -33.5\n"
                      "frequency = 2.5e9\n"
                      "temperature = 40\n"
                      "source = reference\n"
                      "noise = 1e-5\n"
                      "seed = 9\n"
                      "image = mine.bin\n"
                      "power = loud\n"                 // 13: no number
                      "colour = red\n"                 // 14: unknown key
                      "[B]\n"
                      "head = 622x-h\n"
                      "connector = side\n"             // 17
                      "image = ../etc/passwd\n"        // 18: outside the state directory
                      "[C]\n"
                      "head = usb\n"
                      "power = -20\n"
                      "connector = rear\n"             // 22: no connector on a USB socket
                      "[E]\n"                          // 23
                      "head = kesto\n"                 // in no section: not reported again
                      "[D]\n"
                      "head = kesto\n"                 // 26: a USB socket takes no analog head
                      "frequency = 0\n"                // 27
                      "just words\n",                  // 28
                      in, errors);
    // The head's name is written with a capital in the text and is stored in lower case.
    EXPECT_EQ(in[0].head, "virna");
    EXPECT_EQ(in[0].connector, MB_REAR_CONNECTOR);
    // The later line with no number in it is reported but leaves the earlier good value in place.
    EXPECT_EQ(in[0].input.dBm, -33.5);
    EXPECT_EQ(in[0].input.hertz, 2.5e9);
    EXPECT_EQ(in[0].input.celsius, 40);
    EXPECT_EQ(in[0].input.source, SimHeadInput::Source::Reference);
    EXPECT_EQ(in[0].input.noise, 1e-5);
    EXPECT_EQ(in[0].input.seed, 9u);
    EXPECT_EQ(in[0].image, "mine.bin");
    EXPECT_EQ(in[1].head, "622x-h");
    // A refused value leaves the default: front here, no image below, and for channel D no head
    // and 50 MHz.
    EXPECT_EQ(in[1].connector, MB_FRONT_CONNECTOR);
    EXPECT_TRUE(in[1].image.empty());
    EXPECT_EQ(in[2].head, "usb");
    EXPECT_EQ(in[2].input.dBm, -20);
    EXPECT_EQ(in[3].head, "none");
    EXPECT_EQ(in[3].input.hertz, 50e6);
    std::vector<int> lines;
    for (const std::string& e : errors) {
        // The prefix is 18 characters long, so substr(18) starts at the line number and stoi stops
        // at the first character after it.
        ASSERT_EQ(e.rfind("sensors.conf line ", 0), 0u) << e;
        lines.push_back(std::stoi(e.substr(18)));
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 13, 14, 17, 18, 22, 23, 26, 27, 28}));

    // The default text must parse without a complaint, since it is what a new sensors.conf is
    // filled with.
    SimInputs def;
    errors.clear();
    sensorInputsParse(sensorInputsDefaultText(), def, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(def[0].head, "kesto");
    EXPECT_EQ(def[0].connector, MB_FRONT_CONNECTOR);
    EXPECT_EQ(def[0].input.dBm, -10);
    EXPECT_EQ(def[0].input.hertz, 50e6);
    EXPECT_EQ(def[0].input.celsius, 25);
    EXPECT_EQ(def[1].head, "none");
}

// The test pulse keys of a channel without a head: the three numbers, a
// level outside 0 to 1 refused, a train that cannot be (width beyond the
// period) dropped as a whole with the line that set it; USB sockets have none.
TEST(SensorInputsParse, TestPulseKeys) {
    struct Case {
        const char* text;
        double period, width, level;
        // Only the start is compared, so the rest of the message may be reworded without breaking
        // the test. The line number is part of it.
        const char* error;   // the start of the one error expected, or null
    } cases[] = {
        {"[A]\ntest_pulse_period = 20e-6\ntest_pulse_width = 5e-6\ntest_pulse_level = 0.5\n", 20e-6, 5e-6, 0.5, nullptr},
        {"[B]\ntest_pulse_level = 1.5\n", 0, 0, 0, "sensors.conf line 2: test_pulse_level is 0 to 1"},
        {"[A]\ntest_pulse_period = 1e-6\ntest_pulse_width = 2e-6\n", 0, 0, 0, "sensors.conf line 3: test pulse: "},
        {"[C]\ntest_pulse_period = 1e-6\n", 0, 0, 0, "sensors.conf line 2: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimInputs in;
        std::vector<std::string> errors;
        sensorInputsParse(c.text, in, errors);
        // The channel index comes from the section letter in the text itself: "[C]" gives 'C' -
        // 'A', which is 2. Each text must therefore start with its section.
        const int n = c.text[1] - 'A';
        // For the refused cases all three values must be back at 0: a width of 2 us in a period of
        // 1 us drops the period too, although its own line was good.
        EXPECT_EQ(in[n].testPulse.period, c.period);
        EXPECT_EQ(in[n].testPulse.width, c.width);
        EXPECT_EQ(in[n].testPulseLevel, c.level);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        }
    }
}

// Runs the same fixture with the file in use: the model creates sensors.conf at install and looks
// at it again as time advances. Tests rewrite the file with write() and watch for replugs with
// sensorChange().
class SensorsConfTest : public SensorHeadTest {
protected:
    // The constructor runs before SetUp(), which reads the flag.
    SensorsConfTest() { confFile_ = true; }
    void write(const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. Were it still open, a later flush could overwrite the time stamp set next.
        std::ofstream(dir_ / "sensors.conf", std::ios::trunc) << text;
        // a new stamp even within the file system's time resolution
        std::filesystem::last_write_time(dir_ / "sensors.conf",
                                         std::filesystem::last_write_time(dir_ / "sensors.conf") + std::chrono::seconds(++stamp_));
    }
    // Sensor-change interrupts of channel A pending after the model's tick.
    bool sensorChange() {
        // The tick lets the model notice a changed file. The read that follows clears the status,
        // so each call reports only what came up since the last read.
        kernelAdvance(1);
        return (rd(INT_STATUS) & MB_INT_SENSOR_A) != 0;
    }
    // Grows with each write, so the first file is stamped one second ahead and the second two; two
    // writes in quick succession cannot end up with the same time.
    int stamp_ = 0;
};

TEST_F(SensorsConfTest, TheFileIsCreatedPlugsItsHeadsAndIsReadAgainWhenItChanges) {
    std::ifstream in(dir_ / "sensors.conf");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, sensorInputsDefaultText());
    // Enables the sensor-change interrupt, then reads the status to drop anything pending, so the
    // first check sees only what the next tick brings.
    wr(INT_STATUS, MB_INT_SENSOR_A);
    rd(INT_STATUS);
    EXPECT_TRUE(sensorChange()) << "the default kesto plugged";
    ASSERT_NE(sensorInputsHead(MB_CHANNEL_A), nullptr);
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A)->kind(), SimHeadKind::Kesto);
    EXPECT_EQ(band(MB_FRONT_CONNECTOR), 1);

    rd(INT_STATUS);
    // Kind and connector stay the same, so the head takes the new power in place and no
    // sensor-change interrupt is raised. The firmware would otherwise start its detection again.
    write("[A]\nhead = kesto\npower = -20\n");
    EXPECT_FALSE(sensorChange()) << "retuned, not replugged";
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A)->input().dBm, -20);

    write("[A]\nhead = none\n");
    EXPECT_TRUE(sensorChange()) << "unplugged";
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A), nullptr);
    EXPECT_EQ(band(MB_FRONT_CONNECTOR), 0);

    write("[A]\nhead = kesto\nconnector = rear\npower = x\n");
    EXPECT_TRUE(sensorChange()) << "plugged into the rear, the bad line left out";
    ASSERT_NE(sensorInputsHead(MB_CHANNEL_A), nullptr);
    // A value that is refused falls back to the default of -10 dBm. The -20 of the earlier file is
    // not carried over, because each reading starts from the defaults.
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A)->input().dBm, -10);
    EXPECT_EQ(band(MB_REAR_CONNECTOR), 1);
    EXPECT_EQ(band(MB_FRONT_CONNECTOR), 0);
}

TEST_F(SensorsConfTest, AnImageFileNamedInTheFileIsTheHeadsEeprom) {
    std::vector<uint8_t> broken(SENSOR_EEPROM_SIZE, 0xFF);
    // The first byte is the only one that is not 0xFF, which makes the file easy to tell from
    // blank memory.
    broken[0] = 0;
    // The image is complete and closed before sensors.conf names it, so the tick that reads the
    // one finds the other.
    std::ofstream(dir_ / "broken.bin", std::ios::binary).write(reinterpret_cast<const char*>(broken.data()), broken.size());
    write("[A]\nhead = kesto\nimage = broken.bin\n");
    kernelAdvance(1);
    ASSERT_NE(sensorInputsHead(MB_CHANNEL_A), nullptr);
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A)->eeprom()[0], 0);
    // Only the image key goes away. The head has to get its built image back even though its kind
    // and connector are unchanged.
    write("[A]\nhead = kesto\n");
    kernelAdvance(1);
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A)->eeprom()[0], sensorImageWrite(simKestoSensor())[0]);
}

// A task that the sensor-change interrupt of a replug wakes asks for the
// inputs while the task that read the file is still in the plug; the
// reader must not wait for ever on the file's lock held by a task that
// waits for the CPU.
TEST_F(SensorsConfTest, ATaskWokenByAReplugReadsTheInputs) {
    // These are static because the interrupt handler and the task bodies are lambdas without
    // captures, passed as plain function pointers.
    static SEM_ID woken;
    static int reads;
    woken = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    reads = 0;
    // The handler reads the status until it is 0, so no cause stays pending, and leaves the rest
    // to the task through the semaphore.
    extIrqConnect(EXT_IRQ_MOTHERBOARD_FPGA, [](long) {
        while (busRead16(MB_WINDOW + INT_STATUS) != 0) {}
        semGive(woken);
    }, 0);
    busWrite16(MB_HOST_FPGA + 0x0A, 0x0004);
    busWrite16(MB_HOST_FPGA + 0x06, 0x0004);
    wr(INT_STATUS, MB_INT_SENSOR_A);
    // Lower numbers run first, so at priority 10 this task takes the CPU from the one at 200 as
    // soon as the semaphore is given.
    taskSpawn("tReader", 10, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            semTake(woken, WAIT_FOREVER);
            // This is the call under test: it is made while the task that is plugging or
            // unplugging the head has been stopped part of the way through.
            sensorInputsHead(MB_CHANNEL_A);
            ++reads;
        }
        return 0;
    });
    kernelAdvance(1);
    // One read shows that the interrupt, the semaphore and the task work together before the
    // contested case is tried.
    ASSERT_EQ(reads, 1) << "the default kesto plugged";
    write("[A]\nhead = none\n");
    // The low priority is essential: the unplug's interrupt wakes the reader in the middle of
    // sensorInputsService(). With a priority above the reader's, the service would finish first
    // and nothing would be contested.
    taskSpawn("tRereads", 200, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        sensorInputsService();
        return 0;
    });
    kernelRunUntilIdle();
    // The count reaches 2 only if the reader came back from its call; a reader stuck on the lock
    // would leave it at 1.
    EXPECT_EQ(reads, 2) << "unplugged";
    EXPECT_EQ(sensorInputsHead(MB_CHANNEL_A), nullptr);
}

}  // namespace

namespace {

// The heads' factory items are the state vector's defaults of the cal offset
// and zero items at each family's sensor type.
TEST(SensorHeadFactoryItems, AreTheStateVectorsDefaults) {
    std::ifstream tsv(sourceDir() + "/src/vrex_tabs/data/istate/variables.tsv");
    ASSERT_TRUE(tsv.good());
    std::map<std::string, std::vector<long long>> items;
    std::string line;
    // Each line is split at its tabs, and the sixth field holds the values separated by blanks.
    // Extraction stops at the first text that is not a whole number, so a heading or a text item
    // adds nothing.
    while (std::getline(tsv, line)) {
        std::istringstream fields(line);
        std::string id, group, name, type, count, values;
        std::getline(fields, id, '\t');
        std::getline(fields, group, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, type, '\t');
        std::getline(fields, count, '\t');
        std::getline(fields, values, '\t');
        std::istringstream v(values);
        for (long long x; v >> x;) items[name].push_back(x);
    }
    // A name that is not in the file gives an empty list, which the size checks below catch for
    // the cal offsets before they are indexed. References into a std::map stay valid while later
    // lookups insert entries.
    const auto& cal = items["sensor_cal_offset_ChA"];
    const auto& lower = items["sensor_zero_lower_ChA"];
    const auto& upper = items["sensor_zero_upper_ChA"];
    const auto& third = items["Virna_cal_offset"];
    ASSERT_EQ(cal.size(), 11u);
    ASSERT_FALSE(third.empty());
    // The sensor types serve as indices into the ChA lists, which hold one value per type.
    enum { KESTO = 5, VIRNA = 6, WEXEL = 7, DORRIT = 8, SOLBAN = 9 };
    const struct {
        SensorDescription d;
        int type;
        long long lowerCal;   // the lower range's item: the third path's for virna and solban
    } cases[] = {{simKestoSensor(), KESTO, cal[KESTO]},   {simVirnaSensor(), VIRNA, third[0]},
                 {simSolbanSensor(false), SOLBAN, third[0]}, {simWexelSensor(), WEXEL, cal[WEXEL]},
                 {simDorritSensor(), DORRIT, cal[DORRIT]}};
    for (const auto& c : cases) {
        // Index 0 is the lower range and index 1 the upper, for cal offsets and zeros alike.
        EXPECT_EQ(c.d.factoryCalOffset[0], c.lowerCal) << c.d.model;
        EXPECT_EQ(c.d.factoryCalOffset[1], cal[c.type]) << c.d.model;
        EXPECT_EQ(c.d.factoryZero[0], lower[c.type]) << c.d.model;
        EXPECT_EQ(c.d.factoryZero[1], upper[c.type]) << c.d.model;
    }
    // 622X heads (types A..X, index 0; their range is the lower one): the
    // lower range's zero, seen with no input.
    EXPECT_EQ(cal[0], 719036886);
    // The head is built directly, with no board or kernel, because detectorValue() needs only the
    // head and its input.
    SimSensorHead head(SimHeadKind::A622x, MB_FRONT_CONNECTOR);
    SimHeadInput none;
    none.source = SimHeadInput::Source::None;
    head.setInput(none);
    // With no source the detector value is the zero alone, turned from Q31 into a fraction by
    // dividing by 2^31.
    EXPECT_DOUBLE_EQ(head.detectorValue(), lower[0] / 2147483648.0);
}

}  // namespace
