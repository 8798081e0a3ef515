// The check that a header's form in the command table is bound as its row
// says: the kind of engine, the binding stub it calls and the state
// variable behind it.  The tests that hold command-table rows to their
// handlers' descriptions share it.
#pragma once

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"

// The command form (query false) or the query form of `node`: its engine is
// `engine`; a stub engine calls `stub`; a set engine calls `stub` as its
// hook and stores `variable`; a state engine, when `variable` is given,
// answers the variable its command's set engine stores.
void expectBoundTo(const Scpi_TreeNodeStruct* node, bool query, Se_EngineAccess engine, Se_NaturalCEngine stub,
                   const Is_IdStruct* const* variable = nullptr);
