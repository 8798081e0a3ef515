// Channel A's CW pipeline on the virtual clock: a simulated kesto head on
// the motherboard, its chops through the CW processing, the channel task
// measuring at every result and publishing watts.  The record is set up as
// a connection leaves it (EEPROM image read, V2P tables built, the family's
// factory cal offset and zeros, the temperature tables at the head's
// temperature, the lower range).  Noise is off.
#pragma once

#include <cmath>

#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "platform/sensor_inputs.h"
#include "qzl/core/int64.h"
#include "src/drivers/PhilipsPCF8574I2CDrv.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

inline double dBmOf(double watts) { return 10.0 * std::log10(watts) + 30.0; }

class KestoPipelineFixture : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        sensorInputsInstall(false);
        input_.head = "kesto";
        input_.input.hertz = 50e6;
        input_.input.dBm = -10;
        sensorInputsSet(MB_CHANNEL_A, input_);
        setBool(IST_sense_average_count_auto, 0, false);   // a fixed length of four
        startTask(0);
        connect();
    }
    void TearDown() override {
        sensorInputsRemove();
        ChannelFixture::TearDown();
    }
    struct sensor* s() { return ab[0]->sensor; }


    void connect() {
        sensorInstantiate(ab[0], sensor_t{T_SERIES, KESTO, STD, 1}, FRONT);
        InitEeprom(&s()->eeprom, &s()->eepromLink, ab[0]->path->reader.io());
        ab[0]->path->reader.InitSensorEpromReader(&s()->eeprom);
        inTask([&] { s()->readEeprom(s()); });
        V2P_TABLE_t& t = s()->eepromRamImage.formatDependent.format123.V2P_table;
        const SensorDescription d = simKestoSensor();
        const double c = d.factoryCalOffset[0];
        t.cal_offset = static_cast<uint32_t>(c * t.V2P_adc_adjust + 0.5);
        t.gain_ratio_times_cal_offset = dtoint64(c * (t.V2P_adc_adjust * t.gain_ratio) + 0.5);
        s()->zero_lower_range = d.factoryZero[0];
        s()->zero_upper_range = d.factoryZero[1];
        s()->chop_freq = 440;
        s()->eepromRamImage.misc.removableAttenuatorOffset_lin = 1.0;   // the family's default: no attenuator
        s()->sensorControl->latchCtrl->setLatchDevice(PCF8574A);
        inTask([&] {
            s()->sensorControl->initSensorLatch(SENS_LATCH_KESTO_INIT);
            s()->sensorControl->checkAndCalibrateTempADC();
            s()->sensorControl->readTemperature();
        });
        s()->updateTCTable(s());
        s()->range = RANGE_UPPER;
        ab[0]->path->SetMeterMode(CW_MODE);
        cwStuff->rangeCalCoord()->determineRangeCalConnect(false);   // the CW input is the head's
        ab[0]->path->CWSetChopRate(T_SERIES_CHOP);
        ab[0]->path->CWSetChopRate(START_CHOP);
        inTask([&] { ab[0]->changeSensorRange(RANGE_LOWER); });
        ab[0]->setMeasSpeed(CW_NORMAL_X1);
        ab[0]->channel_init_mode = CONTINUOUS_MODE;
        ab[0]->reconfigMeasInterrupt();
    }

    void setInput(double dBm, double hertz = 50e6) {
        input_.input.dBm = dBm;
        input_.input.hertz = hertz;
        sensorInputsSet(MB_CHANNEL_A, input_);
    }
    // The channel's published average after `ticks` of measuring.
    double publishedAfter(int ticks) {
        kernelAdvance(ticks);
        return ab[0]->cwMeas.cwData.average;
    }

    SimChannelInput input_;
};
