// The trigger menu on the instrument's table: the acquisition keys of A and
// B greyed and inert while their channel free-runs against a sensor in the
// other mode that does not, or without a sensor.
#include "include/ist_safe_write.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"

namespace {

class TriggerMenu : public MenuChannels {
protected:
    void fit(int c, m_mode_t mode, acquisitionMode_t acquisition) {
        sensors[c].type = kDorritHead;
        sensors[c].mode = mode;
        IstSafeWriteEnum(IST_acquisitionMode, acquisition, c);
    }
};

// The colour of "Acqn A" and "Acqn B" (1 allowed, 9 greyed) for the
// sensors fitted, their modes and acquisitions.
TEST_F(TriggerMenu, AcquisitionKeysFollowTheOtherChannel) {
    const struct {
        bool a, b;
        m_mode_t modeA, modeB;
        acquisitionMode_t acqA, acqB;
        std::ptrdiff_t acqnA, acqnB;
    } cases[] = {
        {true, true, PEAK_MODE, CW_MODE, ACQ_FREE_RUN, ACQ_SINGLE_TRIG, 9, 1},
        {true, true, PEAK_MODE, CW_MODE, ACQ_SINGLE_TRIG, ACQ_FREE_RUN, 1, 9},
        {true, true, PEAK_MODE, CW_MODE, ACQ_FREE_RUN, ACQ_FREE_RUN, 1, 1},
        {true, true, PEAK_MODE, PEAK_MODE, ACQ_FREE_RUN, ACQ_CONT_TRIG, 1, 1},
        {true, true, CW_MODE, PEAK_MODE, ACQ_CONT_TRIG, ACQ_SINGLE_TRIG, 1, 1},
        {false, true, CW_MODE, PEAK_MODE, ACQ_SINGLE_TRIG, ACQ_FREE_RUN, 9, 1},
        {true, false, PEAK_MODE, CW_MODE, ACQ_FREE_RUN, ACQ_SINGLE_TRIG, 1, 9},
    };
    for (const auto& k : cases) {
        sensors[0].type = sensors[1].type = NO_SENSOR_ID;
        if (k.a) fit(0, k.modeA, k.acqA);
        if (k.b) fit(1, k.modeB, k.acqB);
        const int row = int(&k - cases);
        EXPECT_EQ(value(W_x_fp_execRet_0), k.acqnA) << row;
        EXPECT_EQ(value(W_y_fp_execRet_0), k.acqnB) << row;
    }
}

// The trigger key, then "Acqn A" and "Acqn B": the greyed key keeps the
// menu, the allowed one opens its acquisition menu.
TEST_F(TriggerMenu, AGreyedAcquisitionKeyKeepsTheMenu) {
    fit(0, PEAK_MODE, ACQ_FREE_RUN);
    fit(1, CW_MODE, ACQ_SINGLE_TRIG);
    press({70});
    ASSERT_EQ(top(), MENU_TriggerMenu);
    press({75});   // Acqn A
    EXPECT_EQ(top(), MENU_TriggerMenu);
    press({76});   // Acqn B
    EXPECT_EQ(top(), MENU_TrigAcquisitionChBMenu);

    sensors[0].type = sensors[1].type = NO_SENSOR_ID;
    press({70, 75});
    EXPECT_EQ(top(), MENU_TriggerMenu) << "no sensor on A";
}

}  // namespace
