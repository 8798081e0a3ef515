// DIAGnostic:UPDate through the parser: the image blocks read from the
// connection's stream, the whole-image checks before the boot flash is
// touched, the refused blocks dropped to the end of their message, the one
// update at a time and the recovery marker.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bsp/boot_table.h"
#include "platform/dap_board.h"
#include "platform/flash_amd.h"
#include "platform/fpga_host.h"
#include "platform/motherboard.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "tests/support/keep_hardware.h"
#include "src/common/process_signals.h"
#include "src/hardware/dap_assembly.h"
#include "src/meas/sensor.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/diag_update.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/recording_channel.h"
#include "tests/support/popup_requests.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A host application image: versioned header, word checksum, version text.
Bytes appImage(uint32_t size, uint32_t seed, const char* version = "A2.01.03") {
    Bytes b(size, 0);
    put32(b, 0, UPD_HEADER_MAGIC);
    put32(b, 4, UPD_HEADER_VERSIONED);
    put32(b, 8, 0x100);
    put32(b, 16, 0x100);
    put32(b, 20, size - 1);
    put32(b, 24, 1);
    std::strncpy(reinterpret_cast<char*>(&b[28]), version, 15);
    uint32_t sum = 0;
    for (uint32_t i = 0x100; i < size; i += 4) {
        const uint32_t w = (i + seed) * 2654435761u;
        put32(b, i, w);
        sum += w;
    }
    put32(b, 12, 0xFFFFFFFFu - sum);
    return b;
}

std::string blockHeader(size_t n) {
    const std::string digits = std::to_string(n);
    return "#" + std::to_string(digits.size()) + digits;
}

std::string text(const Bytes& b, size_t from, size_t n) {
    return std::string(b.begin() + long(from), b.begin() + long(from + n));
}

constexpr uint32_t kImageBytes = 0x20000;   // two sectors

// A second remote connection beside the fixture's: its own evaluator and
// parser on its own stream, the same instrument.
struct OtherConnection {
    OtherConnection(MemoryHandle heap, Is_Handle is, HrScpiHandle* shr, Scum_Handle* scum) {
        se = se_open(heap, &inst_semeval);
        lang = scpi_languageOpen(heap, inst_scpi, inst_ieee_common, 0);
        parser = scpi_open(heap, SCPI_WORK_AREA_SIZE);
        se->registerHandle(se, "istate", is);
        se->registerHandle(se, "memmgr", heap);
        se->registerHandle(se, "hapreporter", static_cast<HrHandle*>(shr));
        se->registerHandle(se, "scpiHr", shr);
        se->registerHandle(se, "scpi", parser);
        se->registerHandle(se, "hwManager", hwManager);
        parser->registerHandle(parser, "languageHandle", lang);
        parser->registerHandle(parser, "semeval", se);
        parser->registerHandle(parser, "hapreporter", static_cast<HrHandle*>(shr));
        parser->registerHandle(parser, "scpiHapreporter", shr);
        parser->registerHandle(parser, "scum", scum);
        parser->registerHandle(parser, "inStream", &stream.head);
        parser->registerHandle(parser, "outStream", &stream.head);
    }
    ~OtherConnection() {
        DiagUpdateConnectionEnded(parser);
        parser->close(parser);
        lang->close(lang);
        se->close(se);
    }
    std::string send(const std::string& bytes) {
        stream.out.clear();
        stream.feedBytes(bytes);
        stream.feed("\n");
        void* result = nullptr;
        parser->parse(parser, &result);
        return stream.out;
    }
    Se_Handle se = nullptr;
    Scpi_LanguageHandle* lang = nullptr;
    Scpi_Handle* parser = nullptr;
    MemStream stream;
};

class DiagUpdate : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        // The host board with its FPGA, which the connection's instrument
        // runs without.
        hostFpgaInstall();
        if (hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY) == nullptr) {
            auto* host = new HostProcessorAssembly(latchManager);
            keptObjects().push_back(host);
            ASSERT_EQ(host->GetHardwareStatus(), HostProcessorAssembly::HW_STATUS_OKAY);
            hwManager->AddHardware({HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY, host});
        }
        se->registerHandle(se, "hwManager", hwManager);
        // Before the update: an old image in the main application's place and
        // the boot vectors of a running meter.
        hostBootFlash().poke(0, Bytes(0x30000, 0x5A));
        const uint32_t table[4] = {0x01800000, 0x02BE0000, 0, 0};
        ASSERT_EQ(updTableSet(table), 0);
        setPopUpShown(true);
        callTrace_take();
    }
    void TearDown() override {
        DiagUpdateConnectionEnded(parser);
        setPopUpShown(false);
        Connection::TearDown();
        hostFpgaRemove();
    }

    std::string block(const Bytes& image, size_t from, size_t n) {
        return sendRaw("DIAG:UPD:BLOC? " + blockHeader(n) + text(image, from, n));
    }
    std::string sendRaw(const std::string& bytes) {
        stream.out.clear();
        stream.feedBytes(bytes);
        stream.feed("\n");
        void* result = nullptr;
        parser->parse(parser, &result);
        std::string r = stream.out;
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
        return r;
    }
    // A whole update of one image in blocks of blkSize; the errors of each step.
    std::vector<int> update(const char* keyword, const Bytes& image, size_t blkSize) {
        std::vector<int> e;
        if (ask("DIAG:UPD:INIT? " + std::string(keyword) + "," + std::to_string(blkSize) + "," +
                std::to_string(image.size())) != "+0")
            e.push_back(1);
        for (int n : errors()) e.push_back(n);
        for (size_t at = 0; at < image.size(); at += blkSize) {
            block(image, at, std::min(blkSize, image.size() - at));
            for (int n : errors()) e.push_back(n);
        }
        ask("DIAG:UPD:DONE");
        for (int n : errors()) e.push_back(n);
        return e;
    }
    static std::vector<uint32_t> bootTable() {
        uint32_t t[4] = {};
        updTableGet(t);
        return {t[0], t[1], t[2], t[3]};
    }
    static std::string endText() {
        const std::string shown = shownPopUpMessage();
        return shown.find("Update") != std::string::npos ? shown : "";
    }
};

TEST_F(DiagUpdate, HostImageInBlocksLandsWithItsBootVector) {
    ask("DIAG:UPD:STARt");
    const Bytes image = appImage(kImageBytes, 7);
    EXPECT_EQ(update("QVAP", image, 0x10000), std::vector<int>{});
    EXPECT_EQ(hostBootFlash().peek(0, kImageBytes), image);
    EXPECT_EQ(bootTable()[0], 0x01800000u);
    ask("DIAG:UPD:END");
    EXPECT_EQ(endText(), "Update complete.");
}

// Every refused image leaves the boot flash and the boot table as they were,
// and the update is reported failed.
TEST_F(DiagUpdate, RefusedHostImagesChangeNothing) {
    const Bytes good = appImage(kImageBytes, 3);
    Bytes flipped = good;
    flipped[0x1234] ^= 0x01;
    Bytes badSum = good;
    badSum[15] ^= 0x80;
    Bytes dsp = good;
    std::memcpy(dsp.data(), "DSP\0", 4);
    struct Case {
        const char* name;
        Bytes image;
        size_t cut;         // bytes of the image never sent
        bool shortBlock;    // the last block announces more bytes than it brings
    };
    const Case cases[] = {{"flipped body byte", flipped, 0, false},
                          {"wrong header checksum", badSum, 0, false},
                          {"DSP image as QVAP", dsp, 0, false},
                          {"fewer bytes than announced", good, 0x10000, false},
                          {"block cut short", good, 0, true}};
    const Bytes before = hostBootFlash().peek(0, 0x30000);
    const std::vector<uint32_t> table = bootTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ask("DIAG:UPD:STARt");
        EXPECT_EQ(ask("DIAG:UPD:INIT? QVAP,65536," + std::to_string(c.image.size())), "+0");
        const size_t sent = c.image.size() - c.cut;
        std::vector<int> e;
        for (size_t at = 0; at < sent; at += 0x10000) {
            const size_t n = std::min<size_t>(0x10000, sent - at);
            if (c.shortBlock && at + n == sent)
                sendRaw("DIAG:UPD:BLOC? " + blockHeader(n) + text(c.image, at, n - 100));
            else
                block(c.image, at, n);
            for (int x : errors()) e.push_back(x);
        }
        if (c.shortBlock) {
            EXPECT_NE(std::find(e.begin(), e.end(), -161), e.end());
        }
        ask("DIAG:UPD:DONE");
        EXPECT_EQ(errors(), std::vector<int>{-310});
        ask("DIAG:UPD:END");
        // Nothing written: END gives the meter back, its pop-up gone, and says so.
        EXPECT_EQ(endText(), "");
        EXPECT_EQ(errors(), std::vector<int>{-310});
        EXPECT_EQ(hostBootFlash().peek(0, 0x30000), before);
        EXPECT_EQ(bootTable(), table);
    }
}

TEST_F(DiagUpdate, ImageOverItsRoomIsRefusedAtInit) {
    EXPECT_EQ(ask("DIAG:UPD:INIT? HREC,65536,#H7F0000"), "");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    ask("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{-310});
}

TEST_F(DiagUpdate, SectorSizesAndAbsentBoard) {
    EXPECT_EQ(number("DIAG:UPD:SSIZ? QVAP"), 65536);
    EXPECT_EQ(number("DIAG:UPD:SSIZ? MBAP"), -1);
    if (hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY) != nullptr) {
        EXPECT_EQ(number("DIAG:UPD:SSIZ? FPAP"), -1);
    }
    errors();
    if (hwManager->GetHardware(HardwareManager::HW_DAP_ASSEMBLY_B) == nullptr) {
        EXPECT_EQ(ask("DIAG:UPD:SSIZ? D2DSP"), "");
        EXPECT_EQ(errors(), std::vector<int>{-241});
    }
}

// A block that is not taken is read to its end: the command behind it in the
// same message is parsed, no byte of the block is taken for a command.
TEST_F(DiagUpdate, RefusedBlocksAreDroppedToTheirEnd) {
    const std::string idn = ask("*IDN?");
    ASSERT_NE(idn.find(','), std::string::npos);
    const std::string data = "AB\nC;*RST\nD";
    EXPECT_EQ(sendRaw("DIAG:UPD:BLOC? " + blockHeader(data.size()) + data + ";*IDN?"), idn);
    EXPECT_EQ(errors(), std::vector<int>{-310});

    // A command error ends its message: the rest is dropped, the next
    // message is read whole.
    ASSERT_EQ(ask("DIAG:UPD:INIT? QVAP,65536,131072"), "+0");
    const std::string big(100000, '\n');
    EXPECT_EQ(sendRaw("DIAG:UPD:BLOC? " + blockHeader(big.size()) + big + ";*RST"), "");
    EXPECT_EQ(errors(), std::vector<int>{-161});
    EXPECT_EQ(ask("*IDN?"), idn);
    EXPECT_EQ(sendRaw("DIAG:UPD:BLOC? #520000" + std::string(100, '\n')), "");
    EXPECT_EQ(errors(), std::vector<int>{-161});
    EXPECT_EQ(ask("*IDN?"), idn);
    EXPECT_EQ(errors(), std::vector<int>{});

    EXPECT_EQ(sendRaw("DIAG:UPD:BLOC? #0" + std::string(300, 'x')), "");
    EXPECT_EQ(errors(), std::vector<int>{-161});
    EXPECT_EQ(ask("*IDN?"), idn);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(DiagUpdate, DeviceClearMidBlockFailsTheImage) {
    const Bytes image = appImage(kImageBytes, 5);
    const std::string idn = ask("*IDN?");
    ASSERT_EQ(ask("DIAG:UPD:INIT? QVAP,65536,131072"), "+0");
    stream.out.clear();
    stream.feedBytes("DIAG:UPD:BLOC? #565536" + text(image, 0, 30000));
    stream.feedCode(LEX_DCAS);
    // After the clear a new message starts: it is answered whole.
    stream.feedBytes("*IDN?");
    stream.feed("\n");
    void* result = nullptr;
    parser->parse(parser, &result);
    EXPECT_EQ(stream.out, idn + "\n");
    EXPECT_EQ(errors(), std::vector<int>{});
    ask("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    ask("DIAG:UPD:END");
    EXPECT_EQ(endText(), "");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    EXPECT_EQ(hostBootFlash().peek(0, 0x10000), Bytes(0x10000, 0x5A));
}

TEST_F(DiagUpdate, DoneWithoutInitLeavesTheResult) {
    ask("DIAG:UPD:STARt");
    ask("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    ask("DIAG:UPD:END");
    EXPECT_EQ(endText(), "");
    EXPECT_EQ(errors(), std::vector<int>{-310});
}

TEST_F(DiagUpdate, StartShowsTheAttentionPopUp) {
    ask("DIAG:UPD:STARt");
    EXPECT_EQ(errors(), std::vector<int>{});
    const std::vector<std::string> t = takePopUpShows();
    EXPECT_NE(std::find(t.begin(), t.end(), "popup 6 Please wait.\nFirmware update\nin progress."), t.end());
}

// One update at a time: another connection's update commands change nothing
// while an image is open; when the owner's connection ends, its image is
// abandoned and the other connection's update goes through.
TEST_F(DiagUpdate, OneUpdateAtATime) {
    const Bytes image = appImage(kImageBytes, 9);
    OtherConnection other(heap, is, shr, scum);
    ASSERT_EQ(ask("DIAG:UPD:INIT? QVAP,65536,131072"), "+0");
    block(image, 0, 0x10000);
    EXPECT_EQ(errors(), std::vector<int>{});

    EXPECT_EQ(other.send("DIAG:UPD:INIT? HREC,65536,131072"), "");
    EXPECT_EQ(other.send("DIAG:UPD:BLOC? " + blockHeader(0x10000) + text(image, 0x10000, 0x10000) + ";*OPC?"), "+1\n");
    other.send("DIAG:UPD:DONE");
    other.send("DIAG:UPD:RECovery ON");
    EXPECT_EQ(errors(), (std::vector<int>{-221, -221, -221, -221}));

    block(image, 0x10000, 0x10000);
    ask("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(hostBootFlash().peek(0, kImageBytes), image);

    // The owner goes away mid-image.
    const Bytes second = appImage(kImageBytes, 11, "A2.01.04");
    ASSERT_EQ(ask("DIAG:UPD:INIT? QVAP,65536,131072"), "+0");
    block(second, 0, 0x10000);
    DiagUpdateConnectionEnded(parser);
    EXPECT_EQ(other.send("DIAG:UPD:INIT? QVAP,65536,131072"), "+0\n");
    other.send("DIAG:UPD:BLOC? " + blockHeader(0x10000) + text(second, 0, 0x10000));
    other.send("DIAG:UPD:BLOC? " + blockHeader(0x10000) + text(second, 0x10000, 0x10000));
    other.send("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(hostBootFlash().peek(0, kImageBytes), second);
}

// A block that comes in over several ticks, as a LAN connection delivers a
// large one: the reader waits on the kernel for each piece.
Qzl_Int32 blockInPieces(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
    Qzl_Int32 n = 0;
    for (;;) {
        const Qzl_Int32 got = MemStream::getBlock(s, buffer + n, std::min<Qzl_Int32>(count - n, 0x4000));
        n += got;
        if (got == 0 || n == count) return n;
        taskDelay(1);
    }
}

// The owner's parser task reads a block that arrives in pieces while another
// connection's task, woken by the tick, asks for an update of its own: it is
// refused at once and the owner's block is taken.  Neither task may stop on
// the update's state with the CPU held.
TEST_F(DiagUpdate, AnotherConnectionAsksWhileTheOwnersBlockArrives) {
    static OtherConnection* owner;
    static OtherConnection* other;
    static std::string firstBlock, blockReply, initReply;
    static STREAMVectors inPieces = MemStream::vectors;
    inPieces.getBlock = blockInPieces;
    const Bytes image = appImage(kImageBytes, 5);
    OtherConnection first(heap, is, shr, scum), second(heap, is, shr, scum);
    first.stream.head.vectors = &inPieces;
    owner = &first;
    other = &second;
    firstBlock = "DIAG:UPD:BLOC? " + blockHeader(0x10000) + text(image, 0, 0x10000);
    blockReply = initReply = "unanswered";
    ASSERT_EQ(owner->send("DIAG:UPD:INIT? QVAP,65536,131072"), "+0\n");
    taskSpawn("tOwner", 100, 0, 65536, [](long, long, long, long, long, long, long, long, long, long) {
        blockReply = owner->send(firstBlock);
        return 0;
    });
    taskSpawn("tOther", 10, 0, 65536, [](long, long, long, long, long, long, long, long, long, long) {
        taskDelay(1);
        initReply = other->send("DIAG:UPD:INIT? HREC,65536,131072");
        return 0;
    });
    kernelAdvance(sysClkRateGet());
    EXPECT_EQ(blockReply, "+0\n") << "the block taken";
    EXPECT_EQ(initReply, "") << "refused while the owner's block comes in";
    EXPECT_EQ(errors(), std::vector<int>{-221});
    owner->send("DIAG:UPD:BLOC? " + blockHeader(0x10000) + text(image, 0x10000, 0x10000));
    owner->send("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(hostBootFlash().peek(0, kImageBytes), image);
}

TEST_F(DiagUpdate, RecoveryMarkerKeepsTheRestOfTheSector) {
    const Bytes image = appImage(kImageBytes, 13);
    ASSERT_EQ(update("QVAP", image, kImageBytes), std::vector<int>{});
    ask("DIAG:UPD:RECovery ON");
    Bytes expected(image.begin(), image.begin() + 0x10000);
    std::memcpy(expected.data(), "PISH", 4);
    EXPECT_EQ(hostBootFlash().peek(0, 0x10000), expected);
    ask("DIAG:UPD:RECovery OFF");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(hostBootFlash().peek(0, kImageBytes), image);
}

TEST_F(DiagUpdate, RecoveryReportsAFailedFlashLoad) {
    hostBootFlash().failEraseDq5(0, true);
    ask("DIAG:UPD:RECovery ON");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    hostBootFlash().clearFaults();
}

// The motherboard FPGA's configuration image through the same commands: it
// lands in the configuration flash byte for byte only when exactly the
// announced size arrived.
class DiagUpdateMotherboard : public DiagUpdate {
protected:
    // The flash's pins are lines of the host FPGA's register block, which the
    // motherboard's model serves: it goes on the bus after the host FPGA, as
    // at the instrument's start.
    void SetUp() override {
        DiagUpdate::SetUp();
        motherboardInstall();
    }
    void TearDown() override {
        DiagUpdate::TearDown();
        motherboardRemove();
    }
};

TEST_F(DiagUpdateMotherboard, ConfigurationImageLandsWhenWhole) {
    Bytes image(3000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 8));
    EXPECT_EQ(number("DIAG:UPD:SSIZ? MBAP"), -1);
    ask("DIAG:UPD:STARt");
    EXPECT_EQ(update("MBAP", image, image.size()), std::vector<int>{});
    const Bytes flash = motherboardConfigFlash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    ask("DIAG:UPD:END");
    EXPECT_EQ(endText(), "Update complete.");

    const Bytes before = motherboardConfigFlash();
    const uint64_t erases = motherboardConfigFlashErases();
    EXPECT_EQ(ask("DIAG:UPD:INIT? MBAP,3000,3000"), "+0");
    block(Bytes(2000, 0x11), 0, 2000);
    // Refused when found, saying what was wrong.
    const std::vector<QueueEntry> refused = queue();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].number, -310);
    EXPECT_NE(refused[0].text.find("update refused: image size: 2000 of 3000 bytes received"), std::string::npos)
        << refused[0].text;
    ask("DIAG:UPD:DONE");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    EXPECT_EQ(motherboardConfigFlashErases(), erases);
    EXPECT_EQ(motherboardConfigFlash(), before);
}

// STARt puts the measuring channels into wait mode, keeps the temperature
// compensation from updating and takes the DSP interrupt of each fitted
// acquisition board away, so that nothing measures while images are written.
class DiagUpdateStart : public Connection {
protected:
    void installBoards() override {
        motherboardInstall();
        dapBoardsInstall(2);
    }
    void removeBoards() override {
        keepHardware();
        dapBoardsRemove();
        motherboardRemove();
    }
    void SetUp() override {
        Connection::SetUp();
        se->registerHandle(se, "hwManager", hwManager);
        scpiGuardSemaphore = semMCreate(SEM_Q_FIFO);
        for (int c = 0; c < 2; ++c) {
            sensors[c].type = {T_SERIES, KESTO, STD, 0};
            chans[c] = testChannelSpawn(channel_t(c), c == 0 ? "CHA" : "CHB", &sensors[c]);
            channels[c] = chans[c];
        }
        channelA = chans[0];
        channelB = chans[1];
        kernelRunUntilIdle();
    }
    void TearDown() override {
        channels[0] = channels[1] = nullptr;
        channelA = channelB = nullptr;
        Connection::TearDown();   // ends the tasks first
        for (TestChannel* c : chans) delete c;
        scpiGuardSemaphore = nullptr;
    }
    DAPAssembly* board(HardwareManager::HardwareIndex index) {
        return dynamic_cast<DAPAssembly*>(hwManager->GetHardware(index));
    }
    static uint32_t interruptOn(DAPAssembly* b) {
        uint32_t on = 0;
        b->dspIntCtrl->Read(on);
        return on;
    }
    Qzl_Boolean tcUpdate(int index) {
        Qzl_Boolean v = 0;
        is->safeRead(is, IST_diag_TC_update, &v, index, QZL_TYPE_BOOLEAN);
        return v;
    }
    void setTcUpdate(int index) {
        const Qzl_Boolean on = true;
        is->safeWrite(is, IST_diag_TC_update, &on, index, QZL_TYPE_BOOLEAN);
    }
    sensor sensors[2] = {};
    TestChannel* chans[2] = {};
};

TEST_F(DiagUpdateStart, PausesBothChannelsAndDisablesBothBoardsInterrupt) {
    ensurePopUpManager();
    DAPAssembly* a = board(HardwareManager::HW_DAP_ASSEMBLY_A);
    DAPAssembly* b = board(HardwareManager::HW_DAP_ASSEMBLY_B);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (DAPAssembly* d : {a, b}) d->dspIntCtrl->Write(uint32_t(1));
    ASSERT_EQ(interruptOn(a), 1u);
    ASSERT_EQ(interruptOn(b), 1u);
    setTcUpdate(0);
    setTcUpdate(1);

    ask("DIAG:UPD:STARt");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(chans[0]->done, std::vector<uint32_t>{WAIT_MODE_EVENT});
    EXPECT_EQ(chans[1]->done, std::vector<uint32_t>{WAIT_MODE_EVENT});
    EXPECT_EQ(interruptOn(a), 0u);
    EXPECT_EQ(interruptOn(b), 0u);
    EXPECT_FALSE(tcUpdate(0));
    EXPECT_FALSE(tcUpdate(1));
}

}  // namespace
