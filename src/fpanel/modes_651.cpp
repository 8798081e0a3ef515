// The 651 language's zero and filter modes as the front panel's mode menu
// sets them: IST_zeroMode_651 and IST_filterMode_651 applied to the
// language object, each change noted on the error stream.
#include <cstdio>

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/common/language_state.h"
#include "src/fpanel/fp2proc.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// The menu's choices, as the state variables hold them.
enum { ZERO_MODE_1 = 0, ZERO_MODE_2 = 1, ZERO_MODE_3 = 2 };
enum { FILTER_MODE_1 = 0, FILTER_MODE_2 = 1 };

bool readMode(const Is_IdStruct* variable, Qzl_GenericEnum* mode) {
    return istateHandle != nullptr &&
           istateHandle->safeRead(istateHandle, variable, mode, 0, QZL_TYPE_ENUM) == hap_OK;
}

}  // namespace

void zero_modes_651() {
    Qzl_GenericEnum mode = -1;
    if (languageState().qv651 == nullptr || !readMode(IST_zeroMode_651, &mode)) return;
    if (mode < ZERO_MODE_1 || mode > ZERO_MODE_3) return;
    languageState().qv651->zero_mode = int(mode - ZERO_MODE_1) + 1;
    std::fprintf(stderr, "Zero mode%d\n", languageState().qv651->zero_mode);
}

void filter_modes_651() {
    Qzl_GenericEnum mode = -1;
    if (languageState().qv651 == nullptr || !readMode(IST_filterMode_651, &mode)) return;
    if (mode != FILTER_MODE_1 && mode != FILTER_MODE_2) return;
    languageState().qv651->filter_mode = mode == FILTER_MODE_1 ? FILT_MODE_1 : FILT_MODE_2;
    std::fprintf(stderr, "Filter mode%d\n", mode == FILTER_MODE_1 ? 1 : 2);
}
