// What channels A and B do when a sensor is plugged in or pulled out: the
// two connectors are identified, the old sensor is always torn down first,
// the new sensor record is built and the path, the DSPs and the instrument
// state are set up for it, and finally its mode is applied.  A new sensor
// change that arrives meanwhile abandons the connection; the pending event
// starts the handling again.
#include <cstring>

#include "include/channel.h"
#include "include/rangeCalibratorCoord.h"
#include "include/ist_safe_write.h"
#include "qzl/core/os_wrap.h"
#include "qzl/core/scpi_status.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/meas/panel_keys.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"

namespace {

// Ten waits of 20 ticks make 2 s in all, cut up so that a new sensor change is noticed within
// about 200 ms.
constexpr int SETTLING_WAITS = 10;
constexpr uint32_t SETTLING_WAIT_TICKS = 20;          // 200 ms
constexpr uint32_t QV622X_SETTLING_TICKS = 20;
constexpr int DUTY_CYCLE_POPUP_WAITS = 25;
constexpr uint32_t DUTY_CYCLE_POPUP_WAIT_TICKS = 15;  // 150 000 us at 100 ticks per second
constexpr uint32_t OVERRIDE_POPUP_TICKS = 500;
constexpr Qzl_GenericEnum ATYPE = 0, DTYPE = 1;       // IST_sense_v2p_override

bool hasSensor(const sensor_t& s) { return s.series != NO_SENSOR; }
bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}

void notify(Channel* c, channelTopic_t topic) {
    if (c->subject != nullptr) c->subject->notify(c->subject, Topic_t{static_cast<Qzl_UInt16>(topic), c});
}

void resetItem(const Is_IdStruct* d, int index) {
    if (istateHandle != nullptr) istateHandle->initialize(istateHandle, d, index);
}

// Wexel and dorrit heads are measured through the channel's acquisition
// board and cannot be used without a real one.
bool needsAcquisitionBoard(const struct sensor* s) { return isTSeries(s, WEXEL) || isTSeries(s, DORRIT); }
// A dynamic_cast of a null pointer gives null, so a missing manager, a missing board and a board
// of another class all answer false.
bool hasAcquisitionBoard(channel_t channel) {
    Hardware* board = hwManager != nullptr ? hwManager->GetHardware(channel == CHANNEL_A ? HardwareManager::HW_DAP_ASSEMBLY_A
                                                                                         : HardwareManager::HW_DAP_ASSEMBLY_B)
                                           : nullptr;
    return dynamic_cast<DAPAssembly*>(board) != nullptr;
}

// The chop timing that the trigger synchronisation follows: `channel`'s.
void syncTriggerTo(channel_t channel) {
    MotherboardTriggerControl* trig = cwStuff != nullptr ? cwStuff->trigControl() : nullptr;
    if (trig != nullptr) trig->trigChSyncSelect(channel);
}

// Blocks the calling task for 25 waits of 15 ticks, 3.75 s, without looking for a pending sensor
// change; the remote error text is written before the wait.
void dutyCycleWarning(channel_t channel) {
    const bool a = channel == CHANNEL_A;
    requestPopUp(SENSOR_NOTE, a ? "With duty cycle on \nChA accuracy may\nbe impaired using\nTXQ sensor"
                                : "With duty cycle on \nChB accuracy may\nbe impaired using\nTXQ sensor");
    if (HrScpiHandle* shr = hrScpiHandle)
        shr->writeString(shr, hap_systemError, "%s",
                         a ? "ChA Dty Cyc may impair accuracy with TXQ sensor"
                           : "ChB Dty Cyc may impair accuracy with TXQ sensor");
    for (int i = 0; i < DUTY_CYCLE_POPUP_WAITS; ++i) os_delay(DUTY_CYCLE_POPUP_WAIT_TICKS);
    restorePopUpArea();
}

}  // namespace

void ChannelAB::channel_sensorChange() {
    const sensor_t fp = path->SensorDetect(FP_CONNECTOR);
    const sensor_t rp = path->SensorDetect(RP_CONNECTOR);
    const bool both = hasSensor(fp) && hasSensor(rp);
    // The path still holds the types of the previous pass, so this recognises a front and rear
    // conflict that existed before. If it continues, the condition is set again below and the keys
    // stay held.
    if (hasSensor(path->fp_sensor_type) && hasSensor(path->rp_sensor_type)) {
        DisplayClearCondition(SENSOR_FRONT_REAR, channel);
        // The keys held by the conflict come back once it is over.
        if (!both) panelKeysRelease();
    }
    path->fp_sensor_type = fp;
    path->rp_sensor_type = rp;
    // Enabled only after both types are stored; a change already pending then ends the pass before
    // the semaphores or the sensor are touched.
    path->EnableSensorChangeInterrupt();
    if (path->PendingSensorChange()) return;
    if (TCUpdateSemaphore != nullptr) semGive(TCUpdateSemaphore);
    if (v2pWrProtectSemaphore != nullptr) semGive(v2pWrProtectSemaphore);

    if (both) {
        if (sensorPresent()) channel_sensorHasBeenDisconnected();
        pell_printf("FATAL: Sensors connected to both front and rear\n");
        path->CWSetChopRate(STOP_CHOP);
        DisplaySetCondition(SENSOR_FRONT_REAR, channel);
        panelKeysHold(true);
        return;
    }
    if (!hasSensor(fp) && !hasSensor(rp)) {
        if (sensorPresent()) {
            channel_checkForExtTrigChanges();
            channel_sensorHasBeenDisconnected();
        }
        return;
    }
    channel_checkForExtTrigChanges();
    // False means only that a needed acquisition board is missing. A connection abandoned for a
    // new change returns true, which is why the pending check is repeated below.
    if (!channel_sensorHasBeenConnected()) {
        channel_sensorHasBeenDisconnected();
        return;
    }
    if (istReadEnum(IST_lang_mode, 0) != 0) lang_oldModelSensorCheck(channel);
    if (path->PendingSensorChange()) {
        channel_sensorHasBeenDisconnected();
        return;
    }
    istWriteEnum(IST_sense_sensorMode, channel, NO_MODE_YET);
    if (isTSeries(sensor, WEXEL)) {
        // Read before the gain ratio calibration and applied after it, so the sensor returns to
        // the mode last used.
        auto last = static_cast<sensorMode_t>(istReadEnum(IST_sense_lastWexelMode, channel, SENS_CW));
        doInitialWexelMeterGainRatioCal();
        scpi_sensorMode(last, channel);
    } else if (isTSeries(sensor, DORRIT)) {
        if (!disableDorritInitialZero) {
            // Held for the whole zeroing, so another task that takes this semaphore waits until a
            // zeroing under way has finished.
            semTake(noInitialZeroCalOverlap, WAIT_FOREVER);
            doInitialDorritZeroCal();
            semGive(noInitialZeroCalOverlap);
            lock(0);
        }
        if (path->PendingSensorChange()) {
            channel_sensorHasBeenDisconnected();
            return;
        }
        scpi_sensorMode(SENS_PEAK, channel);
        ccdf_sensorUpdate(channel, true);
    } else {
        scpi_sensorMode(SENS_CW, channel);
    }
}

// Works from the types stored by channel_sensorChange, not from a new detection. The subtype is
// not copied: the result carries STD whatever was detected. A conflict gives BOTH together with
// NO_SENSOR, so a caller that tests the series treats it as no sensor.
sensor_t ChannelAB::channel_sensorConnected(sensor_pos_t* position) {
    sensor_t result{};
    result.series = NO_SENSOR;
    result.type = NOT_KNOWN;
    result.subtype = STD;
    const sensor_t& fp = path->fp_sensor_type;
    const sensor_t& rp = path->rp_sensor_type;
    if (hasSensor(fp) && hasSensor(rp)) {
        pell_printf("FATAL: Sensors connected to both front and rear\n");
        path->CWSetChopRate(STOP_CHOP);
        *position = BOTH;
        DisplaySetCondition(SENSOR_FRONT_REAR, channel);
        return result;
    }
    const sensor_t* used = hasSensor(fp) ? &fp : hasSensor(rp) ? &rp : nullptr;
    *position = used == &fp ? FRONT : used == &rp ? REAR : NEITHER;
    if (used != nullptr) {
        result.series = used->series;
        result.type = used->type;
    }
    DisplayClearCondition(SENSOR_FRONT_REAR, channel);
    return result;
}

bool ChannelAB::channel_sensorHasBeenConnected() {
    if (sensorPresent()) channel_sensorHasBeenDisconnected();
    // Must follow the teardown above, which gives the access back itself.
    battery_setAccess(false);
    sensor_pos_t position = NEITHER;
    const sensor_t s = channel_sensorConnected(&position);
    if (!hasSensor(s)) {
        battery_setAccess(true);
        return true;
    }
    status_report_channel(STATUS_SENSOR_CONNECTED_SET, channel);
    // BOTH and NEITHER come with NO_SENSOR and have already returned, so anything but FRONT is the
    // rear connector here.
    status_report_channel(position == FRONT ? STATUS_SENSOR_REAR_CLR : STATUS_SENSOR_REAR_SET, channel);
    // For the subtype, sensor->type must be asked from here on: s always carries STD, so the CFT
    // tested further down cannot come from it.
    sensor = sensorInstantiate(this, s, position);
    sensor->setType(sensor, s.series, s.type, s.subtype);
    sensor->initialise(sensor);

    ChannelAB* other = otherChannel();
    // The new type goes to both DSPs: to this channel's as its own, to the other channel's as its
    // neighbour's.
    if (path->dsp != nullptr) path->dsp->setSensorType(sensor->type.type);
    if (other != nullptr && other->path != nullptr && other->path->dsp != nullptr)
        other->path->dsp->setSensorTypeOtherChan(sensor->type.type);
    // A QV622X on the other channel keeps the trigger synchronisation; otherwise it moves to the
    // channel just connected.
    if (other == nullptr || other->sensor == nullptr || other->sensor->type.series != QV622X) syncTriggerTo(channel);
    // Refused: the caller disconnects it, which gives the battery monitor its access back.
    if (needsAcquisitionBoard(sensor) && !hasAcquisitionBoard(channel)) return false;
    if (path->PendingSensorChange()) {
        battery_setAccess(true);
        return true;
    }

    // Old results are marked invalid before the observers are notified, so an observer that looks
    // at the channel finds no valid data from the previous sensor.
    measInProgressChange(channel_init_mode == CONTINUOUS_MODE);
    dataAvailable = 0;
    dataValidChange(0);
    autoData.do_trigger_loss_monitoring = 0;
    trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    notify(this, CHAN_SENSOR_CONNECT_TOPIC);
    if (istReadBool(IST_cal_rcal, 0) && !isTSeries(sensor, DORRIT)) lock(1);
    if (path->PendingSensorChange()) {
        battery_setAccess(true);
        return true;
    }
    // The hold state exists twice, here for the range decisions and in the instrument state; both
    // are set so that they agree.
    rangeHoldState = RANGE_AUTO;
    IstSafeWriteEnum(IST_range_setting, RANGE_AUTO, channel);
    channel_offAllGatesPerpetual();
    if (cwStuff != nullptr) cwStuff->rangeCalCoord()->determineRangeCalConnect(false);
    if ((isTSeries(sensor, WEXEL) || isTSeries(sensor, DORRIT)) && sensor->EEPROM_hasBeenRead) {
        vantor1_printf(logLevelInfo, "Merging video bandwidth filter coefficients.....\n");
        channel_generateCombinedVBFRTables();
        channel_generateMergedFilterCoefficients();
    }

    if (s.series == T_SERIES) {
        if (!(isTSeries(sensor, SOLBAN) && sensor->type.subtype == CFT))
            scpi_sense_corr_cset_state(channel, CFTABLE, false);
        // With duty cycle on, a DORRIT, or a WEXEL last used in peak mode, has it switched off
        // without a message; other types keep it and get the warning. VIRNA and SOLBAN are passed
        // over.
        if (istReadBool(IST_sense_corr_dcycle_state, channel) && !isTSeries(sensor, VIRNA) &&
            !isTSeries(sensor, SOLBAN)) {
            const bool wexelLastPeak =
                isTSeries(sensor, WEXEL) && istReadEnum(IST_sense_lastWexelMode, channel, SENS_CW) == SENS_PEAK;
            if (wexelLastPeak || isTSeries(sensor, DORRIT)) IstSafeWriteBool(IST_sense_corr_dcycle_state, 0, channel);
            else dutyCycleWarning(channel);
        }
        if (!isTSeries(sensor, DORRIT)) {
            for (int i = 0; i < SETTLING_WAITS; ++i) {
                os_delay(SETTLING_WAIT_TICKS);
                // The set-up is left incomplete here; the caller's own pending check is what tears
                // it down.
                if (path->PendingSensorChange()) return true;
            }
        }
        for (const Is_IdStruct* d : {IST_sense_traceXScaleDiv, IST_sense_traceStart, IST_sense_traceLength,
                                     IST_sense_timeGatingStart, IST_sense_timeGatingLength})
            resetItem(d, channel);
        enableTCUpdateProcess = 1;
        // A nonzero pid here records that TEMP_START_EVENT is due an answer: the teardown sends
        // TEMP_RESTART_EVENT and clears it, so a repeated teardown sends nothing.
        tempUpdateProcessPid = permanent_tempUpdateProcessPid;
        if (tempUpdateProcessPid != 0) eventSend(tempUpdateProcessPid, TEMP_START_EVENT);
    } else {
        os_delay(QV622X_SETTLING_TICKS);
    }

    // A stored DTYPE override does not survive the connection of an A_TYPE sensor: the notice
    // stays for 500 ticks, 5 s at 100 ticks per second, and the state is then set to ATYPE.
    if (s.type == A_TYPE && istReadEnum(IST_sense_v2p_override, channel, ATYPE) == DTYPE) {
        requestPopUp(ATTENTION_TITLE, " Linearity Override\n May be Required ");
        os_delay(OVERRIDE_POPUP_TICKS);
        restorePopUpArea();
        IstSafeWriteEnum(IST_sense_v2p_override, ATYPE, channel);
    }
    battery_setAccess(true);
    return true;
}

// Also runs for a connection given up halfway, so its steps must cope with a sensor only partly
// set up. Measurement, trigger output and a dependent other channel are dealt with first, then the
// sensor is removed and observers are told, and only then are lock, flags and displays reset.
void ChannelAB::channel_sensorHasBeenDisconnected() {
    stopMeasInterrupt();
    scpi_speed(channel, NORMAL_SPEED);
    speed = NORMAL_SPEED;
    ccdf_reset(ccdf);
    trigger_acquisitionModeChange(channel, ACQ_FREE_RUN);
    if (tempUpdateProcessPid != 0) {
        eventSend(tempUpdateProcessPid, TEMP_RESTART_EVENT);
        tempUpdateProcessPid = 0;
    }
    if (trigOutMsgQ != nullptr) {
        // msgQSend copies the one byte into the queue, so a local variable will do; with
        // WAIT_FOREVER a full queue holds the teardown up.
        const char off = static_cast<char>(channel == CHANNEL_A ? CHA_TRIGOUT_OFF_EVENT : CHB_TRIGOUT_OFF_EVENT);
        msgQSend(trigOutMsgQ, &off, 1, WAIT_FOREVER, MSG_PRI_NORMAL);
    }
    ChannelAB* other = otherChannel();
    if (other != nullptr && other->sensorPresent() && other->mode == PEAK_MODE &&
        other->trigData.acquisitionMode != ACQ_FREE_RUN) {
        // The other channel may be triggering on this channel's signal, which is going away: when
        // A leaves, a B on INTernal1 goes to free run. The event below is sent even if its source
        // is a different one.
        const trigger_source_t ownSignal = channel == CHANNEL_A ? INTernal1 : INTernal2;
        if (trigger_getTriggerSource(other->channel) == ownSignal)
            trigger_acquisitionModeChange(other->channel, ACQ_FREE_RUN);
        if (other->pid != 0) eventSend(other->pid, TRIGGER_PARAM_EVENT);
    }
    channel_makeSureDSPandFPGAareStopped();
    trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    path->SetTrigMode(FPGA_TRIG_FREE_RUN);
    status_report_channel(STATUS_SENSOR_CONNECTED_CLR, channel);
    status_report_channel(STATUS_SENSOR_REAR_CLR, channel);
    if (sensorPresent()) {
        // The record must outlive sensorRemoved: its type is read next for both DSPs, and its
        // model number is overwritten further down.
        sensorRemoved(sensor);
        if (path->dsp != nullptr) path->dsp->setSensorType(sensor->type.type);
        if (other != nullptr && other->path != nullptr && other->path->dsp != nullptr)
            other->path->dsp->setSensorTypeOtherChan(sensor->type.type);
        syncTriggerTo(channel == CHANNEL_A ? CHANNEL_B : CHANNEL_A);
    }
    path->SensorDisconnect();
    notify(this, CHAN_SENSOR_DISCONNECT_TOPIC);
    measInProgressChange(0);
    dataAvailable = 0;
    dataValidChange(0);
    autoData.do_trigger_loss_monitoring = 0;
    lock(0);
    haveZeroed = haveCalibrated = 0;
    dorritAutoZeroEnabled = autoCalEventSent = false;
    std::strcpy(sensor->eepromRamImage.header.modelNumber, "---");
    fp2_updateAllChanges();
    SorrelDisplays_updateScreens();
    battery_setAccess(true);
    // Sent last, so a task woken by it finds the teardown complete.
    if (signalCompletionTaskId != 0) eventSend(signalCompletionTaskId, measCompleteSignal);
}

// Only a call for channel A has an effect: when both channels use the external trigger, B's task
// is sent TRIGGER_PARAM_EVENT, because a sensor change on A concerns the trigger they share.
void ChannelAB::channel_checkForExtTrigChanges() {
    if (channel != CHANNEL_A || channelB == nullptr) return;
    ChannelAB* b = otherChannel();
    if (b == nullptr || trigger == nullptr || b->trigger == nullptr) return;
    if (trigger_getTriggerSource(channel) == EXTernal && trigger_getTriggerSource(b->channel) == EXTernal &&
        b->pid != 0)
        eventSend(b->pid, TRIGGER_PARAM_EVENT);
}
