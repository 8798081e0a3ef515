// The sensor EEPROM's contents in RAM (`eepromRamImage`) and the records the
// block parsers fill: the format-dependent V2P, temperature-compensation and
// cal-factor tables, and the misc, parameter, filter and bandwidth blocks.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "include/channel.h"

typedef uint16_t CALFCT;   // cal factor, 14 fraction bits (16384 = 1.0)
typedef uint32_t FRQHZ;    // frequency in whole kilohertz

constexpr int CF_MAX_POINTS = 500;
constexpr int TC_MAX_POLYS = 33;
constexpr int V2P_SEGMENTS = 5;
constexpr int V2P_SEGMENT_POINTS = 65;
constexpr int LIN_MAX_CURVE = 129;        // joined linearity curve of a format 1-3 sensor
constexpr int F4_POINTS = 65;             // zero point and 64 EEPROM points per range
constexpr int F4_POINTS_AFTER_TC = 72;
constexpr int FDLC_MAX_TABLES = 10;
constexpr int SPLINE_MAX_COEFFS = 30;
constexpr int SPLINE_MAX_KNOTS = 36;

// ---- header --------------------------------------------------------------------------
struct headerBlock_t {
    char modelNumber[16];
    char serialNumber[10];
    char trackingNumber[16];
    char calPlace[8];
    char calDate[8];
    char revMajor;
    char revMinor;
};

// ---- cal factors ---------------------------------------------------------------------------
struct Frequency_Correction_t {
    FRQHZ freq;
    CALFCT cfPowerLow;
    CALFCT cfPowerHigh;
};
struct Correction_Values_t {
    Qzl_Int64 pwrscw_Low;
    Qzl_Int64 pwrscw_High;
    CALFCT cfPowerLow;
    CALFCT cfPowerHigh;
    Qzl_Int64 dividend;
};
struct CF_TABLE_HEADER_t {
    uint8_t numberOfTables;
    uint16_t ptMac;
    uint8_t bytesPerPoint;
    uint16_t bitWeight;
};
struct CF_TABLE_t {
    CF_TABLE_HEADER_t header;
    bool new_data;
    FRQHZ currentFreq;
    FRQHZ previousFreq;
    int8_t currentTable;
    Frequency_Correction_t CF_tables[2][CF_MAX_POINTS];
    Correction_Values_t current[2];
    bool zeroFactorLogged;   // a cal factor of 0 was met and logged
};

// ---- format 1-3 tables ---------------------------------------------------------------------
struct V2P_TABLE_t {
    Qzl_Int64 gain_ratio_times_cal_offset;
    uint32_t cal_offset;
    double gain_ratio;
    double V2P_adc_adjust;
    int16_t max_power;
    uint8_t no_of_ranges;
    uint8_t no_of_array_points[2];
    int32_t total_no_of_points;
    double range_start_P_dBm[2];
    uint32_t range_start_P[2];
    int8_t range_start_P_significant_bits[2];
    Qzl_Int64 range_start_V[2];
    double Varray_before_FDLC[LIN_MAX_CURVE];
    double Parray[LIN_MAX_CURVE];
    uint32_t V2P[V2P_SEGMENTS][V2P_SEGMENT_POINTS];
};
struct TC_SUBTABLE_t {
    uint8_t startPowerLevel;
    uint8_t startIndex;
    uint8_t polyMac;
};
struct TC_ZERO_TABLE_t {
    uint8_t numberOfEquations;
    Qzl_Int64 coeff[2][5];
};
struct TC_TABLE_t {
    uint8_t numberOfTables;
    uint8_t numberOfPolys;
    uint8_t currentTable;
    TC_SUBTABLE_t tables[2];
    TC_ZERO_TABLE_t zeroTable;
    uint16_t TC[TC_MAX_POLYS];
    int32_t zeroTC[2];
    Qzl_Int64 TC_coeffs[TC_MAX_POLYS][5];
};
struct Format123EepromRamImage_t {
    Qzl_Int64 switch_point_lower_range;
    Qzl_Int64 switch_point_upper_range;
    double switch_point_dbm;
    double switch_point_w;
    V2P_TABLE_t V2P_table;
    TC_TABLE_t TC_table;
    CF_TABLE_t cf_table;
};

// ---- bandwidth (format 4 and 5) ----------------------------------------------------------
// bandwidth_settings_t, bandwidthBlock_t and videoBandwidthBlock_t come with
// the channel types.

// ---- format 4 (wexel) ---------------------------------------------------------------------
struct FDLC_SUBTABLE_t {
    FRQHZ freq;
    uint16_t correction[2][F4_POINTS];
};
struct FDLC_TABLE_t {
    uint8_t no_of_tables;
    FRQHZ currentFreq;
    FRQHZ previousFreq;
    bool new_data;
    FDLC_SUBTABLE_t table[FDLC_MAX_TABLES];
    uint16_t currentCorrectionTable[2][F4_POINTS];
};
// The temperature tables hold every array point of a range (point 0 repeats
// point 1's polynomial), so a full 64-point range fits.
struct TC_table_t {
    int32_t correction[2][F4_POINTS];
    int32_t coeff[2][F4_POINTS][5];
};
struct ZTC_table_t {
    int32_t correction[2];
    int32_t coeff[2][5];
};
struct Format4_V2P_table {
    int32_t mode;   // m_mode_t: CW_MODE for table 0, PEAK_MODE for table 1
    uint8_t no_of_sensor_ranges;
    uint8_t no_of_array_points[2];
    bool updatedByParamChange;
    double switch_point_lower_range;
    double switch_point_upper_range;
    double switch_point_dbm;
    double switch_point_w;
    double gain_ratio;
    int32_t cal_char[2];
    uint32_t cal_offset[2];
    int32_t Varray_initial[2][F4_POINTS];
    int32_t Varray_after_cal[2][F4_POINTS];
    int32_t Varray_after_FDLC[2][F4_POINTS];
    int32_t Varray_after_CF[2][F4_POINTS];
    uint8_t no_of_array_points_after_TC[2];
    int32_t Varray_after_TC[2][F4_POINTS_AFTER_TC];
    int32_t Varray_after_zero[2][F4_POINTS_AFTER_TC];
    float Parray[2][F4_POINTS];
    float Parray_after_TC[2][F4_POINTS_AFTER_TC];
    float Parray_after_offset[2][F4_POINTS_AFTER_TC];
    FDLC_TABLE_t FDLC_table;
    TC_table_t TC_table;
    ZTC_table_t ZTC_table;
    CF_TABLE_t cf_table;
    float V2P[2][V2P_SEGMENTS][V2P_SEGMENT_POINTS];
    // The chain has run from its first stage on the points the image was
    // read with.  Until then the arrays of the calibration, FDLC and cal
    // factor stages hold nothing (or another head's values), and a run from
    // the temperature or offset stage leaves the table as it is (chosen).
    bool chainStarted;
};
struct Format4EepromRamImage_t {
    bandwidthBlock_t bandwidth;
    videoBandwidthBlock_t videoBandwidth;
    Format4_V2P_table V2P_table[2];
};

// ---- format 5 (dorrit) ---------------------------------------------------------------------
enum dorrit3DElements_t { dorrDBV = 0, dorrTEMP = 1, dorrFREQ = 2, dorr3D_NUM = 3 };
enum dorritDCData_t {
    DZ_VZERO = 0, DZ_VOUTDC_Z = 1, DZ_VOUTDC_D = 2, DZ_VPADE = 3, DZ_VREF = 4, DZ_AUTO_ZERO_ERROR = 5,
    DZ_VTHERM_2_TEMP = 6, DZ_DC_DATA_NUM = 7
};
enum dorritDCCoeffs_t { DZ_A0 = 0, DZ_A1 = 1, DZ_A2 = 2, DZ_A3 = 3, DZ_DC_COEFFS_NUM = 4 };
struct Spline3D_table {
    int32_t num[dorr3D_NUM];
    int32_t order[dorr3D_NUM];
    float dBVKnots[SPLINE_MAX_KNOTS];
    float tempKnots[SPLINE_MAX_KNOTS];
    float freqKnots[SPLINE_MAX_KNOTS];
    float coeffs[SPLINE_MAX_COEFFS][SPLINE_MAX_COEFFS][SPLINE_MAX_COEFFS];   // [dBV][temperature][frequency]
};
struct Format5_V2P_table {
    uint8_t no_of_sensor_ranges;
    uint8_t no_of_array_points[2];
    bool updatedByParamChange;
    float minTableFreq;
    float maxTableFreq;
    float DCData[DZ_DC_DATA_NUM][DZ_DC_COEFFS_NUM];
    Spline3D_table Spline3D;
    int32_t ZTCcorrection;
    int32_t autoZeroErrorCorrection;
    double ParrayBeforeOffset_W[257];
    float V2P[2][V2P_SEGMENTS][V2P_SEGMENT_POINTS];
};
struct Format5EepromRamImage_t {
    bandwidthBlock_t bandwidth;
    videoBandwidthBlock_t videoBandwidth;
    Format5_V2P_table V2P_table;
};

struct Qv622xEepromRamImage_t {
    uint32_t cal_offset;
};

// ---- misc, parameters, auto-filter -----------------------------------------------------------
struct miscBlock_t {
    uint8_t chopVoltageLow;
    uint8_t chopVoltageHigh;
    float CWGainSwitchPoint;
    float CWGainSwitchHysteresis;
    uint16_t CWGainSwitchDelay;
    float modGainSwitchPoint;
    float modGainSwitchHysteresis;
    uint16_t modGainSwitchDelay;
    int16_t calPower;
    uint32_t calOffset[2];
    uint32_t calADC;
    uint8_t spikeGateWidthUpper;
    uint8_t spikeGateDelayUpper;
    uint8_t spikeGateWidthLower;
    uint8_t spikeGateDelayLower;
    uint16_t thermistorFilterAverageFactor;
    uint16_t roomTempZeroHigh;
    uint16_t roomTempZeroLow;
    int16_t inputOverloadPower;
    bool doDualPathCal;
    double removableAttenuatorOffset_db;
    double removableAttenuatorOffset_lin;
    uint16_t removableAttenuatorOffset_lin_int;
    bool stepDetectParamsSpecified;
    Qzl_Int64 stepDetectModeChangeLevel[2];
    double stepDetectModeChangeLevel_dbm[2];
    int32_t stepDetectThresholdShifts[2];
    bool zeroDriftThresholdSpecified;
    double zeroDriftThreshold;
    uint16_t thermistor5DegreeDelta;
};
struct basicParameterBlock_t {
    bool specified_in_eeprom;
    double min_usable_power;
    double max_usable_power;
    double max_average_power;
    double max_peak_power;
    double min_frequency;
    double max_frequency;
    double bandwidth;
};
struct autoFilterBlock_t {
    bool specified_in_eeprom;
    uint8_t number_of_breaks[2];
    double breaks[2][10];
    uint16_t lengths[2][11][4];
};

// ---- the image ----------------------------------------------------------------------------
struct eepromRamImage {
    union {
        Format5EepromRamImage_t format5;
        Format4EepromRamImage_t format4;
        Format123EepromRamImage_t format123;
        Qv622xEepromRamImage_t qv622x;
    } formatDependent;
    miscBlock_t misc;
    headerBlock_t header;
    Qzl_Int64 cal_char[2];
    autoFilterBlock_t autoFilter;
    basicParameterBlock_t basicParams;
};
