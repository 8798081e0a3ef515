// The EntryRoom callout: how many characters a name's entry may hold, as
// many as the place the name goes to keeps, so that the entry refuses what
// would be lost there (a register's or a table's record, the LAN's state).
#include <algorithm>

#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

Qzl_Int16 charactersOf(const Is_IdStruct* text) { return Qzl_Int16(text->size - 1); }

}  // namespace

Qzl_Int16 entryRoomCallback(Fp2_AFPtr af, void*) {
    if (af == nullptr) return 0;
    if (af == AFUN_editFileName) return Qzl_Int16(SaveRecall::NAME_LENGTH);
    if (af == AFUN_editTableName) return Qzl_Int16(std::min(CfTable::NAME_LENGTH, FdoTable::NAME_LENGTH));
    if (af == AFUN_lanHostNameStr) return charactersOf(IST_lanHostNameStr);
    if (af == AFUN_lanDomainNameStr) return charactersOf(IST_lanDomainNameStr);
    return 0;
}
