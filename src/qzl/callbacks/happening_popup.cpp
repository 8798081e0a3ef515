// The human-interface reporter's update function: an out-of-range report,
// and a key a full entry cannot take, become a timed attention pop-up.  It runs in the reporting task (the
// reporter calls it synchronously, under its own re-entrant lock), so the
// pop-up's time stalls that task; task DISP draws the pop-up.
#include <algorithm>
#include <memory>
#include <new>

#include "platform/kernel.h"
#include "qzl/core/hihr.h"
#include "qzl/core/os_wrap.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/hardware/pit.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/hihr_table.h"

namespace {

constexpr int HOLD_STEPS = 15;
// What the pop-up of a key that the full entry cannot take says.
constexpr const char* ENTRY_FULL_TEXT = "entry full \nkey not taken";
constexpr Qzl_UInt32 HOLD_STEP_US = 250000;
constexpr Qzl_UInt32 TEXT_BUFFER_SIZE = 1024;
constexpr std::size_t TIME_STAMPS_PER_ENTRY = 2;

Qzl_UInt32 holdStepTicks() {
    if (pit != nullptr && pit->ticksPer_uS != nullptr) return pit->ticksPer_uS(pit, HOLD_STEP_US);
    return Qzl_UInt32(sysClkRateGet()) * HOLD_STEP_US / 1000000u;
}

// `line` logs the text.
void holdPopUp(const char* text, const char* line) {
    requestPopUp(ATTENTION_TITLE, text);
    pell_printf(line, text);
    const Qzl_UInt32 ticks = holdStepTicks();
    for (int i = 0; i < HOLD_STEPS; ++i) os_delay(ticks);
    restorePopUpArea();
}

}  // namespace

void displayHIHRUpdate(Hihr_Handle* hihr, const Hihr_QueueSemantics* queue, void*) {
    pell_printf("In happening reporter\n");
    if (queue != QUE_error_q && queue != QUE_advisory_q) {
        vantor1_printf(logLevelFault, "displayHIHRUpdate: Unknown queue\n");
        return;
    }
    const Hihr_QueSize size = queue->size;
    if (size <= 0) return;
    // Two stamps an entry, each of the table's size (a word at least).
    const std::size_t stampBytes =
        std::max<std::size_t>(hihr != nullptr && hihr->info != nullptr ? hihr->info->timeStampSize : 0,
                              sizeof(Qzl_UInt32));
    std::unique_ptr<Hihr_HapReadInfo[]> entries(new (std::nothrow) Hihr_HapReadInfo[std::size_t(size)]);
    std::unique_ptr<Qzl_UInt8[]> times(
        new (std::nothrow) Qzl_UInt8[std::size_t(size) * TIME_STAMPS_PER_ENTRY * stampBytes]);
    std::unique_ptr<char[]> text(new (std::nothrow) char[TEXT_BUFFER_SIZE]);
    if (entries == nullptr || times == nullptr || text == nullptr) {
        vantor1_printf(logLevelFault, "displayHIHRUpdate: Out of memory\n");
        return;
    }
    Hihr_QueSize read = 0;
    Hihr_DisplayStyle style = 0;
    if (hihr == nullptr ||
        hihr->read(hihr, entries.get(), text.get(), TEXT_BUFFER_SIZE, 0, size, queue, &read, times.get(), &style) !=
            HIHR_OK) {
        vantor1_printf(logLevelFault, "displayHIHRUpdate: Queue read failure\n");
        return;
    }
    if (read <= 0) return;
    // An out-of-range value and a key that the full entry cannot take are
    // the refusals shown; every other happening is read and dropped.
    const Hihr_HapReadInfo& last = entries[std::size_t(read - 1)];
    const char* shown = last.hapString != nullptr ? last.hapString : "";
    if (last.hap == hap_argOutOfRange) holdPopUp(shown, "HAPPENING OUT OF RANGE: %s\n");
    else if (last.hap == hap_tooMuchData) holdPopUp(ENTRY_FULL_TEXT, "KEY NOT TAKEN: %s\n");
}
