// The display's front-panel entries on the instrument's state: a connection's
// framework, the display with its keyboard and pop-up manager, the
// active-function engine's value settings recorded ("setFloat64 <af> <value>
// <suffix> [subs]", "setEnum <af> <value> [subs]", "setCurrSuffix <af>
// <suffix>", "clearAFStack"), and an entry run in a task of its own as in
// FPAN, on the simulated clock.
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/support/popup_requests.h"

namespace panel_entry {

inline std::vector<std::string>& engineCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// The table holds the addresses of the AFUN_ cells, so the comparison uses what each cell points
// to at the time of the call. The first match wins, and an entry not listed comes back as "other",
// so two unlisted ones look alike in the record.
inline std::string afName(Fp2_AFPtr af) {
    const std::pair<const Fp2_AF* const*, const char*> names[] = {
        {&AFUN_Offset, "Offset"}, {&AFUN_OffsetOnOff, "OffsetOnOff"}, {&AFUN_setFilter, "setFilter"},
        {&AFUN_timeGatingStart, "timeGatingStart"}, {&AFUN_timeGatingLength, "timeGatingLength"},
        {&AFUN_videoAvgCount, "videoAvgCount"}, {&AFUN_videoAvgState, "videoAvgState"},
        {&AFUN_trigDelay, "trigDelay"}, {&AFUN_traceYScaleDiv_dB, "traceYScaleDiv_dB"},
        {&AFUN_traceYScaleDiv_W, "traceYScaleDiv_W"}, {&AFUN_marker1RefAutoGate3Setting, "marker1RefAutoGate3"},
        {&AFUN_marker2RefAutoGate4Setting, "marker2RefAutoGate4"}, {&AFUN_anaMax, "anaMax"},
        {&AFUN_anaMin, "anaMin"}, {&AFUN_traceMax_W, "traceMax_W"}, {&AFUN_calcLimMax, "calcLimMax"},
        {&AFUN_recorderMin, "recorderMin"}, {&AFUN_resolution, "resolution"}, {&AFUN_calFacChB, "calFacChB"}};
    for (const auto& [cell, name] : names)
        if (*cell == af) return name;
    return "other";
}
inline std::string suffixName(const Fp2_SuffixData* s) {
    const std::pair<const Fp2_SuffixData* const*, const char*> names[] = {
        {&SUFF_watt, "watt"}, {&SUFF_sec, "sec"}, {&SUFF_dbm, "dbm"}, {&SUFF_db, "db"},
        {&SUFF_unitLessCounts, "counts"}, {&SUFF_refPercentage, "refPercentage"}};
    for (const auto& [cell, name] : names)
        if (*cell == s) return name;
    return "other";
}
// Reads the variable arguments only for FP2_USE_SOPC: first a count, then that many ints.
// Arguments 2, 0, 3 give " 0 3", and a count of 0 gives an empty text. For another kind they stay
// unread and the text is " tables". The caller may only call va_end on its list afterwards.
inline std::string subs(const Fp2_SopcType* sopc, va_list args) {
    if (sopc->kind != FP2_USE_SOPC) return " tables";
    std::string s;
    const int count = va_arg(args, int);
    for (int i = 0; i < count; ++i) s += " " + std::to_string(va_arg(args, int));
    return s;
}
// Twelve significant digits keep binary rounding noise out of the expected texts: 0.1 + 0.2 is
// written "0.3", and 0.00001 becomes "1e-05".
inline std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", v);
    return text;
}
// Records the call and reports success without setting anything, so an entry under test carries on
// as if the value had been taken.
inline Qzl_Happening setFloat64(Fp2_AFHandle, Fp2_AFPtr af, Qzl_Float64 v, const Fp2_SuffixData* suffix,
                                const Fp2_SopcType* sopc, ...) {
    va_list args;
    va_start(args, sopc);
    engineCalls().push_back("setFloat64 " + afName(af) + " " + number(v) + " " + suffixName(suffix) + subs(sopc, args));
    va_end(args);
    return hap_OK;
}
inline Qzl_Happening setEnum(Fp2_AFHandle, Fp2_AFPtr af, Qzl_GenericEnum v, const Fp2_SopcType* sopc, ...) {
    va_list args;
    va_start(args, sopc);
    engineCalls().push_back("setEnum " + afName(af) + " " + std::to_string(v) + subs(sopc, args));
    va_end(args);
    return hap_OK;
}
inline Qzl_Boolean setCurrSuffix(Fp2_AFHandle, Fp2_AFPtr af, const Fp2_SuffixData* suffix) {
    engineCalls().push_back("setCurrSuffix " + afName(af) + " " + suffixName(suffix));
    return 1;
}
inline Qzl_Happening clearAFStack(Fp2_AFHandle) {
    engineCalls().push_back("clearAFStack");
    return hap_OK;
}

// The argument is the address of a std::function passed through a long. The task does not own it,
// so it must stay alive until the entry returns.
inline int entryTask(long arg, long, long, long, long, long, long, long, long, long) {
    (*reinterpret_cast<std::function<void()>*>(arg))();
    return 0;
}

}  // namespace panel_entry

// Runs front-panel entries against a real display while four of the engine's function pointers
// lead to the recorders above. A test starts an entry, lets the clock run, then compares the
// recorded calls.
class PanelEntry : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        if (HasFatalFailure()) return;
        fonts = std::make_unique<InstalledFonts>();   // put back afterwards for the driver's tests
        panelDisplayCreate(heap);
        ensurePopUpManager();
        fp_Keyboard* kb = display->keyboard;
        kb->enable(kb);
        kb->enablePreset(kb);
        // The whole record is copied before its pointers are replaced; TearDown writes this copy
        // back.
        engine = *afHandle;
        afHandle->setFloat64 = panel_entry::setFloat64;
        afHandle->setEnum = panel_entry::setEnum;
        afHandle->setCurrSuffix = panel_entry::setCurrSuffix;
        afHandle->clearAFStack = panel_entry::clearAFStack;
        panel_entry::engineCalls().clear();
        takePopUpRequests();
    }
    void TearDown() override {
        if (afHandle != nullptr) *afHandle = engine;
        // fpWindows is global, so what an entry left here would otherwise reach the next test.
        fpWindows.currentAFIstate = nullptr;
        fpWindows.currentSuffix = 13;
        panelDisplayDelete();
        fonts.reset();
        Connection::TearDown();
    }
    // The entry in a task of its own; true once it has returned.
    bool* start(std::function<void()> entry) {
        // Each function and flag has its own heap block, so growth of the vectors moves only the
        // owning pointers and the addresses given to earlier tasks stay valid.
        runs.push_back(std::make_unique<std::function<void()>>());
        dones.push_back(std::make_unique<bool>(false));
        bool* done = dones.back().get();
        *runs.back() = [entry, done] {
            entry();
            *done = true;
        };
        taskSpawn("FPAN", 140, 0, 16000, panel_entry::entryTask, reinterpret_cast<long>(runs.back().get()));
        // An entry that never waits can be finished here, with its flag already true on return.
        kernelRunUntilIdle();
        return done;
    }
    // Runs the entry to its end; the ticks it took.
    int ticksOf(std::function<void()> entry) {
        bool* done = start(entry);
        int ticks = 0;
        // An entry done before the first advance takes 0 ticks, one ending during the third takes
        // 3. A result of 100000 means the limit was reached, possibly with the entry still
        // waiting.
        for (; !*done && ticks < 100000; ++ticks) kernelAdvance(1);
        return ticks;
    }
    // Empties the list as it reads it, so each call returns only what was recorded since the last
    // one.
    static std::vector<std::string> calls() {
        std::vector<std::string> out = panel_entry::engineCalls();
        panel_entry::engineCalls().clear();
        return out;
    }
    static std::string shown(PopUpTitle_Tag title, const std::string& text) {
        return "popup " + std::to_string(title) + " " + text;
    }
    bool keysHeld() const { return display->keyboard->disabled; }

    std::unique_ptr<InstalledFonts> fonts;
    Fp2_AFHandleRec engine{};
    // Entries are kept until the fixture is destroyed, not dropped when they finish.
    std::vector<std::unique_ptr<std::function<void()>>> runs;
    std::vector<std::unique_ptr<bool>> dones;
};
