// The predefined setups: 21 constant records, each preparing the instrument
// in one step for one communication or pulse standard.
#pragma once

#include "qzl/core/qzl_types.h"

enum commsPresets_t {
    DEF_PRESET = 0, RADAR = 1, GSM900 = 2, MCPA = 3, EDGE = 4, WL802DOT11A = 5, NADC = 6, WL802DOT11B = 7,
    BLUETOOTH = 8, XEVDO = 9, CDMAONE = 10, XEVDV = 11, WCDMA = 12, TDSCDMA = 13, CDMA2000 = 14, DVB = 15,
    IDEN = 16, HIPERLAN2 = 17, WIMAX = 18, HSDPA = 19, DME = 20, DMEPRT = 21
};

// Applies the setup (nothing for DEF_PRESET); fpRequest: asked from the
// front panel, which then shows a too-low-bandwidth warning as a pop-up.
void predefinedSetups_preset(commsPresets_t commsPreset, Qzl_Boolean fpRequest);
// A T-Series wexel or dorrit sensor is fitted on channel A or B.
bool predefinedSetups_sensorFitted();
