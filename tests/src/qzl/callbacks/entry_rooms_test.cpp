// The names' entry room: as many characters as the record or state item a
// name goes to keeps, none of its own for any other entry.
#include <gtest/gtest.h>

#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

TEST(EntryRoom, EachNameHoldsWhatItsPlaceKeeps) {
    const struct {
        const char* what;
        const Fp2_AF* const* af;
        Qzl_Int16 room;
    } cases[] = {
        {"a register's name", &AFUN_editFileName, 14},    {"a table's name", &AFUN_editTableName, 14},
        {"the host name", &AFUN_lanHostNameStr, 14},      {"the domain name", &AFUN_lanDomainNameStr, 15},
        {"a password: its own", &AFUN_secureBlank, 0},    {"a number: its own", &AFUN_Offset, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(entryRoomCallback(*c.af, nullptr), c.room) << c.what;
    EXPECT_EQ(entryRoomCallback(nullptr, nullptr), 0);
}

}  // namespace
