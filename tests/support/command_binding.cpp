/*
 * Follows a command-table header down to its engine body and compares what is there with the
 * expected row. expectRow finds the form and checks its parameters, then hands the node to
 * expectBoundTo, which leaves the stored variable to expectStores. A failed ASSERT leaves only the
 * function it stands in, so the caller goes on.
 */
#include "tests/support/command_binding.h"

#include <gtest/gtest.h>

#include "tests/support/tree_lookup.h"

namespace {
const void* address(Se_NaturalCEngine f) { return reinterpret_cast<const void*>(f); }

void expectStores(const Se_SetEngBody* set, const Is_IdStruct* const* variable) {
    ASSERT_NE(set, nullptr);
    ASSERT_NE(variable, nullptr);
    // Compares pointers, not contents, and looks at the first parameter only.
    EXPECT_EQ(*set->parameters[0]->isid, *variable);
}
}  // namespace

void expectBoundTo(const Scpi_TreeNodeStruct* node, bool query, Se_EngineAccess engine, Se_NaturalCEngine stub,
                   const Is_IdStruct* const* variable) {
    ASSERT_NE(node->fcod, nullptr);
    const Se_FcodeBodyS* fcode = *node->fcod;
    const Se_EngineBody* body = query ? fcode->query : fcode->command;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->access & SE_ENGINE_MASK, engine);
    if (engine == SE_SET_ENGINE) {
        EXPECT_EQ(address(body->engine.set->natCEngine), address(stub));
        expectStores(body->engine.set, variable);
    } else if (engine == SE_QUERY_ENGINE) {
        if (variable == nullptr) return;
        // The variable is read through the command's set engine, so a header with a query form
        // alone fails here.
        ASSERT_NE(fcode->command, nullptr);
        expectStores(fcode->command->engine.set, variable);
    } else {
        EXPECT_EQ(address(body->engine.stub), address(stub));
    }
}

void expectRow(const Scpi_TreeStruct* tree, const std::string& header, bool query, int params,
               const std::function<bool(int)>& optional, int responses, Se_EngineAccess engine,
               Se_NaturalCEngine stub, const Is_IdStruct* const* variable) {
    SCOPED_TRACE(header + (query ? "?" : ""));
    const Scpi_TreeNodeStruct* node = nullptr;
    const Scpi_ParamInfo* form = tree_lookup::rowForm(tree, header, query, responses, &node);
    if (form == nullptr) return;
    const int n = tree_lookup::count(form->parameter_list);
    EXPECT_EQ(n, params);
    // An empty `optional` skips the loop, and so does a wrong count: with n 3 and params 2 only
    // the count is reported.
    for (int i = 0; optional && i < n && n == params; ++i)
        EXPECT_EQ(form->parameter_list[i]->optional != 0, optional(i)) << "parameter " << i + 1;
    expectBoundTo(node, query, engine, stub, variable);
}
