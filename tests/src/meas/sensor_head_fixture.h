// Channels A and B (ChannelFixture) with a T-Series head plugged into A
// whose latch acknowledges (or not) and whose calibration and temperature
// ADCs answer chosen words.  Latch bytes are read from the motherboard
// model's record of the sensor bus.
#pragma once

#include <functional>
#include <vector>

#include "channel_fixture.h"
#include "platform/motherboard.h"
#include "src/meas/sensor_control.h"

// ADC words of the board's converters for a fraction f (0 <= f < 0.5) of
// full scale: f x 2^29.
constexpr uint32_t adcWord(double f) { return static_cast<uint32_t>(f * 536870912.0); }

class TestHead : public MbSensorFrontEnd {
public:
    bool latchWrite(bool, uint8_t) override { return acks; }
    uint32_t calAdcWord() override { return calWord; }
    // The zero of the temperature ADC is on while the meter latch's
    // active-low zero bit (bit 5) is clear.
    uint32_t tempAdcWord() override { return zeroOn ? zeroWord : tempWord; }
    void outputsChanged(const MbChannelOutputs& o) override { zeroOn = (o.meterLatch & 0x20) == 0; }

    bool acks = true;
    uint32_t calWord = 0, tempWord = 0, zeroWord = 0;
    bool zeroOn = false;
};

class SensorHeadFixture : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        motherboardPlug(MB_CHANNEL_A, &head);
        motherboardClearI2c(MB_CHANNEL_A);
    }
    void TearDown() override {
        motherboardPlug(MB_CHANNEL_A, nullptr);
        ChannelFixture::TearDown();
    }
    struct sensor* record() { return ab[0]->sensor; }
    SensorControl* control() { return ab[0]->sensor->sensorControl; }
    void family(sensor_type_t type) { record()->setType(record(), T_SERIES, type, STD); }

    // The latch bytes written on channel A's sensor bus since the last call.
    static std::vector<int> latchBytes() {
        std::vector<int> bytes;
        for (const I2cTransfer& t : motherboardI2c(MB_CHANNEL_A).transfers)
            if ((t.addr == 0x40 || t.addr == 0x70) && t.data.size() == 1) bytes.push_back(t.data[0]);
        motherboardClearI2c(MB_CHANNEL_A);
        return bytes;
    }


    TestHead head;
};
