// The least the old-model emulation needs of the measurement windows until
// they are built: the offset indicator's hiding, recorded.
#include <string>

#include "src/common/standin_trace.h"
#include "src/display/old_model_services.h"

void display_hideOffsetIndicator(int window) {
    standin_trace("offset indicator of window " + std::to_string(window) + " hidden");
}
