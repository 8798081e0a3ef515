// The remote interfaces' addressing check boxes between the instrument state
// and the LAN manager's stored network flags: opening loads the stored DHCP
// and Auto-IP settings without writing anything back, and a remote command
// that changes a box stores it, with the rules that tie Auto-IP to DHCP.
#include <gtest/gtest.h>

#include <memory>

#include "src/display/sorrelScreens/system_remote_interfaces_params.h"
#include "src/lan/lan_manager.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/support/lan_board.h"

namespace {

// The stored network flag bits.
constexpr unsigned char AUTO_IP = 0x01, NETBIOS = 0x02, MEDIA_SENSE = 0x04, KEEP_ALIVE = 0x08,
                        DYNAMIC_DNS = 0x10, DHCP = 0x40, STATIC = 0x80;
constexpr unsigned char FACTORY = 0x5f;

class RemoteInterfacesParams : public SorrelFramework {
protected:
    // The in-memory network the LAN manager starts on.
    void installBoards() override {
        bootParamsReset();
        netStartReset();
        net = new MemoryNetStack;
        netStackSet(net);
    }
    void TearDown() override {
        params.reset();
        SorrelFramework::TearDown();
        delete lanManager;   // its task went with the kernel
        lanManager = nullptr;
        lanBoardDown(net);
    }

    // The LAN manager and the collection, opened over the stored flags.
    void openOver(unsigned char stored) {
        storeNetworkFlags(stored);
        lanManager = new LanManager;
        params = std::make_unique<SystemRemoteInterfacesParameters>(handles);
        params->open();
    }
    static unsigned char storedFlags() {
        char flags[2] = {};   // the read ends what it read with a NUL
        sysNvRamGet(flags, 1, NV_NETWORK_FLAGS);
        return static_cast<unsigned char>(flags[0]);
    }

    MemoryNetStack* net = nullptr;
    std::unique_ptr<SystemRemoteInterfacesParameters> params;
};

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
