/*
 * Checks how resource strings are read, completed and matched. parse_resource is strict and gives
 * a canonical spelling or nothing, while instrument_resource takes what a user types and turns a
 * bare address into a full resource. matches_expression is tested apart from both, on plain
 * strings.
 */
#include "upgrader/resource_string.h"

#include <gtest/gtest.h>

namespace {

struct ResourceCase {
    const char* text;
    const char* canonical;  // null: refused
};

TEST(ResourceString, ParsesTheFourKinds) {
    // A missing board number becomes 0, a missing LAN device inst0 and a missing USB interface 0.
    // Keywords come out in capitals, and USB ids in decimal: 0x2C7E is 11390. The rows just
    // outside the ranges are refused: GPIB address 31, ports 0 and 65536, USB id 65536 and USB
    // interface 256.
    const ResourceCase cases[] = {
        {"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET"},
        {"tcpip::meter.lan::5025::socket", "TCPIP0::meter.lan::5025::SOCKET"},
        {"TCPIP3::10.0.0.1::inst0::INSTR", "TCPIP3::10.0.0.1::inst0::INSTR"},
        {"TCPIP0::192.168.1.20::INSTR", "TCPIP0::192.168.1.20::inst0::INSTR"},
        {"TCPIP::host::gpib0,15::INSTR", "TCPIP0::host::gpib0,15::INSTR"},
        {"GPIB0::15::INSTR", "GPIB0::15::INSTR"},
        {"gpib2::0::instr", "GPIB2::0::INSTR"},
        {"GPIB0::31::INSTR", nullptr},
        {"GPIB0::15", nullptr},
        {"GPIB0::x::INSTR", nullptr},
        {"TCPIP0::host::0::SOCKET", nullptr},
        {"TCPIP0::host::65536::SOCKET", nullptr},
        {"TCPIP0::host::port::SOCKET", nullptr},
        {"TCPIP0::::INSTR", nullptr},
        {"TCPIP0::a b::INSTR", nullptr},
        {"ASRL1::INSTR", nullptr},
        {"USB0::1::2::3::INSTR", "USB0::1::2::3::0::INSTR"},
        {"usb::0x2C7E::0x6b22::MY48000123::0::instr", "USB0::11390::27426::MY48000123::0::INSTR"},
        {"USB1::11390::27426::MY48000123::INSTR", "USB1::11390::27426::MY48000123::0::INSTR"},
        {"USB0::65536::1::S::INSTR", nullptr},
        {"USB0::0x::1::S::INSTR", nullptr},
        {"USB0::1::2::::INSTR", nullptr},
        {"USB0::1::2::S::256::INSTR", nullptr},
        {"USB0::1::2::S", nullptr},
        {"192.168.1.20", nullptr},
    };
    for (const auto& c : cases) {
        auto r = parse_resource(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else {
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(r->canonical(), c.canonical);
        }
    }
}

TEST(ResourceString, ABareAddressIsAVxi11Instrument) {
    // Text that is already a resource comes back unchanged. A bare address gets no inst0 here;
    // that is added only by canonical().
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.20", "TCPIP0::192.168.1.20::INSTR"},
        {"meter.lan", "TCPIP0::meter.lan::INSTR"},
        {"GPIB0::13::INSTR", "GPIB0::13::INSTR"},
        {"TCPIP0::1.2.3.4::5025::SOCKET", "TCPIP0::1.2.3.4::5025::SOCKET"},
    };
    for (const auto& [typed, resource] : cases) EXPECT_EQ(instrument_resource(typed), resource) << typed;
}

TEST(ResourceString, MatchesSearchExpressions) {
    // Letter case is ignored, and "?*" needs at least one character, so "INSTR" alone does not
    // match "?*INSTR".
    struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"?*INSTR", "GPIB0::15::INSTR", true},
        {"?*INSTR", "TCPIP0::host::inst0::instr", true},
        {"?*INSTR", "TCPIP0::host::5025::SOCKET", false},
        {"?*INSTR", "INSTR", false},
        {"GPIB?*", "GPIB1::3::INSTR", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matches_expression(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

}  // namespace
