// Keys whose availability depends on the sensor or the tables, and the
// timed pop-ups of the duty-cycle warning and a duplicate frequency.
#include "tests/src/fpanel/helpers_fixture.h"

namespace {

using Keys = FpanelHelpers;

// Without a frequency-dependent table a diode head has nothing for the key to work on, so the
// label is grey until the table is on. A kesto head of the T series needs no table, and with no
// sensor the key is grey.
TEST_F(Keys, TheFrequencyKeyNeedsATableForADiodeSensor) {
    struct Case {
        sensor_series_t series;
        sensor_type_t type;
        sensor_subtype_t subtype;
        bool cfTableOn;
        int colour;
    };
    const Case cases[] = {
        {QV622X, A_TYPE, STD, false, FP_LABEL_GREYED},
        {QV622X, A_TYPE, STD, true, FP_LABEL_NORMAL},
        {T_SERIES, KESTO, STD, false, FP_LABEL_NORMAL},
        {T_SERIES, SOLBAN, CFT, false, FP_LABEL_GREYED},   // a CFT head goes by the table whatever its series
        {NO_SENSOR, NOT_KNOWN, STD, false, FP_LABEL_GREYED},
    };
    Channel* a = channels[CHANNEL_A];
    for (const Case& c : cases) {
        // The type is changed in place on the channel's sensor, and each case sets the table flag
        // as well, so nothing carries over between cases.
        a->sensor->setType(a->sensor, c.series, c.type, c.subtype);
        writeBool(IST_sense_corr_cset_state, c.cfTableOn, CHANNEL_A);
        EXPECT_EQ(fpanel_labelColourFreqKey(a), c.colour) << c.series << " " << c.type << " " << c.cfTableOn;
    }
}

TEST_F(Keys, AFrequencyKeyWithATableOnButNoneSelectedDoesNothing) {
    Channel* a = channels[CHANNEL_A];
    a->sensor->setType(a->sensor, QV622X, A_TYPE, STD);
    writeBool(IST_sense_corr_cset_state, 1, CHANNEL_A);
    // 99 stands for a selection that names no table. The item is 16 bits wide, hence the direct
    // write.
    Qzl_UInt16 none = 99;
    is->safeWrite(is, IST_sense_corr_cset_sel, &none, CHANNEL_A, QZL_TYPE_U16);
    // A marker that is not channel A, so a key press that went on to select its channel would
    // show.
    fpWindows.currentChannel = 3;
    fpanel_freqKeyPressed(menuHandle, afHandle, a, nullptr, IST_sense_corr_gain1_mag, nullptr);
    EXPECT_EQ(fpWindows.currentChannel, 3) << "the key did nothing";
    // The colour follows the table's on state, not its selection, so the label looks normal
    // although the press has no effect.
    EXPECT_EQ(fpanel_labelColourFreqKey(a), FP_LABEL_NORMAL);
}

TEST_F(Keys, DutyCycleOnATxqHeadWarns) {
    writeBool(IST_sense_corr_dcycle_state, 1, CHANNEL_A);
    // Takes out what was queued before, so that the single entry expected below is the warning's
    // own.
    queue();
    dtyCycTSeriesChA();   // a kesto head
    EXPECT_EQ(takePopUpRequests(),
              (std::vector<std::string>{"popup 9 With duty cycle on \nChA accuracy may\nbe impaired using\nTXQ sensor",
                                        "clear"}));
    const std::vector<QueueEntry> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].text.find("ChA Dty Cyc may impair accuracy with TXQ sensor"), std::string::npos) << q[0].text;

    // Channel B is also T series, so it is the head's type, and not its series, that decides about
    // the warning.
    channels[CHANNEL_B]->sensor->setType(channels[CHANNEL_B]->sensor, T_SERIES, VIRNA, STD);
    writeBool(IST_sense_corr_dcycle_state, 1, CHANNEL_B);
    dtyCycTSeriesChB();
    EXPECT_TRUE(takePopUpRequests().empty()) << "not for a VIRNA head";
}

}  // namespace
