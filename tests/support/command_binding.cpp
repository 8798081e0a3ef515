#include "tests/support/command_binding.h"

#include <gtest/gtest.h>

namespace {
const void* address(Se_NaturalCEngine f) { return reinterpret_cast<const void*>(f); }

void expectStores(const Se_SetEngBody* set, const Is_IdStruct* const* variable) {
    ASSERT_NE(set, nullptr);
    ASSERT_NE(variable, nullptr);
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
        ASSERT_NE(fcode->command, nullptr);
        expectStores(fcode->command->engine.set, variable);
    } else {
        EXPECT_EQ(address(body->engine.stub), address(stub));
    }
}
