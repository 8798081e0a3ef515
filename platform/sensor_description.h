// The simulated T-Series sensors: what one sensor is (identity, detector law
// per range, temperature drift, cal factors against frequency and power, and
// its family's misc, parameter, filter and bandwidth data).  The EEPROM image
// (platform/sensor_image.h) and the analog head are both drawn from it, so
// they agree by construction.  Values marked "chosen" are this simulation's
// own; the data formats fix none of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class SimSensorFamily { Kesto, Virna, SolbanStd, SolbanCft, Wexel, Dorrit };

// One detector range: readings at startDbm, startDbm + stepDb, ... stopDbm.
struct SimDetectorRange {
    double startDbm = 0, stopDbm = 0, stepDb = 1;
    double gain = 1;          // reading = gain * law(watts)
    int points() const { return static_cast<int>((stopDbm - startDbm) / stepDb + 0.5) + 1; }
};

struct SimCalFactor {
    uint32_t kHz;
    uint16_t low, high;       // 16384 = 1.0, at the low and the high reference power
};

// Temperature compensation of one table: polynomials from a power level on.
struct SimTcTable {
    uint8_t startLevel = 0;
    std::vector<std::array<int32_t, 5>> polys;
};

struct SimBandwidthSetting {
    uint16_t delay = 0;
    std::vector<int32_t> coeffs;
};

struct SimSpline {
    int num[3] = {0, 0, 0}, order[3] = {0, 0, 0};
    std::vector<int16_t> dBVKnots;      // x 2^-6
    std::vector<uint16_t> tempKnots;    // x 2^-14
    std::vector<uint32_t> freqKnotsKHz;
    std::vector<int32_t> coeffs;        // 24-bit, x 2^-13, dBV fastest then temperature then frequency
};

// One measurement path of a wexel (0 CW, 1 modulation).
struct SimPath {
    SimDetectorRange ranges[2];
    int rangeCount = 2;
    std::vector<SimCalFactor> calFactors;            // one factor per point
    std::vector<uint32_t> fdlcKHz;                   // FDLC table frequencies
    uint16_t fdlcCorrection = 16384;                 // chosen: a small tilt over the points
};

struct SensorDescription {
    SimSensorFamily family = SimSensorFamily::Kesto;
    uint8_t format = 1;            // EEPROM table format (header byte 0)
    uint8_t formatMinor = 2;       // header byte 1
    std::string model, serial, tracking, calPlace, calDate;
    uint8_t revMajor = 0, revMinor = 0;

    // What the family's factory NV items (the state vector's defaults) assume
    // of the head: the cal offset and the zero of the lower and the upper
    // range.  The formats 1-3 detector gains follow from the cal offsets, so
    // that a fresh instrument reads right before any zero or calibration.
    uint32_t factoryCalOffset[2] = {65536, 65536};
    int32_t factoryZero[2] = {0, 0};

    // Detector law (every family): reading = gain * w / sqrt(1 + w / kneeWatts).
    double kneeWatts = 1e-5;
    double maxPowerDbm = 20;
    SimDetectorRange ranges[2];    // format 1-3: the CW path's two ranges
    int rangeCount = 2;

    // Temperature drift (chosen polynomials, evaluated by the firmware).
    std::vector<SimTcTable> tcTables;                // format 1 uses the first table only
    std::array<int32_t, 5> zeroTc[2] = {};

    // Cal factors (format 1-3): reference powers and one table per range.
    double cfLowDbm = -30, cfHighDbm = -10;
    std::vector<SimCalFactor> calFactors[2];
    int cfTables = 2;

    // Misc.
    uint8_t chopVoltageLow = 0, chopVoltageHigh = 0;
    double gainSwitchDbm = -14, gainSwitchHystDb = 0.5;
    uint16_t gainSwitchDelay = 0;
    double modGainSwitchDbm = -10, modGainSwitchHystDb = 0.5;
    uint16_t modGainSwitchDelay = 0;
    double calPowerDbm = 0;
    uint32_t calOffset[2] = {262144, 262144};
    uint32_t calADC = 0;
    uint8_t spikeWidthUpper = 7, spikeDelayUpper = 3, spikeWidthLower = 5, spikeDelayLower = 2;
    uint16_t thermistorFilter = 16, roomTempZeroHigh = 0, roomTempZeroLow = 0;
    double overloadDbm = 22;
    double attenuatorDb = 0;
    uint8_t calShifts[2] = {6, 6}, zeroShifts[2] = {8, 8};
    double stepDetectDbm[2] = {-30, -30};
    uint8_t stepThresholdShifts[2] = {3, 3};
    uint16_t zeroDriftRaw = 200;   // x -5e-11
    uint16_t thermistor5Raw = 0x0A00;

    // Basic parameters.
    double minUsableDbm = -70, maxUsableDbm = 20, maxAverageDbm = 23, maxPeakDbm = 30;
    uint32_t minFreqKHz = 10000, maxFreqKHz = 18000000, bandwidthKHz = 0;

    // Auto-filter: per RAM range, the breaks (dBm) and lengths [level][resolution].
    std::vector<double> filterBreaks[2];
    std::vector<std::array<uint16_t, 4>> filterLengths[2];

    // Wexel (format 4).
    SimPath paths[2];
    SimTcTable pathTc[2][2];      // per path and range: one polynomial per point 1..n-1 (chosen: all alike)
    uint8_t bandwidthFilterType = 1;
    SimBandwidthSetting bandwidth[3];
    uint32_t videoFreqStep = 0;
    std::vector<int16_t> videoMagnitude[2], videoPhase[2];

    // Dorrit (format 5).
    SimSpline spline;
    int32_t dcData[7][4] = {};
    bool dcFull = true;           // rows 5 and 6 present

    // The detector reading of a range at a power (every family's law).
    double reading(const SimDetectorRange& r, double dBm) const;
};

SensorDescription simKestoSensor();
SensorDescription simVirnaSensor();
SensorDescription simSolbanSensor(bool cft, uint8_t format = 3);
SensorDescription simWexelSensor();
SensorDescription simDorritSensor();
