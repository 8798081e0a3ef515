// *DDT and *DDT?: the definition's items, its limits and what it stores.
#include <string>

#include "src/scpi/ddt.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

// Checks the definition at two levels: direct calls hand text to the classifier and the parser,
// while the connection tests send commands and compare the answer to the query with the flags in
// the state table. Answer and flags are checked separately because a refused command must leave
// both as they were. Reading the errors also empties them, so each pass of a loop sees the errors
// of its own command.
token_t tokenOf(std::string item) { return getToken(item.c_str()); }

// Leading spaces are skipped, but a trailing one counts as text, so "*trg " fails. A missing digit
// means 1, and the question mark of a fetch is optional.
TEST(DdtToken, ItemsAreClassifiedByKeywordDigitAndForm) {
    struct Case {
        const char* item;
        token_t token;
    } cases[] = {
        {"*trg", TOKEN_TRG},       {"  *trg", TOKEN_TRG},      {"*trg ", TOKEN_FAIL},    {"*tr", TOKEN_FAIL},
        {"trig", TOKEN_TRIG1},     {"trigger", TOKEN_TRIG1},   {"trig1", TOKEN_TRIG1},   {"trig2", TOKEN_TRIG2},
        {"trigger2", TOKEN_TRIG2}, {"trig3", TOKEN_FAIL},      {"trig4", TOKEN_FAIL},    {"trigg", TOKEN_FAIL},
        {"triggerx2", TOKEN_TRIG2}, {"fetc", TOKEN_FETC1},     {"fetc?", TOKEN_FETC1},   {"fetch", TOKEN_FETC1},
        {"fetch?", TOKEN_FETC1},   {"fetc2?", TOKEN_FETC2},    {"fetc3?", TOKEN_FETC3},  {"fetc4", TOKEN_FETC4},
        {"fetchx", TOKEN_FAIL},    {"meas?", TOKEN_FAIL},      {"", TOKEN_FAIL},         {" fetc?", TOKEN_FETC1},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenOf(c.item), c.token) << '"' << c.item << '"';
}

TEST(DdtToken, ParsingLowerCasesSkipsEmptyItemsAndTakesSix) {
    token_t tokens[DDT_TOKENS];
    for (token_t& t : tokens) t = TOKEN_NONE;
    // Seven items remain once the empty ones are skipped; the seventh, FETC3?, is dropped and the
    // slots after the sixth hold TOKEN_NONE.
    char text[] = ";;TRIG;;FETC2?;TRIG2;*TRG;TRIG;TRIG2;FETC3?";
    parse_ddt_string(text, tokens);
    const token_t expected[DDT_TOKENS] = {TOKEN_TRIG1, TOKEN_FETC2, TOKEN_TRIG2, TOKEN_TRG,  TOKEN_TRIG1,
                                          TOKEN_TRIG2, TOKEN_NONE,  TOKEN_NONE,  TOKEN_NONE, TOKEN_NONE};
    for (int i = 0; i < DDT_TOKENS; ++i) EXPECT_EQ(tokens[i], expected[i]) << i;

    char empty[] = "";
    // A stale value in slot 0 proves that parsing empty text writes TOKEN_NONE itself.
    tokens[0] = TOKEN_FAIL;
    parse_ddt_string(empty, tokens);
    EXPECT_EQ(tokens[0], TOKEN_NONE);
}

class Ddt : public Connection {
protected:
    bool flag(const Is_IdStruct* item, int index) {
        // Starts at 0, so a read that delivers nothing counts as a cleared flag.
        Qzl_Boolean v = 0;
        is->safeRead(is, item, &v, index, QZL_TYPE_BOOLEAN);
        return v != 0;
    }
    // The flags the trigger code reads: *TRG, trigger 1, 2, fetch 1..4.
    std::string flags() {
        // For example, "0101000" means trigger 1 and fetch 1.
        std::string s;
        s += flag(IST_getDoTrg, 0) ? '1' : '0';
        for (int i = 0; i < 2; ++i) s += flag(IST_getDoTrigger, i) ? '1' : '0';
        for (int i = 0; i < 4; ++i) s += flag(IST_getDoFetch, i) ? '1' : '0';
        return s;
    }
    // The digit after # gives the number of length digits: 81 bytes become "#281" and the text.
    static std::string block(const std::string& text) {
        std::string n = std::to_string(text.size());
        return "#" + std::to_string(n.size()) + n + text;
    }
};

TEST_F(Ddt, ANewInstrumentAnswersTrgWithItsFlag) {
    EXPECT_EQ(ask("*DDT?"), "#14*TRG");
    EXPECT_EQ(flags(), "1000000");
    EXPECT_TRUE(errors().empty());
}

TEST_F(Ddt, StringAndBlockDefinitionsAreStoredAsTokensAndFlags) {
    ask("*DDT \"TRIG;FETC?\"");
    EXPECT_EQ(ask("*DDT?"), "#214TRIGger;FETCh?");
    EXPECT_EQ(flags(), "0101000");
    ask("*DDT #217*trg;TRIG2;FETC3?");
    EXPECT_EQ(ask("*DDT?"), "#221*TRG;TRIGger2;FETCh3?");
    EXPECT_EQ(flags(), "1010010");
    // A repeated item stays in the stored text twice but sets one flag; 33 is 7+8+8+7 characters
    // plus three semicolons.
    ask("*DDT \"trigger;trigger2;trig2;fetc4\"");
    EXPECT_EQ(ask("*DDT?"), "#233TRIGger;TRIGger2;TRIGger2;FETCh4?");
    EXPECT_EQ(flags(), "0110001");
    EXPECT_TRUE(errors().empty());
}

TEST_F(Ddt, RefusedDefinitionsKeepTheOldOne) {
    // Differs from the power-up *TRG, so a refusal that fell back to the default would show.
    ask("*DDT \"TRIG2;FETC2?\"");
    const std::string kept = ask("*DDT?");
    ASSERT_EQ(kept, "#216TRIGger2;FETCh2?");
    const std::string refused[] = {
        "*DDT \"FETC1?;FETC2?\"",                       // two fetches
        "*DDT \"\"",                                    // no action
        "*DDT \";;;\"",                                 // no action either
        "*DDT \"TRIG3\"",                               // no trigger 3
        "*DDT \"TRIG;*TRG \"",                          // text after *TRG
        "*DDT \"trig;" + std::string(76, ';') + "x\"",  // 81 characters
        "*DDT " + block("trig;" + std::string(76, ';')),  // 81 bytes
    };
    for (const std::string& m : refused) {
        ask(m);
        EXPECT_EQ(errors(), std::vector<int>{-224}) << m;
        EXPECT_EQ(ask("*DDT?"), kept) << m;
        EXPECT_EQ(flags(), "0010100") << m;
    }
}

TEST_F(Ddt, EightyCharactersAreTakenAsStringAndAsBlock) {
    // The limit counts raw characters: the 75 semicolons make no items, yet they fill the 80.
    const std::string text = "fetc?" + std::string(75, ';');
    ASSERT_EQ(text.size(), 80u);
    ask("*DDT \"" + text + "\"");
    EXPECT_EQ(ask("*DDT?"), "#16FETCh?");
    ask("*DDT \"TRIG\"");
    ask("*DDT " + block("trig2" + std::string(75, ';')));
    EXPECT_EQ(ask("*DDT?"), "#18TRIGger2");
    EXPECT_TRUE(errors().empty());
}

TEST_F(Ddt, SevenItemsKeepTheFirstSix) {
    // The excess FETC? is dropped without an error, and its flag stays 0 too.
    ask("*DDT \"TRIG;TRIG;TRIG;TRIG;TRIG;TRIG2;FETC?\"");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(ask("*DDT?"), "#248TRIGger;TRIGger;TRIGger;TRIGger;TRIGger;TRIGger2");
    EXPECT_EQ(flags(), "0110000");
}

}  // namespace
