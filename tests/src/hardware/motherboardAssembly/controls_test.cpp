// The motherboard's controls on the simulated motherboard: register traces
// of the clock, ADC, DAC, trigger, CW and peak operations, the clock's
// record, the ADC scaling and the sensor detection search.
#include <cmath>
#include <ctime>
#include <vector>

#include "motherboard_fixture.h"
#include "src/scpi/scpi_utils.h"
#include "tests/support/scoped_global.h"

namespace {

using ControlsTest = MotherboardFixture;

// ---- real-time clock ------------------------------------------------------------------

TEST_F(ControlsTest, ClockWriteWords) {
    struct Case {
        uint32_t day, date, month, year, sec, min, hour;
        // Values go out as BCD with the bits of each digit group reversed. Second 30 is 0x30,
        // reversed 0x0C; minute 45 is 0x45, reversed 0xA2; together they form 0x0CA2. The second
        // word holds hour, weekday and the date's ones, the third the date's tens, the month and
        // the year's ones, the fourth the year's tens.
        std::vector<BusAccess> words;
    } cases[] = {
        {3, 25, 12, 9, 30, 45, 13, {w16(0, 0x0CA2), w16(2, 0xC8CA), w16(4, 0x4489), w16(6, 0x0000)}},
        {7, 31, 12, 99, 59, 59, 23, {w16(0, 0x9A9A), w16(2, 0xC4E8), w16(4, 0xC489), w16(6, 0x0900)}},
        {3, 25, 12, 9, 60, 45, 13, {w16(0, 0x00A2), w16(2, 0xC8CA), w16(4, 0x4489), w16(6, 0x0000)}},   // sec 60
        {3, 0, 12, 9, 30, 45, 13, {w16(0, 0x0CA2), w16(4, 0x0489), w16(6, 0x0000)}},                    // date 0
        {3, 25, 12, 100, 30, 45, 13, {w16(0, 0x0CA2), w16(2, 0xC8CA)}},                                 // year 100
    };
    MotherboardRTCCtrl* rtc = mb->GetRTCCtrlHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << "." << c.month << "." << c.year << " " << c.sec);
        // SetRTC returns true for values out of range as well. Second 60 goes out as 0, date 0
        // drops the write to offset 2, and year 100 drops those to offsets 4 and 6, while the
        // remaining fields are still written.
        auto t = trace([&] { EXPECT_TRUE(rtc->SetRTC(c.day, c.date, c.month, c.year, c.sec, c.min, c.hour)); });
        EXPECT_EQ(writes(t), c.words);
    }
}

TEST_F(ControlsTest, ClockReadWordsDecode) {
    struct Case {
        // The same layout as on writing except for the last word: the tens of the year are read
        // from the top four bits, so year 99 is 0x9000 here but 0x0900 when written.
        uint16_t r[4];
        uint32_t day, date, month, year, sec, min, hour;
    } cases[] = {
        {{0x0CA2, 0xC8CA, 0x4489, 0x0000}, 3, 25, 12, 9, 30, 45, 13},
        {{0x9A9A, 0xC4E8, 0xC489, 0x9000}, 7, 31, 12, 99, 59, 59, 23},
        {{0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0},
    };
    // Plain memory laid over the read registers lets the test choose the words the clock seems to
    // deliver.
    BusRam words(8);
    ASSERT_TRUE(busMap(MB_WINDOW + mbreg::RTC_READ0, 8, &words));
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) busWrite16(MB_WINDOW + mbreg::RTC_READ0 + 2 * i, c.r[i]);
        uint32_t v[7];
        ASSERT_TRUE(mb->GetRTCCtrlHandle()->GetRTC(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
        EXPECT_EQ(std::vector<uint32_t>(v, v + 7),
                  (std::vector<uint32_t>{c.day, c.date, c.month, c.year, c.sec, c.min, c.hour}));
    }
    // words is a local variable, so the bus has to forget it before the test ends.
    busUnmap(&words);
}

// Written to the board's clock and read back from it.  The board's clock
// follows the host's, so the seconds go on by as many as passed between the
// set and the read (a loaded machine may hold the test for a while).
TEST_F(ControlsTest, ClockSetOnTheBoardReadsBack) {
    MotherboardRTCCtrl* rtc = mb->GetRTCCtrlHandle();
    const std::time_t before = std::time(nullptr);
    // The last minute of the year 99, where a carry would change every field at once. Starting at
    // second 10 leaves 50 seconds before that happens.
    ASSERT_TRUE(rtc->SetRTC(7, 31, 12, 99, 10, 59, 23));
    uint32_t v[7];
    ASSERT_TRUE(rtc->GetRTC(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
    const auto passed = static_cast<uint32_t>(std::time(nullptr) - before);
    EXPECT_EQ(std::vector<uint32_t>(v, v + 4), (std::vector<uint32_t>{7, 31, 12, 99}));
    // Second 10 plus 48 is still 58, so below this limit the minute cannot have turned and the
    // exact checks of minute and hour hold.
    ASSERT_LT(passed, 49u) << "held too long to read the seconds back";
    // The subtraction is unsigned: a second below 10 wraps to a huge number and fails as well. The
    // extra 1 covers the fractions of a second that std::time cuts off.
    EXPECT_LE(v[4] - 10, passed + 1);
    EXPECT_EQ(v[5], 59u);
    EXPECT_EQ(v[6], 23u);
}

TEST_F(ControlsTest, BcdConversions) {
    EXPECT_EQ(MotherboardRTCCtrl::Bcd2Bin(0x59), 59);
    EXPECT_EQ(MotherboardRTCCtrl::Bin2Bcd(59), 0x59);
    // Digits are not checked: 0x1F counts as 1 * 10 + 15.
    EXPECT_EQ(MotherboardRTCCtrl::Bcd2Bin(0x1F), 25);
    // One function reverses all eight bits, the other just four, as needed for a single BCD digit.
    EXPECT_EQ(MotherboardRTCCtrl::bitReverse(0x30), 0x0Cu);
    EXPECT_EQ(MotherboardRTCCtrl::bit4Reverse(0x3), 0xCu);
}

// ---- housekeeping ADC -------------------------------------------------------------------

TEST_F(ControlsTest, HousekeepingConversionAndScaling) {
    struct Case {
        MotherboardADCCtrl::ADCChannel channel;
        uint16_t raw;
        // The converter spans 2.5 V in 65536 steps, so 0x8000 is 1.25 V at its input. The
        // channel's factor follows: times 4.4 gives 5.5, times 7.8 gives 9.75. 0xFFFF stays one
        // step short of 2.5. The negative supplies also have an offset, so a raw 0 is not 0 V.
        double volts;
    } cases[] = {
        {MotherboardADCCtrl::Plus5_VOLT, 0x8000, 5.5},
        {MotherboardADCCtrl::Minus5_VOLT, 0, -11.22},      // as on a revision 1 board
        {MotherboardADCCtrl::Minus12_VOLT, 0, -22.44},
        {MotherboardADCCtrl::Plus1Pt2_VOLT, 0xFFFF, 2.4999619},
        {MotherboardADCCtrl::Plus3Pt3_VOLT, 0x8000, 2.5},
        {MotherboardADCCtrl::Plus12_VOLT, 0x8000, 9.75},
        {MotherboardADCCtrl::REF_TP1, 0x8000, (1.25 - 1.263) * 9.5},
        {MotherboardADCCtrl::BAT_MONITOR, 0x8000, 3.75},
    };
    // The converters' results; a conversion start (a write) leaves them.
    struct Results : BusDevice {
        // One word for each of the 14 channels: the mapped window is 0x1C bytes long, and a byte
        // offset halved is the channel number.
        uint16_t raw[14] = {};
        uint32_t read(uint32_t off, int) override { return raw[off / 2]; }
        void write(uint32_t, int, uint32_t) override {}
    } adc;
    // No registered board (one another test left would bring its revision).
    ScopedGlobal unregistered(hwManager, nullptr);
    ASSERT_TRUE(busMap(MB_WINDOW + mbreg::ADC_FIRST, 0x1C, &adc));
    for (const Case& c : cases) {
        uint32_t addr = MB_WINDOW + mbreg::ADC_FIRST + 2 * c.channel;
        adc.raw[c.channel] = c.raw;
        float v = 0;
        auto t = trace([&] { v = mb->GetADCCtrlHandle()->getTestADC(c.channel); });
        EXPECT_NEAR(v, c.volts, 1e-5) << c.channel;
        // A measurement is two writes of 0 to the channel's own register and then one read. The
        // read must come last, since it fetches the result of the conversion.
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[0], (BusAccess{addr, 2, 0, true, false}));
        EXPECT_EQ(t[1], (BusAccess{addr, 2, 0, true, false}));
        EXPECT_FALSE(t[2].write);
    }
    busUnmap(&adc);
}

TEST_F(ControlsTest, CwAdcEnableRunsTheSetUpSequenceOnly) {
    MotherboardADCCtrl* adc = mb->GetADCCtrlHandle();
    // Bits 2 and 3 of register 0x32 are dropped one after the other and then set again in the same
    // order: 0x1E, 0x1A, 0x12, 0x16, 0x1E. The serial words follow after that.
    auto on = writes(trace([&] { adc->cwEnable(true); }));
    std::vector<BusAccess> expected = {w16(0x32, 0x001E), w16(0x32, 0x001A), w16(0x32, 0x0012),
                                       w16(0x32, 0x0016), w16(0x32, 0x001E)};
    // Each word goes to both data registers, 0xD4 and 0xD6, before the single write to 0xD2 that
    // follows it.
    for (uint16_t word : {0x0100, 0x1044, 0x2030}) {
        expected.push_back(w16(0xD4, word));
        expected.push_back(w16(0xD6, word));
        expected.push_back(w16(0xD2, 1));
    }
    EXPECT_EQ(on, expected);
    // Switching off clears bit 4 alone, from 0x1E to 0x0E, and does not repeat the set-up.
    EXPECT_EQ(writes(trace([&] { adc->cwEnable(false); })), (std::vector<BusAccess>{w16(0x32, 0x000E)}));
}

// ---- DAC and trigger ----------------------------------------------------------------------

TEST_F(ControlsTest, DacOperations) {
    struct Case {
        const char* name;
        void (*op)(MotherboardDACCtrl&);
        // Register 0xD0 is written whole from a record of its bits. That is why attenuator B goes
        // out as 0x0041 after the enable has set 0x0001. The sensor A output works inverted: on
        // clears 0x0080 and off sets it. The trigger level is moved up four bits, from 0xFF to
        // 0x0FF0.
        std::vector<BusAccess> writes;
    } cases[] = {
        {"trigger level", [](MotherboardDACCtrl& d) { d.setTrigInLevel(0xFF); }, {w16(0x128, 0x0FF0)}},
        {"sensor A output on", [](MotherboardDACCtrl& d) { d.rangeCalOutpSensCHAEnable(true); }, {w16(0xD0, 0x0000)}},
        {"sensor A output off", [](MotherboardDACCtrl& d) { d.rangeCalOutpSensCHAEnable(false); }, {w16(0xD0, 0x0080)}},
        {"chop source C", [](MotherboardDACCtrl& d) { d.rangeCalChopSource(CHANNEL_C); }, {w16(0xD0, 0x0000)}},
        {"chop source B", [](MotherboardDACCtrl& d) { d.rangeCalChopSource(CHANNEL_B); }, {w16(0xD0, 0x0002)}},
        {"enable, then attenuator B",
         [](MotherboardDACCtrl& d) {
             d.rangeCalEnable(true);
             d.rangeCalInputAttenCHBEnable(true);
         },
         {w16(0xD0, 0x0001), w16(0xD0, 0x0041)}},
        {"data words",
         [](MotherboardDACCtrl& d) {
             d.rangeCalSetDACMsbPosData(0x1234);
             d.rangeCalSetDACLsbPosData(0x5678);
             d.rangeCalSetDACMsbNegData(0xEDCB);
             d.rangeCalSetDACLsbNegData(0xA988);
             d.rangeCalSetDACCtrlData(0x0003);
             d.rangeCalStartStopDAC(true);
         },
         {w16(0x130, 0x1234), w16(0x132, 0x5678), w16(0x134, 0xEDCB), w16(0x136, 0xA988), w16(0x138, 0x0003),
          w16(0x13A, 0x0001)}},
    };
    for (const Case& c : cases) {
        // A control lives for the whole run (it never frees its registers).
        auto* dac = new MotherboardDACCtrl();
        keptObjects().push_back(dac);
        // The control is built outside the trace, so the list holds the writes of the operation
        // alone. A new object per case also starts with a clear record of 0xD0; otherwise the
        // 0x0080 of one case would show up in the next.
        EXPECT_EQ(writes(trace([&] { c.op(*dac); })), c.writes) << c.name;
    }
}

TEST_F(ControlsTest, TriggerRouting) {
    using T = MotherboardTriggerControl;
    std::vector<BusAccess> built;
    T* trig = nullptr;
    // The constructor runs inside the trace because its writes are what is checked. Each setting
    // is added to the register in a write of its own: INT1 digital is code 5 in bits 7 to 9, so
    // 0x280 joins 0x0044 to give 0x02C4.
    built = writes(trace([&] { trig = new T(MB_WINDOW); }));
    keptObjects().push_back(trig);
    // Output all 0s, 50 ohms, pulse, INT1 digital (5), MAD external (0), chop sync.
    EXPECT_EQ(built, (std::vector<BusAccess>{w16(0xBE, 0x0004), w16(0xBE, 0x0044), w16(0xBE, 0x0444),
                                             w16(0xBE, 0x0044), w16(0xBE, 0x02C4), w16(0xBE, 0x02C4),
                                             w16(0x1D4, 0x0010)}));
    struct Case {
        // An unknown selection such as 9 falls back to INT1 digital, code 5, and is read back as
        // that.
        Qzl_GenericEnum select;
        uint16_t code;
        Qzl_GenericEnum readBack;
    } selects[] = {{T::EXT_IN, 0, T::EXT_IN},           {T::INT1_ANALOG, 1, T::INT1_ANALOG},
                   {T::INT2_ANALOG, 2, T::INT2_ANALOG}, {T::INT1_DIGITAL, 5, T::INT1_DIGITAL},
                   {T::INT2_DIGITAL, 6, T::INT2_DIGITAL}, {9, 5, T::INT1_DIGITAL}};
    for (const Case& c : selects) {
        trig->trigSelect(c.select);
        EXPECT_EQ((busRead16(MB_WINDOW + 0xBE) >> 7) & 7, c.code) << c.select;
        EXPECT_EQ(trig->getTrigSelect(), c.readBack) << c.select;
    }
    trig->MADTrigInSelect(T::EXTernal);
    EXPECT_EQ(trig->getMADTrigInSelect(), T::EXTernal);
    trig->MADTrigInSelect(T::INTernal2);
    EXPECT_EQ(trig->getMADTrigInSelect(), T::INTernal2);
    trig->trigOutSelect(7);
    // The output selection is reduced to one bit, so 7 is read back as 1.
    EXPECT_EQ(trig->getTrigOutSelect(), 1);
    trig->calDacTrigDacSel(0);
    uint16_t zero = busRead16(MB_WINDOW + 0xBE);
    trig->calDacTrigDacSel(1);
    // Selecting DAC 0 or 1 leaves the same word in the routing register.
    EXPECT_EQ(busRead16(MB_WINDOW + 0xBE), zero);
    // One call gives a full pulse: bit 3 goes up and comes down again, and 0x0010 is left as the
    // constructor set it.
    EXPECT_EQ(writes(trace([&] { trig->toggleTrigOut(); })),
              (std::vector<BusAccess>{w16(0x1D4, 0x0018), w16(0x1D4, 0x0010)}));
    motherboardSetTriggerStatus(true);
    EXPECT_EQ(trig->getCWTrigStatus(), 1);
}

// ---- CW path ------------------------------------------------------------------------------

TEST_F(ControlsTest, CwPathBits) {
    MotherboardCWCtrl* cw = mb->GetChannelACWCtrlHandle();
    // Both switches work inverted: on clears the bit and off sets it. They share register 0x4C, so
    // bit 0, left set by the auto-zero, is still there when the range calibration input adds bit 2
    // to make 0x0005.
    EXPECT_EQ(writes(trace([&] { cw->enableAutoZero(true); })), (std::vector<BusAccess>{w16(0x4C, 0x0000)}));
    EXPECT_EQ(writes(trace([&] { cw->enableAutoZero(false); })), (std::vector<BusAccess>{w16(0x4C, 0x0001)}));
    EXPECT_EQ(writes(trace([&] { cw->rangeCalInput(true); })), (std::vector<BusAccess>{w16(0x4C, 0x0001)}));
    EXPECT_EQ(writes(trace([&] { cw->rangeCalInput(false); })), (std::vector<BusAccess>{w16(0x4C, 0x0005)}));
    // The two test paths put bits 0 and 1 into register 0x66. Each DAC command then adds a bit of
    // its own to that 3: 4, 8 or 0x10. None of these bits appears in the following write, so the
    // commands are not kept in the record.
    cw->enableChannelATestPath(1);
    cw->enableChannelBTestPath(1);
    EXPECT_EQ(writes(trace([&] {
                  cw->loadDAC();
                  cw->resetDAC2Zero();
                  cw->setDAC2MidScale();
              })),
              (std::vector<BusAccess>{w16(0x66, 0x0007), w16(0x66, 0x000B), w16(0x66, 0x0013)}));
    auto upper = writes(trace([&] { cw->setMbWexelRanging(RANGE_UPPER); }));
    // A range outside the known ones produces the same writes as the upper range.
    auto odd = writes(trace([&] { cw->setMbWexelRanging(sensor_range_t(7)); }));
    EXPECT_EQ(upper, odd);
    EXPECT_FALSE(cw->getWexelAutoRangeEnabled());
    cw->setMbWexelRanging(RANGE_AUTO);
    EXPECT_TRUE(cw->getWexelAutoRangeEnabled());
    motherboardSetOverload(MB_CHANNEL_A, true);
    EXPECT_TRUE(cw->cwADCOverload());
    motherboardSetOverload(MB_CHANNEL_A, false);
    EXPECT_FALSE(cw->cwADCOverload());
    uint32_t low = 0, high = 0;
    // The measurement is read as two 32-bit words, the one at 0x54 before the one at 0x58.
    auto reads = trace([&] { cw->readCWMeas(&low, &high); });
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].addr, MB_WINDOW + 0x54);
    EXPECT_EQ(reads[1].addr, MB_WINDOW + 0x58);
    EXPECT_EQ(reads[0].width, 4);
}

// Under an old model's language the chopper and its interrupt keep running,
// except while a sensor's I2C link is switched on.
TEST_F(ControlsTest, ChopperUnderEmulation) {
    MotherboardCWCtrl* cw = mb->GetChannelBCWCtrlHandle();
    struct Case {
        bool emulation;
        int32_t i2c;
        // Expected state after both have been switched on and then off again. A 1 means that the
        // off was ignored. The last case comes after one that leaves both running, so it also
        // shows that they can still be stopped.
        uint16_t chopper, interrupt;
    } cases[] = {{false, 0, 0, 0}, {true, 0, 1, 1}, {true, 1, 0, 0}};
    for (const Case& c : cases) {
        languageState().F652_OK = c.emulation;
        FEnableSensorI2C = c.i2c;
        cw->chopperEnable(true);
        cw->chopperInterruptEnable(true);
        cw->chopperEnable(false);
        cw->chopperInterruptEnable(false);
        EXPECT_EQ(motherboardOutputs(MB_CHANNEL_B).chopperCtrl & 1, c.chopper);
        // Bit 2 of the returned interrupt mask belongs to the chopper of channel B.
        EXPECT_EQ((mb->ConfigureInterruptPin(0) >> 2) & 1, c.interrupt);
    }
    // Both are global, so they are put back for the tests that run later in the same program.
    languageState().F652_OK = false;
    FEnableSensorI2C = 0;
}

// ---- peak path -------------------------------------------------------------------------------

TEST_F(ControlsTest, AdcWordConversion) {
    EXPECT_EQ(convertADCtoFixedPoint(0x0000, 0x3000), 0x40000000);
    EXPECT_EQ(static_cast<uint32_t>(convertADCtoFixedPoint(0x0000, 0x1000)), 0xC0000000u);
    // The first argument is the lower half of the word: 0x0FFF and 0xFFFF join to 0x0FFFFFFF, and
    // moving that up two bits gives 0x3FFFFFFC.
    EXPECT_EQ(convertADCtoFixedPoint(0xFFFF, 0x0FFF), 0x3FFFFFFC);
    // The fixed-point value is a signed fraction of 2^31, so 0x40000000 is one half. Without its
    // seven lowest bits 24 are left, which a float can hold exactly.
    EXPECT_EQ(fpToFloat(0x40000000), 0.5f);
    EXPECT_EQ(fpToFloat(0), 0.0f);
    EXPECT_EQ(fpToFloat(static_cast<int32_t>(0xC0000000)), -0.5f);
    EXPECT_EQ(fpToFloat(0x4000007F), 0.5f) << "the seven lowest bits are dropped";
}

TEST_F(ControlsTest, PeakLatchAndDacs) {
    MotherboardPeakCtrl* peak = mb->GetChannelAPeakCtrlHandle();
    peak->setMeterLatch(0);
    peak->calDacConnect(true);
    peak->zeroTempADCMeter(true);
    peak->sensPwrLatch(true);
    // Three functions were switched on and the latch is still 0: for these, on means a cleared
    // bit. Mains rejection and zeroing are the other way round and set 0x01 and 0x80.
    EXPECT_EQ(peak->getMeterLatch(), 0);
    peak->mainsRejectLatch(true);
    peak->zeroMeter(true);
    EXPECT_EQ(peak->getMeterLatch(), 0x81);
    // The value kept in the object and the one that reached the hardware must agree.
    EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).meterLatch, 0x81);
    struct Route {
        MotherboardCALRoute route;
        uint16_t latch;
    } routes[] = {{MB_DISABLE_CAL, 0x0B}, {MB_DO_ZERO, 0x8B}, {MB_CAL_METER, 0x81},
                  {MB_CAL_SENSOR_NZ, 0x0F}, {MB_CAL_SENSOR_Z, 0x8F}, {MotherboardCALRoute(5), 0x8F}};
    // The 0x01 of the mains rejection has to survive every route. The latch is not reset between
    // the routes, so each must also clear bits left by the one before, as from 0x8B to 0x81. The
    // unknown route ends at the same 0x8F as its predecessor.
    peak->setMeterLatch(0x01);
    for (const Route& r : routes) {
        peak->setCalDACRoute(r.route);
        EXPECT_EQ(peak->getMeterLatch(), r.latch) << r.route;
    }
    peak->setLowGainDAC(1234);
    EXPECT_EQ(peak->GetDACValue(LOW_GAIN_DAC), 1234);
    EXPECT_EQ(motherboardOutputs(MB_CHANNEL_A).lowGainDac, 1234);
    // An unknown DAC is answered with 65535 instead of an error.
    EXPECT_EQ(peak->GetDACValue(DAC_t(9)), 65535);
}

TEST_F(ControlsTest, CalibrationAdcReadsTheModelsWord) {
    struct Sensor : MbSensorFrontEnd {
        uint32_t calAdcWord() override { return 0x30000000; }   // +0.5 of full scale
        uint32_t tempAdcWord() override { return 0x10000000; }  // -0.5
    } sensor;
    motherboardPlug(MB_CHANNEL_B, &sensor);
    MotherboardPeakCtrl* peak = mb->GetChannelBPeakCtrlHandle();
    // The raw word 0x30000000 becomes 0x40000000 in fixed point and so 0.5, the same path that
    // AdcWordConversion checks step by step.
    EXPECT_EQ(peak->readCalADC(0), 0.5f);
    EXPECT_EQ(peak->readCalADC(4), 0.5f);
    EXPECT_EQ(peak->readTempADC(1), -0.5f);
    // sensor is a local variable, so it is unplugged before it goes out of scope.
    motherboardPlug(MB_CHANNEL_B, nullptr);
}

// ---- sensor detection ---------------------------------------------------------------------------

TEST_F(ControlsTest, SensorDetectionSearch) {
    struct Sensor : MbSensorFrontEnd {
        int front = MB_OPEN_CONNECTOR_LEVEL, rear = MB_OPEN_CONNECTOR_LEVEL;
        // The front and rear connectors have separate levels, so a case can plug a head into one
        // and leave the other open.
        int idLevel(int connector) const override { return connector == MB_REAR_CONNECTOR ? rear : front; }
    };
    struct Case {
        const char* name;
        int front, rear;
        panel_connector_t connector;
        sensor_series_t series;
        sensor_type_t type;
        // The search lowers the threshold through 1023, 966, 702, 453, 298, 170 and 56 until it
        // falls below the level, then goes back up one step. A level of 600 is passed at 453, so
        // 702 is left. At 30 even 56 stays above it, and there is no step back. Front thresholds
        // go to 0x40, rear ones to 0x42.
        std::vector<BusAccess> thresholds;
    } cases[] = {
        {"no sensor", MB_OPEN_CONNECTOR_LEVEL, MB_OPEN_CONNECTOR_LEVEL, FP_CONNECTOR, NO_SENSOR, NOT_KNOWN,
         {w16(0x40, 1023), w16(0x40, 966), w16(0x40, 1023)}},
        {"between 453 and 702", 600, MB_OPEN_CONNECTOR_LEVEL, FP_CONNECTOR, QV622X, D_TYPE,
         {w16(0x40, 1023), w16(0x40, 966), w16(0x40, 702), w16(0x40, 453), w16(0x40, 702)}},
        {"below 56", 30, MB_OPEN_CONNECTOR_LEVEL, FP_CONNECTOR, QV622X, A_TYPE,
         {w16(0x40, 1023), w16(0x40, 966), w16(0x40, 702), w16(0x40, 453), w16(0x40, 298), w16(0x40, 170),
          w16(0x40, 56)}},
        {"rear only", MB_OPEN_CONNECTOR_LEVEL, 800, RP_CONNECTOR, T_SERIES, NOT_KNOWN,
         {w16(0x42, 1023), w16(0x42, 966), w16(0x42, 702), w16(0x42, 966)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sensor sensor;
        sensor.front = c.front;
        sensor.rear = c.rear;
        motherboardPlug(MB_CHANNEL_A, &sensor);
        MotherboardSensorCtrl* ctrl = mb->GetChannelASensorCtrlHandle();
        // Done before the trace, so that every case searches from the top and not from where the
        // last one stopped.
        ctrl->resetSensorDetect();
        sensor_t found{};
        auto t = trace([&] { found = ctrl->sensorDetect(c.connector); });
        EXPECT_EQ(found.series, c.series);
        EXPECT_EQ(found.type, c.type);
        EXPECT_EQ(found.subtype, STD);
        EXPECT_EQ(writes(t), c.thresholds);
        // The bus model would otherwise keep a pointer to a sensor that ends with this pass of the
        // loop.
        motherboardPlug(MB_CHANNEL_A, nullptr);
    }
}

// A head pulled since the last search: the open connector's level is
// already above the threshold that search left, and is still found.
TEST_F(ControlsTest, SensorDetectionFindsAPulledHead) {
    struct Sensor : MbSensorFrontEnd {
        int front = 800;
        int idLevel(int connector) const override {
            return connector == MB_REAR_CONNECTOR ? MB_OPEN_CONNECTOR_LEVEL : front;
        }
    } sensor;
    motherboardPlug(MB_CHANNEL_A, &sensor);
    MotherboardSensorCtrl* ctrl = mb->GetChannelASensorCtrlHandle();
    ctrl->resetSensorDetect();
    EXPECT_EQ(ctrl->sensorDetect(FP_CONNECTOR).series, T_SERIES);
    // A level of 800 leaves the threshold at 966, and the open connector lies above that. There is
    // no resetSensorDetect in between, so the second search really begins from the threshold left
    // over.
    sensor.front = MB_OPEN_CONNECTOR_LEVEL;
    EXPECT_EQ(ctrl->sensorDetect(FP_CONNECTOR).series, NO_SENSOR);
    motherboardPlug(MB_CHANNEL_A, nullptr);
}

TEST_F(ControlsTest, SensorChangeInterruptOffAfterConstruction) {
    // Bits 3 and 4 of the interrupt mask must both be clear once the fixture has built the
    // motherboard, before anything has asked for sensor change interrupts.
    EXPECT_EQ(mb->ConfigureInterruptPin(0) & 0x18, 0);
}

}  // namespace
