// The channel limits, the buffer count and the offset-table unit of
// channels A and B through a connection.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "tests/support/call_trace.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/sorrel_displays_record.h"

namespace {

class SenseLimits : public ChannelsAB {
protected:
    void expectConflict(const std::string& text) {
        const std::vector<QueueEntry> q = queue();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].number, -221);
        EXPECT_NE(q[0].text.find(text), std::string::npos) << q[0].text;
    }
};

TEST_F(SenseLimits, LimitsStayApartAndExcludeTheWindowLimits) {
    ask("SENS1:XLIM:UPP 30");  // dBm: 1 W
    ask("SENS1:XLIM:LOW 33.0103");  // 2 W
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_NEAR(istReadF64(IST_sense_lim_upp_data, CHANNEL_A), 2.00046, 1e-4);
    ask("SENS2:XLIM:LOW -30");  // 1 uW
    ask("SENS2:XLIM:UPP -60");  // 1 nW: the lower limit moves below it
    EXPECT_NEAR(istReadF64(IST_sense_lim_low_data, CHANNEL_B), 1e-9 / 1.00023028502, 1e-15);

    IstSafeWriteBool(IST_calc_lim_state, 1, UPPER_WINDOW);
    ask("SENS1:XLIM:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(istReadBool(IST_calc_lim_state, UPPER_WINDOW), 0);

    fast(CHANNEL_B);
    ask("SENS2:XLIM:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_EQ(istReadBool(IST_sense_lim_state, CHANNEL_B), 0);
}

TEST_F(SenseLimits, BufferCountNeedsExternallyTriggeredCw) {
    peak(CHANNEL_A);
    ask("SENS1:BUFF:COUN 8");
    expectConflict("Invalid sensor mode.");
    EXPECT_EQ(ask("SENS1:BUFF:COUN?"), "+1");
    channels[CHANNEL_A]->mode = CW_MODE;
    ask("SENS1:BUFF:COUN 8");
    expectConflict("Invalid acquisition mode.");
    writeEnum(IST_trig_source, EXTernal, CHANNEL_A);
    writeEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_A);
    ask("SENS1:BUFF:COUN 8");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("SENS1:BUFF:COUN?"), "+8");
    EXPECT_EQ(istReadU16(IST_trig_count, CHANNEL_A), 8);
    EXPECT_EQ(static_cast<ChannelAB*>(channels[CHANNEL_A])->measBuffCount, 8);
}

// The offsets screen shows the unit: a change brings it in step, a refused
// one leaves it.
TEST_F(SenseLimits, OffsetUnitIsOneForTheInstrument) {
    SorrelDisplaysRecord screens;
    ScopedGlobal<SorrelDisplays*> screensMade{sorrelDisplays, &screens};
    callTrace_take();
    ask("SENS2:CORR:FDOF:UNIT DB");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("SENS1:CORR:GAIN4:UNIT?"), "DB");
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{"synchronizeOffsetWindow"});
    channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, NO_SENSOR, NOT_KNOWN, STD);
    ask("SENS1:CORR:FDOF:UNIT PCT");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_EQ(ask("SENS2:CORR:FDOF:UNIT?"), "DB");
    EXPECT_EQ(callTrace_take(), std::vector<std::string>{});
}

}  // namespace
