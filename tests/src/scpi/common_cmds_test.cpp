// The IEEE 488.2 common commands through parser and evaluator.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_utils.h"
#include "src/utils/version.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using CommonCommands = Connection;

// Reads the file as raw bytes. A file that can't be opened gives an empty string, so a caller
// comparing two readings must first check that the earlier one holds something.
std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(CommonCommands, IdentificationHasMakerModelSerialAndVersion) {
    char version[32] = {};
    version_getVersion(version);
    // The text already ends in a comma, so an empty serial number shows as two commas in a row
    // before the version.
    const std::string fields = std::string("Corvane Technologies,K2204A,");
    // A board whose serial number was never written reads it erased.
    EXPECT_EQ(ask("*IDN?"), fields + "," + version);
    // The length 11 counts the ten characters and the terminating null.
    ASSERT_EQ(kmcbNvProductSerialNumberWrite("MY48151623", 11), 0);
    EXPECT_EQ(ask("*IDN?"), fields + "MY48151623," + version);
    EXPECT_TRUE(errors().empty());
}

TEST_F(CommonCommands, EventStatusEnableReadsBack) {
    // Only the query half of the message answers, so the response is a single number.
    EXPECT_EQ(number("*ESE 255;*ESE?"), 255);
    EXPECT_EQ(number("*ESE 32;*ESE?"), 32);
    EXPECT_TRUE(errors().empty());
}

TEST_F(CommonCommands, UndefinedHeaderSetsCommandErrorBitOnce) {
    ask("*ESR?");  // power-on and earlier events gone
    ask("NOSUCH:HEADer 1");
    // 32 is bit 5, the command error. Reading the register clears it, hence the 0 from the second
    // query, while the error queue keeps its entry until errors() empties it.
    EXPECT_EQ(number("*ESR?"), 32);
    EXPECT_EQ(number("*ESR?"), 0);
    EXPECT_EQ(errors(), std::vector<int>{-113});
}

TEST_F(CommonCommands, ClearStatusEmptiesQueueAndDisarmsOperationComplete) {
    ask("NOSUCH1;NOSUCH2");
    // With an operation pending, *OPC can only arm setOPC. That gives *CLS something to disarm,
    // besides the queued errors and the event bit left by the undefined headers.
    busEvents().noOperationsPending = 0;   // a single cycle under way
    ask("*OPC");
    EXPECT_EQ(busEvents().setOPC, 1);
    ask("*CLS");
    EXPECT_EQ(busEvents().setOPC, 0);
    busEvents().noOperationsPending = 1;
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(number("*ESR?"), 0);
}

// *OPC sets the operation-complete bit once no operation is pending: at
// once when none is, else when the last one completes (the channel's part).
TEST_F(CommonCommands, OperationCompleteWithNothingPendingIsSetAtOnce) {
    ask("*ESR?");  // power-on and earlier events gone
    ask("*OPC");
    EXPECT_EQ(busEvents().setOPC, 0);
    // 1 is bit 0, operation complete. This read also clears it, so the 0 read further down shows
    // that the second *OPC, sent with an operation pending, set no bit.
    EXPECT_EQ(number("*ESR?"), 1);
    busEvents().noOperationsPending = 0;
    ask("*OPC");
    EXPECT_EQ(busEvents().setOPC, 1);
    EXPECT_EQ(number("*ESR?"), 0);
    ask("*CLS");
    busEvents().noOperationsPending = 1;
    EXPECT_TRUE(errors().empty());
}

TEST_F(CommonCommands, OperationCompleteQueryAnswersAtOnceWithNothingPending) {
    EXPECT_EQ(number("*OPC?"), 1);
    ask("*WAI");
    EXPECT_TRUE(errors().empty());
}

TEST_F(CommonCommands, SaveAndRecallRegisters) {
    // Registers 1 and 10 are the accepted ends; 0, 11 and 15 lie outside. Each accepted *SAV comes
    // before the *RCL of the same register, because recalling an empty one is an error too.
    struct Case {
        const char* command;
        bool refused;
    } cases[] = {{"*SAV 15", true}, {"*SAV 0", true}, {"*RCL 15", true}, {"*RCL 11", true},
                 {"*SAV 10", false}, {"*RCL 10", false}, {"*SAV 1", false}, {"*RCL 1", false}};
    for (const Case& c : cases) {
        ask(c.command);
        // Empties the queue on every pass, so an error is charged only to the command that raised
        // it.
        std::vector<int> e = errors();
        EXPECT_EQ(!e.empty(), c.refused) << c.command;
        if (c.refused && !e.empty()) {
            // Either data out of range (-222) or illegal parameter value (-224) counts as a
            // refusal.
            EXPECT_TRUE(e[0] == -222 || e[0] == -224) << c.command << " " << e[0];
        }
    }
}

TEST_F(CommonCommands, RecallBringsBackTheSavedState) {
    auto setSource = [&](Qzl_GenericEnum v) { is->safeWrite(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM); };
    setSource(HOLD);
    ask("*SAV 3");
    setSource(IMMEDIATE);
    // The source was changed after the save, so HOLD can only come back out of the register.
    ask("*RCL 3");
    Qzl_GenericEnum v = -1;
    is->safeRead(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM);
    EXPECT_EQ(v, HOLD);
    EXPECT_TRUE(errors().empty());
}

TEST_F(CommonCommands, RecallOfAnEmptyRegisterIsASettingsConflict) {
    // The state directory is made anew for each test, so register 7 starts empty. The same recall
    // passes once *SAV has filled it.
    ask("*RCL 7");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("*SAV 7");
    ask("*RCL 7");
    EXPECT_TRUE(errors().empty());
}

// A save the disk refuses (full, read-only) is a storage fault named after the
// register, and the register keeps what it held.
TEST_F(CommonCommands, RefusedSaveIsAStorageFaultAndKeepsTheRegister) {
    auto setSource = [&](Qzl_GenericEnum v) { is->safeWrite(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM); };
    const std::string file = stateDir + "/tffs/save/state/03";
    setSource(HOLD);
    ask("*SAV 3");
    ASSERT_TRUE(errors().empty());
    const std::string before = contents(file);
    // The saved file must be longer than the 64 bytes allowed below, or the second save would fit
    // and nothing would be refused.
    ASSERT_GT(before.size(), 64u);
    setSource(IMMEDIATE);
    {
        // The limit is confined to this block, so the checks and the recall that follow run
        // without it.
        FileSizeLimit full(64);
        ask("*SAV 3");
    }
    // Takes the entries with their texts, since the register's name appears only there. This
    // empties the queue, so the later errors() covers the recall alone.
    std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -320);
    EXPECT_NE(q[0].text.find("Storage fault"), std::string::npos) << q[0].text;
    EXPECT_NE(q[0].text.find("State3"), std::string::npos) << q[0].text;
    EXPECT_EQ(contents(file), before);
    std::vector<std::string> names;
    // Besides the unchanged contents, the refused save must leave no partial or temporary file
    // behind. Directory order is unspecified, so the names are sorted before comparing.
    for (const auto& e : std::filesystem::directory_iterator(stateDir + "/tffs/save/state"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"03", "StateConfiguration"}));
    ask("*RCL 3");
    EXPECT_TRUE(errors().empty());
    Qzl_GenericEnum v = -1;
    is->safeRead(is, IST_trig_source, &v, 0, QZL_TYPE_ENUM);
    // The source was IMMEDIATE during the refused save, so HOLD shows that the recall used the
    // first one.
    EXPECT_EQ(v, HOLD);
}

TEST_F(CommonCommands, TriggerMarksTheCommandReceived) {
    Qzl_Boolean rxd = 0;
    ask("*TRG");
    // *TRG is a command without a response, so its effect is read from the state variable.
    is->safeRead(is, IST_TRG_command_rxd, &rxd, 0, QZL_TYPE_BOOLEAN);
    EXPECT_EQ(rxd, 1);
}

}  // namespace
