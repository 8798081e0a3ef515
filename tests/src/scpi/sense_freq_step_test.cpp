// Frequency stepping of channels A and B through a connection, and the
// refusals that leave the stored values as they were.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

class FreqStep : public ChannelsAB {
protected:
    // The one error queued: -221 with `text` in its detail.
    void expectConflict(const std::string& text) {
        const std::vector<QueueEntry> q = queue();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].number, -221);
        EXPECT_NE(q[0].text.find(text), std::string::npos) << q[0].text;
    }
    void externalTriggers(channel_t c) {
        writeEnum(IST_trig_source, EXTernal, c);
        writeEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, c);
    }
};

TEST_F(FreqStep, StepsSpreadBetweenStartAndStop) {
    externalTriggers(CHANNEL_A);
    for (const char* m : {"SENS1:FREQ:STAR 1 GHZ", "SENS1:FREQ:STOP 2 GHZ", "SENS1:FREQ:STEP 11"}) {
        ask(m);
        EXPECT_EQ(errors(), std::vector<int>{}) << m;
    }
    auto* a = static_cast<ChannelAB*>(channels[CHANNEL_A]);
    EXPECT_DOUBLE_EQ(a->freqData.stepSizeHz, 100e6);
    EXPECT_EQ(a->measBuffCount, 11);
    EXPECT_EQ(a->trigData.fmode_trig_count, 11);
    EXPECT_EQ(istReadU16(IST_trig_count, CHANNEL_A), 11);
    EXPECT_EQ(istReadI32(IST_sense_buff_count, CHANNEL_A), 11);
    EXPECT_DOUBLE_EQ(a->currFreq, 1e9);
    EXPECT_EQ(ask("SENS1:FREQ:STEP?"), "+11");

    ask("SENS1:FREQ:STAR 1.2000005 GHZ");  // cut to whole kHz; the steps spread anew
    EXPECT_DOUBLE_EQ(istReadF64(IST_sweep_freq_start, CHANNEL_A), 1.2e9);
    EXPECT_DOUBLE_EQ(a->freqData.stepSizeHz, 80e6);
    EXPECT_DOUBLE_EQ(a->currFreq, 1.2e9);

    ask("SENS1:FREQ:STEP 1");
    EXPECT_EQ(a->measBuffCount, 1);
    EXPECT_EQ(istReadU16(IST_trig_count, CHANNEL_A), 1);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(FreqStep, RefusedValuesDoNotStay) {
    ask("SENS1:FREQ:STEP 5");  // internal triggering
    expectConflict("Invalid acquisition mode.");
    externalTriggers(CHANNEL_B);
    peak(CHANNEL_B);
    ask("SENS2:FREQ:STEP 5");
    expectConflict("Invalid sensor mode.");
    EXPECT_EQ(ask("SENS1:FREQ:STEP?"), "+0");
    EXPECT_EQ(ask("SENS2:FREQ:STEP?"), "+0");

    ask("SENS1:FREQ:STAR 2 GHZ");
    channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, QV622X, NOT_KNOWN, STD);
    ask("SENS1:FREQ:STAR 3 GHZ");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    EXPECT_DOUBLE_EQ(istReadF64(IST_sweep_freq_start, CHANNEL_A), 2e9);
    ask("SENS1:TEMP?");  // a kesto head has no thermistor to read
    EXPECT_EQ(errors(), std::vector<int>{-241});
}

}  // namespace
