#include "src/meas/reset.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardNvRAMCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/calculate.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_services.h"
#include "src/meas/recorder.h"
#include "src/meas/reset_services.h"
#include "src/saveRecall/save_recall.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/window.h"
#include "src/saveRecall/fdo_table.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/scpi_settings.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/fpanel/fpanel_refresh.h"

int resetInProgress = 0;

namespace {

constexpr int32_t IIC_HOLD_OFF = 50;
constexpr int DEVICE_CLEAR_TICKS = 5;

// One state variable's elements as read before the state is made anew.
class KeptItem {
public:
    // count 0: every element of the variable.
    KeptItem(const Is_IdStruct* id, int count = 0) : id(id), count(count == 0 ? elements(id) : count) {}

    void read(Is_Handle is) {
        bytes.assign(size_t(count) * id->size, 0);
        for (int i = 0; i < count; ++i) is->safeRead(is, id, &bytes[size_t(i) * id->size], i, id->type);
    }
    void write(Is_Handle is) const {
        for (int i = 0; i < count && !bytes.empty(); ++i) is->safeWrite(is, id, &bytes[size_t(i) * id->size], i, id->type);
    }

private:
    static int elements(const Is_IdStruct* id) {
        if (id->dimInfo == nullptr) return 1;
        int n = 1;
        for (int d = 0; d < id->dimInfo->numOfDimensions; ++d) n *= id->dimInfo->dim[d].maxDim;
        return n;
    }

    const Is_IdStruct* id;
    int count;
    std::vector<uint8_t> bytes;
};

void readAll(std::vector<KeptItem>& items, Is_Handle is) {
    for (KeptItem& k : items) k.read(is);
}
void writeAll(const std::vector<KeptItem>& items, Is_Handle is) {
    for (const KeptItem& k : items) k.write(is);
}

// Every reset keeps these; the channel count goes back first.
std::vector<KeptItem> interfaceItems() {
    return {{IST_number_of_channels}, {IST_qvibAddress}, {IST_diag_bist_post}, {IST_serv_vers_proc},
            {IST_serv_vers_syst},     {IST_lang_mode},   {IST_vga_state},      {IST_warm_state}};
}

// The sensors' calibration on channels A and B (every element of each, so
// no calibration point is lost), the path corrections, the table selections
// of channels A and B and the calibration lock-out.
std::vector<KeptItem> calibrationItems() {
    return {{IST_sensor_zero_lower_ChA},     {IST_sensor_zero_upper_ChA},      {IST_sensor_cal_offset_ChA},
            {IST_rangeCalScaleFactor_ChA},   {IST_sensor_zero_lower_ChB},      {IST_sensor_zero_upper_ChB},
            {IST_sensor_cal_offset_ChB},     {IST_rangeCalScaleFactor_ChB},    {IST_sensor_zero_peak_ChA},
            {IST_sensor_zero_peak_ChB},      {IST_sensor_cal_offset_peak_ChA}, {IST_sensor_cal_offset_peak_ChB},
            {IST_sensor_wexel_dacC_offset},  {IST_sensor_wexel_dacD_offset},   {IST_dorritPathGain},
            {IST_sense_corr_cset_sel, 2},    {IST_sense_corr_cset2_sel, 2},    {IST_sense_corr_cset_state, 2},
            {IST_sense_corr_cset2_state, 2}, {IST_cal_rcal}};
}

// *RST alone keeps the recorder outputs.
std::vector<KeptItem> recorderItems() {
    return {{IST_recorderWindow, 2}, {IST_recorderOutput, 2}, {IST_recorderAutoScale, 2},
            {IST_recorderMax, 2},    {IST_recorderMin, 2},    {IST_calc_recorderOutput, 4}};
}

std::vector<KeptItem> selfTestItems() { return {{IST_serv_bist_calibrator}, {IST_bist_print_port}}; }

ChannelAB* boardChannel(int c) { return static_cast<ChannelAB*>(channels[c]); }

bool hasSeries(const Channel* c, sensor_series_t series) {
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series == series;
}

bool noSensor(const Channel* c) { return c == nullptr || c->sensor == nullptr || c->sensor->type.series == NO_SENSOR; }

void restoreInitialState() {
    if (hwManager == nullptr) return;
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    if (mb != nullptr && mb->GetNvRAMCtrlHandle() != nullptr) mb->GetNvRAMCtrlHandle()->RestoreIstate();
}

// The USB sensor of channel C or D is reset too, told to measure in watts,
// and its offset-table selection, state and offset are read back.
void resetUsbSensor(Is_Handle is, int chan, channel_initiation_mode_t mode) {
    scpi_usb_sensor_send(chan, mode == CONTINUOUS_MODE ? "SYST:PRES" : "*RST", 0);
    char command[32];
    std::snprintf(command, sizeof command, "%s %s", "UNIT:POW", "W");
    scpi_usb_sensor_send(chan, command, 0);
    static char answer[USB_SCPI_ANSWER_SIZE];
    answer[0] = '\0';
    if (scpi_usb_sensor_send(chan, "SENS:CORR:CSET2:SEL?", 1, USB_SCPI_READ_TIMEOUT, USB_QZL_BLOCK, answer) == hap_OK) {
        if (char* lf = std::strchr(answer, '\n')) *lf = '\0';
        uint16_t index = 0;
        if (fdoTable != nullptr && fdoTable->isUsbChCDTableName(answer, &index, static_cast<channel_t>(chan)))
            is->safeWrite(is, IST_sense_corr_cset2_sel, &index, chan, QZL_TYPE_U16);
    }
    Qzl_Boolean state = 0;
    if (scpi_usb_sensor_send(chan, "SENS:CORR:CSET2:STATE?", 1, USB_SCPI_READ_TIMEOUT, USB_QZL_BOOLEAN, &state) ==
        hap_OK)
        is->safeWrite(is, IST_sense_corr_cset2_state, &state, chan, QZL_TYPE_BOOLEAN);
    Qzl_Float64 offset = 0;
    if (scpi_usb_sensor_send(chan, "SENS:CORR:FDOF?", 1, USB_SCPI_READ_TIMEOUT, USB_QZL_FLOAT64, &offset) == hap_OK) {
        Qzl_Float64 ratio = offset / 100;
        is->safeWrite(is, IST_sense_corr_gain4_mag, &ratio, chan, QZL_TYPE_F64);
    }
}

void resetUsbSensors(Is_Handle is, channel_initiation_mode_t mode) {
    for (int chan : {CHANNEL_C, CHANNEL_D})
        if (hasSeries(channels[chan], Y_SERIES)) resetUsbSensor(is, chan, mode);
    display_initWindowCalcSettings2USBPowerUpStates();
}

// The calculation task drops its work and acknowledges on resetSemaphore.
void resetCalculation() {
    if (calculate == nullptr || resetSemaphore == nullptr) return;
    while (semTake(resetSemaphore, NO_WAIT) == OK) {
    }
    calculate->resetRequest = 1;
    ProcessInst_t* process = calculate->process;
    if (process != nullptr && process->pid != 0) {
        eventSend(process->pid, CALCULATE_RESET_EVENT);
        semTake(resetSemaphore, WAIT_FOREVER);
    } else {
        calculate->resetRequest = 0;   // no task to acknowledge
    }
}

// Then the display task, the same way (a reset run in the display task
// itself would wait for its own answer).
void resetDisplay() {
    const TASK_ID task = display == nullptr || resetSemaphore == nullptr ? 0 : display_process_pid;
    if (task == 0 || task == taskIdSelf()) return;
    display->resetRequest = true;
    eventSend(task, DISPLAY_RESET_HANDSHAKE_EVENT);
    semTake(resetSemaphore, WAIT_FOREVER);
}

void resetChannelObjects(Channel* c, bool boardChannel) {
    if (c == nullptr) return;
    if (boardChannel && c->sensorDetectSemaphore != nullptr) semTake(c->sensorDetectSemaphore, WAIT_FOREVER);
    if (boardChannel && c->ccdf != nullptr) ccdf_reset(c->ccdf);
    if (c->trigger != nullptr) c->trigger->resetInstanceVars(c->trigger);
    c->resetInstanceVars(true);
    if (boardChannel && !noSensor(c) && c->sensor->resetInstanceVars != nullptr)
        c->sensor->resetInstanceVars(c->sensor);
    if (boardChannel && c->sensorDetectSemaphore != nullptr) semGive(c->sensorDetectSemaphore);
}

void resetConditions() {
    if (display == nullptr) return;
    for (int w : {UPPER_WINDOW, UPPER_BOTTOM_WINDOW, LOWER_WINDOW, LOWER_BOTTOM_WINDOW})
        display->clearCondition(display, LOG_ERROR, w);
    for (condition_t cond : {UNDER_LIMIT, OVER_LIMIT})
        for (int w : {UPPER_WINDOW, LOWER_WINDOW}) display->clearCondition(display, cond, w);
    for (int c : {CHANNEL_A, CHANNEL_B}) display->clearCondition(display, SENSOR_NOT_CONNECTED, c);
    for (int c = CHANNEL_A; c < NUMBER_OF_CHANNELS; ++c)
        if (noSensor(channels[c])) display->setCondition(display, SENSOR_NOT_CONNECTED, c);
}

}  // namespace

void IeeeRst() { reset(WAIT_MODE, {RST, DEF_PRESET}); }
void preset(commsPresets_t commsPreset) { reset(CONTINUOUS_MODE, {SCPI_PRESET, commsPreset}); }
void fpPreset(commsPresets_t commsPreset) { reset(CONTINUOUS_MODE, {FRONT_PANEL_PRESET, commsPreset}); }

void reset(channel_initiation_mode_t newChannelMode, const resetInfo_t& resetInfo) {
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    resetInProgress = 1;
    if (fp_selfTestMenuShown() && meas_services.selfTestDone != nullptr) meas_services.selfTestDone();
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (ChannelAB* ch = boardChannel(c)) ch->IIC_in_progress = IIC_HOLD_OFF;
    std::vector<KeptItem> interfaces = interfaceItems();
    readAll(interfaces, is);
    if (meas_services.clearFreeRunRangeFlags != nullptr) meas_services.clearFreeRunRangeFlags();
    std::vector<KeptItem> calibration = calibrationItems();
    readAll(calibration, is);
    std::vector<KeptItem> recorder = recorderItems();
    if (resetInfo.resetType == RST) readAll(recorder, is);
    Qzl_UInt8 count = NUMBER_OF_CHANNELS;
    is->safeRead(is, IST_number_of_channels, &count, 0, QZL_TYPE_U8);
    reset_stopChannels(count);
    DCASNotify();
    taskDelay(DEVICE_CLEAR_TICKS);
    for (int c = CHANNEL_A; c < NUMBER_OF_CHANNELS; ++c) scpi_speed(static_cast<channel_t>(c), NORMAL_SPEED);
    std::vector<KeptItem> selfTest = selfTestItems();
    readAll(selfTest, is);
    MeasWindowGetFocus(fpWindows.active_window);

    restoreInitialState();
    writeAll(interfaces, is);
    writeAll(calibration, is);
    if (resetInfo.resetType == SCPI_PRESET) predefinedSetups_preset(resetInfo.commsPreset, 0);
    else if (resetInfo.resetType == FRONT_PANEL_PRESET) predefinedSetups_preset(resetInfo.commsPreset, 1);
    else writeAll(recorder, is);
    is->safeRead(is, IST_number_of_channels, &count, 0, QZL_TYPE_U8);
    if (newChannelMode == WAIT_MODE) {
        Qzl_Boolean off = 0;
        for (int c = 0; c < count; ++c) is->safeWrite(is, IST_init_continuous, &off, c, QZL_TYPE_BOOLEAN);
    }
    resetUsbSensors(is, newChannelMode);
    reset_objects(count);
    reset_restartChannels(count);
    writeAll(selfTest, is);

    if (MotherboardTriggerControl* t = motherboardTrigger()) t->trigOutSelect(TRIG_OUT_LOW);
    if (resetInfo.resetType == RST || resetInfo.commsPreset == DEF_PRESET) {
        Qzl_Boolean off = 0;
        is->safeWrite(is, IST_trig_output, &off, 0, QZL_TYPE_BOOLEAN);
    }
    display_resetCcdfMarkers();
    resetInProgress = 0;
    pell_printf("reset: complete\n");
}

void reset_stopChannels(uint8_t) {
    for (int c = CHANNEL_A; c < NUMBER_OF_CHANNELS; ++c) {
        Channel* ch = channels[c];
        if (ch == nullptr) continue;
        if (ch->measurement_in_progress) ch->abortMeasurement = 1;
        scpi_sendEventToChannelAndWait(ch, WAIT_MODE_EVENT);
    }
}

void reset_restartChannels(uint8_t number_of_channels) {
    Is_Handle is = istateHandle;
    for (int c = 0; c < number_of_channels && c < NUMBER_OF_CHANNELS; ++c) {
        Channel* ch = channels[c];
        if (ch == nullptr) continue;
        trigger_source_t source = trigger_getTriggerSource(static_cast<channel_t>(c));
        Qzl_Boolean continuous = 0;
        if (is != nullptr) is->safeRead(is, IST_init_continuous, &continuous, c, QZL_TYPE_BOOLEAN);
        bool runs = continuous && source != T_SOURCE_BUS && source != HOLD;
        scpi_sendEventToChannelAndWait(ch, runs ? CONTINUOUS_MODE_EVENT : WAIT_MODE_EVENT);
    }
}

void reset_objects(uint8_t) {
    resetCalculation();
    resetDisplay();
    if (trigOutMsgQ != nullptr)
        for (char event : {char(CHA_TRIGOUT_OFF_EVENT), char(CHB_TRIGOUT_OFF_EVENT)})
            msgQSend(trigOutMsgQ, &event, 1, WAIT_FOREVER, MSG_PRI_NORMAL);
    display_removeFullScreens();
    setupScreens_removeCurrentScreen();
    DisplayClearMenuStack();
    fp_instPresetInitialize();
    for (RecorderInst_t* r : recorders)
        if (r != nullptr) r->reset(r);
    fpWindows_initialise(&fpWindows);
    if (calculate != nullptr)
        for (windowInst_t* w : calculate->windows)
            if (w != nullptr) w->initialise(w);
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (channels[c] != nullptr) channels[c]->channel_init_mode = WAIT_MODE;
    for (int c : {CHANNEL_A, CHANNEL_B}) resetChannelObjects(channels[c], true);
    for (int c : {CHANNEL_C, CHANNEL_D}) resetChannelObjects(channels[c], false);
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (cfTable != nullptr) cfTable->reset(static_cast<channel_t>(c));
    for (int c : {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_D})
        if (fdoTable != nullptr) fdoTable->reset(static_cast<channel_t>(c));
    if (calibrator != nullptr) calibrator->initialise();
    if (calculate != nullptr) calculate->initialise(calculate);
    // The initialise dropped the observers: the display registers again.
    if (display != nullptr && display->initialiseObserver != nullptr) display->initialiseObserver(display);
    if (display != nullptr && display->initialise != nullptr) display->initialise(display);
    display_setDisplayFormat(fpWindows.displayFormat);
    resetConditions();
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        Qzl_GenericEnum hold = HOLD_OFF;
        is->safeWrite(is, IST_meas_hold, &hold, w, QZL_TYPE_ENUM);
        display_measHoldUpdate(static_cast<window_t>(w));
    }
    Qzl_Boolean rcal = 0;
    is->safeRead(is, IST_cal_rcal, &rcal, 0, QZL_TYPE_BOOLEAN);
    scpi_cal_rcal(rcal);
    for (int c : {CHANNEL_A, CHANNEL_B}) {
        Qzl_GenericEnum speed = NORMAL_SPEED;
        Qzl_UInt16 trigCount = 1;
        is->safeWrite(is, IST_sense_speed, &speed, c, QZL_TYPE_ENUM);
        is->safeWrite(is, IST_trig_count, &trigCount, c, QZL_TYPE_U16);
    }
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (channels[c] != nullptr && channels[c]->speed != NORMAL_SPEED)
            scpi_sendEventToChannelAndWait(channels[c], SPEED_CHANGE_EVENT);
    setupScreens_synchronize();
    fp_updateAllChanges();
    battery_setAccess(true);
}
