// The keepers of saved data under "/save": the state registers, the
// cal-factor tables and the frequency-dependent offset tables.
#pragma once

#include <cstdint>

#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"

class SaveRecall {
public:
    SaveRecall();
};
