// What a restart of the program clears and a test's kernelShutdown does not:
// the objects of the driver and library OS layers.  Tests that start the
// framework call it after kernelShutdown.
#pragma once

#include "qzl/drivers/drvr_os.h"
#include "qzl/kvil/kvil_os.h"

inline void resetOsLayers() {
    inet_osLayerReset();
    kvil_osLayerReset();
}
