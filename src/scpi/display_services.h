// What the DISPlay and CCDF handlers use of the display and the front panel
// beyond panel_services.h: the screen layout (screen format, active
// measurement window, trace feeds), the front panel's redraw and CCDF
// settings, and the CCDF windows of the display object.
#pragma once

#include <cstdint>

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/scpi/panel_services.h"

// ---- screen layout ----------------------------------------------------------------------

// ---- CCDF settings of the front panel ------------------------------------------------------
// The trace feed, the CCDF collection mode, sample count and marker are the
// front panel's helpers and callbacks (src/fpanel/fpanel.h, fpanel_ceng.h).

// ---- CCDF graph windows ------------------------------------------------------------------
// The display object's CCDF windows: src/display/ccdfctrlwnd.h.
