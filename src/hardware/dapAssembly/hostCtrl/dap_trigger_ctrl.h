// The trigger logic of an acquisition board's FPGA: trigger type, slope,
// hold-off, comparator levels of both sensor ranges and gain paths, gain
// switch thresholds, master/slave, the wexel sensors' range switching,
// continuous and pulse triggering; and the placeholder of a channel without
// a board.
#pragma once

#include <cstdint>

#include "include/channel.h"

// A forward declaration is enough because this header only holds a pointer to the assembly.
class DAPAssembly;

// SetSlope compares against these names and writes 1 for the negative slope and 0 for the positive
// one.
enum _SysTriggerSlope { SYS_TRIG_SLOPE_POS = 0, SYS_TRIG_SLOPE_NEG = 1 };
using FloatSeconds = double;

// The interface through which callers drive a channel's trigger without knowing whether a board is
// behind it. The bool results tell whether a setting was accepted; they do not report whether a
// register write succeeded.
class DAPTriggerCtrlBase {
public:
    // The channel's trigger type (include/channel.h), named here as well.
    using TriggerType = ::TriggerType;
    using enum ::TriggerType;
    // Virtual so that an implementation can be deleted through a pointer to this interface.
    virtual ~DAPTriggerCtrlBase() = default;
    // On a board this restarts: the run flag is taken to 0 and then to 1, even if the trigger is
    // already running.
    virtual void Run() = 0;
    virtual void Stop() = 0;
    virtual bool GetRunTrig() = 0;
    virtual bool SetType(TriggerType type) = 0;
    virtual TriggerType GetType() = 0;
    virtual void SetSamplingRate(float rate) = 0;
    virtual float GetSamplingRate() = 0;
    virtual void SetLowerLevel(uint16_t level) = 0;
    virtual uint16_t GetLowerLevel() = 0;
    virtual bool SetSlope(_SysTriggerSlope slope) = 0;
    virtual _SysTriggerSlope GetSlope() = 0;
    // In seconds. The board implementation limits it to 0 to 1 and still returns true, so read the
    // duration back to learn what was applied.
    virtual bool SetHoldoffDuration(double seconds) = 0;
    virtual FloatSeconds GetHoldoffDuration() = 0;
    virtual bool SetTrigBuffStart(uint8_t start) = 0;
    virtual uint8_t GetTrigBuffStart() = 0;
    virtual bool SetHiGainSwitchThreshold(int16_t t) = 0;
    virtual int16_t GetHiGainSwitchThreshold() = 0;
    virtual bool SetLowGainSwitchThreshold(int16_t t) = 0;
    virtual int16_t GetLowGainSwitchThreshold() = 0;
    // The four upper levels come first, then the four lower ones in the same order. All eight
    // share one type, so the compiler will not notice swapped arguments.
    virtual bool SetTriggerLevels(int16_t hgLrUL, int16_t lgLrUL, int16_t hgUrUL, int16_t lgUrUL, int16_t hgLrLL,
                                  int16_t lgLrLL, int16_t hgUrLL, int16_t lgUrLL) = 0;
    // The board implementation writes through all four pointers without a check, so none may be
    // null. The dummy writes nothing, so callers should initialise their variables first.
    virtual void GetUpperTriggerLevels(int16_t* hgLR, int16_t* lgLR, int16_t* hgUR, int16_t* lgUR) = 0;
    virtual void GetLowerTriggerLevels(int16_t* hgLR, int16_t* lgLR, int16_t* hgUR, int16_t* lgUR) = 0;
    virtual void SetTriggerMaster(bool master) = 0;
    virtual bool GetTriggerMaster() = 0;
    // Chooses between automatic switching and a fixed range; both flags are written on each call,
    // so a later call fully replaces an earlier one.
    virtual void setWexelRanging(sensor_range_t range) = 0;
    virtual void setWexelRangeBitOuput(bool on) = 0;
    virtual bool getWexelAutoRangeEnabled() = 0;
    virtual void setWexelSensorRangePreSwitchTime(uint16_t lowToHigh, uint16_t highToLow) = 0;
    virtual void setWexelSensorRangeHoldoffTime(uint16_t t) = 0;
    virtual void setWexelSensorRangeFreezeTime(uint16_t t) = 0;
    // The thresholds are signed and are written as 16-bit patterns, without the 14-bit clamp that
    // the gain switch thresholds get.
    virtual void setWexelSensorRangeThresholds(int16_t lowToHigh, int16_t highToLow) = 0;
    virtual void SetContinuous(bool on) = 0;
    virtual bool GetContinuous() = 0;
    virtual void SetPulseTrigOn(bool on) = 0;
    virtual bool GetPulseTrigOn() = 0;
};

// The implementation for a real board. Most getters answer from the members below without touching
// the hardware, so they report what was last set through this object; a register changed by other
// means goes unnoticed. GetRunTrig, GetTriggerMaster and getWexelAutoRangeEnabled ask the board
// instead.
class DAPTriggerCtrl : public DAPTriggerCtrlBase {
public:
    explicit DAPTriggerCtrl(DAPAssembly* dap);
    void Run() override;
    void Stop() override;
    bool GetRunTrig() override;
    bool SetType(TriggerType t) override;
    TriggerType GetType() override { return type; }
    // Kept in memory only; nothing is written to the board. The hold-off count is worked out from
    // a fixed 1.0e8 and does not follow this rate.
    void SetSamplingRate(float rate) override { samplingRate = rate; }
    float GetSamplingRate() override { return samplingRate; }
    void SetLowerLevel(uint16_t) override {}
    uint16_t GetLowerLevel() override { return 0; }
    bool SetSlope(_SysTriggerSlope s) override;
    _SysTriggerSlope GetSlope() override { return slope; }
    bool SetHoldoffDuration(double seconds) override;
    FloatSeconds GetHoldoffDuration() override { return holdoffDuration; }
    bool SetTrigBuffStart(uint8_t start) override;
    uint8_t GetTrigBuffStart() override { return trigBuffStart; }
    bool SetHiGainSwitchThreshold(int16_t t) override;
    // The value after clamping: setting 10000 reads back as 8191.
    int16_t GetHiGainSwitchThreshold() override { return hiGainSwitchThresh; }
    bool SetLowGainSwitchThreshold(int16_t t) override;
    int16_t GetLowGainSwitchThreshold() override { return lowGainSwitchThresh; }
    bool SetTriggerLevels(int16_t hgLrUL, int16_t lgLrUL, int16_t hgUrUL, int16_t lgUrUL, int16_t hgLrLL, int16_t lgLrLL,
                          int16_t hgUrLL, int16_t lgUrLL) override;
    void GetUpperTriggerLevels(int16_t* hgLR, int16_t* lgLR, int16_t* hgUR, int16_t* lgUR) override;
    void GetLowerTriggerLevels(int16_t* hgLR, int16_t* lgLR, int16_t* hgUR, int16_t* lgUR) override;
    void SetTriggerMaster(bool master) override;
    bool GetTriggerMaster() override;
    void setWexelRanging(sensor_range_t range) override;
    void setWexelRangeBitOuput(bool on) override;
    bool getWexelAutoRangeEnabled() override;
    void setWexelSensorRangePreSwitchTime(uint16_t lowToHigh, uint16_t highToLow) override;
    void setWexelSensorRangeHoldoffTime(uint16_t t) override;
    void setWexelSensorRangeFreezeTime(uint16_t t) override;
    void setWexelSensorRangeThresholds(int16_t lowToHigh, int16_t highToLow) override;
    void SetContinuous(bool on) override;
    bool GetContinuous() override { return continuous; }
    void SetPulseTrigOn(bool on) override;
    bool GetPulseTrigOn() override { return pulseTrigOn; }

private:
    // Not owned: it is used by nearly every method and never deleted here, so the assembly must
    // outlive this object.
    DAPAssembly* dapAssembly;
    TriggerType type = TRIG_TYPE_IMM;
    _SysTriggerSlope slope = SYS_TRIG_SLOPE_POS;
    FloatSeconds holdoffDuration = 0.0;
    // Holds only 0 or 1, since the setter turns any non-zero argument into 1.
    uint8_t trigBuffStart = 0;
    // The same values that the constructor writes to the board, so change them in both places. The
    // high threshold sits one step above the low one.
    int16_t hiGainSwitchThresh = 8159, lowGainSwitchThresh = 8158;
    // Holds 14-bit codes after masking and separation, not signed levels. Upper and lower stand
    // side by side here, whereas SetTriggerLevels takes all the upper ones first.
    struct {
        int16_t hglrUL, hglrLL, lglrUL, lglrLL, hgurUL, hgurLL, lgurUL, lgurLL;
    } trigLevels{};
    float samplingRate = 1.0e8f;
    bool continuous = false;
    bool pulseTrigOn = false;
};

// Stands in for a channel without a board, so callers need no special case. Setters accept
// everything and store nothing, and getters return constants, so a value that was set cannot be
// read back.
class DAPTriggerCtrlDummy : public DAPTriggerCtrlBase {
public:
    void Run() override {}
    void Stop() override {}
    // Stays false even after Run, so a loop that waits for the run flag to be set would not end on
    // this channel.
    bool GetRunTrig() override { return false; }
    bool SetType(TriggerType) override { return true; }
    TriggerType GetType() override { return TRIG_TYPE_IMM; }
    void SetSamplingRate(float) override {}
    float GetSamplingRate() override { return 0; }
    void SetLowerLevel(uint16_t) override {}
    uint16_t GetLowerLevel() override { return 0; }
    // Accepts any value, including one that the board implementation refuses with false.
    bool SetSlope(_SysTriggerSlope) override { return true; }
    _SysTriggerSlope GetSlope() override { return SYS_TRIG_SLOPE_POS; }
    bool SetHoldoffDuration(double) override { return true; }
    FloatSeconds GetHoldoffDuration() override { return 0; }
    bool SetTrigBuffStart(uint8_t) override { return true; }
    uint8_t GetTrigBuffStart() override { return 0; }
    bool SetHiGainSwitchThreshold(int16_t) override { return true; }
    int16_t GetHiGainSwitchThreshold() override { return 0; }
    bool SetLowGainSwitchThreshold(int16_t) override { return true; }
    int16_t GetLowGainSwitchThreshold() override { return 0; }
    bool SetTriggerLevels(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) override { return true; }
    // Leaves the targets as they were; a caller that passes uninitialised variables gets them back
    // uninitialised.
    void GetUpperTriggerLevels(int16_t*, int16_t*, int16_t*, int16_t*) override {}
    void GetLowerTriggerLevels(int16_t*, int16_t*, int16_t*, int16_t*) override {}
    void SetTriggerMaster(bool) override {}
    bool GetTriggerMaster() override { return false; }
    void setWexelRanging(sensor_range_t) override {}
    void setWexelRangeBitOuput(bool) override {}
    bool getWexelAutoRangeEnabled() override { return false; }
    void setWexelSensorRangePreSwitchTime(uint16_t, uint16_t) override {}
    void setWexelSensorRangeHoldoffTime(uint16_t) override {}
    void setWexelSensorRangeFreezeTime(uint16_t) override {}
    void setWexelSensorRangeThresholds(int16_t, int16_t) override {}
    void SetContinuous(bool) override {}
    bool GetContinuous() override { return false; }
    void SetPulseTrigOn(bool) override {}
    bool GetPulseTrigOn() override { return false; }
};
