// Sensors plugged into and pulled from channels A and B: identification,
// the record and its family, the front/rear conflict, a change during the
// settling, and the duty-cycle warning.
#include "channel_fixture.h"
#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

class SensorConnectionTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        startTask(0);
        startTask(1);
    }
};

TEST_F(SensorConnectionTest, AKestoHeadIsConnectedAndSetUpInCw) {
    plug(0, "kesto");
    std::vector<std::string> t = change(0);
    for (auto& l : t) printf("%s\n", l.c_str());
    EXPECT_EQ(ab[0]->sensor->type.series, T_SERIES);
    EXPECT_EQ(ab[0]->sensor->type.type, KESTO);
    EXPECT_EQ(ab[0]->mode, CW_MODE);
    EXPECT_EQ(ab[0]->path->cwParams().chopPeriod, 78125u / 436u);
}

}  // namespace
