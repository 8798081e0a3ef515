// The zero and calibration menus on the instrument's table: the colours
// that grey the keys of channels without a (switchable) sensor, the
// automatic zero of A reached by its keys and read back over the command
// set.  The channels are stand-ins with a sensor record
// whose tasks count the mode-change events they receive.
#include <deque>
#include <initializer_list>

#include "qzl/drivers/stream.h"
#include "qzl/fpanel/fp2.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

struct KeyStream {
    STREAM stream;
    std::deque<LEX_CHAR> codes;
};
LEX_CHAR nextCode(STREAM* s) {
    auto* k = reinterpret_cast<KeyStream*>(s);
    if (k->codes.empty()) return -1;
    const LEX_CHAR c = k->codes.front();
    k->codes.pop_front();
    return c;
}

class EventChannel : public Channel {
public:
    explicit EventChannel(channel_t c) : Channel(c) {}
    void resetInstanceVars(bool) override {}
    void dataValidChange(uint8_t) override {}
    int channel_process() override { return 0; }
    void channel_ev_receive(uint32_t, int, uint32_t*) override {}
    int modeChanges = 0;
};

int eventTask(long arg, long, long, long, long, long, long, long, long, long) {
    auto* c = reinterpret_cast<EventChannel*>(arg);
    for (;;) {
        uint32_t got = 0;
        eventReceive(MODE_CHANGE_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
        ++c->modeChanges;
    }
}

constexpr sensor_t kDorrit = {T_SERIES, DORRIT, STD, 5};
constexpr sensor_t kKesto = {T_SERIES, KESTO, STD, 0};
constexpr sensor_t kUsb = {Y_SERIES, NOT_KNOWN, STD, 0};

class ZeroCalMenus : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        for (int c = 0; c < 4; ++c) {
            chans[c] = new EventChannel(channel_t(c));
            sensors[c].type = NO_SENSOR_ID;
            chans[c]->sensor = &sensors[c];
            chans[c]->pid = taskSpawn("CHX", 125, 0, 8000, eventTask, reinterpret_cast<long>(chans[c]));
            channels[c] = chans[c];
        }
        kernelRunUntilIdle();
    }
    void TearDown() override {
        for (Channel*& c : channels) c = nullptr;
        Connection::TearDown();
        for (EventChannel* c : chans) delete c;
    }
    void press(std::initializer_list<LEX_CHAR> codes) {
        KeyStream k{{nextCode, nullptr}, codes};
        EXPECT_EQ(fp2Handle->parseInput(fp2Handle, &k.stream), hap_EOF);
        kernelRunUntilIdle();
    }
    using RetBody = void (*)(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t*, void*, void*, void*);
    static std::ptrdiff_t value(RetBody body) {
        std::ptrdiff_t r = 0;
        body(nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr);
        return r;
    }

    sensor sensors[4] = {};
    EventChannel* chans[4] = {};
};

// Each colour body, normal (1) or greyed (9), for the sensors fitted.
TEST_F(ZeroCalMenus, ColoursFollowTheSensorsFitted) {
    const struct {
        sensor_t a, b, c, d;
        std::ptrdiff_t zeroA, zeroB, zeroBoth, autoA, autoB, zeroAll, zcC, zcD, autoC, autoD, typeC;
    } cases[] = {
        {NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0},
        {kDorrit, NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, 1, 9, 9, 1, 9, 1, 9, 9, 9, 9, 0},
        {kKesto, kDorrit, NO_SENSOR_ID, NO_SENSOR_ID, 1, 1, 1, 9, 1, 1, 9, 9, 9, 9, 0},
        {NO_SENSOR_ID, NO_SENSOR_ID, kUsb, NO_SENSOR_ID, 9, 9, 9, 9, 9, 1, 1, 9, 1, 9, 1},
        {NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, kUsb, 9, 9, 9, 9, 9, 1, 9, 1, 9, 1, 0},
    };
    for (const auto& k : cases) {
        sensors[0].type = k.a;
        sensors[1].type = k.b;
        sensors[2].type = k.c;
        sensors[3].type = k.d;
        const int row = int(&k - cases);
        EXPECT_EQ(value(W_D_fp_execRet_0), k.zeroA) << row;
        EXPECT_EQ(value(W_E_fp_execRet_0), k.zeroB) << row;
        EXPECT_EQ(value(W_F_fp_execRet_0), k.zeroBoth) << row;
        EXPECT_EQ(value(W_G_fp_execRet_0), k.autoA) << row;
        EXPECT_EQ(value(W_H_fp_execRet_0), k.autoB) << row;
        EXPECT_EQ(value(W_M_fp_execRet_0), k.zeroAll) << row;
        EXPECT_EQ(value(W_N_fp_execRet_0), k.zcC) << row;
        EXPECT_EQ(value(W_O_fp_execRet_0), k.zcD) << row;
        EXPECT_EQ(value(W_K_fp_execRet_0), k.autoC) << row;
        EXPECT_EQ(value(W_L_fp_execRet_0), k.autoD) << row;
        EXPECT_EQ(value(W_I_fp_execRet_0), k.typeC) << row;
    }
}

// The zero/cal key, the page key and "Auto Zero A": each press flips the
// automatic zero, as CAL1:ZERO:AUTO reads it, and reconfigures channel A.
TEST_F(ZeroCalMenus, AutoZeroAFlipsWithADorritAndIsInertOtherwise) {
    sensors[0].type = kDorrit;
    ASSERT_EQ(ask("CAL1:ZERO:AUTO?"), "0");
    press({80, 78});
    // The second page of the USB family, or of the A and B family while the
    // key's USB branch is not written: both hold Auto Zero A at key 3.
    const Fp2_MenuData* page = menuHandle->getMenu(menuHandle);
    EXPECT_TRUE(page == MENU_ZeroCalUSBMenu2 || page == MENU_ZeroCalMenu2);
    press({76});
    EXPECT_EQ(ask("CAL1:ZERO:AUTO?"), "1");
    EXPECT_EQ(chans[0]->modeChanges, 1);
    press({76});
    EXPECT_EQ(ask("CAL1:ZERO:AUTO?"), "0");
    EXPECT_EQ(chans[0]->modeChanges, 2);

    sensors[0].type = kKesto;
    press({76});
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_A), 0);
    EXPECT_EQ(chans[0]->modeChanges, 2);
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// Auto Cal B flips the automatic calibration of B alone, with no event.
TEST_F(ZeroCalMenus, AutoCalBFlipsOnlyItsOwnState) {
    sensors[1].type = kDorrit;
    W_z_fp_execute_1(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    kernelRunUntilIdle();
    EXPECT_EQ(istReadBool(IST_cal_auto, CHANNEL_B), 1);
    EXPECT_EQ(istReadBool(IST_cal_auto, CHANNEL_A), 0);
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_B), 0);
    EXPECT_EQ(chans[1]->modeChanges, 0);
}

}  // namespace
