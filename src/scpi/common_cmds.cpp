#include "src/scpi/common_cmds.h"

#include <cstdio>
#include <cstring>

#include "bsp/nv_store.h"
#include "platform/kernel.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/common/instrument_identity.h"
#include "src/bist/self_test.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/reset.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

constexpr int LANG_SCPI = 0;
constexpr int REGISTERS_SCPI = 10;
constexpr int REGISTERS_OLD_MODEL = 19;
constexpr int SERIAL_NUMBER_SIZE = 32;

// The identification text of the query being answered, one per parser task:
// it must outlive the handler until the reply is formatted.
thread_local char idnText[128];

void reportTimeout(const char* text) {
    HrScpiHandle* shr = hrScpiHandle;
    if (shr != nullptr) shr->writeString(shr, hap_systemError, "%s", text);
}

const char* channelName(int ch) { return ch == CHANNEL_A ? "ChA" : "ChB"; }

// Waits for any of the events; false on time-out.
bool awaitEvents(uint32_t events, int ticks) {
    uint32_t received = 0;
    return eventReceive(events, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, ticks, &received) == OK;
}

void consumeStaleEvents(uint32_t events) {
    uint32_t received = 0;
    eventReceive(events, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &received);
}

// Waits through a zero and a calibration that may follow it.
void awaitZeroCal(ChannelAB* c, int ch) {
    char text[64];
    if (!awaitEvents(c->zeroCalCompleteSignal, OPC_ZERO_CAL_TIMEOUT)) {
        std::snprintf(text, sizeof text, "sm_request timed out, zero/cal %s", channelName(ch));
        reportTimeout(text);
        return;
    }
    if (c->pendingOperation && (c->zeroing || c->calibrating) &&
        !awaitEvents(c->zeroCalCompleteSignal, OPC_ZERO_CAL_TIMEOUT)) {
        std::snprintf(text, sizeof text, "sm_request timed out, zero/cal %s (2)", channelName(ch));
        reportTimeout(text);
    }
}

// An auto-scale ends by itself; polled every 2 ticks, for as long as a zero
// or calibration step may take.
void awaitAutoScale(ChannelAB* c, int ch) {
    for (int waited = 0; c->autoScaling; waited += 2) {
        if (waited >= OPC_AUTOSCALE_TIMEOUT) {
            char text[64];
            std::snprintf(text, sizeof text, "sm_request timed out, auto-scale %s", channelName(ch));
            reportTimeout(text);
            return;
        }
        taskDelay(2);
    }
}

enum class Examined { NOTHING_AWAITED, MEASUREMENT_AWAITED, DEADLOCK };

Examined examineChannel(ChannelAB* c, int ch, Qzl_GenericEnum triggerSource) {
    TASK_ID self = taskIdSelf();
    taskLock();
    if (!c->pendingOperation) {
        taskUnlock();
        return Examined::NOTHING_AWAITED;
    }
    if (c->zeroing || c->calibrating) {
        consumeStaleEvents(c->zeroCalCompleteSignal);
        taskUnlock();
        awaitZeroCal(c, ch);
        return Examined::NOTHING_AWAITED;
    }
    taskUnlock();
    if (c->autoScaling) {
        awaitAutoScale(c, ch);
        return Examined::NOTHING_AWAITED;
    }
    // Only a bus trigger or HOLD can never come while the query waits; a
    // signal source triggers by itself and is waited for like IMMediate.
    if (triggerSource == T_SOURCE_BUS || triggerSource == HOLD) return Examined::DEADLOCK;
    c->signalCompletionTaskId = self;
    consumeStaleEvents(c->zeroCalCompleteSignal);
    return Examined::MEASUREMENT_AWAITED;
}

void awaitMeasurements(ChannelAB* a, ChannelAB* b) {
    uint32_t events = (a ? a->measCompleteSignal : 0) | (b ? b->measCompleteSignal : 0);
    bool arrived = awaitEvents(events, OPC_MEASUREMENT_TIMEOUT);
    if (a != nullptr) a->signalCompletionTaskId = 0;
    if (b != nullptr) b->signalCompletionTaskId = 0;
    if (arrived) return;
    reportTimeout(a && b ? "sm_request timed out, meas ChA and B"
                         : a ? "sm_request timed out, meas ChA" : "sm_request timed out, meas ChB");
}

void askUsbSensors() {
    for (int ch = CHANNEL_C; ch <= CHANNEL_D; ++ch) {
        const Channel* c = channels[ch];
        if (c == nullptr || c->sensor == nullptr || c->sensor->type.series != Y_SERIES) continue;
        Qzl_Int8 answer = 0;
        if (scpi_usb_sensor_send(ch, "*OPC?", 1, static_cast<uint32_t>(OPC_USB_SENSOR_TIMEOUT_MS), USB_QZL_INT8,
                                 &answer) != hap_OK) {
            reportTimeout(ch == CHANNEL_C ? "OPC query timed out, ChC" : "OPC query timed out, ChD");
        } else if (answer != 1) {
            vantor1_printf(logLevelWarning, "opc_q: USB sensor on channel %c answered %d\n", 'A' + ch, answer);
        }
    }
}

}  // namespace

Qzl_Happening idn_q(Qzl_Block* resp1data) {
    char serial[SERIAL_NUMBER_SIZE + 1] = {};
    if (kmcbNvProductSerialNumberRead(serial, SERIAL_NUMBER_SIZE) == -1) {
        vantor1_printf(logLevelFault, "serv_snum_q: Product serial number EEPROM read failed.\n");
        return hap_fail;
    }
    // An erased item reads as 0xFF bytes: the number ends at the first byte
    // that is no printable character.
    for (char& c : serial)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            c = '\0';
            break;
        }
    char version[32] = {};
    version_getRunningVersion(version);
    int n = std::snprintf(idnText, sizeof idnText, "%s,%s,%s,%s", INSTRUMENT_MAKER, INSTRUMENT_MODEL, serial, version);
    resp1data->count = n < 0 ? 0 : n >= int(sizeof idnText) ? int(sizeof idnText) - 1 : n;
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(idnText);
    return hap_OK;
}

Qzl_Happening rst_c() {
    IeeeRst();
    return hap_OK;
}

Qzl_Happening cls_c(HrScpiHandle* shr) {
    if (shr != nullptr) {
        shr->cls(shr);
        for (;;) {
            Qzl_Int16 number = 0;
            char text[129];
            shr->readString(shr, sizeof text, &number, text);
            if (number == 0) break;
        }
    }
    busEvents().setOPC = 0;
    return hap_OK;
}

Qzl_Happening ese_c(Qzl_UInt8 value, HrScpiHandle* shr) {
    if (shr != nullptr) shr->enable(shr, REG_stdEventStatus, value);
    return hap_OK;
}

namespace {
Qzl_Happening readRegister(HrScpiHandle* shr, HrScpi_Register reg,
                           Qzl_Happening (*HrScpiHandle::*op)(HrScpiHandle*, HrScpi_Register, Qzl_UInt16*),
                           Qzl_Int16* out) {
    Qzl_UInt16 value = 0;
    if (shr != nullptr) (shr->*op)(shr, reg, &value);
    *out = static_cast<Qzl_Int16>(value);
    return hap_OK;
}
}  // namespace

Qzl_Happening ese_q(HrScpiHandle* shr, Qzl_Int16* out) {
    return readRegister(shr, REG_stdEventStatus, &HrScpiHandle::readEnable, out);
}
Qzl_Happening esr_q(HrScpiHandle* shr, Qzl_Int16* out) {
    return readRegister(shr, REG_stdEventStatus, &HrScpiHandle::readEvent, out);
}
Qzl_Happening sre_c(HrScpiHandle* shr, Qzl_UInt8 value) {
    if (shr != nullptr) shr->enable(shr, REG_STATUS_BYTE, value);
    return hap_OK;
}
Qzl_Happening sre_q(HrScpiHandle* shr, Qzl_Int16* out) {
    return readRegister(shr, REG_STATUS_BYTE, &HrScpiHandle::readEnable, out);
}
Qzl_Happening stb_q(HrScpiHandle* shr, Qzl_Int16* out) {
    return readRegister(shr, REG_STATUS_BYTE, &HrScpiHandle::readEvent, out);
}

Qzl_Happening wai_c(Is_Handle is) {
    Qzl_Int8 scratch = 0;
    return opc_q(&scratch, is);
}

// With an operation pending the channel that completes the last one sets
// the operation-complete bit; with none pending it is set at once.
Qzl_Happening opc_c() {
    taskLock();
    const bool idle = busEvents().noOperationsPending != 0;
    busEvents().setOPC = idle ? 0 : 1;
    taskUnlock();
    if (idle) status_report(HAP_OPERATION_COMPLETE);
    return hap_OK;
}

// Waits until the operations pending on channels A and B have ended (each
// wait limited, a time-out queues -310 and the answer stays 1), then asks
// the USB sensors of channels C and D.
Qzl_Happening opc_q(Qzl_Int8* resp1data, Is_Handle is) {
    Qzl_GenericEnum source[2] = {IMMEDIATE, IMMEDIATE};
    if (is != nullptr)
        for (int ch = 0; ch < 2; ++ch) is->safeReadAtomic(is, IST_trig_source, &source[ch], ch, QZL_TYPE_ENUM);
    auto* a = static_cast<ChannelAB*>(channels[CHANNEL_A]);
    auto* b = static_cast<ChannelAB*>(channels[CHANNEL_B]);
    if (a != nullptr) a->zeroCalCompleteSignalTaskId = taskIdSelf();
    *resp1data = 1;
    bool awaitA = false;
    bool awaitB = false;
    if (!busEvents().noOperationsPending) {
        ChannelAB* board[2] = {a, b};
        bool* awaited[2] = {&awaitA, &awaitB};
        for (int ch = CHANNEL_A; ch <= CHANNEL_B; ++ch) {
            ChannelAB* c = board[ch];
            if (c == nullptr) continue;
            if (ch == CHANNEL_B) c->zeroCalCompleteSignalTaskId = taskIdSelf();
            Examined e = examineChannel(c, ch, source[ch]);
            if (e == Examined::DEADLOCK) {
                if (hrScpiHandle != nullptr) hrScpiHandle->write(hrScpiHandle, HAP_TRIG_DEADLOCK);
                if (awaitA) a->signalCompletionTaskId = 0;
                return hap_OK;
            }
            *awaited[ch] = e == Examined::MEASUREMENT_AWAITED;
        }
    }
    if (awaitA || awaitB) awaitMeasurements(awaitA ? a : nullptr, awaitB ? b : nullptr);
    askUsbSensors();
    return hap_OK;
}

Qzl_Happening opt_q() { return hap_OK; }

Qzl_Happening rcl_c(Qzl_UInt8 reg) {
    if (reg < 1 || reg > REGISTERS_SCPI) return hap_illegalParmValue;
    if (saveRecall == nullptr) return hap_systemError;
    return saveRecall->recallState(reg);
}

Qzl_Happening sav_c(Qzl_UInt8 reg, Qzl_GenericEnum langMode) {
    int last = langMode == LANG_SCPI ? REGISTERS_SCPI : REGISTERS_OLD_MODEL;
    if (reg < 1 || reg > last) return hap_illegalParmValue;
    if (saveRecall == nullptr) return hap_systemError;
    return saveRecall->saveState(reg);
}

Qzl_Happening trg_c(Is_Handle is) {
    Qzl_Boolean received = 1;
    if (is != nullptr) is->safeWrite(is, IST_TRG_command_rxd, &received, 0, QZL_TYPE_BOOLEAN);
    return hap_TRG;
}

Qzl_Happening tst_q(Qzl_UInt16* resp1data) {
    scpi_keyboardDisablePreset();
    const bool passed = instrumentSelfTest();
    *resp1data = passed ? 0 : 1;
    SelfTestDone();
    scpi_keyboardClearFifo();
    scpi_keyboardEnablePreset();
    return hap_OK;
}
