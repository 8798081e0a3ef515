// A scripted histogram engine for the CCDF control: the bins, the samples
// counted and whether a capture is available are set by the caller, and the
// calls that set the engine up are recorded; the rest of the acquisition
// control is the placeholder's, which does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/hardware/dapAssembly/hostCtrl/dap_acq_ctrl.h"
#include "src/meas/ccdf_ctrl.h"

class ScriptedCcdfAcq : public DAPAcqCtrlDummy {
public:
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
