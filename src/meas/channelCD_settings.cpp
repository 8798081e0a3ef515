// The push of a USB channel's settings into its sensor: each setting of the
// instrument state becomes one SCPI command sent through the pass-through.
#include <cmath>
#include <cstdio>

#include "include/channel.h"
#include "src/meas/meas_state.h"
#include "src/meas/usb_sensor_link.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Stands for "no table selected". It is also passed along with the read of the selection below,
// and no table command is sent for it.
constexpr Qzl_UInt16 NO_OFFSET_TABLE = 99;

template <typename... Args>
void sendSetting(int channel, const char* format, const char* header, Args... value) {
    // snprintf cuts a longer command to this size and still terminates it. The header is always
    // the first argument, so each format has to begin with %s.
    char text[USB_SCPI_COMMAND_SIZE];
    std::snprintf(text, sizeof text, format, header, value...);
    scpi_usb_sensor_send(channel, text, 0);
}

}  // namespace

void ChannelCD::usbSensorIStatesUpdate() {
    const int c = channel;
    // The numeric range sent is one less than the stored value: a stored 2 goes out as 1.
    // RANGE_AUTO has a command of its own.
    auto range = static_cast<sensor_range_t>(istReadEnum(IST_range_setting, c, RANGE_AUTO));
    if (range == RANGE_AUTO) sendSetting(c, "%s ON", "SENS:POW:AC:RANG:AUTO");
    else sendSetting(c, "%s %d", "SENS:POW:AC:RANG", static_cast<int>(range) - 1);

    sendSetting(c, "%s %e", "SENS:FREQ", istReadF64(IST_conf_frequency, c));

    if (istReadBool(IST_sense_average_state, c)) {
        if (istReadBool(IST_sense_average_count_auto, c)) sendSetting(c, "%s ON", "SENS:AVER:COUN:AUTO");
        else sendSetting(c, "%s %i", "SENS:AVER:COUN", static_cast<int>(istReadI32(IST_sense_average_count, c)));
    } else {
        sendSetting(c, "%s OFF", "SENS:AVER:STATE");
    }

    sendSetting(c, "%s %i", "SENS:AVER:SDET", static_cast<int>(istReadBool(IST_sense_average_sdet, c)));

    // The stored gain is a ratio and the sensor is sent decibels: 100 becomes 10 * log10(100) =
    // 20. The ratio must be above zero for the logarithm.
    if (istReadBool(IST_sense_corr_gain2_state, c))
        sendSetting(c, "%s %e", "SENS:CORR:GAIN2:INPUT:MAGN", 10.0 * std::log10(istReadF64(IST_sense_corr_gain2_mag, c)));

    // The stored duty cycle is a fraction and is sent as a percentage: 0.25 becomes 25.
    if (istReadBool(IST_sense_corr_dcycle_state, c))
        sendSetting(c, "%s %e", "SENS:CORR:DCYC", istReadF64(IST_sense_corr_dcycle_mag, c) * 100.0);

    Qzl_UInt16 table = istReadU16(IST_sense_corr_cset2_sel, c, NO_OFFSET_TABLE);
    // The correction must be on, a table selected and the table store present; otherwise neither
    // table command is sent.
    if (istReadBool(IST_sense_corr_cset2_state, c) && table != NO_OFFSET_TABLE && fdoTable != nullptr) {
        // The extra byte holds the terminator, and the name starts out empty in case nothing is
        // written to it.
        uint8_t name[FdoTable::NAME_LENGTH + 1] = "";
        fdoTable->getUsbChCDName(table, name, channel);
        // The table is selected before the correction is switched on, so the sensor does not start
        // correcting with an earlier selection.
        sendSetting(c, "%s '%s'", "SENS:CORR:CSET2:SEL", reinterpret_cast<const char*>(name));
        sendSetting(c, "%s ON", "SENS:CORR:CSET2:STATE");
    }

    sendSetting(c, "%s %i", "CAL:ZERO:AUTO", static_cast<int>(istReadBool(IST_zero_auto, c)));
}
