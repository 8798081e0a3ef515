// The sensors.conf text of the USB host board.
#include <gtest/gtest.h>

#include "platform/usb/usb_host_board.h"

namespace {

TEST(SensorsConf, SectionsKeysAndValues) {
    const SensorsConf conf = sensorsConfParse(
        "# sensors\n"
        "head = usb\n"            // before any section: ignored
        "[C]\n"
        "  head =  usb  \r\n"
        "; a comment\n"
        "frequency = 1e9\n"
        "not a key\n"
        "[ D ]\n"
        "head=none\n"
        "[broken\n"
        "x = 1\n");
    ASSERT_EQ(conf.size(), 2u);
    EXPECT_EQ(conf.at("C").at("head"), "usb");
    EXPECT_EQ(conf.at("C").at("frequency"), "1e9");
    EXPECT_EQ(conf.at("C").size(), 2u);
    EXPECT_EQ(conf.at("D").at("head"), "none");
    EXPECT_EQ(conf.at("D").count("x"), 1u);   // "[broken" opens no section
    EXPECT_TRUE(sensorsConfParse("").empty());
}

}  // namespace
