// The remote interfaces' addressing check boxes between the instrument state
// and the LAN manager's stored network flags: opening loads the stored DHCP
// and Auto-IP settings without writing anything back, and a remote command
// that changes a box stores it, with the rules that tie Auto-IP to DHCP.
#include <gtest/gtest.h>

#include "tests/src/display/sorrelScreens/remote_interfaces_fixture.h"

namespace {

// Opening takes the stored DHCP and Auto-IP settings into the state; the
// DHCP box set on does not store Auto-IP on (nothing is written back), only
// NetBIOS and dynamic DNS are switched on.
TEST_F(RemoteInterfacesParams, OpeningLoadsTheStoredChoicesWithoutWritingThemBack) {
    struct Case {
        unsigned char stored;
        const char* dhcp;
        const char* autoIp;
    };
    for (const Case& c : {Case{DHCP, "1", "0"}, Case{AUTO_IP, "0", "1"}, Case{STATIC, "0", "0"}}) {
        SCOPED_TRACE(int(c.stored));
        openOver(c.stored);
        EXPECT_EQ(ask("SYST:COMM:LAN:DHCP?"), c.dhcp);
        EXPECT_EQ(ask("SYST:COMM:LAN:AIP?"), c.autoIp);
        EXPECT_EQ(storedFlags(), c.stored | NETBIOS | DYNAMIC_DNS);
        params.reset();
        delete lanManager;
        lanManager = nullptr;
    }
}

struct CommandCase {
    const char* name;
    unsigned char stored;   // before the collection opens
    const char* command;
    unsigned char after;    // stored after the command
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.command; }

class RemoteInterfacesCommands : public RemoteInterfacesParams,
                                 public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RemoteInterfacesCommands, ACommandStoresItsBox) {
    const CommandCase& c = GetParam();
    openOver(c.stored);
    ASSERT_EQ(ask(std::string(c.command) + ";:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(int(storedFlags()), int(c.after));
}

constexpr unsigned char KEPT = MEDIA_SENSE | KEEP_ALIVE;
INSTANTIATE_TEST_SUITE_P(
    Boxes, RemoteInterfacesCommands,
    ::testing::Values(
        CommandCase{"DhcpOff", FACTORY, "SYST:COMM:LAN:DHCP OFF", FACTORY & ~DHCP},
        CommandCase{"DhcpOnAlsoAutoIp", KEPT, "SYST:COMM:LAN:DHCP ON", KEPT | DHCP | AUTO_IP | NETBIOS | DYNAMIC_DNS},
        CommandCase{"AutoIpStaysWithDhcp", FACTORY, "SYST:COMM:LAN:AIP OFF", FACTORY},
        CommandCase{"AutoIpOffWithoutDhcp", FACTORY & ~DHCP, "SYST:COMM:LAN:AIP OFF", FACTORY & ~(DHCP | AUTO_IP)},
        CommandCase{"ManualOff", FACTORY | STATIC, "SYST:COMM:LAN:MANUAL OFF", FACTORY}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
