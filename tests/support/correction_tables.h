// The meter's correction tables for a test: new cal-factor and offset table
// objects, read from the flash as start-up reads them, are the process's
// tables (cfTable, fdoTable) while they live; the tables before are put back
// when they go.
#pragma once

#include <memory>

#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "tests/support/scoped_global.h"

// One table object, installed in its global.
template <class Table>
class InstalledTable {
public:
    explicit InstalledTable(Table*& global)
        : global_(global), table_(std::make_unique<Table>()), installed_(global, table_.get()) {}
    // A new object in place of this one: it holds what the table's files hold.
    void renew() {
        auto next = std::make_unique<Table>();
        global_ = next.get();
        table_ = std::move(next);
    }

private:
    Table*& global_;
    std::unique_ptr<Table> table_;
    ScopedGlobal<Table*> installed_;   // goes first: the global never names a deleted table
};

struct CorrectionTables {
    InstalledTable<CfTable> calFactor{cfTable};
    InstalledTable<FdoTable> offset{fdoTable};
};
