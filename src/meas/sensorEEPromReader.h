// The cached reader of a sensor's EEPROM: the container code fetches every
// byte through it, and it turns that into whole 4096-byte page transfers
// from the chip, always from address 0.  One reader belongs to each
// measurement path.
#pragma once

#include <cstdint>

#include "src/meas/eeprom.h"

class EEPROMDrv;
class MeasPath;

constexpr uint16_t SENSOR_EEPROM_PAGE = 4096;

class SensorEpromReader {
public:
    SensorEpromReader();
    SensorEpromReader(const SensorEpromReader&) = delete;
    SensorEpromReader& operator=(const SensorEpromReader&) = delete;

    // Binds the reader to the EEPROM record of a sensor and empties the
    // cache: the next read fetches from the chip again.
    void InitSensorEpromReader(EEPROM* record);
    // Copies count bytes from address; true when delivered.
    bool ReadEepromData(uint16_t address, void* destination, uint16_t count);
    // The byte path the container reads and writes through.
    EepromIo* io() { return &io_; }

    EEPROMDrv* SensorEepromCtrl = nullptr;
    EEPROM* pEeprom = nullptr;
    uint16_t current_bytes_read = 0;
    uint8_t contents[EEPROM_SIZE] = {};

private:
    MeasPath* path() const;
    EepromIo io_;
};
