// The check that a header's form in the command table is bound as its row
// says: the kind of engine, the binding stub it calls and the state
// variable behind it.  The tests that hold command-table rows to their
// handlers' descriptions share it.
#pragma once

#include <functional>
#include <string>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"

// The command form (query false) or the query form of `node`: its engine is
// `engine`; a stub engine calls `stub`; a set engine calls `stub` as its
// hook and stores `variable`; a state engine, when `variable` is given,
// answers the variable its command's set engine stores.
void expectBoundTo(const Scpi_TreeNodeStruct* node, bool query, Se_EngineAccess engine, Se_NaturalCEngine stub,
                   const Is_IdStruct* const* variable = nullptr);

// One row of a command table held to the tree, traced with its header: the
// header's command (query false) or query form is terminal
// (tree_lookup::rowForm), has `params` parameters, of which parameter i
// (from 0) is optional exactly when optional(i) (not looked at without
// optional), answers `responses` values
// when a query, and is bound as expectBoundTo checks.
void expectRow(const Scpi_TreeStruct* tree, const std::string& header, bool query, int params,
               const std::function<bool(int)>& optional, int responses, Se_EngineAccess engine,
               Se_NaturalCEngine stub, const Is_IdStruct* const* variable = nullptr);
