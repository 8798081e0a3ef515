#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblySensorCtrl.h"

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"

const uint32_t sensor_detect_low_levels[7] = {966, 702, 453, 298, 170, 56, 0};
const uint32_t sensor_detect_high_levels[7] = {1023, 966, 702, 453, 298, 170, 56};

namespace {
constexpr uint32_t THRESHOLD_WAIT_US = 20;
constexpr int SEARCH_BANDS = 6;
struct BandResult {
    sensor_series_t series;
    sensor_type_t type;
};
constexpr BandResult bandResults[SEARCH_BANDS] = {{NO_SENSOR, NOT_KNOWN}, {T_SERIES, NOT_KNOWN}, {QV622X, D_TYPE},
                                                  {QV622X, B_TYPE},       {QV622X, H_TYPE},      {QV622X, X_TYPE}};
}  // namespace

// The thresholds of both channels lie together: A front, A rear, B front, B rear.
MotherboardSensorCtrl::MotherboardSensorCtrl(channel_t channel, AddressHandle* changeIntCtrl)
    : sensorStatusAddr(mbRegister(mbreg::kChannels[channel == CHANNEL_A ? 0 : 1].SENSOR_STATUS, Address::RO)),
      frontPanelLevelDetectAddr(mbRegister(mbreg::LEVEL_DETECT_A_FRONT + (channel == CHANNEL_A ? 0 : 4), Address::WO)),
      rearPanelLevelDetectAddr(mbRegister(mbreg::LEVEL_DETECT_A_FRONT + (channel == CHANNEL_A ? 2 : 6), Address::WO)),
      changeIntCtrlAH(changeIntCtrl),
      sensorFPDeltaAH(mbField(sensorStatusAddr, 0)), sensorRPDeltaAH(mbField(sensorStatusAddr, 1)),
      frontPanelLevelDetectAH(mbWhole(frontPanelLevelDetectAddr)),
      rearPanelLevelDetectAH(mbWhole(rearPanelLevelDetectAddr)) {
    sensorChangeInterruptEnable(false);
}

void MotherboardSensorCtrl::resetSensorDetect() {
    frontPanelLevelDetectAH->Write(sensor_detect_high_levels[0]);
    micro_delay(THRESHOLD_WAIT_US);
    rearPanelLevelDetectAH->Write(sensor_detect_high_levels[0]);
    micro_delay(THRESHOLD_WAIT_US);
}

bool MotherboardSensorCtrl::deltaBitSet(panel_connector_t connector) {
    uint8_t bit = 0;
    (connector == RP_CONNECTOR ? sensorRPDeltaAH : sensorFPDeltaAH)->Read(bit);
    return bit == 1;
}

sensor_t MotherboardSensorCtrl::sensorDetect(panel_connector_t connector) {
    sensor_t result = {QV622X, A_TYPE, STD, 0};
    AddressHandle* threshold = connector == FP_CONNECTOR ? frontPanelLevelDetectAH : rearPanelLevelDetectAH;
    // The delta bit marks the comparison turning true: the search starts from
    // the top threshold, so a level already above the last band's threshold
    // (a head pulled since the last search) is found again.
    threshold->Write(sensor_detect_high_levels[0]);
    micro_delay(THRESHOLD_WAIT_US);
    for (int i = 0; i < SEARCH_BANDS; ++i) {
        threshold->Write(sensor_detect_low_levels[i]);
        micro_delay(THRESHOLD_WAIT_US);
        if (deltaBitSet(connector)) {
            result.series = bandResults[i].series;
            result.type = bandResults[i].type;
            threshold->Write(sensor_detect_high_levels[i]);
            micro_delay(THRESHOLD_WAIT_US);
            break;
        }
    }
    return result;
}
