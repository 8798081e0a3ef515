#include "src/meas/sensorEEPromReader.h"

#include <cstring>

#include "include/channel.h"
#include "src/drivers/Microchip24LC64I2CDrv.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/utils/logging.h"

namespace {

SensorEpromReader* readerOf(void* ctx) { return static_cast<SensorEpromReader*>(ctx); }

}  // namespace

SensorEpromReader::SensorEpromReader() {
    io_.ctx = this;
    io_.reset = [](void* c) { readerOf(c)->InitSensorEpromReader(readerOf(c)->pEeprom); };
    io_.read = [](void* c, uint16_t address, void* destination, uint16_t count) {
        return readerOf(c)->ReadEepromData(address, destination, count);
    };
    io_.pendingSensorChange = [](void* c) {
        MeasPath* p = readerOf(c)->path();
        return p != nullptr && p->PendingSensorChange() != 0;
    };
    io_.write = [](void* c, uint16_t address, uint8_t value) {
        MeasPath* p = readerOf(c)->path();
        return p != nullptr && p->WriteSensorEeprom(address, value);
    };
}

// The path of the record's sensor's channel.
MeasPath* SensorEpromReader::path() const {
    if (pEeprom == nullptr || pEeprom->pSensor == nullptr) return nullptr;
    auto* s = static_cast<struct sensor*>(pEeprom->pSensor->owner);
    return s != nullptr && s->channel != nullptr ? s->channel->path : nullptr;
}

void SensorEpromReader::InitSensorEpromReader(EEPROM* record) {
    pEeprom = record;
    MeasPath* p = path();
    SensorEepromCtrl = p != nullptr ? p->sensorEepromDriver() : nullptr;
    auto* s = record != nullptr && record->pSensor != nullptr ? static_cast<struct sensor*>(record->pSensor->owner)
                                                              : nullptr;
    auto* chan = s != nullptr ? dynamic_cast<ChannelAB*>(s->channel) : nullptr;
    io_.iicInProgress = chan != nullptr ? &chan->IIC_in_progress : nullptr;
    current_bytes_read = 0;
}

bool SensorEpromReader::ReadEepromData(uint16_t address, void* destination, uint16_t count) {
    const uint32_t end = uint32_t{address} + count;
    if (end > EEPROM_SIZE) {
        vantor1_printf(logLevelFault,
                       "SensorEpromReader::ReadEepromData READING OF THE END OF THE SENSOR EEPROM!!!!!!!!!!!!!\n");
        return false;
    }
    bool ok = true;
    if (end > current_bytes_read) {
        MeasPath* p = path();
        if (p != nullptr) p->EnableSensorI2C();
        while (end > current_bytes_read) {
            ok = SensorEepromCtrl != nullptr &&
                 SensorEepromCtrl->Read(contents + current_bytes_read, current_bytes_read, SENSOR_EEPROM_PAGE);
            if (!ok) break;
            current_bytes_read = static_cast<uint16_t>(current_bytes_read + SENSOR_EEPROM_PAGE);
        }
        if (p != nullptr) p->DisableSensorI2C();
    }
    if (!ok) {
        vantor1_printf(logLevelFault, "SensorEpromReader::ReadEepromData read failure\n");
        return false;
    }
    std::memcpy(destination, contents + address, count);
    return true;
}
