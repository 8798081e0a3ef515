// The factory contents of the 20 cal-factor tables.
#pragma once

#include <cstdint>

#include "src/saveRecall/cf_table.h"

struct CfDefaultPoint {
    uint32_t freq;   // kHz
    uint16_t cf;     // 0.1 %
};
// A table of n points has n frequencies and n + 1 cal factors (the
// reference first); an empty one has none.
struct CfDefaultTable {
    const char* name;
    uint16_t rcf;
    uint16_t points;
    const CfDefaultPoint* point;
};

extern const CfDefaultTable cfTables_default[CfTable::TABLES];
