// What the TRIGger handlers, the front panel and code share about trigger
// sources: changing a channel's source with its consequences for the other
// channel, the trace display and the windows; finding the master trigger
// channel of the pair A/B; storing a channel's trigger count; going back to
// front-panel operation; and a channel's filter mode from its averaging.
#pragma once

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/semeval.h"

// INTernal, INTernal1, INTernal2 and EXTernal: the sources a signal triggers.
bool scpi_isRealTrigSource(trigger_source_t source);
// The value a requested source is stored as: INTernal and INTERNAL1 as
// INTernal1, INTERNAL2 as INTernal2.
trigger_source_t scpi_storedTrigSource(trigger_source_t requested);

// The core of a trigger-source change of the suffix's channel (1..4).
Qzl_Happening trig_source_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_trig_source_tmp);

// The channel whose trigger settings the shared TRIGger settings apply to,
// and its source: HAP_SETTINGS_CONFLICT when neither A nor B is on a signal
// source, HAP_HARDWARE_MISSING when the master has no sensor.
Qzl_Happening scpi_trigSettingsCheckForMasterTrig(channel_t* masterChannel, trigger_source_t* masterTrigSource);

// Stores the suffix's channel's trigger count (above 1 only at the fast
// speed, else HAP_SETTINGS_CONFLICT) and lets the channel take it up.
Qzl_Happening scpi_trig_count(Is_Handle handle_istate, Qzl_UInt16 istIndexed_trig_count_tmp,
                              Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_sense_speed);

// The channels back at the normal speed, running free unless they wait for a
// signal trigger.
void scpi_initialiseLocalMode();

// IST_filterMode of the channel from its averaging state and automatic count.
void determineFilterModeSetting(channel_t channel);
