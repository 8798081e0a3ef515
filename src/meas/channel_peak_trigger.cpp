// The trigger hardware of a peak channel: the board's trigger mode from the
// trigger source (own signal, the other channel's, external, software or
// free run) with the motherboard's trigger routing, the detector-code
// levels with their re-arm level for each sensor and meter range, slope,
// external edge, rear output and hold-off, and the codes at which the board
// switches a wexel sensor between its ranges.
#include <algorithm>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_GenericEnum TRIG_NORM = 0;
// In the fast mode a count of up to 9 triggers spaces them at least
// 1 / (count x 300) s apart.
constexpr uint16_t LARGEST_SPACED_COUNT = 9;
constexpr double SPACING_PER_SECOND = 300.0;
// Detector codes run up to 8191. The range switch thresholds are kept one step inside, which
// leaves a code beyond the threshold for the signal to reach.
constexpr int16_t TOP_CODE = 8191, TOP_SWITCH_CODE = 8190;

// Accepts null, so the result of otherChannel can be passed in directly.
bool hasSensor(const ChannelAB* c) { return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR; }

void select(ChannelAB* c, Qzl_GenericEnum route) {
    // Without a motherboard trigger control the routing is skipped; callers set the trigger mode
    // regardless.
    MotherboardTriggerControl* mb = motherboardTrigger();
    if (mb == nullptr) return;
    mb->trigSelect(route);
    vantor1_printf(logLevelWarning, "CH%c trigSelect read back %d\n", char('A' + c->channel), int(mb->getTrigSelect()));
}

Qzl_GenericEnum ownRoute(const ChannelAB* c) {
    return c->channel == CHANNEL_A ? MotherboardTriggerControl::INT1_DIGITAL : MotherboardTriggerControl::INT2_DIGITAL;
}

// The other channel, slaved to this channel's external trigger, takes the
// external trigger over.
void slaveHandOver(ChannelAB* c) {
    ChannelAB* other = c->otherChannel();
    if (c->trigData.trig_mode != FPGA_TRIG_EXTERNAL || !hasSensor(other) || other->trigData.trig_mode != FPGA_TRIG_SLAVE)
        return;
    other->trigData.trig_mode = FPGA_TRIG_EXTERNAL;
    other->path->SetTrigMode(FPGA_TRIG_EXTERNAL);
}

// The rear output is driven low unless it carries the timebase.
void rearOutputLow(MotherboardTriggerControl* mb) {
    if (mb != nullptr && mb->getTrigOutSelect() != TRIG_OUT_TIME_BASE) mb->trigOutSelect(TRIG_OUT_LOW);
}

struct LevelCodes {
    int32_t dspLower = 0, dspUpper = 0;
    int16_t code[4] = {};   // sensor lower/meter lower, sensor lower/meter upper, sensor upper/meter lower, upper/upper
};

LevelCodes codesFor(ChannelAB* c, double watts) {
    LevelCodes l;
    // The codes depend on the path's gain ratio, so they must be worked out again after
    // calPeakPathRatio changes it. A sensor must be present.
    c->sensor->getVForPowerByRange(c->sensor, watts, c->path->gainRatio(), &l.dspLower, &l.dspUpper, &l.code[0],
                                   &l.code[1], &l.code[2], &l.code[3]);
    return l;
}

}  // namespace

// Derives the mode from the source, sets the routing where one is needed and hands the mode to the
// path once at the end.
void ChannelAB::channel_setUpTriggerMode(Qzl_Boolean free_run_setup) {
    if (free_run_setup) {
        // Must come before the mode is overwritten: slaveHandOver acts only while this channel is
        // still recorded as external.
        slaveHandOver(this);
        trigData.trig_mode = FPGA_TRIG_FREE_RUN;
    } else {
        switch (trigData.trig_source) {
        case INTernal1:
        case INTernal2: {
            const channel_t source = trigData.trig_source == INTernal1 ? CHANNEL_A : CHANNEL_B;
            // The channel whose own signal is the source triggers internally and the other
            // follows: with INTernal1, channel A is internal and channel B its slave.
            if (channel == source) {
                trigData.trig_mode = FPGA_TRIG_INTERNAL;
                select(this, ownRoute(this));
            } else {
                trigData.trig_mode = FPGA_TRIG_SLAVE;
            }
            break;
        }
        case EXTernal:
            trigData.trig_mode = FPGA_TRIG_EXTERNAL;
            select(this, ownRoute(this));
            break;
        case T_SOURCE_BUS:
        case HOLD:
        case IMMEDIATE:
            // Called before the mode changes below, for the same reason as in the free-run branch.
            slaveHandOver(this);
            select(this, ownRoute(this));
            trigData.trig_mode = FPGA_TRIG_SW_TRIG;
            break;
        // The mode is left as it was, and if the error handler returns, that earlier mode is
        // written to the path again.
        default: handle_assert_error("trigger source", __FILE__, __LINE__); break;
        }
    }
    path->SetTrigMode(trigData.trig_mode);
}

// Sets the mode first, because the slope, the levels and the hold-off below depend on it. The
// trigger settings are read at index 0 and so are common to both channels.
void ChannelAB::channel_setUpTrigger(Qzl_Boolean free_run_setup) {
    channel_setUpTriggerMode(free_run_setup);
    trigData.trig_level = istReadF64(IST_trig_level, 0);
    trigData.trig_hysteresis = istReadF64(IST_trig_hysteresis, 0, 1.0);
    trigData.trig_slope = istReadEnum(IST_trig_slope, 0);
    trigData.trig_output = istReadBool(IST_trig_output, 0);
    DAPTriggerCtrlBase* dapTrigger = path->dapAssemblyCtrl->triggerCtrl;
    MotherboardTriggerControl* mb = motherboardTrigger();
    ChannelAB* other = otherChannel();
    // A free-running capture waits for no trigger: no hold-off (chosen).
    double holdoff = 0;
    if (!free_run_setup) {
        if (rangeHoldState == RANGE_AUTO) path->EnableSensorAutoRange();
        const bool internal = path->isInternalTrigger();
        // Needs the level, hysteresis and slope read above. With another source the automatic
        // level is reset to 0.
        if (internal) channel_setInternalTrigLevels();
        else autoData.trig_auto_level = 0;
        if (internal) {
            dapTrigger->SetSlope(static_cast<_SysTriggerSlope>(trigData.trig_slope));
        } else if (trigData.trig_mode == FPGA_TRIG_EXTERNAL) {
            // For an external trigger the edge is chosen on the motherboard, so the acquisition
            // board stays at positive and setEdge gets true for a negative slope.
            dapTrigger->SetSlope(SYS_TRIG_SLOPE_POS);
            if (mb != nullptr) mb->setEdge(trigData.trig_slope != SYS_TRIG_SLOPE_POS);
        }
        if (trigData.trig_output) {
            if (mb != nullptr) mb->trigOutSelect(TRIG_OUT_SOURCE);
        } else {
            rearOutputLow(mb);
        }
        trigData.trig_holdoff = istReadF64(IST_trig_holdoff, 0);
        holdoff = trigData.trig_holdoff;
        if (speed == S_FAST_SPEED && trigData.fmode_trig_count <= LARGEST_SPACED_COUNT) {
            // A count of 0 is treated as 1 to avoid dividing by zero. One trigger gives at least
            // 1/300 s, about 3.3 ms, and nine give 1/2700 s, about 0.37 ms; a longer hold-off
            // setting wins.
            const uint16_t count = std::max<uint16_t>(trigData.fmode_trig_count, 1);
            holdoff = std::max(holdoff, 1.0 / (count * SPACING_PER_SECOND));
        }
    } else if (!(hasSensor(other) && scpi_isRealTrigSource(trigger_getTriggerSource(other->channel)))) {
        // The rear output is shared, so a free-running channel drives it low only when the other
        // channel is not using a real trigger.
        rearOutputLow(mb);
    }
    // Two channels on the same external trigger get the same hold-off, so that they become ready
    // for the next trigger together.
    if (other != nullptr && trigData.trig_mode == FPGA_TRIG_EXTERNAL && other->trigData.trig_mode == FPGA_TRIG_EXTERNAL)
        other->path->dapAssemblyCtrl->triggerCtrl->SetHoldoffDuration(holdoff);
    // A slave follows the other channel's trigger, so a hold-off of its own could make it miss
    // one.
    dapTrigger->SetHoldoffDuration(trigData.trig_mode == FPGA_TRIG_SLAVE ? 0.0 : holdoff);
}

// Converts the trigger level and the re-arm level into detector codes for the four combinations of
// sensor and meter range, and writes both sets to the board.
void ChannelAB::channel_setInternalTrigLevels() {
    // In automatic mode the level found earlier is used if it is valid. Otherwise the set level is
    // used and recorded as the automatic level.
    const bool autoKnown = trigData.trig_level_auto != TRIG_NORM && autoData.trig_auto_level != INVALID_VALUE_MARKER;
    double level = trigData.trig_level;
    if (autoKnown) level = autoData.trig_auto_level;
    else autoData.trig_auto_level = trigData.trig_level;
    const LevelCodes post = codesFor(this, level);
    trigData.trig_level_DspFp_l = post.dspLower;
    trigData.trig_level_DspFp_u = post.dspUpper;
    trigLevelData_t& t = trigData.trigLevelData;
    t.post_pow_V_sl_ml = post.code[0];
    t.post_pow_V_sl_mu = post.code[1];
    t.post_pow_V_su_ml = post.code[2];
    t.post_pow_V_su_mu = post.code[3];

    const bool negative = trigData.trig_slope == SYS_TRIG_SLOPE_NEG;
    double rearm = level;
    // The hysteresis is a factor on the power. With a level of 1 mW and a factor of 2, a positive
    // slope re-arms at 0.5 mW and a negative one at 2 mW. A known automatic level has no such
    // distance.
    if (!autoKnown) rearm = negative ? level * trigData.trig_hysteresis : level / trigData.trig_hysteresis;
    const LevelCodes pre = codesFor(this, rearm);
    t.pre_pow_V_sl_ml = pre.code[0];
    t.pre_pow_V_sl_mu = pre.code[1];
    t.pre_pow_V_su_ml = pre.code[2];
    t.pre_pow_V_su_mu = pre.code[3];

    // The board takes the upper set first. With a normal level and a negative slope the re-arm
    // power is the higher one, so the two sets change places.
    const bool swap = trigData.trig_level_auto == TRIG_NORM && negative;
    const LevelCodes& upper = swap ? pre : post;
    const LevelCodes& lower = swap ? post : pre;
    path->dapAssemblyCtrl->triggerCtrl->SetTriggerLevels(upper.code[0], upper.code[1], upper.code[2], upper.code[3],
                                                         lower.code[0], lower.code[1], lower.code[2], lower.code[3]);
}

// Gives the board the codes at which it switches a wexel sensor between its ranges. The powers
// come from the sensor's offset data, and the switch-up power is the limit measureGates uses for
// overload in a held lower range.
void ChannelAB::channel_setAutoRangingLevels() {
    const double downPower = wexelOffsetData.switch_point_upper_range;
    const double upPower = wexelOffsetData.switch_point_lower_range;
    // Switching down happens in the upper sensor range at low power, hence the code for the lower
    // meter range; switching up uses the lower sensor range with the upper meter range.
    int16_t down = codesFor(this, downPower).code[2];
    int16_t up = codesFor(this, upPower).code[1];
    // A saturated code is drawn in by one step: 8191 becomes 8190, and -8191 or below becomes
    // -8190.
    if (up == TOP_CODE) up = TOP_SWITCH_CODE;
    if (down <= -TOP_CODE) down = -TOP_SWITCH_CODE;
    trigData.trig_changeDownLevel = down;
    trigData.trig_changeUpLevel = up;
    vantor1_printf(logLevelWarning, "Range switch down at %g W code %d, up at %g W code %d\n", downPower, int(down),
                   upPower, int(up));
    // The up threshold is passed first, the reverse of the order in which the two are worked out
    // and logged.
    path->dapAssemblyCtrl->triggerCtrl->setWexelSensorRangeThresholds(up, down);
}
