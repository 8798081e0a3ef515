// The fast-mode readout of a fetch: at the fast speed, and in CW mode with an
// external trigger, a channel fills a buffer of readings, and the fetch writes
// them all straight into the connection's output in the FORMat in force.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/kernel.h"
#include "qzl/core/int64.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/stream.h"
#include "src/meas/maths.h"
#include "src/meas/measbuffer.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/result_format.h"
#include "src/scpi/status_report.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

Qzl_GenericEnum readEnum(const Is_IdStruct* id) {
    Qzl_GenericEnum value = 0;
    Is_Handle is = istateHandle;
    if (is != nullptr) is->safeRead(is, id, &value, 0, QZL_TYPE_ENUM);
    return value;
}

// Writes the readings one by one in the output format.
class ReadingWriter {
public:
    ReadingWriter(Scpi_Handle* handle, Qzl_GenericEnum format, Qzl_GenericEnum order, int count)
        : out_(handle != nullptr ? handle->outStream : nullptr), format_(format), order_(order), left_(count) {}

    Qzl_Happening write(Qzl_Float64 value) {
        --left_;
        if (format_ == NULL_FORMAT) return hap_OK;
        if (format_ == FORMAT_REAL) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            Qzl_UInt8 bytes[sizeof bits];
            for (size_t i = 0; i < sizeof bits; ++i) {
                size_t shift = order_ == SWAPPED_BYTE_ORDER ? 8 * i : 8 * (sizeof bits - 1 - i);
                bytes[i] = Qzl_UInt8(bits >> shift);
            }
            put(bytes, sizeof bytes);
            return hap_OK;
        }
        char text[32];
        if (cvt_Float642String(value, text, 9, 3, -308, 15) != 0) return hap_formatterError;
        size_t n = std::strlen(text);
        if (left_ > 0) text[n++] = ',';
        put(reinterpret_cast<const Qzl_UInt8*>(text), n);
        return hap_OK;
    }

private:
    void put(const Qzl_UInt8* bytes, size_t n) {
        if (out_ != nullptr) out_->vectors->putBlock(out_, bytes, Qzl_Int32(n));
    }
    STREAM* out_;
    Qzl_GenericEnum format_, order_;
    int left_;
};

bool knownFormat(Qzl_GenericEnum format) {
    return format == FORMAT_ASC || format == FORMAT_REAL || format == NULL_FORMAT;
}

bool isPeakSensor(const sensor* s) {
    return s != nullptr && s->type.series == T_SERIES && (s->type.type == DORRIT || s->type.type == WEXEL);
}

// A reading in watts (cwExternal buffer or peak sensor) in the window's units.
Qzl_Float64 fromWatts(Qzl_Float64 watts, Qzl_GenericEnum units, measMode_t mode) {
    if (units == DBM) return cvtWattsToDbm(watts) - (mode == PEAK_TO_AVERAGE ? 30 : 0);
    return mode == PEAK_TO_AVERAGE ? watts * 100 : watts;
}

// A CW sensor's fixed-point reading in the window's units.
Qzl_Float64 fromFixed(sensor* s, Qzl_Int64 reading, Qzl_GenericEnum units, measMode_t mode) {
    const miscBlock_t& misc = s->eepromRamImage.misc;
    if (units == DBM) {
        return s->convertToDbm(s, reading) + misc.removableAttenuatorOffset_db - (mode == PEAK_TO_AVERAGE ? 30 : 0);
    }
    Qzl_Int64 scaled = right64(mpy64(reading, ltoint64(misc.removableAttenuatorOffset_lin_int)), 4);
    Qzl_Float64 watts = s->convertToWatts(s, scaled);
    return mode == PEAK_TO_AVERAGE ? watts * 100 : watts;
}

// The readings of a channel A or B, copied for this call alone, so that
// connections reading out at once each keep their own; null when no room.
std::unique_ptr<Qzl_Int64[]> copyReadings(ChannelAB* ab, bool fromCwBuffer, measMode_t mode, int* count) {
    *count = 0;
    if (fromCwBuffer) *count = ab->measBuffCount < CW_BUFFER_SIZE ? ab->measBuffCount : CW_BUFFER_SIZE;
    else if (ab->fastMeasBuffer != nullptr)
        *count = ab->fastMeasBuffer->_size < CW_BUFFER_SIZE ? ab->fastMeasBuffer->_size : CW_BUFFER_SIZE;
    std::unique_ptr<Qzl_Int64[]> readings(new (std::nothrow) Qzl_Int64[size_t(*count > 0 ? *count : 1)]);
    if (readings == nullptr) return readings;
    if (fromCwBuffer) std::memcpy(readings.get(), ab->cwMeas.cwBuff, sizeof(Qzl_Float64) * size_t(*count));
    else if (ab->fastMeasBuffer != nullptr)
        ab->fastMeasBuffer->getLastN(ab->fastMeasBuffer, Qzl_UInt16(*count), readings.get(), mode);
    return readings;
}

// One stored reading in the window's units: watts (the bits of a double) or
// the sensor's fixed point.
Qzl_Float64 readingValue(sensor* s, Qzl_Int64 reading, bool inWatts, Qzl_GenericEnum units, measMode_t mode) {
    if (inWatts) {
        Qzl_Float64 watts = 0;
        std::memcpy(&watts, &reading, sizeof watts);
        return fromWatts(watts, units, mode);
    }
    return s != nullptr ? fromFixed(s, reading, units, mode) : 0;
}

Qzl_Happening usbReadout(ChannelCD* cd, ReadingWriter& writer, Qzl_GenericEnum units) {
    fastModeConversionDone = true;
    if (cd->usbSensorChanStuff == nullptr) return hap_OK;
    const fastMode_t& fast = cd->usbSensorChanStuff->fastModeData;
    for (int i = 0; i < fast.sampleCnt && i < SCPI_USB_FAST_READINGS; ++i) {
        Qzl_Float64 watts = std::strtod(fast.meas[i], nullptr);
        Qzl_Happening hap = writer.write(units == DBM ? cvtWattsToDbm(watts) : watts);
        if (hap != hap_OK) return hap;
    }
    return hap_OK;
}

}  // namespace

Qzl_Happening scpi_fastReadout(Scpi_Handle* handle_scpi, window_t win, Qzl_GenericEnum units, channel_t channel,
                               bool cwExternal) {
    Qzl_GenericEnum format = readEnum(IST_format_main);
    Qzl_GenericEnum order = readEnum(IST_form_bord);
    Channel* c = scpi_channel(channel);
    window_tag* w = scpi_window(win);
    if (c == nullptr || w == nullptr) return HAP_HARDWARE_MISSING;
    if (channel >= CHANNEL_C) {
        if (!knownFormat(format)) return hap_SCUMISReadFail;
        auto* cd = static_cast<ChannelCD*>(c);
        int count = cd->usbSensorChanStuff != nullptr ? cd->usbSensorChanStuff->fastModeData.sampleCnt : 0;
        ReadingWriter writer(handle_scpi, format, order, count);
        return usbReadout(cd, writer, units);
    }
    auto* ab = static_cast<ChannelAB*>(c);
    if (cwExternal) {
        if (ab->measBuffIdx != ab->measBuffCount) return HAP_DATA_CORRUPT_OR_STALE;
    } else {
        Qzl_Happening ready = scpi_waitForFastDataAvailable(channel, w);
        if (ready != hap_OK) return ready;
    }
    // Every format, even one that writes nothing, waits for the buffer first.
    if (!knownFormat(format)) return hap_SCUMISReadFail;
    const measMode_t mode = w->feed[FEED1].measMode;
    const bool fromCwBuffer = cwExternal && c->speed != S_FAST_SPEED;
    int count = 0;
    std::unique_ptr<Qzl_Int64[]> readings = copyReadings(ab, fromCwBuffer, mode, &count);
    if (readings == nullptr) return hap_outOfMemory;
    fastModeConversionDone = true;
    ReadingWriter writer(handle_scpi, format, order, count);
    const bool inWatts = fromCwBuffer || isPeakSensor(c->sensor);
    for (int i = 0; i < count; ++i) {
        Qzl_Happening hap = writer.write(readingValue(c->sensor, readings[i], inWatts, units, mode));
        if (hap != hap_OK) return hap;
    }
    return hap_OK;
}

Qzl_Boolean scpi_isFastDataValid(function_t function) {
    auto valid = [](channel_t ch) {
        const Channel* c = scpi_channel(ch);
        return c != nullptr && c->dataValid && c->dataAvailable;
    };
    switch (function) {
        case FUNCTION_A: case FUNCTION_A_OVER_A: case FUNCTION_A_MINUS_A: return valid(CHANNEL_A);
        case FUNCTION_B: case FUNCTION_B_OVER_B: case FUNCTION_B_MINUS_B: return valid(CHANNEL_B);
        case FUNCTION_A_OVER_B: case FUNCTION_B_OVER_A: case FUNCTION_A_MINUS_B: case FUNCTION_B_MINUS_A:
            return valid(CHANNEL_A) && valid(CHANNEL_B);
        default: return 0;
    }
}

Qzl_Boolean scpi_fastMeasInProgress(function_t function) {
    auto running = [](channel_t ch) {
        const Channel* c = scpi_channel(ch);
        return c != nullptr && c->measurement_in_progress;
    };
    switch (function) {
        case FUNCTION_A: case FUNCTION_A_OVER_A: case FUNCTION_A_MINUS_A: return running(CHANNEL_A);
        case FUNCTION_B: case FUNCTION_B_OVER_B: case FUNCTION_B_MINUS_B: return running(CHANNEL_B);
        case FUNCTION_A_OVER_B: case FUNCTION_B_OVER_A: case FUNCTION_A_MINUS_B: case FUNCTION_B_MINUS_A:
            return running(CHANNEL_A) && running(CHANNEL_B);
        default: return 0;
    }
}

Qzl_Happening scpi_waitForFastDataAvailable(channel_t channel, window_tag* window) {
    auto* c = static_cast<ChannelAB*>(scpi_channel(channel));
    if (c == nullptr || channel > CHANNEL_B) return HAP_HARDWARE_MISSING;
    function_t f = channel == CHANNEL_A ? FUNCTION_A : FUNCTION_B;
    taskLock();
    bool awaitNew = c->trigger != nullptr && c->trigger->acquisitionMode != ACQ_SINGLE_TRIG &&
                    c->fastMeasBuffer != nullptr && c->fastMeasBuffer->_fetched;
    if (scpi_isFastDataValid(f) && !awaitNew) {
        taskUnlock();
        return hap_OK;
    }
    if (!scpi_fastMeasInProgress(f)) {
        taskUnlock();
        status_report_window(HAP_DATA_CORRUPT_OR_STALE, window->window);
        for (channel_t ch : {CHANNEL_A, CHANNEL_B})
            if (Channel* other = scpi_channel(ch)) other->signalCompletionTaskId = 0;
        return HAP_DATA_CORRUPT_OR_STALE;
    }
    if (!scpi_hasSensor(c)) {
        c->signalCompletionTaskId = 0;
        taskUnlock();
        return hap_OK;
    }
    uint32_t got = 0;
    eventReceive(c->measCompleteSignal, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &got);
    c->signalCompletionTaskId = int(taskIdSelf());
    taskUnlock();
    if (eventReceive(c->measCompleteSignal, EVENTS_WAIT_ANY, SCPI_FAST_DATA_SECONDS * sysClkRateGet(), &got) != OK) {
        vantor1_printf(logLevelFault, "scpi_waitForDataAvailable: eventReceive for channel completion timed out\n");
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, hap_systemError,
                                      "scpi_waitForDataAvalaible: eventReceive for channel timed out");
    }
    if (!scpi_hasSensor(c)) {
        vantor1_printf(logLevelFault, "Sensor dis-connected while waitng for data.\n");
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, hap_systemError,
                                      "scpi_waitForDataAvalaible: sensor dis-connected while waitng for data.");
    }
    c->signalCompletionTaskId = 0;
    return hap_OK;
}
