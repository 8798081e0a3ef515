// Sensor detection of one channel: the identification voltage searched band
// by band with the connector's threshold DAC, the re-arm, and the channel's
// sensor-change interrupt.
#pragma once

#include <cstdint>

#include "src/hardware/framework/address_handle.h"
#include "include/channel.h"

extern const uint32_t sensor_detect_low_levels[7];
extern const uint32_t sensor_detect_high_levels[7];

class MotherboardSensorCtrl {
public:
    MotherboardSensorCtrl(channel_t channel, AddressHandle* changeIntCtrl);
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
