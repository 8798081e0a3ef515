// The instrument's front-panel control table with its actions handed over,
// as src/main does at start-up, for the tests that open the engine on it.
#pragma once

#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"

inline const Fp2_ControlInfo* installedFpanel() {
    static const bool installed = fp2_installActions(inst_fpanel, &inst_fpanel_actions) == hap_OK;
    return installed ? inst_fpanel : nullptr;
}
