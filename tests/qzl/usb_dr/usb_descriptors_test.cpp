// The descriptor table built from the product record, and the string helpers.
#include <gtest/gtest.h>

#include <string>

#include "qzl/usb_dr/usb_descriptors.h"
#include "qzl/usb_dr/usb_utils.h"

namespace {

Usb_ProductSpecific product(const char* m, const char* p, const char* s, ConfigPoweredType power,
                            ConfigWakeupType wake, uint8_t maxPower = 50) {
    return {0x0200, 0x1A2B, 0x3C4D, 0x0102, m, p, s, power, wake, 1, maxPower, 0xFE, 0x03, 0x01, DMADirectionXmitHint, 0x0100, true, false, false, true, 0x0100, true, true, true, true, true, true, true};
}

TEST(UsbDescriptors, TableLayoutForTheStringsGiven) {
    std::string m(20, 'M'), p(13, 'P'), s(10, 'S');
    Usb_ProductSpecific rec = product(m.c_str(), p.c_str(), s.c_str(), ConfigSelfPowered, ConfigRemoteWakeup);
    ASSERT_EQ(generateDescriptors(nullptr, &rec), 216);
    EXPECT_EQ(usbDescriptorTableLength(), 216);
    const uint8_t* t = usbDescriptorTable();
    EXPECT_EQ(t[110], 42);   // string 1
    EXPECT_EQ(t[111], 3);
    struct At {
        int offset;
        std::vector<uint8_t> bytes;
    };
    const At expected[] = {
        {0, {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x2B, 0x1A, 0x4D, 0x3C, 0x02, 0x01, 1, 2, 3, 1}},
        {18, {10, 6, 0x00, 0x02, 0, 0, 0, 64, 1, 0}},
        {28, {9, 2, 39, 0, 1, 1, 0, 0xE0, 50}},
        {37, {9, 4, 0, 0, 3, 0xFE, 0x03, 0x01, 4}},
        {46, {7, 5, 0x02, 2, 0x00, 0x02, 0}},   // high speed: 512
        {53, {7, 5, 0x86, 2, 0x00, 0x02, 0}},
        {60, {7, 5, 0x88, 3, 0x02, 0x00, 1}},
        {85, {7, 5, 0x02, 2, 0x40, 0x00, 0}},   // full speed: 64
        {92, {7, 5, 0x86, 2, 0x40, 0x00, 0}},
        {99, {7, 5, 0x88, 3, 0x02, 0x00, 1}},
        {106, {4, 3, 0x09, 0x04}},
        {202, {14, 3, 't', 0, 'm', 0, 'c', 0, '4', 0, '8', 0, '8', 0}},
    };
    for (const At& a : expected)
        EXPECT_EQ(std::vector<uint8_t>(t + a.offset, t + a.offset + a.bytes.size()), a.bytes) << a.offset;
}

TEST(UsbDescriptors, AttributesAndRefusedRecords) {
    std::string s126(126, 'x'), s127(127, 'x'), s65(65, 'y'), s64(64, 'y'), s62(62, 'z');
    struct Case {
        const char* what;
        Usb_ProductSpecific rec;
        int length;         // 0: refused
        uint8_t attributes;
    };
    const Case cases[] = {
        {"self-powered with wake-up", product("a", "b", "c", ConfigSelfPowered, ConfigRemoteWakeup), 136, 0xE0},
        {"bus-powered", product("a", "b", "c", ConfigNotSelfPowered, ConfigNotRemoteWakeup), 136, 0x80},
        {"empty strings", product("", "", "", ConfigNotSelfPowered, ConfigNotRemoteWakeup), 130, 0x80},
        {"126 characters", product(s126.c_str(), "b", "c", ConfigSelfPowered, ConfigNotRemoteWakeup), 386, 0xC0},
        {"127 characters", product(s127.c_str(), "b", "c", ConfigSelfPowered, ConfigNotRemoteWakeup), 0, 0},
        {"512 bytes", product(s65.c_str(), s64.c_str(), s62.c_str(), ConfigSelfPowered, ConfigNotRemoteWakeup), 512,
         0xC0},
        {"514 bytes", product(s65.c_str(), s65.c_str(), s62.c_str(), ConfigSelfPowered, ConfigNotRemoteWakeup), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generateDescriptors(nullptr, &c.rec), c.length) << c.what;
        if (c.length) {
            EXPECT_EQ(usbDescriptorTable()[35], c.attributes) << c.what;
        }
        if (c.length == 130) {
            EXPECT_EQ(std::vector<uint8_t>(usbDescriptorTable() + 110, usbDescriptorTable() + 112),
                      (std::vector<uint8_t>{2, 3}))
                << c.what;
        }
    }
}

TEST(UsbDescriptors, BuildersRefuseWhatTheyCannotDescribe) {
    Usb_ProductSpecific rec = product("a", "b", "c", ConfigNotSelfPowered, ConfigNotRemoteWakeup);
    uint8_t d[32];
    EXPECT_EQ(buildDeviceDescriptor(d, &rec, 1, 0, 3), UsbdrStatusFailed);
    EXPECT_EQ(buildOtherSpeedDescriptor(d, 39, 1, 1, 0, ConfigNotSelfPowered, ConfigNotRemoteWakeup, 0),
              UsbdrStatusFailed);
    EXPECT_EQ(buildOtherSpeedDescriptor(d, 39, 1, 1, 0, ConfigSelfPowered, ConfigRemoteWakeup, 0), UsbdrStatusSuccess);
    EXPECT_EQ(d[1], 7);
    EXPECT_EQ(d[7], 0xE0);
    const uint8_t u[6] = {'a', 0, 'b', 0, 'c', 0};
    char s[8] = "xxxxxxx";
    unicode2s(s, u, 6);
    EXPECT_STREQ(s, "abc");
    uint8_t w[4];
    uint32_t n = 0;
    s2unicode(w, sizeof w, "abc", &n);   // bounded by the room given
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(min3(7, 3, 5), 3u);
}

}  // namespace
