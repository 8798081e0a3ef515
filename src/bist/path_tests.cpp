/*
 * Judges the acquisition boards of channels A and B directly and the USB sensors of C and D by
 * their own self test. For a board, the table routine takes the channel's detection lock, then
 * testDAP pauses a continuous channel, runs the memory and echo tests and sets the channel going
 * again. For a USB sensor one query is sent and its answer compared with 0. Both ways end in
 * selfTestVerdict on the routine's own static record.
 */
#include "src/bist/path_tests.h"

#include "include/channel.h"
#include "platform/kernel.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/hardware_manager.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t ECHO_WORD = 0xDEADBEEF;
constexpr uint32_t USB_SELF_TEST_TIMEOUT_MS = 40000;

bool pathSeesSensor(const Channel* c) {
    // Either of the two sensor types recorded by the path is enough; testDAP pauses and resumes
    // the channel on this answer.
    return c->path != nullptr &&
           (c->path->fp_sensor_type.series != NO_SENSOR || c->path->rp_sensor_type.series != NO_SENSOR);
}

bool isWexel(const Channel* c) {
    return c->sensor != nullptr && c->sensor->type.series == T_SERIES && c->sensor->type.type == WEXEL;
}

// A channel test under the channel's sensor-detection lock.
SelfTestResults_t channelTest(Channel* c, SelfTestResults_t& r, result_t (*test)(Channel*)) {
    if (c == nullptr) return selfTestVerdict(r, false);
    // Held for the whole test, so that sensor detection using the same lock cannot run in the
    // middle of it.
    if (c->sensorDetectSemaphore != nullptr) semTake(c->sensorDetectSemaphore, WAIT_FOREVER);
    result_t result = test(c);
    if (c->sensorDetectSemaphore != nullptr) semGive(c->sensorDetectSemaphore);
    return selfTestVerdict(r, result == TESTPASS);
}

// "*TST?" of the USB sensor: passes when it answers 0.
SelfTestResults_t usbSelfTest(int channelNo, SelfTestResults_t& r) {
    // Starts at a failing value, so an answer that was not filled in cannot read as a pass.
    Qzl_UInt16 answer = 1;
    Qzl_Happening hap = scpi_usb_sensor_send(channelNo, "*TST?", 1, USB_SELF_TEST_TIMEOUT_MS, USB_QZL_UINT16, &answer);
    return selfTestVerdict(r, hap == hap_OK && answer == 0);
}

}  // namespace

result_t testDAP(Channel* c) {
    channel_initiation_mode_t initMode = c->channel_init_mode;
    // Sampled once before the test, so that the pause and the resume below decide on the same
    // answer.
    bool sensorSeen = pathSeesSensor(c);
    if (sensorSeen && initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, WAIT_MODE_EVENT);
    DAPAssemblyBase* dap = hwManager != nullptr ? hwManager->GetDAPAssemblyCtrlHandle(c->channel) : nullptr;
    result_t result = TESTPASS;
    if (dap == nullptr) {
        result = TESTFAIL;
    } else {
        if (dap->triggerCtrl != nullptr) dap->triggerCtrl->setWexelRangeBitOuput(false);
        struct {
            bool (DAPAssemblyBase::*run)();
            const char* name;
        } const memories[] = {{&DAPAssemblyBase::SelfTestFlash, "SelfTestFlash"},
                              {&DAPAssemblyBase::SelfTestZBTRAM, "SelfTestZBTRAM"},
                              {&DAPAssemblyBase::SelfTestSDRAM, "SelfTestSDRAM"}};
        // A failure does not end the loop: the remaining memories and the echo still run, and the
        // log names each memory that failed.
        for (const auto& m : memories) {
            if (!(dap->*m.run)()) {
                result = TESTFAIL;
                vantor1_printf(logLevelWarning, "%s FAILED\n", m.name);
            }
        }
        // Starting from 0 keeps the logged word defined, and different from the one sent, when the
        // board does not answer.
        uint32_t echoed = 0;
        bool answered = dap->SelfTestEcho(ECHO_WORD, &echoed);
        vantor1_printf(logLevelWarning, "testDAP Echo 0x%X\n", echoed);
        if (!answered || echoed != ECHO_WORD) result = TESTFAIL;
    }
    if (sensorSeen) {
        scpi_sendEventToChannelAndWait(c, MODE_CHANGE_EVENT);
        if (initMode == CONTINUOUS_MODE) scpi_sendEventToChannelAndWait(c, CONTINUOUS_MODE_EVENT);
    }
    // The bit was cleared before the memory tests; it is set again only for a sensor that needs
    // it, after the channel has its mode back.
    if (dap != nullptr && dap->triggerCtrl != nullptr && isWexel(c)) dap->triggerCtrl->setWexelRangeBitOuput(true);
    return result;
}

SelfTestResults_t selfTestChADAP() {
    // The record is static and belongs to this routine alone, so the result of one channel does
    // not overwrite that of another.
    static SelfTestResults_t r;
    return channelTest(channelA, r, testDAP);
}

SelfTestResults_t selfTestChBDAP() {
    static SelfTestResults_t r;
    return channelTest(channelB, r, testDAP);
}

SelfTestResults_t selfTestChC() {
    static SelfTestResults_t r;
    return usbSelfTest(CHANNEL_C, r);
}

SelfTestResults_t selfTestChD() {
    static SelfTestResults_t r;
    return usbSelfTest(CHANNEL_D, r);
}
