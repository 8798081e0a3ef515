// The cal-factor and offset tables' lookups until the tables arrive: every
// table is empty, so the lookups give 100 % and an offset of 1.0.
#include "src/saveRecall/save_recall.h"

namespace {

constexpr int TABLES = 10;   // chosen: the selections the lookups accept

bool known(int table) { return table >= 0 && table < TABLES; }

}  // namespace

bool CfTable::getCf(int table, uint32_t, double* cf) {
    if (!known(table)) return false;
    *cf = 1000.0;
    return true;
}

bool FdoTable::getOffset(int table, uint32_t, double* offset) {
    if (!known(table)) return false;
    *offset = 1.0;
    return true;
}
