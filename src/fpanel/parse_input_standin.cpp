#include "src/fpanel/parse_input.h"

#include "src/utils/logging.h"

// No engine handles the keys yet: each is read, logged and dropped, so that
// the key sources see it taken (a remote key's wait ends at the next read).
void fpan_parseInput(STREAM* keys) {
    for (;;) vantor1_printf(logLevelWarning, "FPAN: key %d read\n", int(keys->getChar(keys)));
}
