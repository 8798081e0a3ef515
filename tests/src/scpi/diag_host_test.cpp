// DIAGnostic:HW:INFOrmation, LATCh, HOSTproc, DBUG and BOOT:PARams through
// the parser, on the hardware model and the boot line of the NV store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/hardware/framework/address_handle.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/hardware_manager.h"
#include "src/lan/lan_manager.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/service_boards.h"
#include "tests/support/lan_board.h"

namespace fs = std::filesystem;

namespace {

// A 32-bit register held in memory, registered with the latch manager.
class MemoryLatch : public AddressHandle {
public:
    // Narrow reads give the low bits: with 0x12345678 held, a 16-bit read returns 0x5678.
    void Read(uint8_t& v) override { v = uint8_t(value); }
    void Read(uint16_t& v) override { v = uint16_t(value); }
    void Read(uint32_t& v) override { v = uint32_t(value); }
    void Read(uint64_t& v) override { v = value; }
    // A narrow write replaces the whole value and does not merge into the low bits: writing 0xAB
    // over 0x12345678 leaves 0xAB.
    void Write(uint8_t v) override { value = v; }
    void Write(uint16_t v) override { value = v; }
    void Write(uint32_t v) override { value = v; }
    // The upper half is cut off, so the register stays 32 bits wide although its storage has 64.
    void Write(uint64_t v) override { value = uint32_t(v); }
    // Block writes leave the value as it was.
    void Write(const uint8_t*, uint16_t) override {}
    void Write(const uint16_t*, uint16_t) override {}
    void Write(const uint32_t*, uint16_t) override {}
    void Write(const uint64_t*, uint16_t) override {}
    uint64_t value = 0;
};

// Adds a LAN manager and a memory network to the connection. The manager is built after the base
// set-up and deleted after the base tear-down, so it outlives the kernel tasks that use it.
class DiagHostTest : public Connection {
protected:
    // The motherboard, and the in-memory network for the LAN manager.
    void installBoards() override {
        serviceBoardsInstall();
        bootParamsReset();
        netStartReset();
        net = new MemoryNetStack;
        netStackSet(net);
    }
    void removeBoards() override { serviceBoardsRemove(); }
    void SetUp() override {
        Connection::SetUp();
        lanManager = new LanManager;
        se->registerHandle(se, "hwManager", hwManager);
        se->registerHandle(se, "latchManager", latchManager);
        se->registerHandle(se, "lanManager", lanManager);
    }
    void TearDown() override {
        Connection::TearDown();
        delete lanManager;   // its task went with the kernel
        lanManager = nullptr;
        // The stack comes last, once the manager that was created on top of it is gone.
        lanBoardDown(net);
    }
    // The host directory behind the firmware's /tffs volume: app.bin in it is /tffs/app.bin in a
    // message.
    std::string tffs() const { return stateDir + "/tffs"; }
    MemoryNetStack* net = nullptr;
};

struct InfoCase {
    const char* keyword;
    std::string reply;   // empty: refused with the error
    int error;
};

TEST_F(DiagHostTest, InformationOfEachAssembly) {
    // An assembly that is not fitted still gets an ordinary answer without an error, whereas DAP_C
    // and DAP_D are refused and answer nothing.
    const InfoCase cases[] = {
        {"DAP_B", "\"HARDWARE NOT PRESENT\"", 0},
        {"ALL", "\"Look at debug terminal output.\"", 0},
        {"DAP_C", "", -224},
        {"DAP_D", "", -224},
    };
    for (const InfoCase& c : cases) {
        EXPECT_EQ(ask(std::string("DIAG:HW:INFO? ") + c.keyword), c.reply) << c.keyword;
        EXPECT_EQ(errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.keyword;
    }
    // The updater reads the motherboard's firmware revision: four characters
    // after the attribute and its comma.
    std::string mb = ask("DIAG:HW:INFO? MBOARD");
    size_t at = mb.find("Firmware Revision,");
    ASSERT_NE(at, std::string::npos) << mb;
    // 18 is the length of the searched text with its comma, 4 the revision, and 1 asks for at
    // least one more character behind it.
    EXPECT_GE(mb.size(), at + 18 + 4 + 1);
    ask("DIAG:HW:INFO DAP_C,\"x\"");
    ask("DIAG:HW:INFO ALL,\"x\"");
    ask("DIAG:HW:INFO DAP_B,\"x\"");
    // The three refusals were left to gather: each message adds its own entry, even when the code
    // is the same.
    EXPECT_EQ(errors(), (std::vector<int>{-224, -224, -224}));
}

TEST_F(DiagHostTest, LatchesByName) {
    MemoryLatch* reg = new MemoryLatch;
    // The latch manager goes on holding this pointer after the test body ends, so the register is
    // handed to the kept objects and not deleted here.
    keptObjects().push_back(reg);
    latchManager->Add({"Test Reg", reg});
    ask("DIAG:HW:LATC:SEL \"No Such Reg\"");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    ask("DIAG:HW:LATC:SEL \"Test Reg\"");
    EXPECT_EQ(ask("DIAG:HW:LATC:SEL?"), "\"Test Reg\"");
    ask("DIAG:HW:LATC:VAL #HFFFFFFFF");
    EXPECT_EQ(reg->value, 0xFFFFFFFFu);
    // The same 32 bits are read twice: as a signed number they are -1, as an unsigned one
    // 4294967295.
    EXPECT_EQ(ask("DIAG:HW:LATC:VAL:SIG?"), "-1");
    EXPECT_EQ(ask("DIAG:HW:LATC:VAL?"), "+4294967295");
    EXPECT_TRUE(errors().empty());
}

struct LevelCase {
    const char* keyword;
    int threshold;
    const char* reply;
};

TEST_F(DiagHostTest, LogLevelKeywords) {
    // Two keywords do not read back as themselves. NONE sets the same threshold 0 as FATAL and ALL
    // the same 4 as DEBUG, and the reply is derived from the threshold, not from the word that was
    // sent.
    const LevelCase cases[] = {
        {"NONE", 0, "FATAL"}, {"FATAL", 0, "FATAL"},     {"FAULT", 1, "FAULT"}, {"WARNING", 2, "WARNING"},
        {"INFO", 3, "INFO"},  {"DEBUG", 4, "DEBUG"},     {"ALL", 4, "DEBUG"},
    };
    for (const LevelCase& c : cases) {
        ask(std::string("DIAG:DBUG:LOGL ") + c.keyword);
        EXPECT_EQ(GetV1PrintfLogThresholdLevel(), c.threshold) << c.keyword;
        EXPECT_EQ(ask("DIAG:DBUG:LOGL?"), c.reply) << c.keyword;
        EXPECT_EQ(ask("DIAG:DBUG:MSGQ:LOGL? \"tMAIN\""), c.reply) << c.keyword;
    }
    // One above the highest level that has a keyword, so the query finds no word to answer and
    // reports a system error.
    SetV1PrintfLogThresholdLevel(5);
    EXPECT_EQ(ask("DIAG:DBUG:LOGL?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    // The threshold is global; without this the level without a name would stay in force.
    SetV1PrintfLogThresholdLevel(logLevelFatal);
    EXPECT_EQ(ask("DIAG:DBUG:MSGQ:LIST?"), "1");
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagHostTest, RemoteHostAddressIsADottedQuad) {
    ask("DIAG:BOOT:PAR:HIP \"10.1.2.3\"");
    EXPECT_EQ(ask("DIAG:BOOT:PAR:HIP?"), "\"10.1.2.3\"");
    EXPECT_TRUE(errors().empty());
    // The bad addresses include too few and too many parts, a part above 255, letters, and a valid
    // address with a character trailing it.
    for (const char* bad : {"10.1.2", "10.1.2.256", "a.b.c.d", "", "10.1.2.3.4", "1.2.3.4x"}) {
        ask(std::string("DIAG:BOOT:PAR:HIP \"") + bad + "\"");
        EXPECT_EQ(errors(), std::vector<int>{-224}) << bad;
        // The first address must survive each refusal, which shows that a bad one is not stored in
        // part.
        EXPECT_EQ(ask("DIAG:BOOT:PAR:HIP?"), "\"10.1.2.3\"") << bad;
    }
}

TEST_F(DiagHostTest, PasswordIsNeverShown) {
    ask("DIAG:BOOT:PAR:PASS \"\"");
    EXPECT_EQ(ask("DIAG:BOOT:PAR:PASS?"), "\"\"");
    ask("DIAG:BOOT:PAR:PASS \"s3cretPw\"");
    EXPECT_EQ(ask("DIAG:BOOT:PAR:PASS?"), "\"********\"");
    // Read directly from the boot parameters: the mask belongs to the query, and the stored
    // password is complete.
    EXPECT_STREQ(lanManager->GetBootParamsCtrlHandle()->GetNvFTPPassword(), "s3cretPw");
    // The settings listing is a second way the password could get out, so it is searched as well.
    EXPECT_EQ(askRaw("*LRN?").find("s3cretPw"), std::string::npos);
    ask("DIAG:BOOT:PAR:USER \"service\"");
    EXPECT_EQ(ask("DIAG:BOOT:PAR:USER?"), "\"service\"");
    ask("DIAG:BOOT:PAR:FLAG 64");
    EXPECT_EQ(ask("DIAG:BOOT:PAR:FLAG?"), "+64");
    EXPECT_TRUE(errors().empty());
}

// An application image of `size` bytes with a valid header and checksum.
std::string appImage(uint32_t size) {
    std::string im(size, '\0');
    for (uint32_t i = 0; i < size; ++i) im[i] = char(i * 13 + 5);
    auto put = [&](uint32_t off, uint32_t v) {
        // Most significant byte first: 0x100 is stored as 00 00 01 00.
        for (int i = 0; i < 4; ++i) im[off + i] = char(v >> (24 - 8 * i));
    };
    put(0, 0x424F4F54);
    put(4, ~0x424F4F54u);
    put(8, 0x100);
    put(12, 0);
    // This word and the next give the offsets of the first and last byte that the checksum covers.
    put(16, 24);
    put(20, size - 1);
    uint32_t sum = 0;
    for (uint32_t i = 24; i < size; ++i) sum += uint8_t(im[i]);
    // The bytes' sum and this word add up to 0xFFFFFFFF: a sum of 0x1000 gives 0xFFFFEFFF. The
    // header lies outside the summed range, so filling this word in last does not disturb the sum.
    put(12, 0xFFFFFFFFu - sum);
    return im;
}

TEST_F(DiagHostTest, HostUpdateFromTheFlashVolume) {
    fs::create_directories(tffs() + "/save/state");
    std::ofstream(tffs() + "/save/state/STATE1.STA") << "state";
    std::ofstream(tffs() + "/app.bin", std::ios::binary) << appImage(0x400);
    // Its content is as valid as that of app.bin, so only its place can be the reason for the
    // refusal.
    std::ofstream(stateDir + "/outside.bin", std::ios::binary) << appImage(0x400);

    // Another address keeps the saved states.
    ask("DIAG:HW:HOST:UPD \"/tffs/app.bin\",APP,#HFF820000");
    EXPECT_TRUE(errors().empty());
    // The image's first word read back at the target address shows that the file was really
    // written there.
    EXPECT_EQ(number("DIAG:HW:PEEK:WORD? #HFF820000"), 0x424F4F54);
    EXPECT_TRUE(fs::exists(tffs() + "/save/state/STATE1.STA"));

    // A name outside the flash volume is refused before anything is read.
    for (std::string name : {stateDir + "/outside.bin", std::string("/tffs"), std::string("app.bin")}) {
        // This is the address whose update deletes the saved states, so their survival below shows
        // that the refusal came first.
        ask("DIAG:HW:HOST:UPD \"" + name + "\",APP,#HFF800000");
        EXPECT_EQ(errors(), std::vector<int>{-224}) << name;
    }
    EXPECT_TRUE(fs::exists(tffs() + "/save/state/STATE1.STA"));
    // A missing file: -310.
    ask("DIAG:HW:HOST:UPD \"/tffs/none.bin\",APP,#HFF800000");
    EXPECT_EQ(errors(), std::vector<int>{-310});

    // The main application's place: the saved states go.
    ask("DIAG:HW:HOST:UPD \"/tffs/app.bin\",APP,#HFF800000");
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(fs::exists(tffs() + "/save/state"));
}

}  // namespace
