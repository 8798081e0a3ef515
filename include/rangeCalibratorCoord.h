// The motherboard's one range calibrator (a DAC with chopper whose output can
// be switched into the CW input of channel A and/or B) and its coordinator:
// which CW inputs are connected to it, driving it into a channel for the CW
// meter-path range calibration, and waiting for it to settle.  One object,
// made by the CW processing and reached through cwProcessing::rangeCalCoord.
// It has no lock: the calibration commands that drive it hold
// semChannelCalLock.
#pragma once

#include <cstdint>

class Channel;
class MotherboardDACCtrl;
class MotherboardTriggerControl;
class MotherboardPeakCtrl;
class MotherboardCWCtrl;

enum range_cal_chan_t { RANG_CAL_NONE = 0, RANG_CAL_CHAN_A = 1, RANG_CAL_CHAN_B = 2, RANG_CAL_BOTH = 3 };

class RangeCALCoord {
public:
    RangeCALCoord();
    ~RangeCALCoord() = default;

    // Drives the calibrator into the channel's CW path.
    void CWEnableRangeCalForCAL(Channel* channel);
    // Ends that and reconnects the inputs by rule.
    void CWDisableRangeCal(Channel* channel);
    // Connects each CW input without a CW-capable sensor to the calibrator,
    // and a channel forced onto it since the last decision; with `force`
    // waits for the calibrator to settle.
    void determineRangeCalConnect(bool force);
    void waitOnRangeCalibratorChannelToSettle();
    // Forces the channel's CW input onto the calibrator at the next
    // decision only: the decisions after it (a sensor change, the end of a
    // range calibration) follow the rule again, so that no force is left
    // standing under a sensor that is measured.  The channel stays recorded.
    void setForceRangeCalChan(range_cal_chan_t chan) {
        forceRangeCalChan = chan;
        forcePending = chan != RANG_CAL_NONE;
    }
    range_cal_chan_t getForceRangeCalChan() const { return forceRangeCalChan; }
    // The CW inputs connected to the calibrator now.
    range_cal_chan_t connectedChannels() const { return range_cal_chan; }

    // The calibrator's DAC levels for a T-Series and for any other sensor.
    static constexpr uint32_t T_SERIES_LEVEL = 40300, OTHER_LEVEL = 76536;

private:
    MotherboardCWCtrl* cwCtrl(int channel) const { return channel == 0 ? AcwCtrl : BcwCtrl; }
    bool cwInputWanted(int channel, bool attached) const;

    MotherboardDACCtrl* rangeCalCtrl = nullptr;
    MotherboardTriggerControl* trigDacSw = nullptr;
    range_cal_chan_t range_cal_chan = RANG_CAL_NONE;
    MotherboardPeakCtrl* ApeakCtrl = nullptr;
    MotherboardCWCtrl* AcwCtrl = nullptr;
    MotherboardCWCtrl* BcwCtrl = nullptr;
    int mbRev = 0;
    uint64_t rangeCalSettleTime = 0;
    range_cal_chan_t forceRangeCalChan = RANG_CAL_NONE;
    bool forcePending = false;   // forceRangeCalChan is still to be applied
};
