// What a sensor change and the sensor families use of other subsystems: the
// front panel's and the screens' refresh, the SENSe commands the channel
// calls directly, the CCDF's reset and the old-model languages' sensor
// check.
#pragma once

#include "include/meas_types.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "src/fpanel/fpanel_refresh.h"   // fp2_updateAllChanges
#include "src/meas/ccdf_ctrl.h"

class ChannelAB;
class CCDFCtrl;

// ---- front panel and screens ------------------------------------------------------------
void SorrelDisplays_updateScreens();

// ---- SENSe commands -------------------------------------------------------------------
Qzl_Happening sense_pow_ac_range_auto_c(int channelNumber, Is_Handle state, int on);
void scpi_speed(channel_t channel, measurement_speed_t speed);   // built with the SENSe handlers
// The CSET suffix of the table kind.
enum cset_table_t { CFTABLE = 1, FDOTABLE = 2 };
void scpi_sense_corr_cset_state(channel_t channel, cset_table_t table, bool on);

// ---- CCDF: ccdf_reset in src/meas/ccdf_ctrl.h ----------------------------------------------

// ---- old-model command languages ------------------------------------------------------
// Shows the old model's "sensor not supported" pop-up when the active
// language cannot use the sensor now on `channel`, through the check of the
// emulation that src/main hands over at start-up (meas_services.h; none
// before).
void lang_oldModelSensorCheck(channel_t channel);
