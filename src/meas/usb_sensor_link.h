// The link of channels C and D to their USB power sensors: the SCPI
// pass-through every setting, query and measurement of such a channel goes
// through (text out over the channel's USBTMC client, the answer parsed into
// typed destinations, the sensor's error queue drained into the meter's),
// the attach notices of the USB host stack, and the channel's USB task that
// watches attachment, waits out the sensor's own zero, sends it the settings
// and polls its measurement while the channel runs free.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

class ChannelCD;

// The type of one answer field of a query, with the destination it fills.
enum USB_RET_DATA_TYPE {
    USB_QZL_BOOLEAN = 0,      // 8-bit, decimal integer
    USB_QZL_INT8 = 1,         // 8-bit signed
    USB_QZL_UINT16 = 2,       // 16-bit unsigned
    USB_QZL_INT16 = 3,        // 16-bit signed
    USB_QZL_INT32 = 4,        // 32-bit signed
    USB_QZL_FLOAT32 = 5,      // 32-bit float
    USB_QZL_FLOAT64 = 6,      // 64-bit float
    USB_QZL_BLOCK = 7,        // char array of USB_SCPI_ANSWER_SIZE: the rest of the answer as text
    USB_QZL_GENERICENUM = 8,  // 32-bit signed
};

constexpr int USB_SCPI_COMMAND_SIZE = 1024;  // the command and its newline
constexpr int USB_SCPI_ANSWER_SIZE = 2048;
constexpr int USB_SCPI_ERROR_ANSWER_SIZE = 500;
constexpr uint32_t USB_SCPI_READ_TIMEOUT = 8000;        // ms, the client's default
constexpr uint32_t USB_SCPI_INIT_IMM_ERR_TIMEOUT = 65000;  // ms, error queries after "INIT:IMM"
// chosen: error queries after one exchange before the drain gives up (a
// sensor's queue holds far fewer; one that never answers "No error" would
// hold its channel forever).
constexpr int USB_SCPI_MAX_ERROR_QUERIES = 100;

// One exchange with the sensor of channel C or D.  output_par 0: a command,
// no more arguments.  output_par > 0: a query, then the read time-out in ms
// (uint32_t) and output_par pairs (USB_RET_DATA_TYPE, destination pointer).
// hap_OK; HAP_HARDWARE_MISSING without a sensor; HAP_DUMMY_HAPPENING after a
// failure already reported; for a command, the happening of the last error
// the sensor queued.
Qzl_Happening scpi_usb_sensor_send(int channel_no, const char* command, int output_par, ...);
// One exchange on the channel's client (string_in ends with its newline).
Qzl_Happening usb_sensor_out(char* string_in, char* string_ret, int channel_no, int output_par, int in_data_size,
                             uint32_t readTimeout);
bool usb_sensor_connected(ChannelCD* channel);
// The USB host client thread's notice: attachCode 0 attach, 1 detach.
void USBHostTmc488DevAttachmentNotify(uint16_t index, uint16_t attachCode);

// A sensor's SCPI error number and the meter's happening that reports it.
struct UsbSensorError {
    int16_t scpiNumber;
    Qzl_Happening happening;
};
constexpr int USB_SENSOR_ERRORS = 64;
// The sensor errors the meter knows; the numbers are those of the meter's
// own status table (filled at program start).
extern const UsbSensorError (&usb_hap_list_sens_scpi)[USB_SENSOR_ERRORS];

// Buffer of the fast-mode answers (filled by the measurement handlers).
struct fastMode_t {
    char meas[50][256];
    uint16_t sampleCnt;
};

// Task events of usbCHC / usbCHD.
constexpr uint32_t USB_START_EVENT = 1;
constexpr uint32_t USB_STOP_EVENT = 2;

class USBChannelProc {
public:
    explicit USBChannelProc(ChannelCD* curr_channel);
    USBChannelProc(const USBChannelProc&) = delete;
    USBChannelProc& operator=(const USBChannelProc&) = delete;

    void usb_start();
    void usb_stop();
    Qzl_Boolean usbSensorAttachedCheck();
    Qzl_Happening usbChannelFetchMeasurement(uint32_t timeout);
    Qzl_Happening usbChannelGetOverloadStatus();
    Qzl_Float64 getLastMeas() const { return measurementData; }
    Qzl_Boolean isOverload() const { return overload; }
    void updateMeasData(double data) { measurementData = data; }
    void enableUsbMeasEvent(int reqEventDestPid);

    int usbChanTaskId = 0;
    Qzl_Boolean deviceAttached = 0;
    fastMode_t fastModeData = {};
    SEM_ID semUsbChannelSendSCPILock = nullptr;   // one SCPI exchange (command and answer) with the sensor at a time
    ChannelCD* channel = nullptr;
    Qzl_Float64 measurementData = 0;
    Qzl_Boolean zeroing = 0;
    Qzl_Boolean fetchReady = 0;
    Qzl_Boolean updateFdotable = 0;
    int fetchReadyCntr = 0;
    Qzl_Boolean overload = 0;
    int eventDestPid = 0;

private:
    static int taskEntry(long self, long, long, long, long, long, long, long, long, long);
    [[noreturn]] void taskLoop();
    void pollCycle();
    void countZeroing();
    void noticeAttachment(Qzl_Boolean attached);
    void pollMeasurement();
};
