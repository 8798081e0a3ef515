// Writes a simulated sensor's EEPROM image: header, directory, blocks with
// their 8-bit checksums, every integer big-endian; linearity sampled from
// the detector law, the description's temperature polynomials, cal factors
// in kHz, misc, parameters and auto-filter, and per family the wexel
// modulation, FDLC and bandwidth blocks or the dorrit spline and DC data.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sensor_description.h"

constexpr int SENSOR_EEPROM_SIZE = 8192;   // 24LC64

struct SimBlock {
    uint8_t type, format;
    std::vector<uint8_t> data;
};

// The blocks of a description, in directory order.
std::vector<SimBlock> sensorImageBlocks(const SensorDescription& d);
// The whole chip: the image, then erased bytes (0xFF) up to 8192.
std::vector<uint8_t> sensorImageWrite(const SensorDescription& d);
// The same from a list of blocks (tests patch the list of a description).
std::vector<uint8_t> sensorImageAssemble(uint8_t format, uint8_t formatMinor, const std::vector<SimBlock>& blocks);
// Directory entry i of an image: its address, cbData and checksum address.
struct SimDirEntry {
    uint16_t address;
    uint8_t type, format;
    uint16_t cbData;
    uint16_t checksumAddr;
};
std::vector<SimDirEntry> sensorImageDirectory(const std::vector<uint8_t>& image);
