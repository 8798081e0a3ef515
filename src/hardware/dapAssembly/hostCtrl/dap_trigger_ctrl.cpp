/*
 * Turns trigger settings into register writes on the board and keeps a copy in memory of those
 * that have a plain getter. A setter first brings its value into the form the register takes
 * (clamped, masked or reduced to 0 or 1), then writes it between the assembly's Lock and Unlock.
 * The run flag, the master flag and the wexel auto-range flag have no copy and are read back from
 * the board. Settings may be made in any order; Run then restarts the trigger.
 */
#include "src/hardware/dapAssembly/hostCtrl/dap_trigger_ctrl.h"

#include <algorithm>

#include "src/hardware/dap_assembly.h"

namespace {

// Limits a value to the signed 14-bit range: 9000 becomes 8191 and -9000 becomes -8192.
int16_t clamp14(int16_t v) { return std::clamp<int16_t>(v, -8192, 8191); }

// Upper and lower level one step apart when they meet.
void separate(int16_t& upper, int16_t& lower) {
    // Only equal levels are changed. 100/100 becomes 101/100, but at 8191 the upper level has no
    // room above it, so 8191/8191 becomes 8191/8190.
    if (upper != lower) return;
    if (upper == 8191) lower = int16_t(lower - 1);
    else upper = int16_t(upper + 1);
}

}  // namespace

// Writes to the board at once, so the assembly's registers must be usable before this object is
// made. The trigger is stopped before its type and gain thresholds are set. Slope, hold-off,
// levels and the remaining settings get their defaults in memory only and reach the board when
// their setters are called.
DAPTriggerCtrl::DAPTriggerCtrl(DAPAssembly* dap) : dapAssembly(dap) {
    Stop();
    trigLevels = {};
    SetType(TRIG_TYPE_IMM);
    SetHiGainSwitchThreshold(8159);
    SetLowGainSwitchThreshold(8158);
}

void DAPTriggerCtrl::Run() {
    dapAssembly->Lock();
    // Writing 0 first gives the flag a fresh 0 to 1 change even when it was already 1. Both writes
    // stay under one lock so that no other holder of the lock can write between them.
    dapAssembly->runTrig->Write(uint8_t(0));
    dapAssembly->runTrig->Write(uint8_t(1));
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::Stop() {
    dapAssembly->Lock();
    dapAssembly->runTrig->Write(uint8_t(0));
    dapAssembly->Unlock();
}

bool DAPTriggerCtrl::GetRunTrig() {
    // Starts at 0 so that a read which leaves it untouched counts as not running.
    uint8_t v = 0;
    dapAssembly->Lock();
    dapAssembly->runTrig->Read(v);
    dapAssembly->Unlock();
    return v == 1;
}

bool DAPTriggerCtrl::SetType(TriggerType t) {
    type = t;
    dapAssembly->Lock();
    dapAssembly->trigMode->Write(uint8_t(t));
    dapAssembly->Unlock();
    return true;
}

bool DAPTriggerCtrl::SetSlope(_SysTriggerSlope s) {
    // Refused before anything is stored or written, so the old slope stays in force.
    if (s != SYS_TRIG_SLOPE_POS && s != SYS_TRIG_SLOPE_NEG) return false;
    slope = s;
    dapAssembly->Lock();
    dapAssembly->trigEdge->Write(uint8_t(s == SYS_TRIG_SLOPE_NEG ? 1 : 0));
    dapAssembly->Unlock();
    return true;
}

bool DAPTriggerCtrl::SetHoldoffDuration(double seconds) {
    // The clamped time is what GetHoldoffDuration returns later: a request for 3 s reads back as 1
    // s.
    const double d = std::clamp(seconds, 0.0, 1.0);
    holdoffDuration = d;
    // One count is 20 ns (1.0e8 / 2 = 50,000,000 counts a second), so 1 ms gives 50,000 and the 1
    // s limit gives 50,000,000, well inside 32 bits. The conversion to integer drops fractions: 30
    // ns is 1.5 counts and becomes 1.
    const uint32_t count = static_cast<uint32_t>(static_cast<float>(d * 1.0e8 / 2));
    dapAssembly->Lock();
    dapAssembly->trigHoldoff->Write(count);
    dapAssembly->Unlock();
    return true;
}

bool DAPTriggerCtrl::SetTrigBuffStart(uint8_t start) {
    trigBuffStart = start != 0 ? 1 : 0;
    dapAssembly->Lock();
    dapAssembly->trigBuffStart->Write(trigBuffStart);
    dapAssembly->Unlock();
    return true;
}

bool DAPTriggerCtrl::SetHiGainSwitchThreshold(int16_t t) {
    hiGainSwitchThresh = clamp14(t);
    dapAssembly->Lock();
    // The cast keeps the 16-bit sign extension, so -1 is written as 0xFFFF, unlike the trigger
    // levels, which are cut to 14 bits.
    dapAssembly->upGainSwitchThresh->Write(uint16_t(hiGainSwitchThresh));
    dapAssembly->Unlock();
    return true;
}

bool DAPTriggerCtrl::SetLowGainSwitchThreshold(int16_t t) {
    lowGainSwitchThresh = clamp14(t);
    dapAssembly->Lock();
    dapAssembly->lowGainSwitchThresh->Write(uint16_t(lowGainSwitchThresh));
    dapAssembly->Unlock();
    return true;
}

bool DAPTriggerCtrl::SetTriggerLevels(int16_t hgLrUL, int16_t lgLrUL, int16_t hgUrUL, int16_t lgUrUL, int16_t hgLrLL,
                                      int16_t lgLrLL, int16_t hgUrLL, int16_t lgUrLL) {
    // Keeps the low 14 bits, so -1 becomes 0x3FFF. Nothing is clamped here: 8192 yields the same
    // code as -8192, so callers must stay within -8192 to 8191.
    auto m = [](int16_t v) { return int16_t(v & 0x3FFF); };
    auto& t = trigLevels;
    t.hglrUL = m(hgLrUL), t.lglrUL = m(lgLrUL), t.hgurUL = m(hgUrUL), t.lgurUL = m(lgUrUL);
    t.hglrLL = m(hgLrLL), t.lglrLL = m(lgLrLL), t.hgurLL = m(hgUrLL), t.lgurLL = m(lgUrLL);
    // Must come after the masking, because the comparison is made on the codes that the registers
    // receive, and before the writes, so that board and memory agree.
    separate(t.hglrUL, t.hglrLL);
    separate(t.lglrUL, t.lglrLL);
    separate(t.hgurUL, t.hgurLL);
    separate(t.lgurUL, t.lgurLL);
    DAPAssembly* a = dapAssembly;
    // All eight levels go out under one lock, so another user of the lock never finds a
    // half-written set.
    a->Lock();
    a->trigHiGainUpLevel->Write(uint16_t(t.hglrUL));
    a->trigLowGainUpLevel->Write(uint16_t(t.lglrUL));
    a->trigSensUpHiGainUpLevel->Write(uint16_t(t.hgurUL));
    a->trigSensUpLowGainUpLevel->Write(uint16_t(t.lgurUL));
    a->trigHiGainLowLevel->Write(uint16_t(t.hglrLL));
    a->trigLowGainLowLevel->Write(uint16_t(t.lglrLL));
    a->trigSensUpHiGainLowLevel->Write(uint16_t(t.hgurLL));
    a->trigSensUpLowGainLowLevel->Write(uint16_t(t.lgurLL));
    a->Unlock();
    return true;
}

// Returns the stored codes, not the arguments of SetTriggerLevels: -1 comes back as 16383, and a
// level moved by separate comes back moved.
void DAPTriggerCtrl::GetUpperTriggerLevels(int16_t* hgLR, int16_t* lgLR, int16_t* hgUR, int16_t* lgUR) {
    *hgLR = trigLevels.hglrUL, *lgLR = trigLevels.lglrUL, *hgUR = trigLevels.hgurUL, *lgUR = trigLevels.lgurUL;
}

void DAPTriggerCtrl::GetLowerTriggerLevels(int16_t* hgLR, int16_t* lgLR, int16_t* hgUR, int16_t* lgUR) {
    *hgLR = trigLevels.hglrLL, *lgLR = trigLevels.lglrLL, *hgUR = trigLevels.hgurLL, *lgUR = trigLevels.lgurLL;
}

void DAPTriggerCtrl::SetTriggerMaster(bool master) {
    dapAssembly->Lock();
    dapAssembly->trigMaster->Write(uint8_t(master ? 1 : 0));
    dapAssembly->Unlock();
}

bool DAPTriggerCtrl::GetTriggerMaster() {
    uint8_t v = 0;
    dapAssembly->Lock();
    dapAssembly->trigMaster->Read(v);
    dapAssembly->Unlock();
    return v == 1;
}

void DAPTriggerCtrl::setWexelRanging(sensor_range_t range) {
    // The two flags by range: RANGE_AUTO gives auto 1 and range 0, RANGE_LOWER gives 0 and 0, and
    // any other value gives 0 and 1, a fixed upper range.
    const uint32_t autoOn = range == RANGE_AUTO ? 1 : 0;
    const uint32_t upper = range == RANGE_AUTO || range == RANGE_LOWER ? 0 : 1;
    dapAssembly->Lock();
    dapAssembly->wexelAuto->Write(autoOn);
    dapAssembly->wexelRange->Write(upper);
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::setWexelRangeBitOuput(bool on) {
    dapAssembly->Lock();
    dapAssembly->wexelOutput->Write(uint32_t(on ? 1 : 0));
    dapAssembly->Unlock();
}

bool DAPTriggerCtrl::getWexelAutoRangeEnabled() {
    uint32_t v = 0;
    dapAssembly->wexelAuto->Read(v);
    return v == 1;
}

void DAPTriggerCtrl::setWexelSensorRangePreSwitchTime(uint16_t lowToHigh, uint16_t highToLow) {
    dapAssembly->Lock();
    dapAssembly->wexelRangePreSwitchTimetoHigh->Write(uint32_t(lowToHigh));
    dapAssembly->wexelRangePreSwitchTimetoLow->Write(uint32_t(highToLow));
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::setWexelSensorRangeHoldoffTime(uint16_t t) {
    dapAssembly->Lock();
    dapAssembly->wexelRangeSwitchHoldoffTime->Write(uint32_t(t));
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::setWexelSensorRangeFreezeTime(uint16_t t) {
    dapAssembly->Lock();
    dapAssembly->wexelRangeSwitchFreezeTime->Write(uint32_t(t));
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::setWexelSensorRangeThresholds(int16_t lowToHigh, int16_t highToLow) {
    dapAssembly->Lock();
    // Going through uint16_t stops the sign from spreading into the upper half of the 32-bit word:
    // -1 is written as 0x0000FFFF, not 0xFFFFFFFF.
    dapAssembly->wexelUpSwitchThresh->Write(uint32_t(uint16_t(lowToHigh)));
    dapAssembly->wexelLowSwitchThresh->Write(uint32_t(uint16_t(highToLow)));
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::SetContinuous(bool on) {
    continuous = on;
    dapAssembly->Lock();
    dapAssembly->trigBuffCont->Write(uint8_t(on ? 1 : 0));
    dapAssembly->Unlock();
}

void DAPTriggerCtrl::SetPulseTrigOn(bool on) {
    pulseTrigOn = on;
    dapAssembly->Lock();
    dapAssembly->trigPulse->Write(uint8_t(on ? 1 : 0));
    dapAssembly->Unlock();
}
