// A sensor's EEPROM read on its own: the image in memory behind a byte
// reader that counts what it is asked, a sensor record reduced to what the
// EEPROM code fills and calls, and the SCPI reporter's texts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sensor_image.h"
#include "qzl/core/int64.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/eeprom.h"
#include "src/meas/eeprom_user.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/status_table.h"
#include "tests/support/source_dir.h"

// The texts handed to the SCPI reporter, with their happenings.
struct ReportedTexts {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static Qzl_Boolean write(HrHandle*, Qzl_Happening hap, const char* format, ...) {
        va_list a;
        va_start(a, format);
        char text[256];
        std::vsnprintf(text, sizeof text, format, a);
        va_end(a);
        texts().push_back(hap == hap_systemError ? text : "?" + std::string(text));
        return 0;
    }
};

// The sensor record's part in the EEPROM read.  Conversions as the record
// makes them with its power scale; reverseV2P answers a marker of its
// argument so that tests see which range went where.
struct TestSensorRecord {
    std::unique_ptr<eepromRamImage> image = std::make_unique<eepromRamImage>();
    EEPROM eeprom{};
    EepromSensor link;
    uint8_t eepromFormat = 0;
    int32_t gainRatio = 128;
    double upper[2] = {}, lower[2] = {};
    uint8_t calShifts[2] = {}, zeroShifts[2] = {};
    float fullScale = 19.89f;
    std::vector<int> switchPoints;
    std::vector<float> wexelSwitchPoints;
    int spikeCleared = 0;

    TestSensorRecord() {
        link.owner = this;
        link.eeprom_format = &eepromFormat;
        link.image = image.get();
        link.eeprom = &eeprom;
        link.gain_ratio = &gainRatio;
        link.cal_offset_upper_limit = upper;
        link.cal_offset_lower_limit = lower;
        link.cal_average_shifts = calShifts;
        link.zero_average_shifts = zeroShifts;
        link.convertFromDbm = [](void* o, double dBm) {
            auto* s = static_cast<TestSensorRecord*>(o);
            return qzl_mki64(int64_t(std::pow(10.0, (dBm + 141.48409796 - s->fullScale) / 10)));
        };
        link.setMaxPowerScaling = [](void* o) {
            auto* s = static_cast<TestSensorRecord*>(o);
            s->fullScale = float(s->image->formatDependent.format123.V2P_table.max_power / 256.0f);
        };
        link.setRangeSwitchPoint = [](void* o, int16_t sp) { static_cast<TestSensorRecord*>(o)->switchPoints.push_back(sp); };
        link.setRangeSwitchPointWexel = [](void* o, Format4_V2P_table*, float sp, float) {
            static_cast<TestSensorRecord*>(o)->wexelSwitchPoints.push_back(sp);
        };
        link.reverseV2P = [](void*, double dBm) { return qzl_mki64(int64_t(std::lround(dBm * 1000))); };
        link.clearSpikeCancellation = [](void* o) { ++static_cast<TestSensorRecord*>(o)->spikeCleared; };
    }
};

// The chip behind the cached reader: every read and write is counted.
struct MemoryEeprom {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint16_t, uint16_t>> reads;   // address, count
    int resets = 0;
    bool pending = false;
    int pendingAfterReads = -1;   // a sensor change signalled after this many reads
    int32_t iic = 0;
    EepromIo io;

    MemoryEeprom() {
        io.ctx = this;
        io.reset = [](void* c) { ++static_cast<MemoryEeprom*>(c)->resets; };
        io.read = [](void* c, uint16_t address, void* out, uint16_t count) {
            auto* m = static_cast<MemoryEeprom*>(c);
            m->reads.push_back({address, count});
            if (m->pendingAfterReads >= 0 && int(m->reads.size()) > m->pendingAfterReads) m->pending = true;
            if (address + count > int(m->bytes.size())) return false;
            std::memcpy(out, m->bytes.data() + address, count);
            return true;
        };
        io.pendingSensorChange = [](void* c) { return static_cast<MemoryEeprom*>(c)->pending; };
        io.write = [](void* c, uint16_t address, uint8_t value) {
            auto* m = static_cast<MemoryEeprom*>(c);
            if (address >= m->bytes.size()) return false;
            m->bytes[address] = value;
            return true;
        };
        io.iicInProgress = &iic;
    }
    int readsAt(uint16_t address) const {
        int n = 0;
        for (const auto& r : reads) n += r.first == address;
        return n;
    }
};

class SensorDataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        shr_ = std::make_unique<HrScpiHandle>();
        shr_->writeString = ReportedTexts::write;
        hrScpiHandle = shr_.get();
        ReportedTexts::texts().clear();
    }
    void TearDown() override { hrScpiHandle = nullptr; }

    // Reads `image` into the record as the sensor's EEPROM read does.
    Qzl_UInt16 read(const std::vector<uint8_t>& image) {
        chip.bytes = image;
        chip.reads.clear();
        chip.resets = 0;
        rec.switchPoints.clear();
        rec.wexelSwitchPoints.clear();
        InitEeprom(&rec.eeprom, &rec.link, &chip.io);
        return ReadEeprom(&rec.eeprom);
    }
    static std::vector<std::string>& texts() { return ReportedTexts::texts(); }

    TestSensorRecord rec;
    MemoryEeprom chip;

private:
    std::unique_ptr<HrScpiHandle> shr_;
};

// The blocks of a description with one block's data replaced.
inline std::vector<SimBlock> withBlock(std::vector<SimBlock> blocks, uint8_t type, uint8_t format,
                                       std::vector<uint8_t> data) {
    for (SimBlock& b : blocks)
        if (b.type == type && b.format == format) b.data = std::move(data);
    return blocks;
}
inline const std::vector<uint8_t>& blockOf(const std::vector<SimBlock>& blocks, uint8_t type, uint8_t format) {
    for (const SimBlock& b : blocks)
        if (b.type == type && b.format == format) return b.data;
    static const std::vector<uint8_t> none;
    return none;
}

// The independent computation of tests/src/meas/sensor_data_reference.py:
// with an image, its tables and the cal factors at `args` (kHz); with no
// image, its --scale results for `args` (dBm).  Key -> values; a key that
// repeats per index carries the index ("v2p 3").
inline std::map<std::string, std::vector<std::string>> reference(const std::vector<uint8_t>& image,
                                                                 const std::string& args) {
    const std::string path = ::testing::TempDir() + "sensor_image_" + std::to_string(::getpid()) + ".bin";
    if (!image.empty())
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    const std::string cmd = "/usr/bin/python3 " + sourceDir() + "/tests/src/meas/sensor_data_reference.py " +
                            (image.empty() ? std::string("--scale") : path) + " " + args;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::map<std::string, std::vector<std::string>> out;
    char line[8192];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        std::vector<std::string> values;
        while (words >> w) values.push_back(w);
        if (key == "v2p" || key == "rangestart" || key == "cf" || key == "fromdbm") {
            key += " " + values[0];
            values.erase(values.begin());
        }
        out[key] = values;
    }
    if (p != nullptr) ::pclose(p);
    if (!image.empty()) std::remove(path.c_str());
    return out;
}
