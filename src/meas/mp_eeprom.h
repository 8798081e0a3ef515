// The measurement board's EEPROM of channel A or B: identity texts, the
// frequency response of the peak (video) path and the calibration constants
// of the peak path's two meter gains.  The measurement path reads it into
// its RAM image (MeasPath::ReadEeprom) and derives the gain ratio and the
// range switch point from it.
//
// Stored format (big-endian; n = nPoints):
//   0 format (1), 1 nBytes, 3 checksum (8-bit sum of bytes 4 .. end of misc),
//   4 serial number, 36 part number, 68 cal place, 100 cal date (32 each),
//   132 freqStep, 136 nPoints, 138 magnitudes (2n), 138 + 2n phases (2n),
//   138 + 4n misc: meterGainRatio (4, 26 fraction bits), rangeSwitchPoint (2),
//   lowerRangeVoltsPerBit (4, 16 fraction bits), upperRangeVoltsPerBit (4, 20).
#pragma once

#include <cstdint>

constexpr int MB_EEPROM_MAX_POINTS = 32;       // points the image holds
constexpr int MB_EEPROM_MAX_STORED_POINTS = 4096;
constexpr int MB_EEPROM_FORMAT = 1;
constexpr int MB_EEPROM_MISC_SIZE = 14;

// Results of MeasPath::ReadEeprom.
enum { MB_EEPROM_READ_OK = 0, MB_EEPROM_BAD_FORMAT = 3 };

struct mb_EepromHeader_t {
    char serialNumber[32];
    char partNumber[32];
    char calPlace[32];
    char calDate[32];
};
struct mb_EepromVBFR_t {
    uint32_t freqStep;
    uint16_t nPoints;
    int16_t magnitude[MB_EEPROM_MAX_POINTS];   // 8192 = 1.0
    int16_t phase[MB_EEPROM_MAX_POINTS];       // 64 = 1.0
};
struct mb_EepromMisc_t {
    uint32_t meterGainRatio;
    uint16_t rangeSwitchPoint;
    uint32_t lowerRangeVoltsPerBit;
    uint32_t upperRangeVoltsPerBit;
};
struct mb_EepromRamImage_t {
    uint8_t format;
    uint16_t nBytes;
    uint8_t checksum;
    mb_EepromHeader_t header;
    mb_EepromVBFR_t vbfr;
    mb_EepromMisc_t misc;
};

// The default image's response (17 points).
extern const int16_t vbfrDefaultMagnitude[17];
extern const int16_t vbfrDefaultPhase[17];
