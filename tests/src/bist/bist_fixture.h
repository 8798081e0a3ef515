// A connection on an instrument with its motherboard on the bus and the
// power-reference calibrator made, as start-up leaves them, and the
// display's self-test window where the self tests write their rows; no
// sensor and no acquisition board.
#pragma once

#include <optional>
#include <string>

#include "platform/motherboard.h"
#include "src/bist/self_test.h"
#include "src/meas/calibrator.h"
#include "tests/src/bist/self_test_window.h"
#include "tests/src/scpi/connection_fixture.h"

class Bist : public Connection {
protected:
    // Installed once the connection has made the test's own state folder,
    // where the motherboard keeps its NV RAM and EEPROMs.
    void installBoards() override { motherboardInstall(); }
    void SetUp() override {
        Connection::SetUp();
        calibrator = new CalibratorInst;
        window_.emplace();
    }
    void TearDown() override {
        delete calibrator;
        calibrator = nullptr;
        window_.reset();
        Connection::TearDown();
        motherboardRemove();
    }
    void conditions(void (*change)(MbConditions&)) {
        MbConditions c = motherboardConditions();
        change(c);
        motherboardSetConditions(c);
    }
    bool questionable9() { return (number("STAT:QUES:EVEN?") & (1 << 9)) != 0; }

private:
    std::optional<SelfTestWindow> window_;
};
