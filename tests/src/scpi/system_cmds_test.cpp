// SYSTem commands: LAN address texts, key codes, interface and state.
#include <string>

#include "src/scpi/system_cmds.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

using SystemCommands = Connection;

// Fields are read as decimal, so the leading zero in 010 gives 10 and not octal 8. A field over
// 255, one of four digits, an empty one, a sign or a trailing blank makes the whole text fail.
TEST(QuadAddress, DottedNotation) {
    struct Case {
        const char* text;
        bool ok;
        Qzl_Int32 octets[4];
    } cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}}, {"010.1.1.1", true, {10, 1, 1, 1}},
        {"1.1.1.1", true, {1, 1, 1, 1}},           {"255.255.255.255", true, {255, 255, 255, 255}},
        {"256.1.1.1", false, {}},                  {"1.1.1", false, {}},
        {"192.168.1", false, {}},                  {"1.2.3.4.5", false, {}},
        {"1..2.3.4", false, {}},                   {"+1.2.3.4", false, {}},
        {"1.2.3.4 ", false, {}},                   {"1234.1.1.1", false, {}},
        {"1.2.3.", false, {}},                     {"", false, {}},
    };
    for (const Case& c : cases) {
        Qzl_Int32 o[4] = {};
        // The octets are compared only after success, so callers can't count on their contents
        // after a refusal.
        Qzl_Happening hap = StringToQuadAddress(c.text, &o[0], &o[1], &o[2], &o[3]);
        EXPECT_EQ(hap == hap_OK, c.ok) << c.text;
        if (c.ok) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], c.octets[i]) << c.text;
        }
    }
}

TEST_F(SystemCommands, LanAddressIsStoredOnlyWhenWellFormed) {
    ask("SYST:COMM:LAN:ADDR \"010.1.2.3\"");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(readI32(IST_pavo_SystemHardkey_comms_lanIP1Address), 10);
    EXPECT_EQ(readI32(IST_pavo_SystemHardkey_comms_lanIP4Address), 3);
    for (const char* bad : {"256.1.1.1", "1.1.1", "1.2.3.4.5"}) {
        ask(std::string("SYST:COMM:LAN:ADDR \"") + bad + "\"");
        EXPECT_EQ(errors(), std::vector<int>{-232}) << bad;
        // Still 10 from the first command. The first field of 1.1.1 is valid by itself, so storing
        // octets while parsing would leave 1 here.
        EXPECT_EQ(readI32(IST_pavo_SystemHardkey_comms_lanIP1Address), 10) << bad;
    }
    // After the semicolon DGAT is taken at the level of the header before it, as
    // SYST:COMM:LAN:DGAT.
    ask("SYST:COMM:LAN:SMAS \"255.255.0.0\";DGAT \"10.1.0.254\"");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(readI32(IST_pavo_SystemHardkey_comms_subnetMaskIP2Address), 255);
    // Octets 2 and 3 differ in this mask (255 and 0), so a mix-up of neighbouring items would
    // show.
    EXPECT_EQ(readI32(IST_pavo_SystemHardkey_comms_subnetMaskIP3Address), 0);
    EXPECT_EQ(readI32(IST_pavo_SystemHardkey_comms_defaultGatewayIP4Address), 254);
}

TEST_F(SystemCommands, KeyCodesOutsideTheKeyboardAreRefused) {
    for (int code : {64, 99, 0}) {
        ask("SYST:KEY " + std::to_string(code));
        EXPECT_EQ(errors(), std::vector<int>{-222}) << code;
    }
}

TEST_F(SystemCommands, OnlyGpibIsARemoteInterface) {
    EXPECT_EQ(remote_interface_select(INTERFACE_USB), hap_illegalParmValue);
    EXPECT_EQ(remote_interface_select(INTERFACE_QVIB), hap_OK);
    Qzl_GenericEnum v = -1;
    is->safeRead(is, IST_remote_interface, &v, 0, QZL_TYPE_ENUM);
    // The interface accepted as INTERFACE_QVIB is expected to read back as INTERFACE_GPIB.
    EXPECT_EQ(v, INTERFACE_GPIB);
}

TEST_F(SystemCommands, FrontPanelStateFollowsRemoteLocalAndLockOut) {
    auto state = [&] {
        // The start value -1 keeps a read that stores nothing from passing as a state.
        Qzl_GenericEnum v = -1;
        is->safeRead(is, IST_fp_state, &v, 0, QZL_TYPE_ENUM);
        return v;
    };
    EXPECT_EQ(remote_serial(is), hap_OK);
    EXPECT_EQ(state(), REMOTE);
    EXPECT_EQ(lock_serial(is), hap_OK);
    EXPECT_EQ(state(), RWLOCK);
    // One call leads from lock-out straight to local, with no step back through REMOTE.
    EXPECT_EQ(local_serial(is), hap_OK);
    EXPECT_EQ(state(), FP_LOCAL);
}

TEST_F(SystemCommands, VersionAndHeaderHelp) {
    Qzl_Block b{};
    syst_version(&b);
    // The length comes from count, so the text needs no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.blockPtr), size_t(b.count)), "1996.0");
    EXPECT_EQ(syst_helpHeaders(&b), hap_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.blockPtr), size_t(b.count)), "DIAG*, DIAGNOSTIC*");
}

TEST_F(SystemCommands, PresetOtherThanDefaultNeedsAPeakSensor) {
    // The handler queues the real error with its own text, and the dummy return value stands for
    // it. Exactly one entry must result, here in the global queue because no connection made the
    // call.
    EXPECT_EQ(syst_preset(SE_DATA_ENUM, 3), HAP_DUMMY_HAPPENING);
    std::vector<QueueEntry> q = queue(qzlManager->GetGlobalHrScpiHandle());
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].number, -241);
    EXPECT_NE(q[0].text.find("T4120 series sensor required"), std::string::npos);
    // The same number 3 is accepted with SE_DATA_DEFAULT, so the sensor is needed for the
    // enumerated presets only.
    EXPECT_EQ(syst_preset(SE_DATA_DEFAULT, 3), hap_OK);
}

TEST_F(SystemCommands, ControlPortOnlyOnARawSocket) {
    Qzl_Int32 port = -1;
    // The type is set directly on the stream, and the query is refused on it before a port is
    // reported.
    stream.connectionType = 3;  // telnet
    EXPECT_EQ(syst_comm_tcp_cont_q(parser, &port), hap_fail);
    stream.connectionType = 2;  // raw socket
    stream.controlPort = 5001;
    EXPECT_EQ(syst_comm_tcp_cont_q(parser, &port), hap_OK);
    EXPECT_EQ(port, 5001);
}

}  // namespace
