#include "src/scpi/trace_panel_services.h"

#include "src/fpanel/fpan_screens.h"

void measConfig_storeCurrentRefPoints() {
    if (sorrelDisplays != nullptr) sorrelDisplays->measConfigScreen().storeCurrentRefPoints();
}
