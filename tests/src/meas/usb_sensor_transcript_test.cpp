// What channel C says to a simulated USB power sensor, compared line by line
// with a golden transcript: the attach, the zero, the tables and settings of
// the first ready cycle and the polling, up to the unplug.  The sensor
// answers with its own responder from its input.  The polling period and
// its end at the unplug are read from the ticks of the transcript.
//
// DUO_UPDATE_GOLDEN=1 writes the golden file from the run instead.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/source_dir.h"
#include "usb_channel_fixture.h"

namespace {

constexpr uint32_t POLL_TICKS = 20;   // 200 ms at 100 ticks per second
constexpr int FETCHES = 4;

const std::string goldenPath = sourceDir() + "/tests/src/meas/golden/usb_sensor_attach.transcript";

class UsbSensorTranscriptTest : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        sensor_.SetHandler(nullptr);
        sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{true, -10, 50e6}; });
    }
    static int fetches(const std::vector<UsbTmcSensor::TimedLine>& lines) {
        int n = 0;
        for (const auto& l : lines) n += l.text == "> FETCH?";
        return n;
    }
    // Plugs the sensor, lets the link poll until it has fetched FETCHES
    // times, pulls the sensor and lets the link run on; the tick of the
    // unplug.
    uint32_t runToUnplug() {
        chanC()->pid = activate_process("CHC", chanC());
        semTake(channelProcessReadySemaphore, WAIT_FOREVER);
        plugC();
        linkC()->usb_start();
        for (int t = 0; t < 200 * int(POLL_TICKS) && fetches(sensor_.TimedTranscript()) < FETCHES; ++t)
            taskDelay(1);
        EXPECT_EQ(fetches(sensor_.TimedTranscript()), FETCHES);
        const uint32_t unplugged = uint32_t(tickGet64());
        EXPECT_TRUE(usbSimUnplug(&sensor_));
        taskDelay(10 * POLL_TICKS);
        return unplugged;
    }
};

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(UsbSensorTranscriptTest, TheAttachAndPollingMatchTheGoldenTranscript) {
    runToUnplug();
    const std::vector<std::string> got = sensor_.Transcript();
    if (std::getenv("DUO_UPDATE_GOLDEN") != nullptr) {
        std::ofstream out(goldenPath);
        for (const std::string& line : got) out << line << "\n";
    }
    const std::vector<std::string> golden = readLines(goldenPath);
    ASSERT_FALSE(golden.empty()) << goldenPath;
    EXPECT_EQ(got, golden);
}

// "INIT:CONT?" and "FETCH?" go out once every 200 ms from the first fetch
// on, and nothing goes out once the sensor is pulled.
TEST_F(UsbSensorTranscriptTest, PollingRunsEveryTwoHundredMillisecondsAndStopsAtTheUnplug) {
    const uint32_t unplugged = runToUnplug();
    std::vector<uint32_t> asked, fetched;
    uint32_t last = 0;
    for (const auto& l : sensor_.TimedTranscript()) {
        if (l.text == "> INIT:CONT?") asked.push_back(l.tick);
        if (l.text == "> FETCH?") fetched.push_back(l.tick);
        last = l.tick;
    }
    ASSERT_EQ(fetched.size(), size_t(FETCHES));
    for (size_t i = 1; i < fetched.size(); ++i) EXPECT_EQ(fetched[i] - fetched[i - 1], POLL_TICKS) << i;
    ASSERT_GE(asked.size(), fetched.size());
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], POLL_TICKS) << i;
    EXPECT_LE(last, unplugged);
}

}  // namespace
