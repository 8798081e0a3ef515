// The graphical screens shown by the front panel's keys on the instrument's
// control table, read back through the display core and as the PNG a client
// reads.
#include "tests/src/display/sorrelScreens/screens_fixture.h"

namespace {

TEST_F(GraphicalScreens, Pictures) {
    showWorkingSystem();
    screenPens("gate");
    press({kKey4});
    screenPens("trace");
    press({kKey5});
    screenPens("trigger");
}

}  // namespace
