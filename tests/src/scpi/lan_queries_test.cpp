// SYSTem:COMMunicate:LAN answers: dotted quads without leading zeros, zero
// addresses and empty names before the LAN runs, long names kept whole.
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/lan/lan_manager.h"
#include "src/scpi/lan_queries.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/scoped_global.h"

namespace {

// While this is empty, hostExists() reports false. The fixture does not reset it, so a test that
// depends on its value sets or clears it first.
std::string hostName;
// Serves two slots of the table below, so setting it changes the current address and the current
// gateway together.
uint32_t current = 0;

uint32_t nvAddress() { return 0xC0A80001u; }  // 192.168.0.1
uint32_t curAddress() { return current; }
uint32_t mask() { return 0xFFFFFF00u; }
void mac(char* text, size_t size) { std::snprintf(text, size, "02:1a:2b:3c:4d:5e"); }
bool hostExists() { return !hostName.empty(); }
void host(char* text, size_t size) { std::snprintf(text, size, "%s", hostName.c_str()); }
// The temporary string lives until snprintf returns. The name needs 256 bytes with its terminator,
// and a smaller buffer would cut it short.
void domain(char* text, size_t size) { std::snprintf(text, size, "%s", std::string(255, 'd').c_str()); }
int restarts = 0;
// Returning false stands for a refused restart. The counter shows that the call was made even
// though the query layer still reports success.
bool restart() { ++restarts; return false; }

// The entries are matched by position, and several slots share a function, so the compiler would
// not notice two of them swapped.
const LanQuerySource running = {nvAddress, mask, mask, curAddress, mask, curAddress, mac,
                                hostExists, host, domain, restart};

// Calls a query stub directly, without a connection, and copies the answer out at once. A null
// string comes back as "<null>", so it cannot pass for an empty name.
std::string ask(Qzl_Happening (*stub)(Is_Handle, void**, const Se_Fop*, Se_Parm**)) {
    Se_FopN<1> f{};
    Se_Parm answer{};
    Se_Parm* out[1] = {&answer};
    EXPECT_EQ(stub(nullptr, nullptr, f.fop(), out), hap_OK);
    return answer.string.value ? answer.string.value : "<null>";
}

class LanQueries : public ::testing::Test {
protected:
    // BeforeTheLanRuns needs the source that was in place at the start, so an assignment in one
    // test must not outlast it.
    ScopedGlobal<const LanQuerySource*> source_{lanQuerySource};  // the LAN manager's
};

TEST_F(LanQueries, BeforeTheLanRunsAddressesAreZeroAndNamesEmpty) {
    ASSERT_EQ(lanManager, nullptr);
    EXPECT_EQ(ask(W_syst_comms_cur_ipaddress_q), "0.0.0.0");
    EXPECT_EQ(ask(W_syst_comms_ipaddress_q), "0.0.0.0");
    EXPECT_EQ(ask(W_syst_comms_cur_host_name_q), "");
    EXPECT_EQ(ask(W_syst_comms_cur_domain_name_q), "");
    EXPECT_EQ(ask(W_syst_comms_lan_mac_address_q), "");
    Se_FopN<1> f{};
    EXPECT_EQ(W_syst_comms_lan_restart(nullptr, nullptr, f.fop(), nullptr), hap_OK);
    // Having no source at all must give the same answers as a source whose LAN manager does not
    // exist yet.
    lanQuerySource = nullptr;
    EXPECT_EQ(ask(W_syst_comms_cur_gateway_q), "0.0.0.0");
    EXPECT_EQ(ask(W_syst_comms_cur_host_name_q), "");
}

TEST_F(LanQueries, RunningLanAnswersWithoutLeadingZeros) {
    lanQuerySource = &running;
    current = 0x0A000501u;
    EXPECT_EQ(ask(W_syst_comms_cur_ipaddress_q), "10.0.5.1");
    EXPECT_EQ(ask(W_syst_comms_ipaddress_q), "192.168.0.1");
    EXPECT_EQ(ask(W_syst_comms_subnetmask_q), "255.255.255.0");
    EXPECT_EQ(ask(W_syst_comms_lan_mac_address_q), "02:1a:2b:3c:4d:5e");
    current = 0xFFFFFFFFu;
    EXPECT_EQ(ask(W_syst_comms_cur_gateway_q), "255.255.255.255");
    restarts = 0;
    Se_FopN<1> f{};
    EXPECT_EQ(W_syst_comms_lan_restart(nullptr, nullptr, f.fop(), nullptr), hap_OK);  // refused: still success
    EXPECT_EQ(restarts, 1);
}

TEST_F(LanQueries, LongNamesAreAnsweredWhole) {
    lanQuerySource = &running;
    hostName.clear();
    EXPECT_EQ(ask(W_syst_comms_cur_host_name_q), "");
    hostName = std::string(127, 'h');
    EXPECT_EQ(ask(W_syst_comms_cur_host_name_q), hostName);
    EXPECT_EQ(ask(W_syst_comms_cur_domain_name_q), std::string(255, 'd'));
}

TEST_F(LanQueries, EachConnectionKeepsItsOwnAnswer) {
    lanQuerySource = &running;
    current = 0x01020304u;
    Se_FopN<1> f{};
    Se_Parm mine{};
    Se_Parm* out[1] = {&mine};
    W_syst_comms_cur_ipaddress_q(nullptr, nullptr, f.fop(), out);
    std::thread other([] {
        current = 0x0A0B0C0Du;
        EXPECT_EQ(ask(W_syst_comms_cur_ipaddress_q), "10.11.12.13");
    });
    other.join();
    EXPECT_STREQ(mine.string.value, "1.2.3.4");
}

}  // namespace
