// The sensor head's latch and temperature control of channel A, through the
// real latch driver on the simulated sensor bus and the board's ADCs
// answering a test head's words.  Expected temperature values were computed
// apart with single-precision rounding (Python, struct 'f').
#include "sensor_head_fixture.h"
#include "tests/support/output_capture.h"

namespace {

class SensorControlTest : public SensorHeadFixture {};

TEST_F(SensorControlTest, EveryInstantiationInitialisesTheOneControlAndKeepsItsLock) {
    SensorControl* first = control();
    ASSERT_NE(first, nullptr);
    SEM_ID lock = first->semTempLock;
    ASSERT_NE(lock, nullptr);
    first->dummyDIAGTemp = 0.5f;
    first->tempADCmult = 3.0f;
    for (int i = 0; i < 50; ++i) sensorInstantiate(ab[0], sensor_t{T_SERIES, NOT_KNOWN, STD, 0}, FRONT);
    EXPECT_EQ(control(), first);
    EXPECT_EQ(first->semTempLock, lock) << "one lock however often the record is instantiated";
    EXPECT_EQ(first->dummyDIAGTemp, 0.0f);
    EXPECT_EQ(first->tempADCmult, 1.0f);
    EXPECT_EQ(first->refVoltage, 2.048f);
}

// A reader that comes after a re-initialisation still waits for the one
// that held the lock before it.
TEST_F(SensorControlTest, ReInitialisingDoesNotLetASecondReaderPastTheHolder) {
    static SEM_ID release;
    static SensorControl* sc;
    static bool readerDone;
    release = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    sc = control();
    readerDone = false;
    taskSpawn("tHolder", 120, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
        sc->tempLock();
        semTake(release, WAIT_FOREVER);
        sc->tempUnlock();
        return 0;
    });
    kernelRunUntilIdle();
    sensorInstantiate(ab[0], sensor_t{T_SERIES, NOT_KNOWN, STD, 0}, FRONT);
    taskSpawn("tReader", 120, 0, 20000, [](long, long, long, long, long, long, long, long, long, long) {
        sc->readTemperature();
        readerDone = true;
        return 0;
    });
    kernelRunUntilIdle();
    kernelAdvance(5);
    EXPECT_FALSE(readerDone) << "the reader got past a lock that is held";
    semGive(release);
    kernelRunUntilIdle();
    while (!readerDone) kernelAdvance(1);
}

TEST_F(SensorControlTest, SingleBitOperationsByFamily) {
    struct Case {
        const char* what;
        sensor_type_t family;
        int start;
        std::function<int(SensorControl*)> op;
        int result;
        std::vector<int> written;
    } cases[] = {
        {"DCCal on a dorrit head sets bits 1 then 6", DORRIT, 0x00, [](SensorControl* c) { return c->DCCal(true); }, 1,
         {0x02, 0x42}},
        {"DCCal on a wexel head", WEXEL, 0x00, [](SensorControl* c) { return c->DCCal(true); }, 0, {}},
        {"writeEnable on a Kesto head clears bit 4", KESTO, 0xFF, [](SensorControl* c) { return c->writeEnable(true); },
         1, {0xEF}},
        {"writeEnable off on a SOLBAN head sets bit 4", SOLBAN, 0x00,
         [](SensorControl* c) { return c->writeEnable(false); }, 1, {0x10}},
        {"writeEnable on a dorrit head clears bit 0", DORRIT, 0xFF, [](SensorControl* c) { return c->writeEnable(true); },
         1, {0xFE}},
        {"writeEnable on an unknown head", NOT_KNOWN, 0xFF, [](SensorControl* c) { return c->writeEnable(true); }, 0, {}},
        {"zeroTempADC on clears bit 7", DORRIT, 0xFF, [](SensorControl* c) { return c->zeroTempADC(true); }, 1, {0x7F}},
        {"VRefCheck, internalCal, invertEnable on a dorrit head", DORRIT, 0x00,
         [](SensorControl* c) { return c->VRefCheck(true) + c->internalCal(true) + c->invertEnable(true); }, 3,
         {0x04, 0x14, 0x1C}},
        {"VRefCheck, internalCal, invertEnable on a Kesto head", KESTO, 0x00,
         [](SensorControl* c) { return c->VRefCheck(true) + c->internalCal(true) + c->invertEnable(true); }, 0, {}},
        {"lower CW range on any family sets bit 2", VIRNA, 0x00,
         [](SensorControl* c) { return c->cwRangeSelect(RANGE_LOWER); }, 1, {0x04}},
        {"upper CW range clears bit 2", KESTO, 0xFF, [](SensorControl* c) { return c->cwRangeSelect(RANGE_UPPER); }, 1,
         {0xFB}},
        {"the enables rewrite the byte as it is", KESTO, 0x5A,
         [](SensorControl* c) {
             return c->tempZeroEnable(false) + c->internalZeroEnable(true) + c->internalCalEnable(false) +
                    c->ageSenseEnable(true);
         },
         4, {0x5A, 0x5A, 0x5A, 0x5A}},
        {"upwardsOf500MHz twice writes once", DORRIT, 0x00,
         [](SensorControl* c) { return c->upwardsOf500MHz(true) + c->upwardsOf500MHz(true); }, 1, {0x20}},
        {"upwardsOf500MHz on a Kesto head", KESTO, 0x00, [](SensorControl* c) { return c->upwardsOf500MHz(true); }, 0,
         {}},
    };
    for (const Case& c : cases) {
        sensorInstantiate(ab[0], sensor_t{T_SERIES, c.family, STD, 0}, FRONT);
        control()->sensorLatch = c.start;
        int result = 0;
        inTask([&] { result = c.op(control()); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(latchBytes(), c.written) << c.what;
    }
}

TEST_F(SensorControlTest, TheMeasuringSetUpCarriesTheAbove500MHzBitOfADorritHeadOnly) {
    struct Case {
        sensor_type_t family;
        bool upwards;
        std::vector<int> written;   // by upwardsOf500MHz(upwards), then the set-up
    } cases[] = {
        {DORRIT, true, {0x20, 0xA9}},
        {DORRIT, false, {0x89}},   // already off: nothing written
        {WEXEL, true, {0x89}},
        {KESTO, true, {0x89}},
    };
    for (const Case& c : cases) {
        sensorInstantiate(ab[0], sensor_t{T_SERIES, c.family, STD, 0}, FRONT);
        control()->sensorLatch = 0;
        inTask([&] {
            control()->upwardsOf500MHz(c.upwards);
            control()->initSensorLatch(SENS_LATCH_MAKE_MEAS);
        });
        EXPECT_EQ(latchBytes(), c.written) << "family " << c.family << " upwards " << c.upwards;
    }
    // Once set, the bit stays in the set-up until it is cleared.
    sensorInstantiate(ab[0], sensor_t{T_SERIES, DORRIT, STD, 0}, FRONT);
    control()->sensorLatch = 0;
    inTask([&] {
        control()->upwardsOf500MHz(true);
        control()->initSensorLatch(SENS_LATCH_ZEROING_ROUTINE);
        control()->initSensorLatch(SENS_LATCH_MAKE_MEAS);
        control()->upwardsOf500MHz(false);
        control()->initSensorLatch(SENS_LATCH_MAKE_MEAS);
    });
    EXPECT_EQ(latchBytes(), (std::vector<int>{0x20, 0xA9, 0xA9, 0x89, 0x89}));
}

TEST_F(SensorControlTest, ASetUpBeyondTheTableRewritesTheCurrentByte) {
    inTask([&] {
        control()->initSensorLatch(SENS_LATCH_WEXEL_PK_INIT);
        control()->initSensorLatch(static_cast<sensorLatchInitModes_t>(21));
    });
    EXPECT_EQ(latchBytes(), (std::vector<int>{0xFC, 0xFC}));
}

// The copy keeps a byte the head did not take, and the next single-bit
// operation writes it again; the driver answers with the last byte taken.
TEST_F(SensorControlTest, AFailedWriteIsLoggedReportedAndRetriedByTheNextBit) {
    family(KESTO);
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelDebug);
    bool ok = true;
    inTask([&] { ok = control()->setSensorLatch(0xA9); });
    head.acks = false;
    int bit = 1;
    inTask([&] { ok = control()->setSensorLatch(0x55); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(control()->sensorLatch, 0x55);
    EXPECT_NE(out.log().find("SensorLatch set FAILED\n"), std::string::npos);
    inTask([&] { bit = control()->cwRangeSelect(RANGE_LOWER); });
    EXPECT_EQ(bit, 0);
    uint8_t driver = 0;
    EXPECT_TRUE(control()->getSensorLatch(&driver));
    EXPECT_EQ(driver, 0xA9);
    head.acks = true;
    inTask([&] { bit = control()->cwRangeSelect(RANGE_UPPER); });
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(latchBytes(), (std::vector<int>{0xA9, 0x55, 0x55, 0x51}));
    EXPECT_TRUE(control()->getSensorLatch(&driver));
    EXPECT_EQ(driver, 0x51);
}

TEST_F(SensorControlTest, TheDiagnosticTemperatureBypassesTheADCAndItsCorrection) {
    family(KESTO);
    control()->tempADCZero = 0.25f;   // ignored by the override
    control()->tempADCmult = 2.0f;
    control()->dummyDIAGTemp = 0.5f;
    float* row = control()->sensorObj->eepromRamImage.formatDependent.format5.V2P_table.DCData[DZ_VTHERM_2_TEMP];
    row[0] = 20.0f, row[1] = 2.0f, row[2] = row[3] = 0.0f;   // 20 + 2 T degrees
    inTask([&] { control()->readTemperature(); });
    EXPECT_EQ(control()->temperatureVolts, 2.5f);
    EXPECT_EQ(control()->temperatureVTherm, 2.5f);
    EXPECT_EQ(control()->temperatureBrune, 39570);
    EXPECT_EQ(control()->temperatureDegrees, 25.0f) << "the VTHERM row at the thermistor voltage 2.5";
}

TEST_F(SensorControlTest, ReadingsFromTheThermistorADC) {
    struct Case {
        sensor_type_t family;
        float zero, mult;
        float volts, vtherm;
        int brune;
    } cases[] = {
        // Before any calibration the thermistor voltage is the raw one.
        {KESTO, 0.0f, 1.0f, 1.875f, 1.875f, 29677},
        {KESTO, 0.01953125f, 1.018034935f, 1.875f, 1.88893199f, 29677},
        // SOLBAN: the polynomial gain 0.490427196 at 1.875 V.
        {SOLBAN, 0.0f, 1.0f, 1.875f, 1.875f, 12052},
    };
    head.tempWord = adcWord(0.375);
    for (const Case& c : cases) {
        sensorInstantiate(ab[0], sensor_t{T_SERIES, c.family, STD, 0}, FRONT);
        control()->tempADCZero = c.zero;
        control()->tempADCmult = c.mult;
        inTask([&] { control()->readTemperature(); });
        EXPECT_EQ(control()->temperatureVolts, c.volts) << "family " << c.family;
        EXPECT_FLOAT_EQ(control()->temperatureVTherm, c.vtherm) << "family " << c.family;
        EXPECT_EQ(control()->temperatureBrune, c.brune) << "family " << c.family;
    }
}

TEST_F(SensorControlTest, CalibrationMeasuresPadReferenceAndZeroThenReturnsToMeasuring) {
    family(DORRIT);
    head.calWord = adcWord(0.125);
    head.tempWord = adcWord(13.0 / 32);
    head.zeroWord = adcWord(1.0 / 256);
    inTask([&] { control()->checkAndCalibrateTempADC(); });
    EXPECT_EQ(latchBytes(), (std::vector<int>{0xB9, 0xAD, 0x89}));
    EXPECT_FLOAT_EQ(control()->VPADcheck, 3.162499905f);
    EXPECT_EQ(control()->refVoltage, 2.03125f);
    EXPECT_EQ(control()->tempADCZero, 0.01953125f);
    EXPECT_FLOAT_EQ(control()->tempADCmult, 1.018034935f);
    EXPECT_GE(ab[0]->IIC_in_progress, 50) << "the temperature task keeps away";
    MbChannelOutputs o = motherboardOutputs(MB_CHANNEL_A);
    EXPECT_EQ(o.meterLatch & 0x8E, 0x0A) << "calibration route off: amp-n, cal-connect-n set; sens, zero clear";
    EXPECT_NE(o.meterLatch & 0x20, 0) << "temperature ADC zero off again";
    // The next reading uses the new zero and gain.
    head.tempWord = adcWord(0.375);
    inTask([&] { control()->readTemperature(); });
    EXPECT_FLOAT_EQ(control()->temperatureVTherm, 1.88893199f);
}

// A dead temperature ADC (reference and zero read alike) keeps the gain
// finite: the one of the last good calibration stays.
TEST_F(SensorControlTest, EqualReferenceAndZeroKeepTheGain) {
    family(DORRIT);
    control()->tempADCmult = 1.25f;
    head.tempWord = head.zeroWord = adcWord(0.25);
    inTask([&] { control()->checkAndCalibrateTempADC(); });
    EXPECT_EQ(control()->tempADCmult, 1.25f);
    inTask([&] { control()->readTemperature(); });
    EXPECT_EQ(control()->temperatureVTherm, 0.0f);   // (1.25 - 1.25) x 1.25
}

}  // namespace
