#include "src/common/language_state.h"
#include "src/common/status_65x.h"

Status65xServices status65x_services;

namespace {
int32_t configuredChannelMode = 2;   // read by start-up only, after the option is set
}  // namespace

// Made at its first use: the parser hooks of the emulation take addresses in
// it while the program's globals are being made.
LanguageState& languageState() {
    static LanguageState state;
    return state;
}
int32_t language_configuredChannelMode() { return configuredChannelMode; }
void language_configureSingleChannel(bool single) { configuredChannelMode = single ? 1 : 2; }

void qv651_zeroing_clear() { languageState().state_zeroing = 0; }
