// The measurement board's EEPROM: reading it into the path's RAM image, the
// default image, and the single-byte accesses of the diagnostic commands.
#include <algorithm>
#include <cstring>

#include "src/drivers/Microchip24LC64I2CDrv.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"

const int16_t vbfrDefaultMagnitude[17] = {8192, 8195, 8164, 8135, 8116, 8052, 7981, 7869, 7729,
                                          7586, 7401, 7228, 7023, 6875, 6681, 6487, 6256};
const int16_t vbfrDefaultPhase[17] = {0, 29, 48, 39, 47, 84, 55, 55, 51, 46, 43, 39, 32, 29, 21, 20, 15};

namespace {

constexpr uint32_t DEFAULT_GAIN_RATIO = 2060242125;  // 30.7, 26 fraction bits
constexpr uint16_t DEFAULT_SWITCH_POINT = 650;
constexpr uint32_t DEFAULT_FREQ_STEP = 927734;
constexpr int HEADER_ADDRESS = 4, HEADER_SIZE = 128;
constexpr int VBFR_ADDRESS = 132, VBFR_HEADER_SIZE = 6;
constexpr int POINTS_ADDRESS = 138;

uint8_t sumOf(const uint8_t* bytes, int count) {
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Reads `points` big-endian 16-bit values at `address` into `out`, adding
// every byte to `sum`.
void readPoints(MeasPath& path, int address, int points, int16_t* out, uint8_t& sum) {
    uint8_t bytes[2 * MB_EEPROM_MAX_POINTS];
    if (points == 0) return;
    path.ReadBoardEeprom(address, 2 * points, bytes);
    sum = static_cast<uint8_t>(sum + sumOf(bytes, 2 * points));
    for (int i = 0; i < points; ++i) out[i] = static_cast<int16_t>(be16(bytes + 2 * i));
}

void copyText(char (&to)[32], const char* text) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, text, sizeof to - 1);
}

}  // namespace

uint16_t MeasPath::ReadEeprom() {
    mb_EepromRamImage_t& im = eepromRamImage;
    pell_printf("\nReading MB EEPROM...........................\n");
    uint8_t sum = 0;

    ReadBoardEeprom(0, 1, &im.format);
    pell_printf("  format: %d\n", im.format);
    if (im.format == 0 || im.format > MB_EEPROM_FORMAT) return MB_EEPROM_BAD_FORMAT;

    uint8_t lead[3];
    ReadBoardEeprom(1, 3, lead);
    im.nBytes = be16(lead);
    im.checksum = lead[2];
    pell_printf("  nbytes: %d, checksum: %d\n", im.nBytes, im.checksum);

    uint8_t header[HEADER_SIZE];
    ReadBoardEeprom(HEADER_ADDRESS, HEADER_SIZE, header);
    std::memcpy(&im.header, header, HEADER_SIZE);
    // The texts are zero-terminated within their 32 bytes; a stored text
    // that fills them is cut for the log.
    im.header.serialNumber[31] = im.header.partNumber[31] = im.header.calPlace[31] = im.header.calDate[31] = '\0';
    pell_printf("  serial#: %s, part#: %s, cal place: %s, cal date: %s\n", im.header.serialNumber,
                im.header.partNumber, im.header.calPlace, im.header.calDate);
    sum = static_cast<uint8_t>(sum + sumOf(header, HEADER_SIZE));

    uint8_t vbfr[VBFR_HEADER_SIZE];
    ReadBoardEeprom(VBFR_ADDRESS, VBFR_HEADER_SIZE, vbfr);
    im.vbfr.freqStep = be32(vbfr);
    const int stored = be16(vbfr + 4);
    pell_printf("  freq step: %d, nbytes: %d\n", static_cast<int>(im.vbfr.freqStep), stored);
    if (stored > MB_EEPROM_MAX_STORED_POINTS) {
        pell_printf("*** Too many nPoints %d ***\n", stored);
        return MB_EEPROM_BAD_FORMAT;
    }
    sum = static_cast<uint8_t>(sum + sumOf(vbfr, VBFR_HEADER_SIZE));

    // The image holds at most 32 points: of a longer response only the
    // first 32 are kept; the phase and misc blocks stay where the stored
    // count puts them.  The bytes left out still enter the checksum.
    int kept = stored;
    if (stored > MB_EEPROM_MAX_POINTS) {
        pell_printf("*** Too many VBFR points, max %d, found %d\n", MB_EEPROM_MAX_POINTS, stored);
        kept = MB_EEPROM_MAX_POINTS;
    }
    im.vbfr.nPoints = static_cast<uint16_t>(kept);
    const int magnitudeAt = POINTS_ADDRESS, phaseAt = POINTS_ADDRESS + 2 * stored;
    const int miscAt = POINTS_ADDRESS + 4 * stored;
    readPoints(*this, magnitudeAt, kept, im.vbfr.magnitude, sum);
    readPoints(*this, phaseAt, kept, im.vbfr.phase, sum);
    for (int block : {magnitudeAt, phaseAt}) {
        uint8_t rest[64];
        for (int at = block + 2 * kept; at < block + 2 * stored; at += static_cast<int>(sizeof rest)) {
            int n = std::min(static_cast<int>(sizeof rest), block + 2 * stored - at);
            ReadBoardEeprom(at, n, rest);
            sum = static_cast<uint8_t>(sum + sumOf(rest, n));
        }
    }

    pell_printf("     MAGNITUDE  \t   PHASE\n");
    for (int i = 0; i < kept; ++i)
        pell_printf("  %d (%f)  \t%d (%f)\n", im.vbfr.magnitude[i], im.vbfr.magnitude[i] / 8192.0, im.vbfr.phase[i],
                    im.vbfr.phase[i] / 64.0);

    uint8_t misc[MB_EEPROM_MISC_SIZE];
    ReadBoardEeprom(miscAt, MB_EEPROM_MISC_SIZE, misc);
    im.misc.meterGainRatio = be32(misc);
    im.misc.rangeSwitchPoint = be16(misc + 4);
    im.misc.lowerRangeVoltsPerBit = be32(misc + 6);
    im.misc.upperRangeVoltsPerBit = be32(misc + 10);
    sum = static_cast<uint8_t>(sum + sumOf(misc, MB_EEPROM_MISC_SIZE));

    pell_printf("  mgr: %u (%f), rsp: %d, lr v/b: %u (%f), ur v/b: %u (%f)\n", im.misc.meterGainRatio,
                im.misc.meterGainRatio / 67108864.0, im.misc.rangeSwitchPoint, im.misc.lowerRangeVoltsPerBit,
                im.misc.lowerRangeVoltsPerBit / 65536.0, im.misc.upperRangeVoltsPerBit,
                im.misc.upperRangeVoltsPerBit / 1048576.0);
    pell_printf("  Calculated checksum: %d\n\n", sum);
    if (sum != im.checksum)
        pell_printf("\n*** MB EEPROM checksum fail: calculated %d, expected %d\n\n", sum, im.checksum);

    InitialiseFromEepromContents();
    return MB_EEPROM_READ_OK;
}

void MeasPath::DefaultEepromData() {
    mb_EepromRamImage_t& im = eepromRamImage;
    im = mb_EepromRamImage_t{};
    im.format = 99;
    im.nBytes = 99;
    im.checksum = 99;
    copyText(im.header.serialNumber, "DEFAULT");
    copyText(im.header.partNumber, "DEFAULT");
    copyText(im.header.calPlace, "DEFAULT");
    copyText(im.header.calDate, "DEFAULT");
    im.vbfr.freqStep = DEFAULT_FREQ_STEP;
    im.vbfr.nPoints = 17;
    std::memcpy(im.vbfr.magnitude, vbfrDefaultMagnitude, sizeof vbfrDefaultMagnitude);
    std::memcpy(im.vbfr.phase, vbfrDefaultPhase, sizeof vbfrDefaultPhase);
    im.misc.meterGainRatio = DEFAULT_GAIN_RATIO;
    im.misc.rangeSwitchPoint = DEFAULT_SWITCH_POINT;
    im.misc.lowerRangeVoltsPerBit = 0;
    im.misc.upperRangeVoltsPerBit = 0;
    InitialiseFromEepromContents();
}

void MeasPath::InitialiseFromEepromContents() {
    meterGainRatio = static_cast<float>(double(eepromRamImage.misc.meterGainRatio) / 67108864.0);
    invertedMeterGainRatio = static_cast<float>(1.0 / double(meterGainRatio));
    wexelDACRangeSwitchPoint = static_cast<int16_t>(eepromRamImage.misc.rangeSwitchPoint);
}

void MeasPath::ReadBoardEeprom(int address, int count, uint8_t* buffer) {
    if (MBEepromCtrl == nullptr ||
        !MBEepromCtrl->Read(buffer, static_cast<uint16_t>(address), static_cast<uint16_t>(count)))
        pell_printf("Read EEPROM I2C failed!!\n");
}

void MeasPath::WriteBoardEeprom(int address, uint8_t data) {
    if (MBEepromCtrl == nullptr || !MBEepromCtrl->Write(data, static_cast<uint16_t>(address)))
        pell_printf("Write EEPROM I2C failed!!\n");
}
