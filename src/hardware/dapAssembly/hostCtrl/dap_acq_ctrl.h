// The acquisition logic of an acquisition board's FPGA: run and link, test
// source, decimation, the two acquisition buffers, qualification, pre- and
// post-trigger counts, meter auto-ranging, gain/offset correction, min/max
// holds, dorrit auto-zero, the CCDF histogram; and the placeholder of a
// channel without a board.
#pragma once

#include <cstdint>

#include "src/hardware/dapAssembly/hostCtrl/dap_trigger_ctrl.h"

class AddressHandle;
class DAPAssembly;

class DAPAcqCtrlBase {
public:
    enum ccdfStatusBits_t { CCDF_AVAILABLE_BIT = 0, CCDF_OVERFLOW_BIT = 5 };
    virtual ~DAPAcqCtrlBase() = default;
    virtual void Initialise() = 0;
    virtual void Reset() = 0;
    virtual void Run() = 0;
    virtual void Stop() = 0;
    virtual void SetLinkEnable(bool on) = 0;
    virtual bool GetLinkEnable() = 0;
    virtual void SetTestSrcEnable(bool on) = 0;
    virtual bool GetTestSrcEnable() = 0;
    virtual void SetSamplingRate(float rate) = 0;
    virtual float GetSamplingRate() = 0;
    virtual bool SetDecimation(uint16_t value, bool randomised) = 0;
    virtual uint16_t GetDecimation() = 0;
    virtual uint16_t GetMaxDecimation() = 0;
    virtual bool GetRandomisedDecimation() = 0;
    virtual bool SetAcqBuffStart(uint8_t buffer) = 0;
    virtual bool SetAcqBaseAddr(uint32_t address, uint8_t buffer) = 0;
    virtual uint32_t GetAcqBaseAddr(uint8_t buffer) = 0;
    virtual bool SetAcqCtrl(uint8_t stopAcquire, uint8_t backToZero, uint8_t buffer) = 0;
    virtual bool SetQualCount(uint32_t count) = 0;
    virtual uint32_t GetQualCount() = 0;
    virtual FloatSeconds GetQualTime() = 0;
    virtual void SetPreTrigCount(uint32_t count) = 0;
    virtual uint32_t GetPreTrigCount() = 0;
    virtual void SetPostTrigCount(uint32_t count) = 0;
    virtual uint32_t GetPostTrigCount() = 0;
    virtual bool SetMeterAutoRange(bool on) = 0;
    virtual bool GetMeterAutoRange() = 0;
    virtual bool SetAcqSize(uint32_t size, uint8_t buffer) = 0;
    virtual uint32_t GetAcqSize(uint8_t buffer) = 0;
    virtual uint8_t ReadPostTrigDone() = 0;
    virtual uint32_t ReadAcqnFifo() = 0;
    virtual void GetCapRawMinValue(uint16_t* value, bool* uppSens, bool* uppMtr, uint8_t buffer) = 0;
    virtual void GetCapRawMaxValue(uint16_t* value, bool* uppSens, bool* uppMtr, uint8_t buffer) = 0;
    virtual void ResetMinMaxHold() = 0;
    virtual void GetRawMinHold(uint16_t* value, bool* uppSens, bool* uppMtr) = 0;
    virtual void GetRawMaxHold(uint16_t* value, bool* uppSens, bool* uppMtr) = 0;
    virtual void EnableGainOffsetCorr(bool on) = 0;
    virtual void SetGainOffsetCorr(float gainRatio, uint32_t hiGainOffs, uint32_t loGainOffs) = 0;
    virtual bool GetGainOffsetCorrEnable() = 0;
    virtual void enableDorritAutoZero(uint32_t length, uint32_t holdoff) = 0;
    virtual void disableDorritAutoZero() = 0;
    virtual uint32_t GetFPGASampleLoss() = 0;
    virtual uint32_t GetDSPSampleGain() = 0;
    virtual uint32_t GetFPGAPostFillSpill() = 0;
    virtual void SetDSPGoEnable(bool on) = 0;
    virtual bool GetDSPGoEnable() = 0;
    virtual void SetCCDFCaptureSize(uint32_t n) = 0;
    virtual void SetCCDFRange(uint32_t r) = 0;
    virtual void SetCCDFContinuous(bool continuous) = 0;
    virtual void SetCCDFEnable(bool on) = 0;
    virtual void GetCCDFStatus(bool& overflow, bool& available) = 0;
    virtual uint32_t GetCCDFSamplesCounted() = 0;
    virtual uint32_t GetPulseWidthCount() = 0;
    virtual void GetCCDFHistogramData(uint32_t* dest, uint32_t bytes) = 0;
};

class DAPAcqCtrl : public DAPAcqCtrlBase {
public:
    static constexpr uint16_t MAX_DECIMATION = 1023;
    explicit DAPAcqCtrl(DAPAssembly* dap);
    void Initialise() override { Stop(); }
    void Reset() override { Stop(); }
    void Run() override;
    void Stop() override;
    void SetLinkEnable(bool on) override;
    bool GetLinkEnable() override;
    void SetTestSrcEnable(bool on) override;
    bool GetTestSrcEnable() override;
    void SetSamplingRate(float rate) override;
    float GetSamplingRate() override { return samplingRate; }
    bool SetDecimation(uint16_t value, bool randomised) override;
    uint16_t GetDecimation() override { return decimation; }
    uint16_t GetMaxDecimation() override { return MAX_DECIMATION; }
    bool GetRandomisedDecimation() override;
    bool SetAcqBuffStart(uint8_t buffer) override;
    bool SetAcqBaseAddr(uint32_t address, uint8_t buffer) override;
    uint32_t GetAcqBaseAddr(uint8_t buffer) override { return buffer <= 1 ? acqBaseAddr[buffer] : 0; }
    bool SetAcqCtrl(uint8_t stopAcquire, uint8_t backToZero, uint8_t buffer) override;
    bool SetQualCount(uint32_t count) override;
    uint32_t GetQualCount() override { return qualCount; }
    FloatSeconds GetQualTime() override { return static_cast<float>(qualCount) / samplingRate; }
    void SetPreTrigCount(uint32_t count) override;
    uint32_t GetPreTrigCount() override { return preTrigCount; }
    void SetPostTrigCount(uint32_t count) override;
    uint32_t GetPostTrigCount() override { return postTrigCount; }
    bool SetMeterAutoRange(bool on) override;
    bool GetMeterAutoRange() override { return meterAutoRange; }
    bool SetAcqSize(uint32_t size, uint8_t buffer) override;
    uint32_t GetAcqSize(uint8_t buffer) override { return buffer <= 1 ? acqSize[buffer] : 0; }
    uint8_t ReadPostTrigDone() override;
    uint32_t ReadAcqnFifo() override;
    void GetCapRawMinValue(uint16_t* value, bool* uppSens, bool* uppMtr, uint8_t buffer) override;
    void GetCapRawMaxValue(uint16_t* value, bool* uppSens, bool* uppMtr, uint8_t buffer) override;
    void ResetMinMaxHold() override;
    void GetRawMinHold(uint16_t* value, bool* uppSens, bool* uppMtr) override;
    void GetRawMaxHold(uint16_t* value, bool* uppSens, bool* uppMtr) override;
    void EnableGainOffsetCorr(bool on) override;
    void SetGainOffsetCorr(float gainRatio, uint32_t hiGainOffs, uint32_t loGainOffs) override;
    bool GetGainOffsetCorrEnable() override;
    void enableDorritAutoZero(uint32_t length, uint32_t holdoff) override;
    void disableDorritAutoZero() override;
    uint32_t GetFPGASampleLoss() override { return gainOffsCorrEnabled ? 4 : 0; }
    uint32_t GetDSPSampleGain() override { return gainOffsCorrEnabled ? 2 : 0; }
    uint32_t GetFPGAPostFillSpill() override { return qualCount + 12; }
    void SetDSPGoEnable(bool on) override;
    bool GetDSPGoEnable() override;
    void SetCCDFCaptureSize(uint32_t n) override;
    void SetCCDFRange(uint32_t r) override;
    void SetCCDFContinuous(bool continuous) override;
    void SetCCDFEnable(bool on) override;
    void GetCCDFStatus(bool& overflow, bool& available) override;
    uint32_t GetCCDFSamplesCounted() override;
    uint32_t GetPulseWidthCount() override;
    void GetCCDFHistogramData(uint32_t* dest, uint32_t bytes) override;

private:
    void write(AddressHandle* h, uint32_t v);
    uint32_t read(AddressHandle* h);
    uint32_t halved(uint32_t n) const { return meterAutoRange ? (n + 1) / 2 : n; }
    void holdOrValue(AddressHandle* h, uint16_t* value, bool* uppSens, bool* uppMtr);

    DAPAssembly* dapAssembly;
    uint32_t acqBaseAddr[2] = {0, 0};
    uint32_t qualCount = 2;
    uint32_t halfQualCount = 1;
    uint32_t preTrigCount = 0, postTrigCount = 0;
    uint32_t acqSize[2] = {0, 0};
    uint16_t decimation = 0;
    float baseSamplingRate = 1.0e8f;   // before decimation
    float samplingRate = 1.0e8f;       // after it
    bool meterAutoRange = true;
    bool gainOffsCorrEnabled = false;
};

class DAPAcqCtrlDummy : public DAPAcqCtrlBase {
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
    FloatSeconds GetQualTime() override { return 0.0; }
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
    void SetCCDFCaptureSize(uint32_t) override {}
    void SetCCDFRange(uint32_t) override {}
    void SetCCDFContinuous(bool) override {}
    void SetCCDFEnable(bool) override {}
    void GetCCDFStatus(bool&, bool&) override {}
    uint32_t GetCCDFSamplesCounted() override { return 0; }
    uint32_t GetPulseWidthCount() override { return 0; }
    void GetCCDFHistogramData(uint32_t*, uint32_t) override {}
};
