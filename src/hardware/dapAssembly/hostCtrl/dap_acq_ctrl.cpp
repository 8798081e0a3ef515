#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"

#include <algorithm>

#include "platform/bus.h"
#include "src/hardware/dap_assembly.h"
#include "src/utils/logging.h"

namespace {
constexpr uint32_t kMaxAddr = 0xFFFFF;
constexpr uint32_t kMaxPreTrig = 0x1FFFFE;
constexpr uint32_t kMaxAcqSize = 0x200000;
constexpr uint32_t kMaxHwSize = 0x100000;
}  // namespace

DAPAcqCtrl::DAPAcqCtrl(DAPAssembly* dap) : dapAssembly(dap) {
    SetAcqBuffStart(0);
    SetQualCount(2);
    SetAcqCtrl(1, 0, 0);
    SetAcqCtrl(1, 1, 1);
    SetAcqBaseAddr(0, 0);
    SetAcqBaseAddr(0, 1);
    SetDecimation(0, false);
    SetDSPGoEnable(true);
}

void DAPAcqCtrl::write(AddressHandle* h, uint32_t v) {
    dapAssembly->Lock();
    h->Write(v);
    dapAssembly->Unlock();
}

uint32_t DAPAcqCtrl::read(AddressHandle* h) {
    uint32_t v = 0;
    dapAssembly->Lock();
    h->Read(v);
    dapAssembly->Unlock();
    return v;
}

void DAPAcqCtrl::Run() {
    dapAssembly->Lock();
    dapAssembly->runAcq->Write(uint8_t(0));
    dapAssembly->runAcq->Write(uint8_t(1));
    dapAssembly->Unlock();
}

void DAPAcqCtrl::Stop() { write(dapAssembly->runAcq, 0); }
void DAPAcqCtrl::SetLinkEnable(bool on) { write(dapAssembly->acqLinkEnableCmd, on ? 1 : 0); }
bool DAPAcqCtrl::GetLinkEnable() { return read(dapAssembly->acqLinkEnableCmd) == 1; }
void DAPAcqCtrl::SetTestSrcEnable(bool on) { write(dapAssembly->testData, on ? 1 : 0); }
bool DAPAcqCtrl::GetTestSrcEnable() { return read(dapAssembly->testData) == 1; }

// The rate set is the one before decimation; the rate after it follows every
// change of either.
void DAPAcqCtrl::SetSamplingRate(float rate) {
    baseSamplingRate = rate;
    samplingRate = baseSamplingRate / float(decimation + 1);
}

bool DAPAcqCtrl::SetDecimation(uint16_t value, bool randomised) {
    decimation = std::min(value, MAX_DECIMATION);
    samplingRate = baseSamplingRate / float(decimation + 1);
    dapAssembly->Lock();
    dapAssembly->decimateValue->Write(uint16_t(decimation));
    dapAssembly->randomisedDecimation->Write(uint8_t(randomised ? 1 : 0));
    dapAssembly->Unlock();
    return true;
}

bool DAPAcqCtrl::GetRandomisedDecimation() { return read(dapAssembly->randomisedDecimation) == 1; }

bool DAPAcqCtrl::SetAcqBuffStart(uint8_t buffer) {
    if (buffer > 1) return false;
    write(dapAssembly->trigBuffStart, buffer);
    return true;
}

bool DAPAcqCtrl::SetAcqBaseAddr(uint32_t address, uint8_t buffer) {
    if (buffer > 1) return false;
    acqBaseAddr[buffer] = std::min(address, kMaxAddr);
    write(dapAssembly->acqBuff[buffer].baseAddr, acqBaseAddr[buffer]);
    return true;
}

bool DAPAcqCtrl::SetAcqCtrl(uint8_t stopAcquire, uint8_t backToZero, uint8_t buffer) {
    if (buffer > 1) return false;
    dapAssembly->Lock();
    dapAssembly->acqBuff[buffer].stopAcquire->Write(uint8_t(stopAcquire != 0 ? 1 : 0));
    dapAssembly->acqBuff[buffer].backToZero->Write(uint8_t(backToZero != 0 ? 1 : 0));
    dapAssembly->Unlock();
    return true;
}

bool DAPAcqCtrl::SetQualCount(uint32_t count) {
    qualCount = std::clamp<uint32_t>(count, 1, kMaxAddr);
    halfQualCount = (qualCount + 1) / 2;
    write(dapAssembly->trigQualTime, qualCount);
    return true;
}

void DAPAcqCtrl::SetPreTrigCount(uint32_t count) {
    preTrigCount = std::min(count, kMaxPreTrig);
    write(dapAssembly->preFill, halved(preTrigCount));
}

void DAPAcqCtrl::SetPostTrigCount(uint32_t count) {
    postTrigCount = count;
    write(dapAssembly->postFill, halved(postTrigCount));
}

bool DAPAcqCtrl::SetMeterAutoRange(bool on) {
    const bool was = meterAutoRange;
    meterAutoRange = on;
    if (was != on) {
        SetPreTrigCount(GetPreTrigCount());
        SetPostTrigCount(GetPostTrigCount());
        SetAcqSize(GetAcqSize(0), 0);
    }
    write(dapAssembly->calData, on ? 0 : 1);
    return true;
}

// The size goes to the buffer given and the one after it: only buffer 0 has one.
bool DAPAcqCtrl::SetAcqSize(uint32_t size, uint8_t buffer) {
    if (size > kMaxAcqSize) return false;
    if (buffer != 0) {
        vantor1_printf(logLevelFault, "DAPAcqCtrl::SetAcqSize(): Buffer %d refused (the size is set from buffer 0).\n",
                       int(buffer));
        return false;
    }
    acqSize[0] = acqSize[1] = size;
    const uint32_t v = std::min(halved(size) + GetFPGAPostFillSpill() / 2, kMaxHwSize);
    dapAssembly->Lock();
    dapAssembly->acqBuff[0].size->Write(v - 1);
    dapAssembly->acqBuff[1].size->Write(v - 1);
    dapAssembly->Unlock();
    return true;
}

uint8_t DAPAcqCtrl::ReadPostTrigDone() { return uint8_t(read(dapAssembly->captured)); }
uint32_t DAPAcqCtrl::ReadAcqnFifo() { return read(dapAssembly->acqnFifo); }

void DAPAcqCtrl::GetCapRawMinValue(uint16_t* value, bool* uppSens, bool* uppMtr, uint8_t buffer) {
    if (buffer > 1) return;
    const DAPAcqBuffHandles& b = dapAssembly->acqBuff[buffer];
    *value = uint16_t(read(b.minValue));
    *uppSens = read(b.minValueWexelUpLow) == 1;
    *uppMtr = read(b.minValueHiLowGain) == 1;
}

void DAPAcqCtrl::GetCapRawMaxValue(uint16_t* value, bool* uppSens, bool* uppMtr, uint8_t buffer) {
    if (buffer > 1) return;
    const DAPAcqBuffHandles& b = dapAssembly->acqBuff[buffer];
    *value = uint16_t(read(b.peakValue));
    *uppSens = read(b.peakValueWexelUpLow) == 1;
    *uppMtr = read(b.peakValueHiLowGain) == 1;
}

void DAPAcqCtrl::ResetMinMaxHold() { write(dapAssembly->minMaxHoldReset, 0); }

void DAPAcqCtrl::holdOrValue(AddressHandle* h, uint16_t* value, bool* uppSens, bool* uppMtr) {
    const uint16_t w = uint16_t(read(h));
    *value = w & 0x3FFF;
    *uppSens = (w & 0x8000) != 0;
    *uppMtr = (w & 0x4000) != 0;
}

void DAPAcqCtrl::GetRawMinHold(uint16_t* v, bool* s, bool* m) { holdOrValue(dapAssembly->minHold, v, s, m); }
void DAPAcqCtrl::GetRawMaxHold(uint16_t* v, bool* s, bool* m) { holdOrValue(dapAssembly->maxHold, v, s, m); }

void DAPAcqCtrl::EnableGainOffsetCorr(bool on) {
    gainOffsCorrEnabled = on;
    write(dapAssembly->multiplyOut, on ? 1 : 0);
}

bool DAPAcqCtrl::GetGainOffsetCorrEnable() { return read(dapAssembly->multiplyOut) == 1; }

void DAPAcqCtrl::SetGainOffsetCorr(float g, uint32_t h, uint32_t l) {
    const float m = static_cast<float>((32.0 - double(g)) * 65536.0);
    const uint32_t f = static_cast<uint32_t>(m + 0.5f);
    const uint32_t hOut = (0u - h) >> 5;
    const uint32_t l0 = 0u - l;
    const uint64_t p = uint64_t(l0) * uint64_t(uint32_t(f << 10));
    const uint32_t lOut = l0 - uint32_t(p >> 31);
    dapAssembly->Lock();
    dapAssembly->lowGainMultiplyFactor->Write(f);
    dapAssembly->outputLowGainOffset->Write(lOut);
    dapAssembly->outputHiGainOffset->Write(hOut);
    dapAssembly->Unlock();
}

void DAPAcqCtrl::enableDorritAutoZero(uint32_t length, uint32_t holdoff) {
    dapAssembly->Lock();
    dapAssembly->dorritZLength->Write(length);
    dapAssembly->dorritZHoldoff->Write(holdoff);
    dapAssembly->dorritZAuto->Write(uint32_t(1));
    dapAssembly->Unlock();
}

void DAPAcqCtrl::disableDorritAutoZero() { write(dapAssembly->dorritZAuto, 0); }
void DAPAcqCtrl::SetDSPGoEnable(bool on) { write(dapAssembly->trigDSPGoEnable, on ? 1 : 0); }
bool DAPAcqCtrl::GetDSPGoEnable() { return read(dapAssembly->trigDSPGoEnable) == 1; }
void DAPAcqCtrl::SetCCDFCaptureSize(uint32_t n) { write(dapAssembly->ccdfCaptureLength, n - 1); }
void DAPAcqCtrl::SetCCDFRange(uint32_t r) { write(dapAssembly->ccdfRangeSelect, r); }
void DAPAcqCtrl::SetCCDFContinuous(bool continuous) { write(dapAssembly->ccdfContinuousControl, continuous ? 0 : 1); }
void DAPAcqCtrl::SetCCDFEnable(bool on) { write(dapAssembly->ccdfEnable, on ? 1 : 0); }

void DAPAcqCtrl::GetCCDFStatus(bool& overflow, bool& available) {
    dapAssembly->Lock();
    dapAssembly->ccdfStatus->Write(uint32_t(0));
    uint32_t v = 0;
    dapAssembly->ccdfStatus->Read(v);
    dapAssembly->Unlock();
    overflow = (v >> CCDF_OVERFLOW_BIT) & 1;
    available = (v >> CCDF_AVAILABLE_BIT) & 1;
}

uint32_t DAPAcqCtrl::GetCCDFSamplesCounted() { return read(dapAssembly->ccdfSamplesCounted); }
uint32_t DAPAcqCtrl::GetPulseWidthCount() { return read(dapAssembly->pulseWidthCount); }

void DAPAcqCtrl::GetCCDFHistogramData(uint32_t* dest, uint32_t bytes) {
    const uint32_t base = dapAssembly->GetCCDFDataAddr();
    for (uint32_t i = 0; i < bytes / 4; ++i) dest[i] = busRead32(base + 4 * i);
}
