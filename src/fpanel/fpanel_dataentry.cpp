/*
 * Fills the display's service table with helpers of the front panel, the trigger, the correction
 * tables and the channels, so that the data-entry windows reach them through the table and need no
 * knowledge of where each one lives.
 */
#include "src/fpanel/fpanel_dataentry.h"

#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/mp.h"
#include "src/meas/trigger.h"
#include "src/saveRecall/cf_table.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/trigger_support.h"

void fpanel_handDownDataEntryServices(DisplayPanelServices& s) {
    s.inputSettingsCh = fpanel_inputSettingsCh;
    s.isSensorOnPeakPath = [](channel_t c) { return fpanel_isSensorOnPeakPath(c) != 0; };
    s.tableOnOrKesto = [](channel_t c) { return fpanel_tableOnOrKesto(c) != 0; };
    s.labelColourFreqKey = fpanel_labelColourFreqKey;
    // A table counts as usable only if it is not empty and passes listsEqual; before cfTable
    // exists none does.
    s.cfTableUsable = [](uint16_t table) {
        return cfTable != nullptr && cfTable->getSize(table) != 0 && cfTable->listsEqual(table) != 0;
    };
    s.determineFilterMode = determineFilterModeSetting;
    s.adjustMaxMin = fpanel_adjustMaxMin;
    s.triggerSource = trigger_getTriggerSource;
    s.acquisitionMode = trigger_getAcquisitionMode;
    // The channel test comes first because it guards the index. The cast then turns an empty slot
    // or a channel of another type into null, which the caller must expect.
    s.peakChannel = [](channel_t c) -> const ChannelAB* {
        return c == CHANNEL_A || c == CHANNEL_B ? dynamic_cast<const ChannelAB*>(channels[c]) : nullptr;
    };
    // The trigger's column in the display trace, as the channel last set its trace up.
    s.triggerPixel = [](channel_t c) -> int16_t {
        const auto* ab = c == CHANNEL_A || c == CHANNEL_B ? dynamic_cast<const ChannelAB*>(channels[c]) : nullptr;
        return ab != nullptr ? ab->displayTriggerPixel() : int16_t(0);
    };
    s.sendChannelEvent = [](channel_t c, uint32_t event) {
        if (channels[c] != nullptr) scpi_sendEventToChannel(channels[c], channel_event_t(event));
    };
    s.isRealTrigSource = [](channel_t c) { return scpi_isRealTrigSource(c); };
}
