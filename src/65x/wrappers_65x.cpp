/*
 * Passes plain function calls on to the channel, display, save/recall and interface code,
 * converting enums and results on the way. channelAB() picks the object for most channel
 * questions, and where a wrapper tests for a missing object it gives a fixed default that depends
 * on the question. The pop-up functions block their caller: they request the pop-up, wait and then
 * restore the area. The sensor pop-up also reads and clears stat652OKCheck.
 */
#include "src/65x/wrappers_65x.h"

#include "include/channel.h"
#include "platform/kernel.h"
#include "src/common/language_state.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/hardware/pit.h"
#include "src/meas/mp.h"
#include "src/meas/remote_interface.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/display_services.h"
#include "src/scpi/scpi_task.h"
#include "src/scpi/scpi_utils.h"
#include "src/vrex_tabs/status_haps.h"
#include "src/yacc/language.h"

uint8_t stat652OKCheck = 0;

namespace {

// Any number but 1 selects channel A. The cast is unchecked, so both globals must be null or point
// to ChannelAB objects.
ChannelAB* channelAB(int channel) {
    return static_cast<ChannelAB*>(channel == 1 ? channelB : channelA);
}

void waitMicroseconds(uint32_t us) {
    // Without the timer a tick counts as 10000 microseconds: 1000000 becomes 100 ticks, and
    // anything under 10000 becomes 0.
    taskDelay(pit != nullptr ? int(pit->ticksPer_uS(pit, us)) : int(us / 10000));
}

void reportWithText(Qzl_Happening hap, const char* text) {
    HrScpiHandle* shr = qzlManager != nullptr ? qzlManager->GetGlobalHrScpiHandle() : nullptr;
    // The text goes through "%s", so a percent sign in it is written as it stands.
    if (shr != nullptr) shr->writeString(shr, hap, "%s", text);
}

}  // namespace

void wPopUpFor(const char* text, uint32_t us) {
    requestPopUp(ATTENTION_TITLE, text);
    waitMicroseconds(us);
    restorePopUpArea();
}

void w65xSensorCheck(channel_t) {
    // With either flag set, a fitting sensor on channel A is enough; otherwise both channels need
    // one. The channel passed in plays no part.
    if (languageState().F651_OK || languageState().F652_OK) {
        if (!wChannel_65xSingleSensorQ()) w65xSensorNotSupportPopUp();
    } else if (!wChannel_65xDualSensorQ(0) || !wChannel_65xDualSensorQ(1)) {
        w65xSensorNotSupportPopUp();
    }
}

void wWaitMicroseconds(uint32_t us) { waitMicroseconds(us); }

unsigned long memFindMax() {
    MemPartInfo info{};
    // A failed query also gives 0, which the caller cannot tell from a pool with no free block.
    if (memPartInfoGet(memSysPartId(), &info) != OK) return 0;
    return info.largestFree;
}

void wChannel_sensorQ(sensor_t* out, int channel) {
    ChannelAB* c = channelAB(channel);
    *out = c != nullptr ? c->channel_sensorQ() : NO_SENSOR_ID;
}

bool wKesto_connected() { return channelAB(0) != nullptr && channelAB(0)->kesto_connected(); }
bool wChannel_65xSingleSensorQ() { return wChannel_65xDualSensorQ(0); }
bool wChannel_65xDualSensorQ(int channel) {
    // A missing channel counts as connected, so a meter without channel B does not raise the
    // sensor pop-up on its account.
    return channelAB(channel) == nullptr || channelAB(channel)->sensor65x_connected();
}

void w65xSensorNotSupportPopUp() {
    requestPopUp(ATTENTION_TITLE, "Sensor is not supported!");
    // The flag holds for one call: if set, the error is left out this time and the next call
    // reports again. The error is written before the five-second wait, not after it.
    if (!stat652OKCheck) reportWithText(HAP_HARDWARE_MISSING, "<Err>");
    stat652OKCheck = 0;
    waitMicroseconds(5000000);
    restorePopUpArea();
}

// For a missing channel this answers false, while wSensor_Connect() below answers true.
bool wSensor_Null(int channel) { return channelAB(channel) != nullptr && channelAB(channel)->sensor_null(); }
bool wSensor_Connect(int channel) { return channelAB(channel) == nullptr || channelAB(channel)->sensor_connect(); }
bool wChannelABLockedCheck(int channel) {
    return channelAB(channel) != nullptr && channelAB(channel)->ChannelABLockedCheck();
}
bool wChannelAhaveZeroedCheck() { return ChannelAB::ChannelAhaveZeroedCheck(); }
bool wChannelBhaveZeroedCheck() { return ChannelAB::ChannelBhaveZeroedCheck(); }
bool wChannelAhaveCalibratedCheck() { return ChannelAB::ChannelAhaveCalibratedCheck(); }
bool wChannelBhaveCalibratedCheck() { return ChannelAB::ChannelBhaveCalibratedCheck(); }
sensor_range_t wChannelASensorRangeCheck() {
    return channelAB(0) != nullptr ? channelAB(0)->ChannelASensorRangeCheck() : RANGE_AUTO;
}
sensor_range_t wChannelBSensorRangeCheck() {
    return channelAB(1) != nullptr ? channelAB(1)->ChannelBSensorRangeCheck() : RANGE_AUTO;
}
bool wChannelACalibratorIsOnCheck() { return ChannelAB::ChannelACalibratorIsOnCheck(); }
void wChannelABCalibratorSetOn() { ChannelAB::ChannelABCalibratorSetOn(); }
void wChannelABCalibratorSetOff() { ChannelAB::ChannelABCalibratorSetOff(); }
bool wSelectedQvibInterfaceCheck() { return selected_qvib_interface() != 0; }

void wClassCftablesSetScreenTabPt(int table) {
    if (cfTable != nullptr) cfTable->moveEditCalCursor_652(table);
}

void wClassCftablesAllDone() {
    if (cfTable != nullptr) cfTable->allDone();
}

Qzl_Happening wClassSaveRecallSaveState(uint16_t reg) {
    // Without the save/recall object nothing is stored and the caller gets hap_systemError, as
    // with a recall.
    return saveRecall != nullptr ? saveRecall->saveState(reg) : hap_systemError;
}
Qzl_Happening wClassSaveRecallRecallState(uint16_t reg) {
    return saveRecall != nullptr ? saveRecall->recallState(reg) : hap_systemError;
}

void wZero_modes_651() { zero_modes_651(); }
void wFilter_modes_651() { filter_modes_651(); }
int wHandle_Connection(const char* cmd) { return sender(cmd); }
// The display number is ignored; the format alone is passed on.
void wDisplay_setDisplayFormat(int, int format) { display_setDisplayFormat(displayFormat_t(format)); }

void wHappeningReporter(int kind) {
    if (kind == 1) {
        wPopUpFor("This language is supported\n for GPIB connectivity!", 1000000);
    } else if (kind == 2) {   // its error was queued with the message (set_interface)
        wPopUpFor("Use GPIB connectivity to\n access this language!", 1000000);
    }
}

void wSet_interface(int interfaceType) { set_interface(interfaceType); }

int wDisplay_checkMeasFuncWindows(int function) {
    if (display == nullptr || !display_getAllMeasFuncWindows(function_t(function))) return 0;
    const int selected = int(scpi_activeWindow());
    // With window 2 selected, the entries 255, 2, 4 give 4. If the selected window is the sole
    // match, the loop finds nothing and the answer is 1.
    for (const uint8_t w : display->meas_func_window)
        if (w < 255 && w != selected) return w;
    return 1;
}

void wLangSwitchSem(int which) {
    SEM_ID sem = which == 1 ? LanguageSwitchSemaphore : which == 2 ? SCPIParserDataSending : nullptr;
    // A semaphore that is still null is skipped just like an unknown number.
    if (sem != nullptr) semGive(sem);
}

int wGetConnType() { return int(m_connTypeBak); }

void wCWSetChopRate() {
    if (channelA != nullptr && channelA->path != nullptr) channelA->path->CWSetChopRate(START_CHOP);
}
