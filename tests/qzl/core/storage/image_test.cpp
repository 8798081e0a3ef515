// The saved-state image (saved registers and the learn block): counted
// firmware version text, the state vector's NV region in plain form and the
// trailing checksum, checked byte by byte in a written image.
#include <cstring>
#include <string>

#include "src/utils/version.h"
#include "storage_fixture.h"

namespace {

class SavedImageTest : public StateFixture {
protected:
    // Builds the image the way the state save does.
    Bytes saveState() {
        char version[16] = {};
        version_getVersion(version);
        Qzl_UInt32 n = static_cast<Qzl_UInt32>(std::strlen(version) + 1);
        EXPECT_EQ(s->startSave(s, image, sizeof image), hap_OK);
        s->saveBytes(s, version, n);
        EXPECT_EQ(is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP), hap_OK);
        Qzl_UInt32 length = s->endSave(s);
        return Bytes(image, image + length);
    }
    uint8_t image[8192] = {};
};

TEST_F(SavedImageTest, LayoutByteByByte) {
    Qzl_Int32 addr = 0x01020304;
    is->safeWrite(is, IST_qvibAddress, &addr, 0, 2);
    Qzl_UInt8 sre = 0x24;
    is->safeWrite(is, IST_sre_reg, &sre, 0, 4);

    Bytes b = saveState();
    const std::string version = "A2.01.02";
    const size_t v = version.size() + 1;
    ASSERT_EQ(b.size(), 3812 + v);

    size_t at = 0;
    EXPECT_EQ(word(b, at), v);  // the length counts the NUL
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[4]), v), version + '\0');
    at += 4 + v;
    EXPECT_EQ(half(b, at), 310);      // state vector revision
    EXPECT_EQ(half(b, at + 2), 0);    // save mode: by group
    at += 4;
    EXPECT_EQ(word(b, at), 2536u);    // nvramFPGroup first
    Bytes fp(b.begin() + at + 4, b.begin() + at + 4 + 2536);
    EXPECT_EQ(fp, live(GROUP_nvramFPGroup));
    Qzl_Int32 stored;
    std::memcpy(&stored, &fp[IST_qvibAddress->offset], 4);
    EXPECT_EQ(stored, addr);
    at += 4 + 2536;
    EXPECT_EQ(word(b, at), 1256u);    // then nvramNonFPGroup
    Bytes nonFp(b.begin() + at + 4, b.begin() + at + 4 + 1256);
    EXPECT_EQ(nonFp, live(GROUP_nvramNonFPGroup));
    EXPECT_EQ(nonFp[IST_sre_reg->offset], 0x24);
    at += 4 + 1256;
    Qzl_UInt32 sum = 0x0BADFACE;
    for (size_t i = 0; i < at; ++i) sum += b[i];
    EXPECT_EQ(word(b, at), sum);
    EXPECT_EQ(at + 4, b.size());
}

TEST_F(SavedImageTest, SizeCalculationGivesTheImageLength) {
    Bytes b = saveState();
    char version[16] = {};
    version_getVersion(version);
    s->startSizeCalc(s);
    s->saveBytes(s, version, static_cast<Qzl_UInt32>(std::strlen(version) + 1));
    is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP);
    EXPECT_EQ(s->endSizeCalc(s), b.size());
}

TEST_F(SavedImageTest, RecallRestoresTheStateAndChecksTheImage) {
    Qzl_Float64 f = -12.5;
    is->safeWrite(is, IST_calc_rel_mag_watts, &f, 2, 10);
    Bytes b = saveState();
    Bytes fp = live(GROUP_nvramFPGroup);
    is->init(is, nullptr, ISV_BY_GROUP);

    char text[16] = {};
    s->startRecall(s, b.data());
    EXPECT_EQ(s->getNextLength(s), 9u);
    EXPECT_EQ(s->recallBytes(s, text), 9u);
    EXPECT_STREQ(text, "A2.01.02");
    EXPECT_EQ(is->regionRecall(is, REG_nvramRegion, s), hap_OK);
    EXPECT_EQ(s->endRecall(s), hap_OK);
    EXPECT_EQ(live(GROUP_nvramFPGroup), fp);

    b[b.size() - 1] ^= 0x40;  // damaged checksum word
    s->startRecall(s, b.data());
    s->recallBytes(s, text);
    is->regionRecall(is, REG_nvramRegion, s);
    EXPECT_EQ(s->endRecall(s), hap_fail);
}

}  // namespace
