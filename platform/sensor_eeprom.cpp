#include "platform/sensor_eeprom.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host_config.h"
#include "platform/sensor_image.h"

namespace {

// Writes the description's image when the file does not exist yet.
const std::string& prepared(const SensorDescription& d, const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::vector<uint8_t> image = sensorImageWrite(d);
        [[maybe_unused]] ssize_t w = ::pwrite(fd, image.data(), image.size(), 0);
        ::close(fd);
    }
    return path;
}

}  // namespace

SimSensorEeprom::SimSensorEeprom(const SensorDescription& d, const std::string& path)
    : chip_(prepared(d, path), SENSOR_EEPROM_SIZE) {}

void SimSensorEeprom::write(int address, uint8_t value) {
    if (address == stuck_) return;
    chip_.store(address, value);
}

std::string simSensorEepromPath(const SensorDescription& d) {
    return hostStatePath("sensor_eeprom_" + d.model + "_" + d.serial + ".bin");
}
