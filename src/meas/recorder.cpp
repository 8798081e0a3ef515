#include "src/meas/recorder.h"

#include <cmath>
#include <new>

#include "include/ist_safe_write.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/window.h"
#include "src/utils/assert_error.h"

RecorderInst_t* recorders[NUMBER_OF_RECORDERS] = {nullptr, nullptr};

namespace {

constexpr int AUTO_ROWS = 7;
constexpr Qzl_Float64 AUTO_SCALE_CEILING = 1e20;
constexpr Qzl_Float64 AUTO_SCALE_FLOOR = 1e-18;
constexpr Qzl_Float64 AUTO_SCALE_FLOOR_MAX = 1e-17;

// Full scales in decades: row 0 from 1e20, then six decades a row, each row's
// last value repeating the next row's first.
struct AutoScaleTables {
    Qzl_Float64 pmax[AUTO_ROWS][AUTO_ROWS], upper[AUTO_ROWS][AUTO_ROWS], lower[AUTO_ROWS][AUTO_ROWS];
    AutoScaleTables() {
        const Qzl_Float64 row0[AUTO_ROWS] = {1e20, 1e19, 1e18, 1e18, 1e18, 1e18, 1e18};
        for (int i = 0; i < AUTO_ROWS; ++i)
            for (int j = 0; j < AUTO_ROWS; ++j) {
                pmax[i][j] = i == 0 ? row0[j] : std::pow(10.0, 24 - 6 * i - j);
                upper[i][j] = 0.9 * pmax[i][j];
                lower[i][j] = 1.1 * pmax[i][j];
            }
    }
};
const AutoScaleTables autoScale;

int index(const RecorderInst_t* r) { return static_cast<int>(r->recorderType); }

void recomputeTerms(RecorderInst_t* r) {
    r->outputRange_w = r->maximum_w - r->minimum_w;
    r->minTerm_w = r->minimum_w * 4096.0 / r->outputRange_w;
}

void setMaximumFromTable(RecorderInst_t* r, int i, int j) {
    r->maximum_w = autoScale.pmax[i][j];
    IstSafeWriteFloat64(IST_recorderMax, r->maximum_w, index(r));
    r->last_i = static_cast<int8_t>(i);
    r->last_j = static_cast<int8_t>(j);
}

// Moving to a larger full scale compares with 1.1 times the table, to a
// smaller one with 0.9 times, so a result near a boundary does not toggle.
void autoScaleTo(RecorderInst_t* r, Qzl_Float64 p) {
    if (p > autoScale.pmax[0][0]) {
        r->maximum_w = AUTO_SCALE_CEILING;
        IstSafeWriteFloat64(IST_recorderMax, r->maximum_w, index(r));
        r->last_i = r->last_j = 0;
    } else if (p < AUTO_SCALE_FLOOR) {
        r->maximum_w = AUTO_SCALE_FLOOR_MAX;
        IstSafeWriteFloat64(IST_recorderMax, r->maximum_w, index(r));
        r->last_i = r->last_j = 6;
    } else {
        for (int i = AUTO_ROWS - 1; i >= 0; --i) {
            Qzl_Float64 rowLimit = i < r->last_i ? autoScale.lower[i][0] : autoScale.upper[i][0];
            if (!(p < rowLimit)) continue;
            for (int j = 0; j < AUTO_ROWS - 1; ++j) {
                bool upwards = i > r->last_i || (i == r->last_i && j >= r->last_j);
                Qzl_Float64 colLimit = upwards ? autoScale.upper[i][j + 1] : autoScale.lower[i][j + 1];
                if (p > colLimit) {
                    setMaximumFromTable(r, i, j);
                    recomputeTerms(r);
                    return;
                }
            }
        }
    }
    recomputeTerms(r);
}

void write(RecorderInst_t* r, Qzl_UInt16 code) {
    if (r->output_addr != nullptr) r->output_addr->Write(code);
}

void recorder_initialise(RecorderInst_t* r) {
    recorder_setMinimum_W(r, istReadF64(IST_recorderMin, index(r), r->minimum_w));
    recorder_setMaximum_W(r, istReadF64(IST_recorderMax, index(r), r->maximum_w));
    r->setToZero(r);
}

void recorder_reset(RecorderInst_t* r) {
    r->window = nullptr;
    r->initialise(r);
}

void recorder_output_w(RecorderInst_t* r, Qzl_Float64 p) {
    if (istReadBool(IST_recorderAutoScale, index(r))) autoScaleTo(r, p);
    write(r, recorder_scale_w(r, p));
}

Qzl_Boolean recorder_state(RecorderInst_t* r) { return istReadBool(IST_recorderOutput, index(r)); }

int recorder_attachToWindow(RecorderInst_t* r, window_tag* w, Qzl_Boolean fromFrontPanel) {
    int before = RECORDER_NO_WINDOW;
    if (r->window != nullptr) {
        before = r->window->window;
        r->window->recorder = nullptr;
    }
    if (!fromFrontPanel && !r->state(r)) {
        r->window = nullptr;
    } else {
        r->window = w;
        w->recorder = r;
    }
    IstSafeWriteEnum(IST_recorderWindow, w->window, index(r));
    if (fromFrontPanel) IstSafeWriteBool(IST_recorderOutput, 1, index(r));
    r->initialise(r);
    return before;
}

void recorder_detachFromWindow(RecorderInst_t* r, window_tag* w, Qzl_Boolean fromFrontPanel) {
    if (w == nullptr || r->window != w) return;
    w->recorder = nullptr;
    r->window = nullptr;
    if (fromFrontPanel) {
        IstSafeWriteBool(IST_recorderOutput, 0, index(r));
        IstSafeWriteBool(IST_recorderAutoScale, 0, index(r));
    }
    r->setToZero(r);
}

Qzl_Boolean recorder_isWindowAttached(RecorderInst_t* r, window_tag* w) { return r->window == w; }

void recorder_setToZero(RecorderInst_t* r) { write(r, 0); }

AddressHandle* dacRegister(recorderType_t type) {
    if (hwManager == nullptr) return nullptr;
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    return mb == nullptr ? nullptr : mb->GetRecorderOutHandle(type == RECORDER_1 ? 0 : 1);
}

}  // namespace

RecorderInst_t* recorder_create(recorderType_t type) {
    auto* r = new (std::nothrow) RecorderInst_t{};
    if (r == nullptr) {
        handle_assert_error("recorder != NULL", "src/meas/recorder", __LINE__);
        return nullptr;
    }
    r->recorderType = type;
    r->window = nullptr;
    r->output_addr = dacRegister(type);
    r->maximum_w = 0.1;
    r->minimum_w = 1e-10;
    r->last_i = r->last_j = 0;
    r->initialise = recorder_initialise;
    r->reset = recorder_reset;
    r->output_w = recorder_output_w;
    r->attachToWindow = recorder_attachToWindow;
    r->detachFromWindow = recorder_detachFromWindow;
    r->isWindowAttached = recorder_isWindowAttached;
    r->setToZero = recorder_setToZero;
    r->state = recorder_state;
    return r;
}

void recorder_setMinimum_W(RecorderInst_t* r, Qzl_Float64 minimum) {
    r->minimum_w = minimum;
    recomputeTerms(r);
}

void recorder_setMaximum_W(RecorderInst_t* r, Qzl_Float64 maximum) {
    r->maximum_w = maximum;
    recomputeTerms(r);
}

Qzl_UInt16 recorder_scale_w(RecorderInst_t* r, Qzl_Float64 p) {
    if (p <= r->minimum_w) return 0;
    if (p >= r->maximum_w) return RECORDER_FULL_SCALE;
    return static_cast<Qzl_UInt16>(p * 4096.0 / r->outputRange_w - r->minTerm_w);
}
