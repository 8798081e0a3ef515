// The update of the host images in the boot flash, driven as the diagnostic
// update commands drive it: blocks read from an in-memory command stream.
// An image is written only when it arrived whole and passed its check; the
// boot vectors and the saved states change only after every sector of it
// was programmed and verified.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bsp/boot_table.h"
#include "bsp/nv_store.h"
#include "platform/flash_amd.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "tests/src/hardware/hardware_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/mem_stream.h"
#include "tests/support/output_capture.h"

namespace {

using HPA = HostProcessorAssembly;
using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// An application image with a versioned header and a word checksum.
Bytes appImage(uint32_t size, uint32_t seed) {
    Bytes b(size, 0);
    put32(b, 0, UPD_HEADER_MAGIC);
    put32(b, 4, UPD_HEADER_VERSIONED);
    put32(b, 8, 0x100);
    put32(b, 16, 0x100);
    put32(b, 20, size - 1);
    put32(b, 24, 1);
    std::memcpy(&b[28], "9.99", 5);
    uint32_t sum = 0;
    for (uint32_t i = 0x100; i < size; i += 4) {
        uint32_t w = (i + seed) * 2654435761u;
        put32(b, i, w);
        sum += w;
    }
    put32(b, 12, 0xFFFFFFFFu - sum);
    return b;
}

class HostUpdateTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        host_ = std::make_unique<HPA>(&latches_);
        ASSERT_EQ(host_->GetHardwareStatus(), HPA::HW_STATUS_OKAY);
        ASSERT_TRUE(host_->CreateTFFS());
        // Before the update: an old image, old vectors and a saved state.
        hostBootFlash().poke(0, Bytes(0x60000, 0x5A));
        const uint32_t table[4] = {0x01800000, 0x02BE0000, 0x03123456, 0};
        ASSERT_EQ(updTableSet(table), 0);
        ASSERT_EQ(host_->Tffs()->CreateDirectory("/save"), OK);
        saveState();
        SetV1PrintfLogThresholdLevel(logLevelOFF);
    }
    void TearDown() override {
        SetV1PrintfLogThresholdLevel(logLevelFault);
        host_.reset();
        HardwareFixture::TearDown();
    }

    // Sends the image in blocks of blkSize as the command layer does: a block
    // for each piece, then UpdateDone with the outcome.  `cut` bytes of the
    // image are never sent; `clearAt` block ends in a device clear.
    struct Sent {
        std::vector<Qzl_Happening> results;
        std::vector<int32_t> percents;
        bool done = false;
    };
    Sent send(DiagUpdateImage image, const Bytes& data, int32_t blkSize, int32_t announced, size_t cut = 0,
              int clearAt = -1) {
        Sent r;
        Qzl_Happening h = host_->UpdateInit(image, blkSize, announced);
        r.results.push_back(h);
        if (h != hap_OK) {
            r.done = host_->UpdateDone(false);
            return r;
        }
        const size_t total = data.size() - cut;
        bool ok = true;
        int n = 0;
        for (size_t at = 0; at < total && ok; at += size_t(blkSize), ++n) {
            size_t len = std::min(size_t(blkSize), total - at);
            MemStream s;
            if (n == clearAt) {
                s.feedBytes(std::string(data.begin() + long(at), data.begin() + long(at + len / 2)));
                s.feedCode(LEX_DCAS);
            } else {
                s.feedBytes(std::string(data.begin() + long(at), data.begin() + long(at + len)));
            }
            Scpi_BlockInput block{int32_t(len), false};
            h = host_->BuildDefBlockImage(&block, &s.head);
            if (h == hap_OK) {
                int32_t percent = -1;
                h = host_->UpdateBlock(&percent);
                r.percents.push_back(percent);
            }
            r.results.push_back(h);
            ok = h == hap_OK;
        }
        r.done = host_->UpdateDone(ok);
        return r;
    }

    void saveState() {
        host_->Tffs()->CreateDirectory("/save/state");
        int fd = host_->Tffs()->CreateFile("/save/state/s1.sta", 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    Bytes flash(uint32_t at, uint32_t len) { return hostBootFlash().peek(at - HOST_BOOT_FLASH_BASE, len); }
    std::vector<uint32_t> vectors() {
        uint32_t t[4] = {};
        EXPECT_EQ(updTableGet(t), 0);
        return {t[0], t[1], t[2], t[3]};
    }
    bool stateKept() {
        DosStat st{};
        return host_->Tffs()->GetStat("/save/state/s1.sta", &st) == OK;
    }
    void expectUntouched() {
        EXPECT_EQ(flash(0xFF800000, 0x60000), Bytes(0x60000, 0x5A));
        EXPECT_EQ(vectors(), (std::vector<uint32_t>{0x01800000, 0x02BE0000, 0x03123456, 0}));
        EXPECT_TRUE(stateKept());
    }

    // The registers a board names stay with the latch manager, which stays
    // reachable as the firmware's does.
    LatchManager& latches_ = *static_cast<LatchManager*>(keptObjects().emplace_back(new LatchManager));
    std::unique_ptr<HPA> host_;
};

TEST_F(HostUpdateTest, APrimaryImageLandsAndTheStatesGo) {
    const uint32_t table[4] = {0x05123456, 0x02BE0000, 0x03123456, 0};
    ASSERT_EQ(updTableSet(table), 0);
    Bytes image = appImage(0x50000, 1);
    Sent r = send(HOST_PRIMARY_APP, image, 0x20000, 0x50000);
    EXPECT_EQ(r.results, (std::vector<Qzl_Happening>{hap_OK, hap_OK, hap_OK, hap_OK}));
    EXPECT_EQ(r.percents, (std::vector<int32_t>{40, 80, 100}));
    EXPECT_TRUE(r.done);
    EXPECT_EQ(flash(0xFF800000, 0x50000), image);
    EXPECT_EQ(vectors(), (std::vector<uint32_t>{0x01800000, 0x02BE0000, 0x03123456, 0}));
    EXPECT_FALSE(stateKept());
    DosStat st{};
    EXPECT_NE(host_->Tffs()->GetStat("/save/state", &st), OK);
    EXPECT_EQ(host_->SectorCount(), 5);
}

TEST_F(HostUpdateTest, ARecoveryImageSetsBothVectors) {
    Bytes image = appImage(0x18000, 2);
    Sent r = send(HOST_RECOVERY_APP, image, 0x10000, 0x18000);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(flash(0xFFBE0000, 0x18000), image);
    EXPECT_EQ(flash(0xFFBF8000, 0x8000), Bytes(0x8000, 0xFF));   // the rest of the last sector
    EXPECT_EQ(vectors(), (std::vector<uint32_t>{0x01800000, 0x02BE0000, 0x03123456, 0}));
    EXPECT_TRUE(stateKept());
}

TEST_F(HostUpdateTest, ABootRomImageMustFillItsArea) {
    Bytes boot(0x40000);
    for (size_t i = 0; i < boot.size(); ++i) boot[i] = uint8_t(i * 13 + 7);
    Sent r = send(HOST_BOOTROM, boot, 0x20000, 0x40000);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(flash(0xFFFB0000, 0x40000), boot);
    expectUntouched();

    Bytes shortBoot(boot.begin(), boot.begin() + 0x30000);
    r = send(HOST_BOOTROM, shortBoot, 0x10000, 0x30000);
    EXPECT_EQ(r.results, (std::vector<Qzl_Happening>{hap_illegalParmValue}));
}

TEST_F(HostUpdateTest, ADamagedImageChangesNothing) {
    // A block shorter than the block size is the image's last: an image that
    // ends before its announced size is refused at that block.
    struct Case {
        const char* name;
        size_t flip;      // byte flipped (0: none)
        size_t cut;       // bytes never sent
        int clearAt;      // block ending in a device clear
        int32_t announced;
        Qzl_Happening last;
        const char* why;  // in the refusal's text
    } cases[] = {
        {"one flipped byte", 0x34567, 0, -1, 0x50000, hap_badBlock, "digest"},
        {"flipped header", 13, 0, -1, 0x50000, hap_badBlock, "digest"},
        {"truncated upload", 0, 0x20000, -1, 0x50000, hap_badBlock, "image size: 196608 of 327680 bytes"},
        {"announced larger than the image", 0, 0, -1, 0x50004, hap_badBlock, "image size: 327680 of 327684 bytes"},
        {"device clear in the first block", 0, 0, 0, 0x50000, hap_DCAS, ""},
        {"device clear in the last block", 0, 0, 2, 0x50000, hap_DCAS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = appImage(0x50000, 3);
        if (c.flip) image[c.flip] ^= 0x01;
        Sent r = send(HOST_PRIMARY_APP, image, 0x20000, c.announced, c.cut, c.clearAt);
        EXPECT_EQ(r.results.back(), c.last);
        EXPECT_NE(std::string(host_->GetRefusal()).find(c.why), std::string::npos) << host_->GetRefusal();
        EXPECT_FALSE(r.done);
        expectUntouched();
        // The update is over: the next one starts afresh.
        EXPECT_EQ(host_->UpdateInit(HOST_PRIMARY_APP, 0x20000, 0x50000), hap_OK);
        EXPECT_FALSE(host_->UpdateDone(false));
    }
}

TEST_F(HostUpdateTest, DoneWithoutACompleteImageChangesNothing) {
    EXPECT_FALSE(host_->UpdateDone(true));   // no update at all
    expectUntouched();
    ASSERT_EQ(host_->UpdateInit(HOST_PRIMARY_APP, 0x10000, 0x50000), hap_OK);
    EXPECT_FALSE(host_->UpdateDone(true));   // initialised, nothing received
    expectUntouched();
}

TEST_F(HostUpdateTest, UpdateInitCases) {
    struct Case {
        const char* name;
        int image;
        int32_t blkSize, appSize;
        Qzl_Happening result;
        int32_t appSectors;
        uint32_t primaryEnd;
    } cases[] = {
        {"primary, blocks of two sectors", HOST_PRIMARY_APP, 0x20000, 0x50000, hap_OK, 5, 0xFF84FFFF},
        {"block not sector aligned", HOST_PRIMARY_APP, 0x18000, 0x50000, hap_illegalParmValue, 0, 0},
        {"whole image in one block", HOST_PRIMARY_APP, 0x50001, 0x50001, hap_OK, 6, 0xFF85FFFF},
        {"block larger than the image", HOST_PRIMARY_APP, 0x800000, 0x30000, hap_OK, 3, 0xFF82FFFF},
        {"recovery one over its room", HOST_RECOVERY_APP, 0x10000, 0x3D0001, hap_fail, 0, 0},
        {"recovery filling its room", HOST_RECOVERY_APP, 0x10000, 0x3D0000, hap_OK, 61, 0},
        {"primary over its room", HOST_PRIMARY_APP, 0x10000, 0x3E0001, hap_fail, 0, 0},
        {"unknown image", 5, 0x10000, 0x10000, hap_fail, 0, 0},
        {"zero block size", HOST_PRIMARY_APP, 0, 0x10000, hap_illegalParmValue, 0, 0},
        {"zero image size", HOST_PRIMARY_APP, 0x10000, 0, hap_illegalParmValue, 0, 0},
    };
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelFault);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.log();
        EXPECT_EQ(host_->UpdateInit(DiagUpdateImage(c.image), c.blkSize, c.appSize), c.result);
        if (c.result == hap_OK) {
            EXPECT_EQ(host_->AppSectors(), c.appSectors);
            if (c.image == HOST_PRIMARY_APP) {
                EXPECT_EQ(host_->PrimaryAppEndAddr(), c.primaryEnd);
            }
            EXPECT_NE(host_->GetBlockData(), nullptr);
        } else {
            EXPECT_EQ(host_->GetBlockData(), nullptr);   // no buffer left allocated
        }
        std::string log = out.log();
        if (std::strcmp(c.name, "recovery one over its room") == 0) {
            EXPECT_EQ(log, "HostProcessorAssembly::UpdateInit - not enough flash, images would overlap 0x3D0001 > 0x3D0000.\n");
        }
        if (c.image == 5) {
            EXPECT_EQ(log, "HostProcessorAssembly::UpdateInit - unknown host image (5).\n");
        }
        host_->UpdateDone(false);
    }

    // A second UpdateInit while one runs ends both.
    ASSERT_EQ(host_->UpdateInit(HOST_PRIMARY_APP, 0x10000, 0x20000), hap_OK);
    EXPECT_EQ(host_->UpdateInit(HOST_PRIMARY_APP, 0x10000, 0x20000), hap_fail);
    EXPECT_EQ(host_->GetBlockData(), nullptr);
    int32_t percent = -1;
    EXPECT_EQ(host_->UpdateBlock(&percent), hap_fail);
    SetV1PrintfLogThresholdLevel(logLevelOFF);
    expectUntouched();
}

TEST_F(HostUpdateTest, ASectorFailingVerificationIsTriedFiveTimes) {
    struct Case {
        int failures;
        bool done;
    } cases[] = {{4, true}, {5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        saveState();
        Bytes image = appImage(0x30000, uint32_t(c.failures));
        hostBootFlash().setVerifyFailures(1, c.failures);   // the image's second sector
        unsigned erasesBefore = hostBootFlash().eraseCount(1);
        Sent r = send(HOST_PRIMARY_APP, image, 0x30000, 0x30000);
        hostBootFlash().clearFaults();
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(r.results.back(), c.done ? hap_OK : hap_fail);
        EXPECT_EQ(hostBootFlash().eraseCount(1) - erasesBefore, unsigned(std::min(c.failures + 1, 5)));
        if (c.done) {
            EXPECT_EQ(flash(0xFF800000, 0x30000), image);
            EXPECT_FALSE(stateKept());
        } else {
            EXPECT_EQ(vectors(), (std::vector<uint32_t>{0x01800000, 0x02BE0000, 0x03123456, 0}));
            EXPECT_TRUE(stateKept());
        }
    }
}

}  // namespace
