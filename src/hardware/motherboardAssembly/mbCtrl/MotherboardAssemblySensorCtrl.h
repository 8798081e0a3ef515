// Sensor detection of one channel: the identification voltage searched band
// by band with the connector's threshold DAC, the re-arm, and the channel's
// sensor-change interrupt.
#pragma once

#include <cstdint>

#include "src/hardware/framework/address_handle.h"
#include "src/meas/channel.h"

enum panel_connector_t { FP_CONNECTOR = 0, RP_CONNECTOR = 1 };
enum sensor_series_t { QV622X = 0, T_SERIES = 1, Y_SERIES = 2, NO_SENSOR = 3 };
enum sensor_subtype_t { STD = 0, CFT = 1 };
struct sensor_t {
    sensor_series_t series;
    sensor_type_t type;
    sensor_subtype_t subtype;
    uint8_t eeprom_format;
};

extern const uint32_t sensor_detect_low_levels[7];
extern const uint32_t sensor_detect_high_levels[7];

class MotherboardSensorCtrl {
public:
    MotherboardSensorCtrl(channel_t channel, AddressHandle* changeIntCtrl, uint32_t blockOffset);
    void sensorChangeInterruptEnable(bool enable) { mbSet(changeIntCtrlAH, enable); }
    void resetSensorDetect();
    bool deltaBitSet(panel_connector_t connector);
    sensor_t sensorDetect(panel_connector_t connector);

private:
    static void mbSet(AddressHandle* h, bool on) { h->Write(uint16_t(on ? 1 : 0)); }

    Address *sensorStatusAddr, *frontPanelLevelDetectAddr, *rearPanelLevelDetectAddr;
    AddressHandle* changeIntCtrlAH;
    AddressHandle *sensorFPDeltaAH, *sensorRPDeltaAH, *frontPanelLevelDetectAH, *rearPanelLevelDetectAH;
};
