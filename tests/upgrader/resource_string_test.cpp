#include "upgrader/resource_string.h"

#include <gtest/gtest.h>

namespace {

struct ResourceCase {
    const char* text;
    const char* canonical;  // null: refused
};

TEST(ResourceString, ParsesTheThreeKinds) {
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
        {"USB0::1::2::3::INSTR", nullptr},
        {"192.168.1.20", nullptr},
    };
    for (const auto& c : cases) {
        auto r = parse_resource(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(r->canonical(), c.canonical);
        }
    }
}

TEST(ResourceString, ABareAddressIsAVxi11Instrument) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.20", "TCPIP0::192.168.1.20::INSTR"},
        {"meter.lan", "TCPIP0::meter.lan::INSTR"},
        {"GPIB0::13::INSTR", "GPIB0::13::INSTR"},
        {"TCPIP0::1.2.3.4::5025::SOCKET", "TCPIP0::1.2.3.4::5025::SOCKET"},
    };
    for (const auto& [typed, resource] : cases) EXPECT_EQ(instrument_resource(typed), resource) << typed;
}

TEST(ResourceString, MatchesSearchExpressions) {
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
