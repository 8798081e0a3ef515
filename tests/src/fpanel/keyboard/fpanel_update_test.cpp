// Program download into the panel's processor: the image check and the
// record-by-record exchange with the processor's loader.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/host_config.h"
#include "tests/src/fpanel/keyboard/panel_fixture.h"
#include "tests/support/output_capture.h"

namespace {

// One INHX8M record with its checksum, ending in CR LF.
std::string record(int addr, int type, const std::vector<int>& data) {
    char b[16];
    int sum = int(data.size()) + (addr >> 8) + (addr & 0xFF) + type;
    std::snprintf(b, sizeof b, ":%02X%04X%02X", unsigned(data.size()), unsigned(addr), unsigned(type));
    std::string r = b;
    for (int d : data) {
        std::snprintf(b, sizeof b, "%02X", unsigned(d));
        r += b;
        sum += d;
    }
    std::snprintf(b, sizeof b, "%02X\r\n", unsigned((0x100 - (sum & 0xFF)) & 0xFF));
    return r + b;
}

const std::string kEof = record(0, 1, {});
const std::string kRec1 = record(0x0000, 0, {0x12, 0x34, 0x56, 0x78});
const std::string kRec2 = record(0x0004, 0, {0x9A, 0xBC});

// As the panel receives a record: its CR turned into the line feed.
std::string sent(const std::string& rec) { return rec.substr(0, rec.size() - 2) + "\n"; }
const std::string kStart = std::string{char(FUNC_FW_DOWNLOAD), '\n'};

// The image in a heap block of exactly its size, so that a read past its end
// is a sanitizer report.
struct Image {
    explicit Image(const std::string& text) : size(int(text.size())), bytes(new uint8_t[text.size()]) {
        std::memcpy(bytes.get(), text.data(), text.size());
    }
    int size;
    std::unique_ptr<uint8_t[]> bytes;
};

}  // namespace

TEST_F(PanelFixture, ImagesThatFailTheCheckAreRefusedBeforeAnythingIsSent) {
    const std::string good = kRec1 + kRec2 + kEof;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no end record", kRec1 + kRec2},
        {"data after the end record", kRec1 + kEof + kRec2},
        {"wrong checksum", kRec1.substr(0, kRec1.size() - 4) + "00\r\n" + kEof},
        {"no colon", "X" + kRec1.substr(1) + kEof},
        {"lower-case digits", ":04000000abcd" + kRec1.substr(13) + kEof},
        {"a byte count larger than the image", ":FF000000" + std::string(20, '0') + "\r\n"},
        {"a CR without LF", kRec1.substr(0, kRec1.size() - 1) + "X" + kEof},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(c.text);
        EXPECT_NE(fpanelDrv_validateImage(image.bytes.get(), image.size), 0);
        EXPECT_EQ(drv->fwUpdate(drv, image.bytes.get(), image.size, UPDATE_NORMAL), FP_DRV_UPDATE_FAILED);
        EXPECT_TRUE(panelSimTakeReceived().empty());
    }
    // Every cut through the last record, the byte count's digits included.
    for (size_t cut = 1; cut < kEof.size(); ++cut) {
        SCOPED_TRACE(cut);
        Image image(good.substr(0, good.size() - cut));
        EXPECT_NE(fpanelDrv_validateImage(image.bytes.get(), image.size), 0);
    }
    EXPECT_TRUE(panelSimTakeReceived().empty());
}

TEST_F(PanelFixture, AChecksumOfZeroForASumOfZeroIsValid) {
    Image image(":0100FF000000\r\n" + kEof);
    EXPECT_EQ(fpanelDrv_validateImage(image.bytes.get(), image.size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.bytes.get()), 15), ":0100FF000000\n\n");
}

TEST_F(PanelFixture, AGoodDownloadLeavesTheProgramInThePanel) {
    Image image(kRec1 + kRec2 + kEof);
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelInfo);
    EXPECT_EQ(drv->fwUpdate(drv, image.bytes.get(), image.size, UPDATE_NORMAL), FP_DRV_OK);
    EXPECT_EQ(panelSimTakeReceived(), (std::vector<std::string>{kStart, sent(kRec1), sent(kRec2), sent(kEof)}));
    EXPECT_EQ(panelSimView().program, (std::vector<std::string>{sent(kRec1), sent(kRec2), sent(kEof)}));
    EXPECT_FALSE(panelSimView().inLoader);
    EXPECT_NE(out.log().find("FP_DRV: fpanelDrv_fwUpdate(): FP download ok.\n"), std::string::npos);
    // The panel keeps its program over a power cycle: in the state folder.
    std::ifstream kept(hostStatePath("panel_program.hex"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), sent(kRec1) + sent(kRec2) + sent(kEof));
    uint8_t status = 1;
    EXPECT_EQ(drv->errorStatus(drv, &status), FP_DRV_OK);   // the link goes on
}

TEST_F(PanelFixture, TheLoadersAnswersDecideHowTheDownloadGoesOn) {
    const struct {
        const char* name;
        FP_DRV_UPD_TYPE type;
        std::string script;   // the loader's first answers
        int result;
        std::vector<std::string> lines;
    } cases[] = {
        {"recovery starts with the first record", UPDATE_RECOVERY, "", FP_DRV_OK,
         {sent(kRec1), sent(kRec2), sent(kEof)}},
        {"a refusal, then ready", UPDATE_NORMAL, "020", FP_DRV_OK,
         {kStart, sent(kRec1), sent(kRec1), sent(kRec2), sent(kEof)}},
        {"three refusals to one record", UPDATE_NORMAL, "0234", FP_DRV_UPDATE_FAILED,
         {kStart, sent(kRec1), sent(kRec1), sent(kRec1)}},
        {"three refusals within one download", UPDATE_NORMAL, "02022", FP_DRV_UPDATE_FAILED,
         {kStart, sent(kRec1), sent(kRec1), sent(kRec2), sent(kRec2)}},
        {"finished before the last record", UPDATE_NORMAL, "01", FP_DRV_OK, {kStart, sent(kRec1)}},
        {"the start refused", UPDATE_NORMAL, "3", FP_DRV_UPDATE_FAILED, {kStart}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.type == UPDATE_RECOVERY) panelSimEnterLoader();
        panelSimScriptLoader(c.script);
        Image image(kRec1 + kRec2 + kEof);
        EXPECT_EQ(drv->fwUpdate(drv, image.bytes.get(), image.size, c.type), c.result);
        EXPECT_EQ(panelSimTakeReceived(), c.lines);
        panelSimScriptLoader("");
    }
}

TEST_F(PanelFixture, ThreeRefusalsAskForARecoveryDownloadWhichThenSucceeds) {
    OutputCapture out;
    panelSimScriptLoader("0222");
    Image image(kRec1 + kRec2 + kEof);
    EXPECT_EQ(drv->fwUpdate(drv, image.bytes.get(), image.size, UPDATE_NORMAL), FP_DRV_UPDATE_FAILED);
    std::string log = out.log();
    EXPECT_NE(log.find("FP_DRV: fpanelDrv_fwDownload(): update failure. Recovery needed.\n"), std::string::npos);
    EXPECT_NE(log.find("FP_DRV: fpanelDrv_fwUpdate(): FP download failed.\n"), std::string::npos);
    EXPECT_TRUE(panelSimView().inLoader);
    panelSimTakeReceived();
    // The buffer went out with line feeds; it is checked and sent again as it is.
    EXPECT_EQ(drv->fwUpdate(drv, image.bytes.get(), image.size, UPDATE_RECOVERY), FP_DRV_OK);
    EXPECT_EQ(panelSimView().program.size(), 3u);
}

TEST_F(PanelFixture, ASilentLoaderEndsTheDownloadAfterItsTimeOut) {
    panelSimScriptLoader("0");
    panelSimSetSilent(true);
    Image image(kRec1 + kEof);
    const uint32_t start = tickGet();
    EXPECT_EQ(drv->fwUpdate(drv, image.bytes.get(), image.size, UPDATE_NORMAL), FP_DRV_UPDATE_FAILED);
    EXPECT_EQ(tickGet() - start, 200u);
}

TEST_F(PanelFixture, DownloadFromAFile) {
    EXPECT_EQ(drv->fwUpdateFromFile(drv, "", UPDATE_NORMAL), FP_DRV_INVALID_ARG);
    EXPECT_EQ(drv->fwUpdateFromFile(drv, (dir_ / "missing.hex").c_str(), UPDATE_NORMAL), FP_DRV_UPDATE_FAILED);
    const std::string path = (dir_ / "panel.hex").string();
    std::ofstream(path, std::ios::binary) << kRec1 << kRec2;   // no end record
    EXPECT_EQ(drv->fwUpdateFromFile(drv, path.c_str(), UPDATE_NORMAL), FP_DRV_UPDATE_FAILED);
    EXPECT_TRUE(panelSimTakeReceived().empty());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kRec1 << kRec2 << kEof;
    EXPECT_EQ(drv->fwUpdateFromFile(drv, path.c_str(), UPDATE_NORMAL), FP_DRV_OK);
    EXPECT_EQ(panelSimView().program, (std::vector<std::string>{sent(kRec1), sent(kRec2), sent(kEof)}));
}
