// The instrument self test's table as the meter's hardware makes it, run on
// channels A and B with their tasks on the virtual clock: which entries
// there are with and without the acquisition boards and the USB sensors, and
// that the table stays as it was first built.
#include <optional>
#include <string>
#include <vector>

#include "src/bist/self_test.h"
#include "src/meas/calibrator.h"
#include "tests/src/bist/path_test_fixture.h"
#include "tests/src/bist/self_test_window.h"

namespace {

class SelfTestTable : public PathTestFixture {
protected:
    void SetUp() override {
        PathTestFixture::SetUp();
        calibrator = new CalibratorInst;
        window_.emplace();
    }
    void TearDown() override {
        SelfTestDone();
        window_.reset();
        delete calibrator;
        calibrator = nullptr;
        channels[CHANNEL_C] = channels[CHANNEL_D] = nullptr;
        PathTestFixture::TearDown();
    }
    void usbSensor(channel_t c) {
        auto* cd = new ChannelCD(c);
        keptObjects().push_back(cd);
        channels[c] = cd;
        cd->sensor->setType(cd->sensor, Y_SERIES, NOT_KNOWN, STD);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> names;
        inTask([] { instrumentSelfTest(); });
        for (int r = 0; r < instrumentSelfTestEntries(); ++r) names.push_back(selfTestRowName(r));
        return names;
    }

private:
    std::optional<SelfTestWindow> window_;
};

class SelfTestTableWithoutBoards : public SelfTestTable {
protected:
    SelfTestTableWithoutBoards() { dapBoards_ = false; }
};

const std::vector<std::string> HOUSEKEEPING = {"Test Point Voltages", "Calibrator ", "Fan ", "RTC Battery "};

// Without boards: the housekeeping and the CW paths of A and B.
TEST_F(SelfTestTableWithoutBoards, TheHousekeepingAndTheCwPaths) {
    std::vector<std::string> expected = HOUSEKEEPING;
    expected.insert(expected.end(), {"ChA CW Path", "ChB CW Path"});
    EXPECT_EQ(rows(), expected);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(selfTestRowResult(r), "Passed") << selfTestRowName(r);
}

TEST_F(SelfTestTable, BoardsAndUsbSensorsAddTheirEntriesOnce) {
    usbSensor(CHANNEL_C);
    usbSensor(CHANNEL_D);
    std::vector<std::string> expected = HOUSEKEEPING;
    expected.insert(expected.end(), {"ChA Peak Path", "ChA CW Path", "ChA DAP Check", "ChB Peak Path", "ChB CW Path",
                                     "ChB DAP Check", "ChC Self Test", "ChD Self Test"});
    EXPECT_EQ(rows(), expected);
    // The table is built once: a sensor unplugged later keeps its entry.
    channels[CHANNEL_D]->sensor->setType(channels[CHANNEL_D]->sensor, NO_SENSOR, NOT_KNOWN, STD);
    EXPECT_EQ(rows(), expected);
}

TEST_F(SelfTestTable, AUsbSensorPluggedAfterTheFirstRunIsNotTested) {
    const std::vector<std::string> first = rows();
    EXPECT_EQ(first.size(), 10u);
    usbSensor(CHANNEL_C);
    EXPECT_EQ(rows(), first);
}

}  // namespace
