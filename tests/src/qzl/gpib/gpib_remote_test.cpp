// The GPIB remote interface on the framework: the remote state the display
// and front panel ask for follows REN and go-to-local, queries answer over
// the bus, and the address the system commands set moves the meter there.
#include <gtest/gtest.h>

#include "tests/support/gpib_instrument.h"

namespace {

class GpibRemote : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(inst.ok); }
    GpibInstrument& inst = GpibInstrument::get();
    GpibController bus;
    // The remote state once the meter has served the change: its interrupt
    // waits while the parser's task has the chip masked.  The bound only
    // stops a broken test.
    bool settlesAt(bool remote) {
        for (int tick = 0; tick < 500; ++tick) {
            if (inst.control->isRemote() == remote) return true;
            taskDelay(1);
        }
        return false;
    }
};

TEST_F(GpibRemote, RemoteFollowsRenAndGoToLocal) {
    const int a = inst.gpibAddress;
    // Each way back to local: the controller's GTL, the front panel's
    // return to local, REN going false.
    struct Case {
        const char* name;
        void (*toLocal)(GpibRemote* t, int address);
    } cases[] = {
        {"GTL", [](GpibRemote* t, int address) { ASSERT_TRUE(t->bus.gtl(address)); }},
        {"local key", [](GpibRemote* t, int) { t->inst.control->returnToLocal(); }},
        {"REN false", [](GpibRemote* t, int) { t->bus.ren(false); }},
    };
    for (const Case& c : cases) {
        bus.ren(true);
        ASSERT_TRUE(bus.write(a, "*CLS")) << bus.error();
        EXPECT_TRUE(settlesAt(true)) << c.name;
        c.toLocal(this, a);
        EXPECT_TRUE(settlesAt(false)) << c.name;
    }
    bus.ren(false);
}

TEST_F(GpibRemote, QueriesAnswerWithEnd) {
    ASSERT_TRUE(bus.write(inst.gpibAddress, "*CLS;*ESE 4;*ESE?"));
    GpibRead r = bus.read(inst.gpibAddress, 100, 10000);
    EXPECT_EQ(r.data, "+4\n");
    EXPECT_EQ(r.end, GpibEnd::End);
}

TEST_F(GpibRemote, TheSetAddressMovesTheMeter) {
    const int before = inst.gpibAddress;
    ASSERT_TRUE(inst.control->SetGpibAddress(9));
    EXPECT_EQ(bus.listeners(), std::vector<int>{9});
    Qzl_Int32 address = 0;
    ASSERT_TRUE(inst.control->GetGpibAddress(&address));
    EXPECT_EQ(address, 9);
    uint8_t stored = 0;
    remote_hostAssembly()->ReadGPIBAddress(&stored);
    EXPECT_EQ(stored, 9);
    ASSERT_TRUE(inst.control->SetGpibAddress(before));
    EXPECT_EQ(bus.listeners(), std::vector<int>{before});
}

}  // namespace
