// The sensor record's EEPROM read, bracketed by the sensor-read lock and the
// user-visible state a read needs, and the destructive test of the chip for
// the diagnostics.
#include <cstdint>

#include "include/channel.h"
#include "qzl/core/os_wrap.h"
#include "src/display/display.h"
#include "src/meas/mp.h"
#include "src/meas/panel_keys.h"
#include "src/meas/sensor.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t SETTLE_TICKS = 70;
constexpr int TEST_WINDOWS[] = {3000, 3500};
constexpr int TEST_WINDOW_BYTES = 255;

// ---- the chip test ---------------------------------------------------------------------------

void dot(int address) {
    if (address % 10 == 0) vantor1_printf(logLevelInfo, ".");
}

uint8_t readByte(MeasPath* path, int address, uint8_t unlike) {
    uint8_t got = static_cast<uint8_t>(~unlike);   // a failed read is a mismatch
    path->ReadSensorEeprom(address, 1, &got);
    return got;
}

// Writes each byte of `bytes(address)` and reads it back; false at the first
// mismatch, logged with `failure`.
template <typename Bytes>
bool writeWindow(MeasPath* path, int start, Bytes bytes, const char* failure) {
    bool good = true;
    for (int a = start; a < start + TEST_WINDOW_BYTES; ++a) {
        dot(a);
        const uint8_t expected = bytes(a);
        path->WriteSensorEeprom(a, expected);
        const uint8_t got = readByte(path, a, expected);
        if (got != expected) {
            vantor1_printf(logLevelInfo, failure, a, expected, got);
            good = false;
            break;
        }
    }
    vantor1_printf(logLevelInfo, "\n");
    return good;
}

bool testWindow(MeasPath* path, int start) {
    const int end = start + TEST_WINDOW_BYTES;
    uint8_t saved[256] = {};
    vantor1_printf(logLevelInfo, "Saving contents of addresses 0x%x to 0x%x\n", start, end);
    for (int a = start; a < end; ++a) {
        dot(a);
        path->ReadSensorEeprom(a, 1, &saved[a & 0xFF]);
    }
    vantor1_printf(logLevelInfo, "\n");
    vantor1_printf(logLevelInfo, "Starting test\n");
    const bool tested = writeWindow(
        path, start, [start](int a) { return static_cast<uint8_t>(255 - (a - start)); },
        "******FAIL********  Address: 0x%04x    Expected: 0x%02x, Read: 0x%02x\n");
    vantor1_printf(logLevelInfo, "Restoring contents\n");
    const bool restored = writeWindow(
        path, start, [&saved](int a) { return saved[a & 0xFF]; },
        "******RESTORE FAILED********  Address: 0x%04x    Expected: 0x%02x, Read: 0x%02x\n");
    return tested && restored;
}

// The tasks of channels A and B that could touch the sensor bus or the
// channel state: their channel tasks and temperature tasks (never the
// caller itself).
int channelTasks(TASK_ID tasks[4]) {
    int n = 0;
    for (Channel* c : {channelA, channelB}) {
        auto* ab = dynamic_cast<ChannelAB*>(c);
        if (ab == nullptr) continue;
        for (TASK_ID id : {ab->pid, static_cast<TASK_ID>(ab->tempUpdateProcessPid)})
            if (id != 0 && id != taskIdSelf()) tasks[n++] = id;
    }
    return n;
}

}  // namespace

uint16_t sensor_readEeprom(struct sensor* s) {
    const channel_t chan = s->channel->channel;
    MeasPath* path = s->channel->path;
    if (channelSensorReadSemaphore != nullptr) semTake(channelSensorReadSemaphore, WAIT_FOREVER);
    panelKeysHold(false);
    status_report_channel(STATUS_SENSOR_READ_SET, chan);
    DisplaySetCondition(SENSOR_INIT, chan);
    os_delay(SETTLE_TICKS);
    uint16_t result = 2;   // a channel without a path has no sensor EEPROM
    if (path != nullptr) {
        InitEeprom(&s->eeprom, &s->eepromLink, path->reader.io());
        path->reader.InitSensorEpromReader(&s->eeprom);
        result = ReadEeprom(&s->eeprom);
    }
    status_report_channel(STATUS_SENSOR_READ_CLR, chan);
    panelKeysRelease();
    if (channelSensorReadSemaphore != nullptr) semGive(channelSensorReadSemaphore);
    DisplayClearCondition(SENSOR_INIT, chan);
    return result;
}

bool sensor_testEeprom(struct sensor* s) {
    MeasPath* path = s->channel != nullptr ? s->channel->path : nullptr;
    if (path == nullptr) return false;
    vantor1_printf(logLevelInfo, "\nTEST SENSOR EEPROM (Channel %d)\n", s->channel->channel);
    vantor1_printf(logLevelInfo, "-------------------------------------------------\n");
    TASK_ID tasks[4];
    const int n = channelTasks(tasks);
    for (int i = 0; i < n; ++i) taskSuspend(tasks[i]);
    bool passed = true;
    for (int start : TEST_WINDOWS) passed = testWindow(path, start) && passed;
    vantor1_printf(logLevelInfo, "\n\n");
    for (int i = 0; i < n; ++i) taskResume(tasks[i]);
    if (passed) vantor1_printf(logLevelInfo, "******* EEPROM TEST PASSED ******\n\n");
    return passed;
}
