// The sensor record: what a channel knows of the sensor plugged into it (its
// identity, mode and range, zero and calibration data, averaging tables and
// the RAM image of its EEPROM) and the function members through which the
// rest of the system converts readings and drives the sensor without knowing
// its family.  Each channel owns one record for its whole life; the
// instantiation fills the members per sensor series and the family's
// initialisation loads the family's data.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"
#include "src/meas/eeprom.h"
#include "src/meas/eeprom_image.h"

class Channel;
class ChannelAB;
class ChannelCD;
class SensorControl;
class dorritEngine;

// Temperature reading in the sensor's fixed-point form (16 bits).
typedef uint16_t UInt1_14;

// Data of a 622X-family sensor: its cal characteristics and built-in table.
struct QV622X_sensor_t {
    Qzl_Int64 cal_char[5];
    const uint32_t (*V2P)[V2P_SEGMENT_POINTS];   // [5][65]
};

// The full-scale power of the sensor is 2^47 - 1 in the internal power scale.
constexpr double SENSOR_FULL_SCALE_UNITS = 140737488355327.0;   // 2^47 - 1
constexpr float DEFAULT_FULL_SCALE_POWER = 19.9f;
constexpr float DEFAULT_FULL_SCALE_SCALING_DBM = 19.89f;
// The watts of one unit at the default full scale:
// 10^((19.89 - 30) / 10) W / (2^47 - 1), so that 2^47 - 1 is 0.09750 W.
constexpr double DEFAULT_SCALING_WATTS = 6.9277180452e-16;
// The peak-path zero every instantiation starts from (3 x 2^26).
constexpr int32_t PEAK_ZERO_DEFAULT = 201326592;

struct sensor {
    SensorControl* sensorControl;
    dorritEngine* dorritV2PEngine;
    Channel* channel;
    sensor_t type;
    wexelModel_t wexelModel;
    SEM_ID lockV2pSem;   // the dorrit V2P table while the engine applies the offsets to it
    sensor_pos_t position;
    m_mode_t mode;
    int32_t gain_ratio;   // x 64
    uint8_t currentIndex;
    double cal_offset_upper_limit[2];
    double cal_offset_lower_limit[2];
    int32_t zero_lower_range;
    int32_t zero_upper_range;
    int32_t peak_zero[2][2];      // [sensor range][meter range]
    int32_t peak_zero_sd[2][2];
    sensor_range_t range;
    UInt1_14 temp_at_last_TC_table_update;
    Qzl_Int64 cal_temp_corr;
    uint16_t chop_freq;
    float full_scale_power;        // dBm
    float full_scale_scaling_dBm;  // dBm
    double scaling_watts;          // watts per unit of the power scale
    f64_i64_t auto_average_index[2][10];
    f64_i64_t auto_average_hysteresis[2][10][2];
    uint16_t* auto_average_lengths;   // [2][11][4]
    double* auto_average_breaks[2];
    uint8_t auto_average_number_of_break_points[2];
    uint8_t lastAutoAverageIndex;
    Qzl_Int64 overloadLevel_scw;
    bool overload;
    uint8_t cal_average_shifts[2];    // [0] upper range, [1] lower range
    uint8_t zero_average_shifts[2];
    bool EEPROM_hasBeenRead;
    EEPROM eeprom;
    struct eepromRamImage eepromRamImage;
    Qzl_Int64 step_detect_change_level;
    QV622X_sensor_t QV622X_sensor;

    // ---- function members, in slot order; each takes the record first ----
    void (*initialise)(struct sensor* self);
    void (*resetInstanceVars)(struct sensor* self);
    void (*setType)(struct sensor* self, sensor_series_t series, sensor_type_t type, sensor_subtype_t subtype);
    Qzl_Int64 (*reverseV2P)(struct sensor* self, double dBm);
    double (*powerOffset)(struct sensor* self, units_t units);
    void (*changeRange)(struct sensor* self, sensor_range_t range);
    void (*setThirdPathOn)(struct sensor* self);
    void (*updateTCTable)(struct sensor* self);
    void (*generateZeroTCTable)(struct sensor* self, UInt1_14 T);
    void (*generateTCTable)(struct sensor* self, UInt1_14 T, uint16_t low, uint16_t high);
    uint16_t (*readEeprom)(struct sensor* self);
    void (*initialiseEepromRamImage)(struct sensor* self);   // never set
    Qzl_Int64 (*getTCValue)(struct sensor* self, Qzl_Int64 reading);
    void (*setMaxPowerScaling)(struct sensor* self);
    double (*convertToWatts)(struct sensor* self, Qzl_Int64 power);
    Qzl_Int64 (*convertFromWatts)(struct sensor* self, double watts);
    double (*convertToDbm)(struct sensor* self, Qzl_Int64 power);
    Qzl_Int64 (*convertFromDbm)(struct sensor* self, double dBm);
    Qzl_Int64 (*applyCFCorrection)(struct sensor* self, Qzl_Int64 power);
    int16_t (*updateCurrentCFTable)(struct sensor* self);
    bool (*setTableFreq)(struct sensor* self, uint32_t kHz, uint8_t doFullUpdate);
    void (*setRangeSwitchPoint)(struct sensor* self, int16_t switchPoint);
    void (*setRangeSwitchPointWexel)(struct sensor* self, Format4_V2P_table* table, float switchPoint,
                                     float hysteresis);
    bool (*isBadCal)(struct sensor* self, uint32_t calOffset, uint8_t range);
    bool (*isBadZero)(struct sensor* self, int32_t zero);
    void (*getOverload_radc)(struct sensor* self, int16_t* out);
    void (*rangeDependentChopperSpikeCancellation)(struct sensor* self, sensor_range_t range);
    void (*startPeakZero)(struct sensor* self);
    void (*stopPeakZero)(struct sensor* self);
    void (*initialiseAutoFilterBreaksAndLengths)(struct sensor* self);
    void (*initialiseAutoFilterIndexTable)(struct sensor* self, double** breaks);
    void (*initialiseStepDetectIgnoreLevel)(struct sensor* self);
    void (*getVForPowerByRange)(struct sensor* self, double power_W, float meterGainRatio,
                                int32_t* levelInDspFp_lower, int32_t* levelInDspFp_upper, int16_t* lower_lower,
                                int16_t* lower_upper, int16_t* upper_lower, int16_t* upper_upper);

    // The record as the EEPROM code sees it (bound on instantiation).
    EepromSensor eepromLink;
};

// Initial overload level (dBm) per sensor type, A_TYPE to SOLBAN.
extern const double overloadLevelValues_dBm[10];
// The entry of a type; a type outside the table (NOT_KNOWN, TUMARO) gives
// the T-Series diode level (chosen: the KESTO entry).
double sensor_overloadLevel_dBm(sensor_type_t type);

struct sensor* sensorInstantiate(ChannelAB* channel, sensor_t identity, sensor_pos_t position);
// The sensor record of channels[channel] (nullptr while there is no such
// channel), which the dorrit engine binds to.
struct sensor* sensor_ofChannel(channel_t channel);
struct sensor* usbSensorInstantiate(ChannelCD* channel, sensor_t identity, sensor_pos_t position);
void sensorRemoved(struct sensor* record);
void sensor_setType(struct sensor* record, sensor_series_t series, sensor_type_t type, sensor_subtype_t subtype);

// ---- members of the record itself ----------------------------------------------------
double sensor_convertToWatts(struct sensor* record, Qzl_Int64 power);
Qzl_Int64 sensor_convertFromWatts(struct sensor* record, double watts);
double sensor_convertToDbm(struct sensor* record, Qzl_Int64 power);
Qzl_Int64 sensor_convertFromDbm(struct sensor* record, double dBm);
void sensor_setMaxPowerScaling(struct sensor* record);
double sensor_powerOffset(struct sensor* record, units_t units);
bool sensor_isBadZero(struct sensor* record, int32_t zero);
bool sensor_isBadCal(struct sensor* record, uint32_t calOffset, uint8_t range);
void sensor_getOverload_radc(struct sensor* record, int16_t* out);
void sensor_startPeakZero(struct sensor* record);
void sensor_stopPeakZero(struct sensor* record);
void NULL_InterruptHandler();

// ---- ranges, switch points, temperature compensation and reverse V2P ------------------
void sensor_changeRange(struct sensor* record, sensor_range_t range);
void sensor_setThirdPathOn(struct sensor* record);
void sensor_CW_rangeDependentChopperSpikeCancellation(struct sensor* record, sensor_range_t range);
void sensor_setRangeSwitchPoint(struct sensor* record, int16_t switchPoint);
void sensor_setRangeSwitchPointWexel(struct sensor* record, Format4_V2P_table* table, float switchPoint,
                                     float hysteresis);
void sensor_updateTCTable(struct sensor* record);
void sensor_generateTCTable(struct sensor* record, UInt1_14 T, uint16_t low, uint16_t high);
void sensor_generateZeroTCTable(struct sensor* record, UInt1_14 T);
Qzl_Int64 sensor_getTCValue(struct sensor* record, Qzl_Int64 reading);
void sensor_getVForPowerByRange(struct sensor* record, double power_W, float meterGainRatio,
                                int32_t* levelInDspFp_lower, int32_t* levelInDspFp_upper, int16_t* lower_lower,
                                int16_t* lower_upper, int16_t* upper_lower, int16_t* upper_upper);
uint32_t sensor_reverseV2P_Wexel(struct sensor* record, float V2P[2][V2P_SEGMENTS][V2P_SEGMENT_POINTS],
                                 sensor_range_t range, double power_W);
Qzl_Int64 sensor_reverseV2P(struct sensor* record, double power_dBm);
bool sensor_findPowerInV2P_Wexel(float key, const float* data, uint32_t n, uint16_t* index);
bool sensor_findCalPower(uint32_t key, const uint32_t* data, uint32_t n, uint16_t* index);
Qzl_Int64 sensor_linear_interpolation(Qzl_Int64 Y0, Qzl_Int64 Y1, Qzl_Int64 X0, Qzl_Int64 X1, Qzl_Int64 X);

// ---- the sensor's EEPROM --------------------------------------------------------------
// Reads the whole EEPROM into the RAM image under the sensor-read lock:
// 0 complete, 1 a block missing or rejected, 2 critical failure or sensor
// change, 3 unknown table format.
uint16_t sensor_readEeprom(struct sensor* record);
// Destructive test of two windows of the chip (diagnostics); true when passed.
bool sensor_testEeprom(struct sensor* record);
