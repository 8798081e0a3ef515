// The 24LC64 in a simulated sensor head: 8192 bytes backed by a file, so
// that writes persist.  A new file gets the description's image; an existing
// one (a test's broken image, or one written before) is used as it is.
#pragma once

#include <cstdint>
#include <string>

#include "platform/motherboard.h"
#include "platform/motherboard_parts.h"
#include "platform/sensor_description.h"

class SimSensorEeprom {
public:
    SimSensorEeprom(const SensorDescription& d, const std::string& path);
    uint8_t* bytes() { return chip_.bytes(); }
    // A write over the sensor bus; a stuck byte keeps its value.
    void write(int address, uint8_t value);
    // Fault: the byte at `address` no longer takes writes (-1: none).
    void setStuckByte(int address) { stuck_ = address; }

private:
    MbEeprom chip_;
    int stuck_ = -1;
};

// The state-directory file of a sensor's EEPROM.
std::string simSensorEepromPath(const SensorDescription& d);

// A head with only its EEPROM: it answers on the sensor bus and nothing else
// (the analog head builds on the same description).
class SimEepromHead : public MbSensorFrontEnd {
public:
    SimEepromHead(const SensorDescription& d, const std::string& path) : eeprom_(d, path) {}
    uint8_t* eeprom() override { return eeprom_.bytes(); }
    void eepromWrite(int address, uint8_t value) override { eeprom_.write(address, value); }
    SimSensorEeprom& chip() { return eeprom_; }

private:
    SimSensorEeprom eeprom_;
};
