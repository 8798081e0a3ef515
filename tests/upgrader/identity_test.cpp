/*
 * Checks the path from an instrument's identification reply to the files meant for it. identify
 * turns the reply into a model, a family, an image prefix and a channel count flag, and image_file
 * builds a file name from that result and an image code. The motherboard's revision is read from a
 * separate reply.
 */
#include "upgrader/identity.h"

#include <gtest/gtest.h>


namespace {

struct IdentityCase {
    const char* reply;
    const char* model;  // null: not one of ours
    const char* family;
    const char* prefix;
    bool two_channels;
};

TEST(Identity, TheFirstMatchingPrefixDecides) {
    // The maker and model must stand at the very start in the same case: a leading space or a
    // small first letter is refused. What follows the model's digits does not matter, so K2203B
    // and a reply cut after K2204 both match, while K220 is too short. All K220x models share the
    // prefix K2204.
    const IdentityCase cases[] = {
        {"Corvane Technologies,K2202A,GB123,A2.01.03\n", "K2202", "K220x", "K2204", true},
        {"Corvane Technologies,K2201A,GB123,A2.01.03\n", "K2201", "K220x", "K2204", false},
        {"Corvane Technologies,K3302A,GB123,A2.01.03\n", "K3302", "K330x", "K3302", true},
        {"Corvane Technologies,K2204A,GB123,A2.01.03\n", "K2204", "K220x", "K2204", true},
        {"Corvane Technologies,K2203B,GB123,A2.01.03\n", "K2203", "K220x", "K2204", false},
        {"Corvane Technologies,K2204", "K2204", "K220x", "K2204", true},
        {"Corvane Technologies,K2205A,GB123,A2.01.03\n", nullptr, "", "", false},
        {"corvane Technologies,K2204A,GB123,A2.01.03\n", nullptr, "", "", false},
        {"Corvane Technologies,K220", nullptr, "", "", false},
        {" Corvane Technologies,K2204A", nullptr, "", "", false},
        {"", nullptr, "", "", false},
    };
    for (const auto& c : cases) {
        auto m = identify(c.reply);
        if (c.model == nullptr) {
            EXPECT_FALSE(m.has_value()) << c.reply;
        } else {
            // ASSERT leaves the test here, so the lines below do not read an empty optional.
            ASSERT_TRUE(m.has_value()) << c.reply;
            EXPECT_EQ(m->model, c.model);
            EXPECT_EQ(m->family, c.family);
            EXPECT_EQ(m->image_prefix, c.prefix);
            EXPECT_EQ(m->two_channels, c.two_channels);
        }
    }
}

TEST(Identity, ImageFilesOfSoloAndDuoMeters) {
    auto duo = *identify("Corvane Technologies,K2204A");
    auto solo = *identify("Corvane Technologies,K2203A");
    auto k3302 = *identify("Corvane Technologies,K3302A");
    // The main image's name joins the prefix with solo or duo, so a K2203 gets K2204solofw.bin.
    // The recovery image uses the prefix alone, and the last three codes give names without it.
    const std::tuple<ImageCode, const MeterIdentity*, const char*> cases[] = {
        {QVAP, &duo, "host/K2204duofw.bin"},       {QVAP, &solo, "host/K2204solofw.bin"},
        {QVAP, &k3302, "host/K3302duofw.bin"},     {HREC, &duo, "host/K2204RecoveryApp.bin"},
        {HREC, &k3302, "host/K3302RecoveryApp.bin"}, {HBRM, &solo, "host/vxWorksBootROM.bin"},
        {FPAP, &duo, "fpanel/FPanel.hex"},          {MBAP, &duo, "mb/MB.img"},
    };
    for (const auto& [code, meter, file] : cases) EXPECT_EQ(image_file(code, *meter), file);
}

TEST(Identity, MotherboardRevision) {
    // The revision runs from after "Firmware Revision," to the next comma or the end of the reply.
    // An empty field and a missing label both give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"\"Name,Motherboard Assembly,Part Number,K2203-60003,Firmware Revision,0105,Hardware Revision,1\"", "0105"},
        {"Firmware Revision,01", "01"},
        {"Firmware Revision,", ""},
        {"no revision here", ""},
    };
    for (const auto& [reply, revision] : cases) EXPECT_EQ(motherboard_revision(reply), revision) << reply;
}

}  // namespace
