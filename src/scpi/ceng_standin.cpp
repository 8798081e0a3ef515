#include "src/scpi/scpi_utils.h"

#include <filesystem>

#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

void scpi_localFunction() {}
void scpi_remoteIndicatorOn() {}

window_t scpi_activeWindow() { return UPPER_WINDOW; }
Qzl_GenericEnum scpi_displayWindowMeasurement(Qzl_GenericEnum displayWindow) { return displayWindow; }

bool scpi_channelHasUsbSensor(channel_t channel) {
    const Channel* c = channel >= CHANNEL_A && channel < NUMBER_OF_CHANNELS ? channels[channel] : nullptr;
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series == Y_SERIES;
}
void scpi_refreshInputSettings() {}
void scpi_refreshWindowLabels() {}
