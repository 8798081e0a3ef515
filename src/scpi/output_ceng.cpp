// The OUTPut commands: the two recorder outputs (on/off, the window that
// feeds each, its scale limits and automatic scaling; also reached as
// DIAGnostic:RECorder) and the power reference.  The recorder objects attach
// to and detach from the windows themselves; the handlers keep the windows'
// recorder codes (IST_calc_recorderOutput) in step with them.
#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/calculate.h"
#include "src/meas/calibrator.h"
#include "src/meas/meas_state.h"
#include "src/meas/recorder.h"
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

#include <cstring>

namespace {

constexpr Qzl_Float64 RECORDER_LIMIT_RATIO = 1.00023028502;   // 0.001 dB
constexpr Qzl_Float64 AUTO_SCALE_MINIMUM = 1e-18;

// The recorder output the first suffix names (0 or 1), or -1.
int outputOf(const Qzl_IntAlignStruct* subop) {
    const int output = scpi_suffixIndex(subop);
    return output == RECORDER_1 || output == RECORDER_2 ? output : -1;
}

windowInst_t* windowObject(int window) {
    return calculate != nullptr && scpi_isWindow(window) ? calculate->windows[window] : nullptr;
}

// The window (0..3) the recorder follows; RECORDER_NO_WINDOW when none.
int attachedWindow(RecorderInst_t* r) {
    if (r == nullptr) return RECORDER_NO_WINDOW;
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w)
        if (windowObject(w) != nullptr && r->isWindowAttached(r, windowObject(w))) return w;
    return RECORDER_NO_WINDOW;
}

void tellWindow(int window, recorderOutput_t output) {
    if (windowInst_t* w = windowObject(window)) w->recorderOutputChange(w, output, 0);
}

// Automatic scaling follows one channel of A or B alone.
bool autoScalable(int window) {
    const function_t f = scpi_windowFunction(window_t(window));
    const channel_t c = scpi_windowFeed(window_t(window), FEED1).channel;
    return f < END_SINGLE_FUNCTIONS && (c == CHANNEL_A || c == CHANNEL_B);
}

recorderOutput_t autoCode(int output) { return output == RECORDER_1 ? REC_OUT_AUTO_1 : REC_OUT_AUTO_2; }

// A new limit switches automatic scaling off, then keeps the pair apart.
void newLimit(RecorderInst_t* r, int output) {
    if (!istReadBool(IST_recorderAutoScale, output)) return;
    IstSafeWriteBool(IST_recorderAutoScale, 0, output);
    const int window = attachedWindow(r);
    if (window != RECORDER_NO_WINDOW) IstSafeWriteEnum(IST_calc_recorderOutput, output, window);
}

}  // namespace

Qzl_Happening recorderOutputState(Is_Handle, Qzl_Boolean istIndexed_recorderOutput, Qzl_IntAlignStruct* subop) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    RecorderInst_t* r = recorders[output];
    const int window = attachedWindow(r);
    if (!istIndexed_recorderOutput) {
        if (r != nullptr) r->setToZero(r);
        if (window != RECORDER_NO_WINDOW) {
            IstSafeWriteBool(IST_recorderAutoScale, 0, output);
            IstSafeWriteEnum(IST_calc_recorderOutput, REC_OUT_NONE, window);
            tellWindow(window, REC_OUT_NONE);
        }
    } else if (window == RECORDER_NO_WINDOW) {
        const int follow = istReadEnum(IST_recorderWindow, output, output);
        IstSafeWriteEnum(IST_calc_recorderOutput, output, follow);
        tellWindow(follow, recorderOutput_t(output));
    }
    return hap_OK;
}

Qzl_Happening recorderFeed_c(Qzl_IntAlignStruct* subop, Is_Handle, char* par1data) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    RecorderInst_t* r = recorders[output];
    if (r == nullptr) return HAP_HARDWARE_MISSING;
    window_t window = UPPER_WINDOW;
    const Qzl_Happening hap = scpi_getRecorderFeedFromString(par1data != nullptr ? par1data : "", &window);
    if (hap != hap_OK) return hap;
    if (attachedWindow(r) == window) return hap_OK;
    recorderOutput_t code = recorderOutput_t(output);
    if (!r->state(r)) {
        code = REC_OUT_NONE;
    } else if (istReadBool(IST_recorderAutoScale, output)) {
        if (autoScalable(window))
            code = autoCode(output);
        else
            IstSafeWriteBool(IST_recorderAutoScale, 0, output);
    }
    IstSafeWriteEnum(IST_calc_recorderOutput, code, window);
    tellWindow(window, recorderOutput_t(output));
    return hap_OK;
}

Qzl_Happening recorderFeed_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    int window = recorders[output] != nullptr ? attachedWindow(recorders[output]) : RECORDER_NO_WINDOW;
    if (window == RECORDER_NO_WINDOW) window = istReadEnum(IST_recorderWindow, output, output);
    const char* text = scpi_getRecorderFeedString(window_t(window));
    const size_t n = std::strlen(text);
    std::memcpy(scpi_resp_str, text, n);
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp1data->count = static_cast<Qzl_Int32>(n);
    return hap_OK;
}

Qzl_Happening recorderMax(Is_Handle, Qzl_Float64 istIndexed_recorderMax, Qzl_IntAlignStruct* subop) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    RecorderInst_t* r = recorders[output];
    newLimit(r, output);
    if (istIndexed_recorderMax <= istReadF64(IST_recorderMin, output))
        IstSafeWriteFloat64(IST_recorderMin, istIndexed_recorderMax / RECORDER_LIMIT_RATIO, output);
    if (r != nullptr) r->initialise(r);
    return hap_OK;
}

Qzl_Happening recorderMin(Is_Handle, Qzl_Float64 istIndexed_recorderMin, Qzl_IntAlignStruct* subop) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    RecorderInst_t* r = recorders[output];
    newLimit(r, output);
    if (istIndexed_recorderMin >= istReadF64(IST_recorderMax, output))
        IstSafeWriteFloat64(IST_recorderMax, istIndexed_recorderMin * RECORDER_LIMIT_RATIO, output);
    if (r != nullptr) r->initialise(r);
    return hap_OK;
}

Qzl_Happening recorderAutoScaleState_c(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    RecorderInst_t* r = recorders[output];
    if (r == nullptr) return HAP_HARDWARE_MISSING;
    const int window = istReadEnum(IST_recorderWindow, output, output);
    if (!autoScalable(window)) return HAP_SETTINGS_CONFLICT;
    IstSafeWriteBool(IST_recorderAutoScale, par1data ? 1 : 0, output);
    const bool on = istReadBool(IST_recorderOutput, output) != 0;
    recorderOutput_t code = on ? recorderOutput_t(output) : REC_OUT_NONE;
    if (par1data) {
        code = autoCode(output);
        IstSafeWriteFloat64(IST_recorderMin, AUTO_SCALE_MINIMUM, output);
        r->initialise(r);
        if (!on) {
            IstSafeWriteBool(IST_recorderOutput, 1, output);
            tellWindow(window, recorderOutput_t(output));
        }
    }
    IstSafeWriteEnum(IST_calc_recorderOutput, code, window);
    return hap_OK;
}

Qzl_Happening recorderAutoScaleState_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    const int output = outputOf(subop);
    if (output < 0) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istReadBool(IST_recorderAutoScale, output);
    return hap_OK;
}

// A refusal leaves the stored setting as the output is.
Qzl_Happening outp_rosc_state(Qzl_Boolean ist_outp_rosc_state) {
    const Channel* a = scpi_channel(CHANNEL_A);
    const Channel* b = scpi_channel(CHANNEL_B);
    const bool calibrating = (a != nullptr && a->calibrating) || (b != nullptr && b->calibrating);
    const bool zeroing = (a != nullptr && a->zeroing) || (b != nullptr && b->zeroing);
    const bool refused = ist_outp_rosc_state ? zeroing : calibrating;
    if (refused) {
        IstSafeWriteBool(IST_outp_rosc_state, calibrator != nullptr ? calibrator->isOn : !ist_outp_rosc_state, 0);
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, HAP_SETTINGS_CONFLICT, "%s",
                                      ist_outp_rosc_state ? "Doing channel zero" : "Doing channel calibration");
        return HAP_DUMMY_HAPPENING;
    }
    if (calibrator != nullptr) {
        if (ist_outp_rosc_state)
            calibrator->on();
        else
            calibrator->off();
    }
    return hap_OK;
}
