#include "src/scpi/trace_panel_services.h"

#include "src/fpanel/fpan_screens.h"

void measConfig_storeCurrentRefPoints() {
    if (IMeasConfigScreen* s = sorrelDisplays != nullptr ? sorrelDisplays->measConfigScreen() : nullptr)
        s->storeCurrentRefPoints();
}
