// MEMory catalogues, room, register names and clearing through a connection,
// over the meter's cal-factor and offset tables and the state registers.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "src/saveRecall/save_recall.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/correction_tables.h"

namespace {

class MemoryCatalog : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        tables_.emplace();
    }
    void TearDown() override {
        tables_.reset();
        Connection::TearDown();
    }
    void accept(const std::vector<std::string>& messages) {
        for (const std::string& m : messages) {
            ask(m);
            EXPECT_EQ(errors(), std::vector<int>{}) << m;
        }
    }
    // The two leading figures of a catalogue or room answer.
    static std::pair<long, long> figures(const std::string& answer) {
        const std::size_t comma = answer.find(',');
        return {std::stol(answer.substr(0, comma)), std::stol(answer.substr(comma + 1))};
    }
    std::optional<CorrectionTables> tables_;
};

constexpr long TABLE_CAPACITY = 20 * 672 + 10 * 1320;   // 26640
constexpr long DEFAULTS_USED = 1178;                     // the factory cal-factor tables

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(MemoryCatalog, FreshCatalogueListsEveryTableAndRegisterEmpty) {
    const long stateRoom = saveRecall->getMemoryAvailable();   // every register empty
    const std::string all = ask("MEM:CAT?");
    const std::string lead = "1178," + std::to_string(25462 + stateRoom) + ",\"DEFAULT,TABL,14\",\"6221A,TABL,116\",";
    EXPECT_EQ(all.rfind(lead, 0), 0u) << all;
    EXPECT_NE(all.find(",\"CUSTOM_J,TABL,0\",\"State1,STAT,0\","), std::string::npos) << all;
    EXPECT_TRUE(endsWith(all, ",\"State10,STAT,0\"")) << all;
    EXPECT_EQ(std::count(all.begin(), all.end(), '"'), 2 * 40);
    EXPECT_EQ(all.find("State0,"), std::string::npos);   // register 0 is not listed
    const std::string tables = ask("MEM:CAT:TABL?");
    EXPECT_EQ(std::count(tables.begin(), tables.end(), '"'), 2 * 30);
    EXPECT_TRUE(endsWith(tables, ",\"CUSTOM_I,TABL,0\",\"CUSTOM_J,TABL,0\"")) << tables;
    EXPECT_EQ(ask("MEM:CAT:STAT?").rfind("0," + std::to_string(stateRoom) + ",\"State1,STAT,0\",", 0), 0u);
    EXPECT_EQ(ask("MEM:NST?"), "+10");
    EXPECT_EQ(ask("MEM:STAT:CAT?"), "\"State0\",\"State1\",\"State2\",\"State3\",\"State4\",\"State5\",\"State6\","
                                    "\"State7\",\"State8\",\"State9\",\"State10\"");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Room is what is left: capacity less what the tables hold (and the empty
// registers' room for the whole memory), the same two figures as the
// catalogue's, in the opposite order.
TEST_F(MemoryCatalog, RoomIsCapacityLessWhatIsUsed) {
    accept({"MEM:TABL:SEL \"CUSTOM_0\"", "MEM:TABL:FREQ 1 MHZ,2 MHZ,3 MHZ,4 MHZ,5 MHZ",
            "MEM:TABL:GAIN 99,98,97,96,95,94"});
    EXPECT_NE(ask("MEM:CAT:TABL?").find("\"CUSTOM_0,TABL,32\""), std::string::npos);
    const long stateRoom = saveRecall->getMemoryAvailable();
    for (const char* kind : {"", ":TABL", ":ALL"}) {
        const auto cat = figures(ask(std::string("MEM:CAT") + kind + "?"));
        const auto room = figures(ask(std::string("MEM:FREE") + kind + "?"));
        const long used = DEFAULTS_USED + 32;
        const long free = TABLE_CAPACITY - used + (std::string(kind) == ":TABL" ? 0 : stateRoom);
        EXPECT_EQ(cat, (std::pair<long, long>{used, free})) << kind;
        EXPECT_EQ(room, (std::pair<long, long>{free, used})) << kind;
    }
    EXPECT_GT(stateRoom, 0);
    EXPECT_EQ(ask("MEM:FREE:STAT?"), std::to_string(stateRoom) + ",0");
}

TEST_F(MemoryCatalog, DefiningARegisterName) {
    struct Case {
        std::string message;
        std::vector<int> errors;
    };
    const std::vector<Case> cases = {
        {"MEM:STAT:DEF \"BENCH\",11", {-222}},
        {"MEM:STAT:DEF \"a!b\",3", {-224}},
        {"MEM:STAT:DEF \"THIRTEEN_CHR\",3", {}},          // 12 characters
        {"MEM:STAT:DEF \"THIRTEEN_CHAR\",3", {-224}},     // 13
        {"MEM:STAT:DEF \"THIRTEEN_CHR\",3", {-257}},      // the name it has
        {"MEM:STAT:DEF \"State4\",5", {-257}},            // another register's
        {"MEM:STAT:DEF \"DEFAULT\",5", {-257}},           // a cal-factor table's
        {"MEM:STAT:DEF \"BENCH\",3", {}},
    };
    for (const Case& c : cases) {
        ask(c.message);
        EXPECT_EQ(errors(), c.errors) << c.message;
    }
    EXPECT_EQ(ask("MEM:STAT:DEF? \"BENCH\""), "+3");
    EXPECT_EQ(ask("MEM:STAT:DEF? \"State5\""), "+5");
    EXPECT_NE(ask("MEM:STAT:CAT?").find(",\"BENCH\","), std::string::npos);
    EXPECT_NE(ask("MEM:CAT:STAT?").find("\"BENCH,STAT,0\""), std::string::npos);
    ask("MEM:STAT:DEF? \"THIRTEEN_CHR\"");
    ask("MEM:STAT:DEF? \"a!b\"");
    EXPECT_EQ(errors(), (std::vector<int>{-257, -224}));
    // A table cannot take a register's name either.
    ask("MEM:TABL:MOVE \"CUSTOM_0\",\"BENCH\"");
    EXPECT_EQ(errors(), std::vector<int>{-257});
}

// A name is looked for among the cal-factor tables, then the offset tables,
// then the registers; the first match alone is cleared.
TEST_F(MemoryCatalog, ClearingByNameTakesTheFirstMatch) {
    // Offset table names are not checked when a register is named.
    accept({"MEM:TABL:MOVE \"CUSTOM_A\",\"LOSS1\"", "MEM:STAT:DEF \"LOSS1\",2", "MEM:TABL:SEL \"LOSS1\"",
            "MEM:TABL:FREQ 1 GHZ", "MEM:TABL:GAIN 99"});
    accept({"MEM:TABL:SEL \"CUSTOM_0\"", "MEM:TABL:FREQ 1 GHZ", "MEM:TABL:GAIN 99"});
    accept({"MEM:CLE \"LOSS1\""});
    EXPECT_NE(ask("MEM:CAT:TABL?").find("\"LOSS1,TABL,0\""), std::string::npos);
    EXPECT_EQ(ask("MEM:STAT:DEF? \"LOSS1\""), "+2");   // the register is left alone
    EXPECT_NE(ask("MEM:CAT:TABL?").find("\"CUSTOM_0,TABL,6\""), std::string::npos);
    accept({"MEM:CLE:NAME \"State7\""});
    ask("MEM:CLE \"NO_SUCH\"");
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

TEST_F(MemoryCatalog, ClearingTheSelectedTable) {
    ask("MEM:CLE:TABL");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    accept({"MEM:TABL:SEL \"CUSTOM_A\"", "MEM:TABL:FREQ 1 GHZ", "MEM:TABL:GAIN 99"});
    accept({"MEM:TABL:SEL \"CUSTOM_0\"", "MEM:TABL:FREQ 1 GHZ", "MEM:TABL:GAIN 99", "MEM:CLE:TABL"});
    const std::string tables = ask("MEM:CAT:TABL?");
    EXPECT_NE(tables.find("\"CUSTOM_0,TABL,0\""), std::string::npos);
    EXPECT_NE(tables.find("\"CUSTOM_A,TABL,6\""), std::string::npos) << tables;
    accept({"MEM:TABL:SEL \"CUSTOM_A\"", "MEM:CLE:TABL"});
    EXPECT_NE(ask("MEM:CAT:TABL?").find("\"CUSTOM_A,TABL,0\""), std::string::npos);
}

// Without USB sensors the USB branches answer -241 and keep the meter's own
// selection.
TEST_F(MemoryCatalog, UsbBranchesWithoutASensor) {
    accept({"MEM:TABL:SEL \"CUSTOM_A\""});
    for (const char* m : {"MEM:USB2:CAT?", "MEM:USB:TABL:SEL \"CUSTOM_A\"", "MEM:USB1:CLE:TABL"}) {
        ask(m);
        EXPECT_EQ(errors(), std::vector<int>{-241}) << m;
    }
    EXPECT_EQ(ask("MEM:TABL:SEL?"), "CUSTOM_A");
}

}  // namespace
