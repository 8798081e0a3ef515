// Keyword listings: the count in the block header equals the bytes written,
// and the lines name the headers as a user types them.
#include <algorithm>
#include <sstream>

#include "tests/qzl/scpi/parser_fixture.h"

namespace {

// Each test gets its lines from listing(), which also checks the framing of the response, and then
// compares whole lines through has(), so a suffix such as /qonly/ has to match as well.
class HeaderDump : public ParserFixture {
protected:
    // Lines of a listing answered to the query; checks the block header's count.
    std::vector<std::string> listing(const std::string& query, const char* selection) {
        // The handler keeps only the pointer to the selection, so the text has to live until run()
        // returns; the string literals passed here do.
        eval.handler = [selection](const Call&, Se_Parm** out) {
            if (out) {
                out[0]->block.dataType = SE_DATA_BLOCK;
                out[0]->block.value.blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(selection));
                out[0]->block.value.count = Qzl_Int32(std::strlen(selection));
            }
            return hap_OK;
        };
        // run() returns all output gathered since the stream was made, so an earlier listing has
        // to be dropped before this one is taken apart.
        stream = MemStream();
        std::string out = run(query + "\n");
        EXPECT_EQ(errors(), std::vector<int>{});
        EXPECT_GE(out.size(), 3u);
        EXPECT_EQ(out[0], '#');
        // The digit after '#' tells how many digits the count has. An empty listing arrives as
        // "#11\n" plus the terminator: one digit, a count of 1, and one line feed as data.
        size_t digits = size_t(out[1] - '0');
        size_t count = std::stoul(out.substr(2, digits));
        std::string data = out.substr(2 + digits);
        EXPECT_EQ(data.back(), '\n');  // the response message terminator
        data.pop_back();
        EXPECT_EQ(count, data.size());
        EXPECT_EQ(data[0], '\n');
        std::vector<std::string> lines;
        // The data starts with a line feed, which is skipped here so that it gives no empty first
        // line. Data of that line feed alone yields no lines at all.
        std::istringstream in(data.substr(1));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(HeaderDump, PrunedListingOfTheMainTreeAndTheCommonCommands) {
    auto lines = listing("SYST:HELP:HEAD?", "DIAG*, DIAGNOSTIC*");
    for (const char* expected : {":ABORt/nquery/", ":ABORt2/nquery/", ":CALibration[:ALL]", ":CALibration3[:ALL]",
                                 ":CALCulate:LIMit:FAIL?/qonly/", ":CALCulate:LIMit:CLEar[:IMMediate]/nquery/",
                                 "[:SENSe]:AVERage:COUNt", "[:SENSe]:FREQuency", ":SENSe2:FREQuency",
                                 ":DISPlay:ENABle", ":DISPlay:WINDow4:NAME/nquery/", ":MEASure[:POWer][:AC]?/qonly/",
                                 "*IDN?/qonly/", "*RST/nquery/", "*OPC"}) {
        EXPECT_TRUE(has(lines, expected)) << expected;
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("DIAG"), std::string::npos) << line;
        EXPECT_EQ(line.find("_TRG"), std::string::npos) << line;
        // The search is case-sensitive: ":CALCulate:LIMit" does not contain "CALC:", so only a
        // keyword spelled in the bare short form would fail here.
        EXPECT_EQ(line.find("CALC:"), std::string::npos) << line;
    }
}

TEST_F(HeaderDump, SelectedListingHoldsOnlyTheNamedSubtree) {
    auto lines = listing("DIAG:HELP:HEAD?", "DIAG*, DIAGNOSTIC*");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(has(lines, ":DIAGnostic{?:?}:BATTery:CAPacity?/qonly/"));
    for (const std::string& line : lines) EXPECT_EQ(line.rfind(":DIAGnostic{?:?}", 0), 0u) << line;

    EXPECT_TRUE(listing("DIAG:HELP:HEAD?", "diag*").empty());  // names compare exactly: "#11\n"
}

TEST_F(HeaderDump, PruningOneSpellingLeavesItsPartnerAlone) {
    auto lines = listing("SYST:HELP:HEAD?", "DIAG*");
    EXPECT_TRUE(has(lines, ":DIAGNOSTIC{?:?}:BATTery:CAPacity?/qonly/"));
    auto full = listing("SYST:HELP:HEAD?", "");
    EXPECT_TRUE(has(full, ":DIAGnostic{?:?}:BATTery:CAPacity?/qonly/"));
    EXPECT_FALSE(has(lines, ":DIAGnostic{?:?}:BATTery:CAPacity?/qonly/"));
    // In the full listing the two spellings share the line ":DIAGnostic". With DIAG pruned the
    // same header is listed as ":DIAGNOSTIC", so the number of lines stays equal.
    EXPECT_EQ(full.size(), lines.size());
}

TEST_F(HeaderDump, BadSelectionsAreRefusedWithNothingWritten) {
    eval.handler = [](const Call&, Se_Parm** out) {
        if (out) out[0]->block.value.blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(" DIAG*"));
        return hap_OK;
    };
    // No listing: the response message the query began holds only its terminator.
    EXPECT_EQ(run("SYST:HELP:HEAD?\n"), "\n");
    EXPECT_EQ(errors(), std::vector<int>{-310});
}

}  // namespace
