// A scripted histogram engine for the CCDF control: the bins, the samples
// counted and whether a capture is available are set by the caller, and the
// calls that set the engine up are recorded; the rest of the acquisition
// control does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/meas/ccdf_ctrl.h"

class ScriptedCcdfAcq : public DAPAcqCtrlBase {
public:
    void Initialise() override {}
    void Reset() override {}
    void Run() override {}
    void Stop() override {}
    void SetLinkEnable(bool) override {}
    bool GetLinkEnable() override { return false; }
    void SetTestSrcEnable(bool) override {}
    bool GetTestSrcEnable() override { return false; }
    void SetSamplingRate(float) override {}
    float GetSamplingRate() override { return 0; }
    bool SetDecimation(uint16_t, bool) override { return true; }
    uint16_t GetDecimation() override { return 0; }
    uint16_t GetMaxDecimation() override { return 0; }
    bool GetRandomisedDecimation() override { return false; }
    bool SetAcqBuffStart(uint8_t) override { return true; }
    bool SetAcqBaseAddr(uint32_t, uint8_t) override { return true; }
    uint32_t GetAcqBaseAddr(uint8_t) override { return 0; }
    bool SetAcqCtrl(uint8_t, uint8_t, uint8_t) override { return true; }
    bool SetQualCount(uint32_t) override { return true; }
    uint32_t GetQualCount() override { return 0; }
    FloatSeconds GetQualTime() override { return 0; }
    void SetPreTrigCount(uint32_t) override {}
    uint32_t GetPreTrigCount() override { return 0; }
    void SetPostTrigCount(uint32_t) override {}
    uint32_t GetPostTrigCount() override { return 0; }
    bool SetMeterAutoRange(bool) override { return true; }
    bool GetMeterAutoRange() override { return false; }
    bool SetAcqSize(uint32_t, uint8_t) override { return true; }
    uint32_t GetAcqSize(uint8_t) override { return 0; }
    uint8_t ReadPostTrigDone() override { return 0; }
    uint32_t ReadAcqnFifo() override { return 0; }
    void GetCapRawMinValue(uint16_t*, bool*, bool*, uint8_t) override {}
    void GetCapRawMaxValue(uint16_t*, bool*, bool*, uint8_t) override {}
    void ResetMinMaxHold() override {}
    void GetRawMinHold(uint16_t*, bool*, bool*) override {}
    void GetRawMaxHold(uint16_t*, bool*, bool*) override {}
    void EnableGainOffsetCorr(bool) override {}
    void SetGainOffsetCorr(float, uint32_t, uint32_t) override {}
    bool GetGainOffsetCorrEnable() override { return false; }
    void enableDorritAutoZero(uint32_t, uint32_t) override {}
    void disableDorritAutoZero() override {}
    uint32_t GetFPGASampleLoss() override { return 0; }
    uint32_t GetDSPSampleGain() override { return 0; }
    uint32_t GetFPGAPostFillSpill() override { return 0; }
    void SetDSPGoEnable(bool) override {}
    bool GetDSPGoEnable() override { return false; }
    uint32_t GetPulseWidthCount() override { return 0; }

    void SetCCDFCaptureSize(uint32_t n) override { calls.push_back("size " + std::to_string(n)); }
    void SetCCDFRange(uint32_t r) override { calls.push_back("range " + std::to_string(r)); }
    void SetCCDFContinuous(bool c) override { calls.push_back("cont " + std::to_string(c)); }
    void SetCCDFEnable(bool on) override { calls.push_back("enable " + std::to_string(on)); }
    void GetCCDFStatus(bool& overflow, bool& isAvailable) override {
        ++statusPolls;
        overflow = false;
        isAvailable = available;
    }
    uint32_t GetCCDFSamplesCounted() override { return samples; }
    void GetCCDFHistogramData(uint32_t* dest, uint32_t bytes) override {
        ++reads;
        for (uint32_t i = 0; i < bytes / 4 && i < bins.size(); ++i) dest[i] = bins[i];
    }

    std::vector<std::string> calls;
    std::vector<uint32_t> bins = std::vector<uint32_t>(CCDF_ALL_BINS, 0);
    bool available = true;
    uint32_t samples = CCDF_CAPTURE_SIZE;
    int statusPolls = 0;
    long reads = 0;   // histograms read out
};
