// The least the old-model emulation needs of the display until the display
// core is built: the windows of a function recorded, none marked.
#include <algorithm>
#include <string>

#include "src/common/standin_trace.h"
#include "src/display/old_model_services.h"

uint8_t display_markedWindows[DISPLAY_MARKED_WINDOWS] = {255, 255, 255, 255};

bool display_getAllMeasFuncWindows(int function) {
    standin_trace("display windows of function " + std::to_string(function));
    std::fill(std::begin(display_markedWindows), std::end(display_markedWindows), uint8_t(255));
    return false;
}
