// DIAGnostic:HW:DAP through the parser on the models of both acquisition
// boards: the PCI windows, the self tests, the FIFO words of the addressed
// board, the image files written into the board's flash and the
// temperatures; the board suffix and the image kind checked before anything
// is touched.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/board_host_map.h"
#include "platform/dap_board.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/service_boards.h"

namespace {

// Sends acquisition-board messages to simulated boards and checks the replies against the models'
// own registers, flash, temperatures and injected faults. No suffix or suffix 1 reaches the model
// dapBoard(0), and suffix 2 reaches dapBoard(1). The fixture installs as many models as its member
// boards says, on top of the service boards, and removes them in reverse order. Image files are
// written to the host directory behind /tffs and named to the parser as the firmware sees them.
// Whether a board was reset is read from one register, which then holds the reboot mark.
constexpr uint32_t kDiv3 = 0x7D4;             // the DSP register the board's reset marks
constexpr uint32_t kRebootMark = 0xFFFFFFFF;

class DiagDap : public Connection {
protected:
    void installBoards() override {
        serviceBoardsInstall();
        dapBoardsInstall(boards);
    }
    void removeBoards() override {
        dapBoardsRemove();
        serviceBoardsRemove();
    }
    void SetUp() override {
        Connection::SetUp();
        ASSERT_NE(hwManager, nullptr);
        se->registerHandle(se, "hwManager", hwManager);
    }
    // An image file in the flash file system; its name as the firmware sees it.
    std::string imageFile(const char* name, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(stateDir + "/tffs");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its name is used.
        std::ofstream(stateDir + "/tffs/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return std::string("/tffs/") + name;
    }
    // The 32-bit words of a definite-length block reply.
    static std::vector<uint32_t> words(const std::string& reply) {
        std::vector<uint32_t> w;
        // An empty or refused reply gives no words, so the callers' size checks fail before
        // anything is indexed.
        if (reply.size() < 2 || reply[0] != '#') return w;
        // The block starts with '#', one digit for the number of length digits, then those digits:
        // for "#216" the data begins at 2 + 2 = 4.
        const size_t start = 2 + size_t(reply[1] - '0');
        // Words come most significant byte first. The bound leaves out the closing newline: 4
        // header bytes, 16 data bytes and the newline make 21, so the words at 4, 8, 12 and 16 are
        // taken and 20 is not. The casts to uint8_t keep a byte such as 0xFF from being
        // sign-extended over the higher bytes.
        for (size_t i = start; i + 4 <= reply.size(); i += 4)
            w.push_back(uint32_t(uint8_t(reply[i])) << 24 | uint32_t(uint8_t(reply[i + 1])) << 16 |
                        uint32_t(uint8_t(reply[i + 2])) << 8 | uint8_t(reply[i + 3]));
        return w;
    }
    // Read by installBoards, so a derived fixture has to set it before set-up runs.
    int boards = 2;
};

class DiagDapOneBoard : public DiagDap {
protected:
    // The constructor runs before SetUp, early enough for the board count.
    DiagDapOneBoard() { boards = 1; }
};

TEST_F(DiagDap, WindowsSelfTestsEchoAndTemperatures) {
    auto* dapA = dynamic_cast<DAPAssembly*>(hwManager->GetHardware(HardwareManager::HW_DAP_ASSEMBLY_A));
    auto* dapB = dynamic_cast<DAPAssembly*>(hwManager->GetHardware(HardwareManager::HW_DAP_ASSEMBLY_B));
    ASSERT_NE(dapA, nullptr);
    ASSERT_NE(dapB, nullptr);
    EXPECT_EQ(ask("DIAG:HW:DAP:PLB? BAR1"), "+" + std::to_string(dapA->GetPLBAddress(PCIHardware::BAR_1)));
    EXPECT_EQ(ask("DIAG2:HW:DAP:PLB? BAR0"), "+" + std::to_string(dapB->GetPLBAddress(PCIHardware::BAR_0)));
    EXPECT_TRUE(errors().empty());
    for (const char* bar : {"BAR3", "BAR4", "BAR5"}) {
        EXPECT_EQ(ask(std::string("DIAG:HW:DAP:PLB? ") + bar), "") << bar;
        EXPECT_EQ(errors(), std::vector<int>{-224}) << bar;
    }

    EXPECT_EQ(ask("DIAG:HW:DAP:SELF:RAM? ZBTRAM"), "1");
    EXPECT_EQ(ask("DIAG:HW:DAP:SELF:RAM? SDRAM"), "1");
    EXPECT_EQ(ask("DIAG:HW:DAP:SELF:FLAS?"), "1");
    // The number is 0x12345678: its four bytes all differ, so a swapped byte order would show in
    // the echo.
    EXPECT_EQ(ask("DIAG:HW:DAP:SELF:ECHO? 305419896"), "+305419896");
    EXPECT_TRUE(errors().empty());
    // The fault is put into board A's model only; the same query to board B must go on passing.
    dapBoard(0)->faults().zbtGapAt = 5;
    EXPECT_EQ(ask("DIAG:HW:DAP:SELF:RAM? ZBTRAM"), "0");
    EXPECT_EQ(ask("DIAG2:HW:DAP:SELF:RAM? ZBTRAM"), "1");   // board B has no fault
    // 16 comes back as 17 with its lowest bit flipped. The query reports what the board returned
    // and raises no error about the difference.
    dapBoard(0)->faults().echoFlip = 1;
    EXPECT_EQ(ask("DIAG:HW:DAP:SELF:ECHO? 16"), "+17");
    EXPECT_TRUE(errors().empty());

    const int8_t* t = dapBoard(1)->settings().temperature;
    EXPECT_EQ(ask("DIAG2:HW:DAP:TEMP? FPGA"), "+" + std::to_string(t[1]));
    EXPECT_EQ(ask("DIAG2:HW:DAP:TEMP? REGULATOR"), "+" + std::to_string(t[3]));
    EXPECT_TRUE(errors().empty());
}

// Each board's FIFO register gives its own test source's words; nothing is
// read for a count above the chosen limit.
TEST_F(DiagDap, FifoRepeatReadsTheAddressedBoardsRegister) {
    const std::vector<uint32_t> a1 = words(askRaw("DIAG:HW:DAP:ACQ:FIF:REP? 4"));
    const std::vector<uint32_t> b1 = words(askRaw("DIAG2:HW:DAP:ACQ:FIF:REP? 4"));
    const std::vector<uint32_t> a2 = words(askRaw("DIAG1:HW:DAP:ACQ:FIF:REP? 2"));
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(a1.size(), 4u);
    ASSERT_EQ(b1.size(), 4u);
    ASSERT_EQ(a2.size(), 2u);
    for (size_t i = 1; i < 4; ++i) {
        // The test source counts up in 14 bits, so 0x3FFF is followed by 0.
        EXPECT_EQ(a1[i], (a1[i - 1] + 1) & 0x3FFF);
        EXPECT_EQ(b1[i], (b1[i - 1] + 1) & 0x3FFF);
    }
    // Board B was read between the two reads of board A, and that must not have moved A's count.
    EXPECT_EQ(a2[0], (a1[3] + 1) & 0x3FFF) << "board A's source goes on where it stopped";
    EXPECT_EQ(b1[0], a1[0]) << "board B's source is its own";
    // An empty block: one length digit, which is 0, and the newline.
    EXPECT_EQ(askRaw("DIAG:HW:DAP:ACQ:FIF:REP? 0"), "#10\n");
    // The same register through the word peek.
    const std::string peek = askRaw("DIAG:HW:PEEK:WORD:REP? #H" + std::string("A000104C") + ",1");
    // Reading takes a word out, so the peek gets the one after a2[1]. That it is the very next one
    // also shows that the request for 0 words read none.
    EXPECT_EQ(words(peek), std::vector<uint32_t>{(a2[1] + 1) & 0x3FFF});
    // One more than 2 to the power of 20.
    EXPECT_EQ(askRaw("DIAG:HW:DAP:ACQ:FIF:REP? 1048577"), "");
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

TEST_F(DiagDap, SuffixOutsideTheBoardsTouchesNothing) {
    const uint32_t before = dapBoard(0)->messagesTaken();
    for (const char* m : {"DIAG3:HW:DAP:PLB? BAR0", "DIAG0:HW:DAP:SELF:ECHO? 1", "DIAG3:HW:DAP:SELF:RAM? SDRAM",
                          "DIAG3:HW:DAP:ACQ:FIF?", "DIAG3:HW:DAP:ACQ:FIF:REP? 4", "DIAG0:HW:DAP:ACQ:FIF:REP? 4",
                          "DIAG3:HW:DAP:TEMP? ADC", "DIAG3:HW:DAP:UPD \"/tffs/x\",FPGA_APP"}) {
        // The update names a file this test never creates, and still the suffix error is reported:
        // the suffix is checked before the file.
        EXPECT_EQ(ask(m), "") << m;
        EXPECT_EQ(errors(), std::vector<int>{-114}) << m;
    }
    EXPECT_EQ(dapBoard(0)->messagesTaken(), before);
    EXPECT_NE(dapBoard(0)->reg(0, kDiv3), kRebootMark);
}

TEST_F(DiagDapOneBoard, BoardNotFittedIsMissingHardware) {
    // Suffix 2 is valid in itself, so the answer is missing hardware (-241) and not the suffix
    // error -114.
    for (const char* m : {"DIAG2:HW:DAP:PLB? BAR0", "DIAG2:HW:DAP:SELF:FLAS?", "DIAG2:HW:DAP:ACQ:FIF:REP? 4"}) {
        EXPECT_EQ(ask(m), "") << m;
        EXPECT_EQ(errors(), std::vector<int>{-241}) << m;
    }
}

TEST_F(DiagDap, ImageUpdateWritesItsSectorAndResetsOnlyForFpgaImages) {
    const std::string fpga = imageFile("fpga.img", dapMakeImage({"FPGA NEW", 0x1000, 1, 7, 11}));
    const std::string dsp = imageFile("dsp.img", dapMakeImage({"DSP NEW", 0x1000, 2, 3, 12}));
    DapBoard* b = dapBoard(0);
    // Compares the whole file with the flash from the start of the sector. The name is the
    // firmware's, so putting stateDir before it gives the host path.
    auto sectorHolds = [&](uint32_t sector, const std::string& file) {
        std::ifstream in(stateDir + file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return b->flashPeek(sector * DAP_FLASH_SECTOR, uint32_t(bytes.size())) == bytes;
    };

    ask("DIAG:HW:DAP:UPD \"" + dsp + "\",FPGA_APP");   // a DSP image as the FPGA's
    EXPECT_EQ(errors(), std::vector<int>{-224});
    EXPECT_NE(b->reg(0, kDiv3), kRebootMark) << "refused before the reset";
    // Sector 83 is where an FPGA application goes, as the accepted update below shows.
    EXPECT_FALSE(sectorHolds(83, dsp));

    ask("DIAG:HW:DAP:UPD \"" + dsp + "\",DSP_APP");
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(sectorHolds(1, dsp));
    EXPECT_NE(b->reg(0, kDiv3), kRebootMark) << "no reset for a DSP image";

    // The FPGA image comes after the DSP one because the reboot mark stays in the register; in the
    // other order the check for no reset could not be made.
    ask("DIAG:HW:DAP:UPD \"" + fpga + "\",FPGA_APP");
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(sectorHolds(83, fpga));
    EXPECT_EQ(b->reg(0, kDiv3), kRebootMark);

    // Names outside the flash file system and files that are not there.
    ask("DIAG:HW:DAP:UPD \"" + stateDir + "/tffs/dsp.img\",DSP_APP");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    ask("DIAG:HW:DAP:UPD \"/tffs/none.img\",DSP_APP");
    EXPECT_EQ(errors(), std::vector<int>{-310});
}

}  // namespace
