// MEMory:TABLe through a connection: selecting, renaming and editing the
// meter's cal-factor and offset tables, and the refusals that leave a table
// as it was.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/correction_tables.h"

namespace {

// Runs every command through the parser of the inherited connection, against a fresh set of
// correction tables for each test, so a rename or edit cannot carry over into the next one.
class MemoryTables : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        tables_.emplace();
    }
    void TearDown() override {
        // The tables go before the connection, the reverse of the order in SetUp. The optional
        // lets them be built and destroyed at these points rather than with the fixture object.
        tables_.reset();
        Connection::TearDown();
    }
    // Sends commands that must all be taken.
    void accept(const std::vector<std::string>& messages) {
        for (const std::string& m : messages) {
            ask(m);
            // Reading the errors also empties the queue, so a failure is reported with the message
            // that caused it.
            EXPECT_EQ(errors(), std::vector<int>{}) << m;
        }
    }
    struct Snapshot {
        std::string selected, freqs, gains;
        bool operator==(const Snapshot&) const = default;
    };
    // Braced initialisers run left to right, so the three queries are sent in member order. The
    // closing errors() drops what they queued; read a command's own errors before calling this.
    Snapshot snapshot() {
        Snapshot s{ask("MEM:TABL:SEL?"), ask("MEM:TABL:FREQ?"), ask("MEM:TABL:GAIN?")};
        errors();
        return s;
    }
    std::optional<CorrectionTables> tables_;
};

// Two frequencies but three gains: the lists have separate lengths, so a point count taken from
// the wrong list shows.
const std::vector<std::string> editCustom0 = {"MEM:TABL:SEL \"CUSTOM_0\"", "MEM:TABL:FREQ 1 GHZ,2 GHZ",
                                              "MEM:TABL:GAIN 99,98,97"};

TEST_F(MemoryTables, CalFactorTableTakesAndAnswersItsLists) {
    accept(editCustom0);
    EXPECT_EQ(ask("MEM:TABL:SEL?"), "CUSTOM_0");
    EXPECT_EQ(ask("MEM:TABL:FREQ?"), "1.000000e+09,2.000000e+09");
    EXPECT_EQ(ask("MEM:TABL:FREQ:POIN?"), "+2.00000000E+000");
    EXPECT_EQ(ask("MEM:TABL:GAIN?"), "9.900000e+01,9.800000e+01,9.700000e+01");
    EXPECT_EQ(ask("MEM:METER:TABL:GAIN:MAGN:POIN?"), "+3.00000000E+000");
    EXPECT_EQ(ask("MEM:TABL:LOSS:POIN?"), "+3.00000000E+000");
    // Loss is 100 less the gain in percent: 99, 98, 97 read back as 1, 2, 3, and the 5 written
    // below is stored as gain 95.
    EXPECT_EQ(ask("MEM:TABL:LOSS?"), "1.000000e+00,2.000000e+00,3.000000e+00");
    accept({"MEM:TABL:LOSS 5", "MEM:TABL:FREQ 50.5 KHZ"});
    EXPECT_EQ(ask("MEM:TABL:GAIN?"), "9.500000e+01");
    EXPECT_EQ(ask("MEM:TABL:LOSS?"), "5.000000e+00");
    // Frequencies are kept in whole kilohertz, the fraction dropped: 50.5 kHz reads back as 50
    // kHz. The single point has replaced both old ones.
    EXPECT_EQ(ask("MEM:TABL:FREQ?"), "5.000000e+04");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Each refused command leaves the selection and both lists as they were.
TEST_F(MemoryTables, RefusedCommandsChangeNothing) {
    struct Case {
        std::string message;
        std::vector<int> errors;
    };
    // Equal neighbours count as out of order, and a list may break two rules at once. Loss 100
    // would be gain 0, lower still than the refused 0.5. A new name must be free among both kinds
    // of table.
    const std::vector<Case> cases = {
        {"MEM:TABL:SEL \"NO_SUCH\"", {-224}},
        {"MEM:TABL:SEL \"CUSTOM_0_WITH_A_LONG_TAIL\"", {-224}},
        {"MEM:TABL:FREQ 1 MHZ,2 MHZ,2 MHZ", {-220}},
        {"MEM:TABL:FREQ 3 GHZ,2 GHZ,500 HZ", {-222, -220}},
        {"MEM:TABL:FREQ 500 HZ", {-222}},
        {"MEM:TABL:GAIN 99,151", {-222}},
        {"MEM:TABL:GAIN 0.5", {-222}},
        {"MEM:TABL:LOSS 5,100", {-222}},
        {"MEM:TABL:MOVE \"CUSTOM_0\",\"DEFAULT\"", {-257}},
        {"MEM:TABL:MOVE \"CUSTOM_0\",\"CUSTOM_A\"", {-257}},
        {"MEM:TABL:MOVE \"NO_SUCH\",\"MINE\"", {-256}},
        {"MEM:TABL:MOVE \"CUSTOM_0\",\"\"", {-224}},
        {"MEM:TABL:MOVE \"CUSTOM_0\",\"THIRTEEN_CHAR\"", {-224}},
        {"MEM:TABL:MOVE \"CUSTOM_0\",\"BAD NAME\"", {-224}},
    };
    accept(editCustom0);
    const Snapshot before = snapshot();
    for (const Case& c : cases) {
        ask(c.message);
        std::vector<int> got = errors();
        // Both sides are sorted because only the set of errors matters, not the order they were
        // raised in.
        std::sort(got.begin(), got.end());
        std::vector<int> want = c.errors;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.message;
        EXPECT_TRUE(snapshot() == before) << c.message;
    }
    // Sent again because errors() yields numbers only; the message text needs queue().
    ask("MEM:TABL:FREQ 1 MHZ,2 MHZ,2 MHZ");
    const std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].text.find("Frequency list must be in ascending order"), std::string::npos) << q[0].text;
}

TEST_F(MemoryTables, WithoutSelectionListsConflictAndCountsAnswerNoValue) {
    EXPECT_EQ(ask("MEM:TABL:SEL?"), "");
    // 9.91E37 is SCPI's "not a number". Counts answer it without an error, while the lists below
    // give -221.
    EXPECT_EQ(ask("MEM:TABL:FREQ:POIN?"), "9.91E37");
    EXPECT_EQ(ask("MEM:TABL:GAIN:POIN?"), "9.91E37");
    EXPECT_EQ(errors(), std::vector<int>{});
    for (const char* m : {"MEM:TABL:FREQ 1 GHZ", "MEM:TABL:GAIN 99", "MEM:TABL:LOSS 1", "MEM:TABL:FREQ?",
                          "MEM:TABL:GAIN?", "MEM:TABL:LOSS?"}) {
        ask(m);
        EXPECT_EQ(errors(), std::vector<int>{-221}) << m;
    }
}

TEST_F(MemoryTables, OffsetTableSelectionReplacesTheCalFactorOne) {
    accept(editCustom0);
    accept({"MEM:TABL:SEL \"CUSTOM_A\"", "MEM:TABL:FREQ 3 GHZ", "MEM:TABL:LOSS 10,20"});
    EXPECT_EQ(ask("MEM:TABL:SEL?"), "CUSTOM_A");
    EXPECT_EQ(ask("MEM:TABL:FREQ?"), "3.000000e+09");
    // The two losses are counted as gains: both headings work on one list.
    EXPECT_EQ(ask("MEM:TABL:GAIN:POIN?"), "+2.00000000E+000");
    accept({"MEM:TABL:SEL \"CUSTOM_0\""});
    EXPECT_EQ(ask("MEM:TABL:FREQ?"), "1.000000e+09,2.000000e+09");
    EXPECT_EQ(ask("MEM:TABL:GAIN?"), "9.900000e+01,9.800000e+01,9.700000e+01");
}

TEST_F(MemoryTables, MovedTableAnswersToItsNewNameOnly) {
    accept(editCustom0);
    accept({"MEM:TABL:MOVE \"CUSTOM_0\",\"MINE\"", "MEM:TABL:SEL \"MINE\""});
    EXPECT_EQ(ask("MEM:TABL:FREQ?"), "1.000000e+09,2.000000e+09");
    ask("MEM:TABL:SEL \"CUSTOM_0\"");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    // Kept in the table's file: a new table object reads the same.
    tables_->calFactor.renew();
    // Selecting by the new name shows that the rename was kept as well as the gains.
    accept({"MEM:TABL:SEL \"MINE\""});
    EXPECT_EQ(ask("MEM:TABL:GAIN?"), "9.900000e+01,9.800000e+01,9.700000e+01");
}

}  // namespace
