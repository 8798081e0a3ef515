// ABORt[n]: stops channel n's measurement; a USB sensor is sent "ABORT".
#include "src/meas/usb_sensor_link.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/vrex_tabs/stubs_table.h"

Qzl_Happening abor_c(Qzl_IntAlignStruct* subop) {
    int channel = subop->levelValues[0] - 1;
    if (channel < CHANNEL_A || channel > CHANNEL_D) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (scpi_hasUsbSensor(channel)) return scpi_usb_sensor_send(channel, "ABORT", 0);
    scpi_abort(channel_t(channel));
    return hap_OK;
}
