// The GPIB remote interface on the framework: queries answer over the bus,
// and the address the system commands set moves the meter there.
#include <gtest/gtest.h>

#include "tests/support/gpib_instrument.h"

namespace {

class GpibRemote : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(inst.ok); }
    GpibInstrument& inst = GpibInstrument::get();
    GpibController bus;
};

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
