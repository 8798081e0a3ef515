#include "platform/usb/usb_host_board.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/host_config.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/sensor_inputs.h"
#include "platform/usb/usb_sim.h"

namespace {

constexpr int kPciDevice = 4;
constexpr int kWatchPriority = 230;
constexpr int kWatchStack = 16000;
constexpr size_t kInstrumentRecordsKept = 32;   // entries of each sensor record (chosen)

struct Socket {
    char name;
    int port;
    std::unique_ptr<UsbTmcSensor> sensor;
};

struct Board {
    UsbOhciFunction ohci;
    Socket sockets[2] = {{'C', 1, nullptr}, {'D', 2, nullptr}};
    struct timespec seen = {};
    bool seenAny = false;
    off_t seenSize = -1;
    SEM_ID lock = semMCreate(SEM_Q_PRIORITY);   // the sockets' sensors while sensors.conf is applied
};
Board* board = nullptr;   // lives as long as the program

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Plugs and unplugs as the file asks.  The old model of an unplugged socket
// is kept until the next change, so that nothing the stack still holds goes.
void apply(const SensorsConf& conf) {
    for (Socket& s : board->sockets) {
        auto section = conf.find(std::string(1, s.name));
        std::string head;
        if (section != conf.end()) {
            auto key = section->second.find("head");
            if (key != section->second.end()) head = lower(key->second);
        }
        const bool want = head == "usb";
        const bool have = s.sensor != nullptr && usbSimPlugged(s.sensor.get());
        if (want == have) continue;
        if (want) {
            s.sensor = std::make_unique<UsbTmcSensor>();
            // Nothing in the instrument reads the sensor's records, and its
            // transcript file gets every line: a few entries for a debugger,
            // so that the memory a sensor holds is the same after a minute
            // and after a day (chosen).
            s.sensor->KeepRecords(kInstrumentRecordsKept);
            s.sensor->SetMemoryFile(hostStateDir() + "/usb_sensor_" + std::string(1, s.name) + ".mem");
            const std::string transcript = hostStateDir() + "/usb_sensor_" + std::string(1, s.name) + ".log";
            std::remove(transcript.c_str());   // a new sensor, a new transcript
            s.sensor->SetTranscriptFile(transcript);
            const int channel = s.name - 'A';
            s.sensor->SetPowerInput([channel] {
                const SimHeadInput in = sensorInputsGet(channel).input;
                const MbReferenceSource ref = motherboardReferenceSource();
                const bool reference = in.source == SimHeadInput::Source::Reference;
                return UsbTmcSensor::PowerInput{reference ? ref.on : in.source == SimHeadInput::Source::Input,
                                                reference ? 10.0 * std::log10(ref.watts) + 30.0 : in.dBm,
                                                reference ? ref.hertz : in.hertz};
            });
            if (!usbSimPlug(s.sensor.get(), s.port)) {
                logMsg("usbHostBoard: sensor %c could not be plugged\n", s.name);
                s.sensor.reset();
            }
        } else {
            usbSimUnplug(s.sensor.get());
        }
    }
}

void look() {
    const std::string path = hostStatePath("sensors.conf");
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const bool changed = exists != board->seenAny || (exists && (st.st_mtim.tv_sec != board->seen.tv_sec ||
                                                                 st.st_mtim.tv_nsec != board->seen.tv_nsec ||
                                                                 st.st_size != board->seenSize));
    if (!changed) return;
    board->seenAny = exists;
    board->seen = exists ? st.st_mtim : timespec{};
    board->seenSize = exists ? st.st_size : -1;
    std::string text;
    if (exists) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    semTake(board->lock, WAIT_FOREVER);
    apply(sensorsConfParse(text));
    semGive(board->lock);
}

int watchTask(long, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        look();
        taskDelay(sysClkRateGet());
    }
}

}  // namespace

SensorsConf sensorsConfParse(const std::string& text) {
    SensorsConf conf;
    std::string section;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            size_t end = line.find(']');
            if (end != std::string::npos) section = trim(line.substr(1, end - 1));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty()) continue;
        conf[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return conf;
}

void usbHostBoardInstall() {
    if (board != nullptr) return;
    board = new Board;
    pciDeviceAdd(0, kPciDevice, 0, &board->ohci);
    taskSpawn("tUsbSensors", kWatchPriority, 0, kWatchStack, watchTask);
}

UsbTmcSensor* usbHostBoardSensor(char socket) {
    if (board == nullptr) return nullptr;
    for (Socket& s : board->sockets)
        if (s.name == socket && s.sensor != nullptr && usbSimPlugged(s.sensor.get())) return s.sensor.get();
    return nullptr;
}
