/*
 * Deletes and remakes the driver three times and checks that each new one, once initialised,
 * exchanges requests with the panel.
 */
#include "tests/src/fpanel/keyboard/panel_fixture.h"

TEST_F(PanelFixture, ADriverMadeAgainAfterItsDeleteTalksToThePanel) {
    EXPECT_EQ(drv->init(drv), FP_DRV_OK);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fpanelDrv_delete();
        drv = fpanelDrv_create();
        drv->initialise(drv, onEvent, 55);
        EXPECT_EQ(drv->init(drv), FP_DRV_OK);
        // Not 0, so the reply has to set it.
        uint8_t erased = 9;
        EXPECT_EQ(drv->secureErase(drv, &erased), FP_DRV_OK);
        EXPECT_EQ(erased, 0);
    }
}
