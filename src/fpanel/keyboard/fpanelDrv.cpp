/*
 * Talks to the front panel's processor over a serial port in lines made of a function byte,
 * optional text and a line feed. A caller holds the guard, enters the awaited reply code and its
 * buffer in the private record, writes its line and waits on syncSem. The receive task reads each
 * line and hands it to fpanelDrv_processMessage, which fills that buffer and gives syncSem, or
 * passes key and knob events to the registered callback. Commands are checked by an error-status
 * query sent behind them. Create the driver first, then initialise it, which opens the port.
 */
#include "src/fpanel/keyboard/fpanelDrv.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/iolib.h"
#include "platform/tty.h"
#include "src/fpanel/keyboard/fpanelDrv_private.h"
#include "src/utils/logging.h"

namespace {

constexpr int kStackSize = 6000;
constexpr int kBaudRate = 57600;
// Bits 3 and 4 are reported but do not fail a command by themselves: 0x08 passes, 0x09 fails.
constexpr int kStatusFailBits = 0x07;   // a status with any of these set: the command failed
constexpr int kStatusBits = 0x1F;

// The one instance, made by fpanelDrv_create and cleared by fpanelDrv_delete.
FPanelDrvInst_t* theDriver = nullptr;

FPANEL_DRV_PRIVATE* P(FPanelDrvInst_t* drv) { return drv->priv; }

// Takes the place of a null callback, so the receive task can call without a test.
void clbkDummy(int, int) {}

// The counters are atomic because the receive task raises them while other tasks may read them.
void count(std::atomic<int16_t>& counter) { counter.fetch_add(1); }

// ---- exchanges -----------------------------------------------------------------------

// No kernel call is made under respMutex: a task switched out holding it
// would stop the receive task on the host mutex while it holds the CPU.
void setQuery(FPANEL_DRV_PRIVATE* p, uint8_t func, void* place, int size) {
    {
        std::lock_guard<std::mutex> g(p->respMutex);
        p->respPtr = place;
        p->respSize = size;
        p->respFunc = func;
    }
    // Done before the message is written, so it cannot take the signal of the reply to that
    // message.
    semTake(p->syncSem, NO_WAIT);   // a signal left over from an earlier exchange
}

void cleanQuery(FPANEL_DRV_PRIVATE* p) {
    // After a timeout the caller's buffer, often a local variable, is about to vanish. Taking the
    // pointer back under the mutex keeps a late reply from writing to it.
    std::lock_guard<std::mutex> g(p->respMutex);
    p->respPtr = nullptr;
    p->respSize = 0;
    p->respFunc = 0;
}

int writePort(FPANEL_DRV_PRIVATE* p, const char* msg, size_t len) {
    int port = p->port.load();
    // A negative port means that the receive task has none open.
    if (port < 0) return ERROR;
    return ioWrite(port, msg, len) == int(len) ? OK : ERROR;
}

// Write, then the error-status check (the caller holds the guard).
int request(FPanelDrvInst_t* drv, const char* msg, size_t len) {
    writePort(P(drv), msg, len);
    // A command has no answer of its own, so its outcome is asked for here. With no port open
    // neither line goes out, and the call returns FP_DRV_NO_REPLY after the two-second wait.
    static const char querErrorStatus[2] = {char(FUNC_ERROR_STATUS_QUERY), '\n'};
    uint8_t status = 0;
    if (fpanelDrv_exchange(drv, querErrorStatus, 2, FUNC_ERROR_STATUS, &status, 1, 2) != FP_DRV_OK)
        return FP_DRV_NO_REPLY;
    if ((status & kStatusFailBits) == 0) return FP_DRV_OK;
    vantor1_printf(logLevelFault, "FP_DRV: Command 0x%X error = 0x%X\n", unsigned(uint8_t(msg[0])), unsigned(status));
    // The whole status goes back, not just the failing bits: 0x0A fails because of bit 1 and is
    // returned as 10.
    return status;
}

int guardedRequest(FPanelDrvInst_t* drv, const std::string& msg) {
    // The guard is held over the command and its status query, so another task's command cannot
    // come between them and be judged in its place.
    fpanelDrv_take(drv);
    int r = request(drv, msg.data(), msg.size());
    fpanelDrv_give(drv);
    return r;
}

int basicRequest(FPanelDrvInst_t* drv, int func) { return guardedRequest(drv, std::string{char(func), '\n'}); }

int numberRequest(FPanelDrvInst_t* drv, int func, long value) {
    // The value travels as decimal text: 80 becomes the function byte, the characters 8 and 0, and
    // a line feed.
    return guardedRequest(drv, std::string(1, char(func)) + std::to_string(value) + "\n");
}

int basicQuery(FPanelDrvInst_t* drv, int func, void* reply, int size, int timeoutSec) {
    const char msg[2] = {char(func), '\n'};
    fpanelDrv_take(drv);
    // The code of a reply is that of its query plus one; a new query used here must keep to that.
    int r = fpanelDrv_exchange(drv, msg, 2, uint8_t(func + 1), reply, size, timeoutSec);
    fpanelDrv_give(drv);
    return r;
}

uint16_t clampMs(uint16_t ms, uint16_t lo, uint16_t hi) { return ms < lo ? lo : (ms > hi ? hi : ms); }

// Key and LED lists: the valid codes after the function byte; `table` is
// the key table concerned (null for LEDs), set to `state` for each.
int listRequest(FPanelDrvInst_t* drv, int func, const uint8_t* list, int count, std::atomic<bool>* table,
                bool state) {
    const int maxCount = table != nullptr ? FP_DRV_NUM_KEYS : FP_DRV_MAX_LEDS;
    const int lastCode = table != nullptr ? FP_DRV_KEY_LAST : FP_DRV_LED_LAST;
    // A bad count or a missing list is refused before the guard is taken, so nothing has to be
    // undone.
    if (count > maxCount) return FP_DRV_INVALID_ARG;
    if (count < 0 || (count > 0 && list == nullptr)) return FP_DRV_INVALID_ARG;
    fpanelDrv_take(drv);
    bool saved[FP_DRV_NUM_KEYS];
    // Copied under the guard, so that putting the copy back cannot undo another task's change.
    if (table != nullptr)
        for (int i = 0; i < FP_DRV_NUM_KEYS; ++i) saved[i] = table[i].load();
    std::string msg(1, char(func));
    for (int i = 0; i < count; ++i) {
        // Codes out of range are left out and the rest still go. If none remains, nothing is sent
        // and the result is FP_DRV_OK.
        if (list[i] < FP_DRV_KEY_FIRST || list[i] > lastCode) continue;
        msg.push_back(char(list[i]));
        // Set before the command goes out, because keyEvent checks this table and a key may arrive
        // as soon as the processor has enabled it.
        if (table != nullptr) table[list[i] - FP_DRV_KEY_FIRST] = state;
    }
    int r = FP_DRV_OK;
    // The function byte alone makes the length 1, so more than that means at least one valid code.
    if (msg.size() > 1) {
        msg.push_back('\n');
        r = request(drv, msg.data(), msg.size());
        // A missing reply counts as a failure too, and the table returns to its state before the
        // call.
        if (r != FP_DRV_OK && table != nullptr)
            for (int i = 0; i < FP_DRV_NUM_KEYS; ++i) table[i] = saved[i];
    }
    fpanelDrv_give(drv);
    return r;
}

// Works like listRequest for the whole key range, but on keyEnabled only: the repeat table keeps
// its settings.
int allKeys(FPanelDrvInst_t* drv, int func, bool state) {
    fpanelDrv_take(drv);
    bool saved[FP_DRV_NUM_KEYS];
    for (int i = 0; i < FP_DRV_NUM_KEYS; ++i) {
        saved[i] = P(drv)->keyEnabled[i].load();
        P(drv)->keyEnabled[i] = state;
    }
    const char msg[2] = {char(func), '\n'};
    int r = request(drv, msg, 2);
    if (r != FP_DRV_OK)
        for (int i = 0; i < FP_DRV_NUM_KEYS; ++i) P(drv)->keyEnabled[i] = saved[i];
    fpanelDrv_give(drv);
    return r;
}

// ---- the operations -------------------------------------------------------------------

int fpanelDrv_process(long a1, long, long, long, long, long, long, long, long, long);

void fpanelDrv_initialise(FPanelDrvInst_t* drv, fpanelDrv_keyRPGEventClbk clbk, int priority) {
    FPANEL_DRV_PRIVATE* p = P(drv);
    // While a receive task is marked alive, a second call changes nothing, not even the callback.
    if (p->taskAlive.load()) return;
    p->startSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    p->doneSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    // The callback and the alive flag are set before the task is spawned: it may run at once, and
    // its loop ends when the flag is 0.
    p->clbkPtr = clbk != nullptr ? clbk : clbkDummy;
    p->taskAlive = 1;
    TASK_ID task = taskSpawn("tFPanelDrv", priority, 0, kStackSize, fpanelDrv_process, long(drv));
    if (task == ERROR) {   // no task will give the start-up semaphore
        p->taskAlive = 0;
        semDelete(p->startSem);
        p->startSem = nullptr;
        return;
    }
    p->taskID = int(task);
    // Holds the caller until the port is open and set up, so the next operation can write to it.
    // If the port does not open, the task deletes the semaphore, and that ends the wait.
    semTake(p->startSem, WAIT_FOREVER);
}

void fpanelDrv_registerKeyRPGClbk(FPanelDrvInst_t* drv, fpanelDrv_keyRPGEventClbk clbk) {
    fpanelDrv_take(drv);
    // The receive task loads the pointer without the guard, so an event already on its way may
    // still reach the former callback.
    P(drv)->clbkPtr = clbk != nullptr ? clbk : clbkDummy;
    fpanelDrv_give(drv);
}

// No buffer is passed because the reply carries no data; its arrival alone ends the wait.
int fpanelDrv_init(FPanelDrvInst_t* drv) { return basicQuery(drv, FUNC_INIT, nullptr, 0, 1); }

int fpanelDrv_firmwareRevision(FPanelDrvInst_t* drv, char* revision, int size) {
    // At least one byte is needed, since the receive side writes size - 1 characters at most and
    // then a terminator.
    if (revision == nullptr || size <= 0) return FP_DRV_INVALID_ARG;
    return basicQuery(drv, FUNC_PIC_FW_REV_QUERY, revision, size, 2);
}

int fpanelDrv_powerOnKey(FPanelDrvInst_t* drv, uint8_t* key) {
    return basicQuery(drv, FUNC_POWER_ON_KEY_QUERY, key, 1, 2);
}

int fpanelDrv_enableAllKeys(FPanelDrvInst_t* drv) { return allKeys(drv, FUNC_ALL_KEYS_ENABLED, true); }
int fpanelDrv_disableAllKeys(FPanelDrvInst_t* drv) { return allKeys(drv, FUNC_ALL_KEYS_DISABLED, false); }

int fpanelDrv_enableKey(FPanelDrvInst_t* drv, const uint8_t* keys, int n) {
    return listRequest(drv, FUNC_KEY_ENABLE, keys, n, P(drv)->keyEnabled, true);
}
int fpanelDrv_disableKey(FPanelDrvInst_t* drv, const uint8_t* keys, int n) {
    return listRequest(drv, FUNC_KEY_DISABLE, keys, n, P(drv)->keyEnabled, false);
}
int fpanelDrv_enableKeyRepeat(FPanelDrvInst_t* drv, const uint8_t* keys, int n) {
    return listRequest(drv, FUNC_KEY_REPEAT_ENABLE, keys, n, P(drv)->keyReptEnabled, true);
}
int fpanelDrv_disableKeyRepeat(FPanelDrvInst_t* drv, const uint8_t* keys, int n) {
    return listRequest(drv, FUNC_KEY_REPEAT_DISABLE, keys, n, P(drv)->keyReptEnabled, false);
}
int fpanelDrv_ledOn(FPanelDrvInst_t* drv, const uint8_t* leds, int n) {
    // With a null table there is no state to keep, so the last argument has no effect for LEDs.
    return listRequest(drv, FUNC_LED_ON, leds, n, nullptr, true);
}
int fpanelDrv_ledOff(FPanelDrvInst_t* drv, const uint8_t* leds, int n) {
    return listRequest(drv, FUNC_LED_OFF, leds, n, nullptr, false);
}

int fpanelDrv_keyRepeatRate(FPanelDrvInst_t* drv, uint16_t ms) {
    // The time is limited first and then sent in units of 10 ms: 20 is raised to 50 and goes as 5,
    // 127 goes as 12, and 3000 goes as 255.
    return numberRequest(drv, FUNC_KEY_REPEAT_RATE, clampMs(ms, 50, 2550) / 10);
}
int fpanelDrv_keyRepeatDelay(FPanelDrvInst_t* drv, uint16_t ms) {
    return numberRequest(drv, FUNC_REPEAT_DELAY, clampMs(ms, 100, 2550) / 10);
}
int fpanelDrv_enableKeyClicks(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_KEY_CLICK_ENABLE); }
int fpanelDrv_disableKeyClicks(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_KEY_CLICK_DISABLE); }

int fpanelDrv_soundBeeper(FPanelDrvInst_t* drv, uint16_t toneID, uint16_t ms) {
    // A tone beyond the last one is played as the last one, not refused.
    if (toneID > TONE_C_OCTAVE_5) toneID = TONE_C_OCTAVE_5;
    char text[32];
    // Tone and length are separated by a space: tone 3 for 300 ms is sent as "3 30".
    std::snprintf(text, sizeof text, "%d %d", int(toneID), int(clampMs(ms, 50, 2550) / 10));
    return guardedRequest(drv, std::string(1, char(FUNC_BEEPER)) + text + "\n");
}

int fpanelDrv_rpgGateTime(FPanelDrvInst_t* drv, uint16_t ms) {
    return numberRequest(drv, FUNC_RPG_GATING_PERIOD, clampMs(ms, 100, 2550) / 10);
}

int fpanelDrv_enableRpg(FPanelDrvInst_t* drv) {
    // Set before the command, so turns that follow at once are let through. The flag is not put
    // back when the command fails, unlike the key tables.
    P(drv)->rpgEnabled = true;
    return basicRequest(drv, FUNC_RPG_ENABLE);
}
int fpanelDrv_disableRpg(FPanelDrvInst_t* drv) {
    // Cleared first, so turns still arriving while the command is under way are discarded.
    P(drv)->rpgEnabled = false;
    return basicRequest(drv, FUNC_RPG_DISABLE);
}
int fpanelDrv_enableRpgSwitch(FPanelDrvInst_t* drv) {
    P(drv)->rpgSwitchEnabled = true;
    return basicRequest(drv, FUNC_RPG_SWITCH_ENABLE);
}
int fpanelDrv_disableRpgSwitch(FPanelDrvInst_t* drv) {
    P(drv)->rpgSwitchEnabled = false;
    return basicRequest(drv, FUNC_RPG_SWITCH_DISABLE);
}

int fpanelDrv_displayDutyCycle(FPanelDrvInst_t* drv, uint8_t percent) {
    // Anything above 100 percent is sent as 100.
    return numberRequest(drv, FUNC_DISPLAY_DTY_CYC, percent > 100 ? 100 : percent);
}

int fpanelDrv_displayThermVoltage(FPanelDrvInst_t* drv, float* volts) {
    return basicQuery(drv, FUNC_THERMISTOR_QUERY, volts, sizeof(float), 2);
}

int fpanelDrv_enableLvds(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_LVDS_ENABLE); }
int fpanelDrv_disableLvds(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_LVDS_DISABLE); }
int fpanelDrv_lcdVccOn(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_LCD_VCC_ON); }
int fpanelDrv_lcdVccOff(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_LCD_VCC_OFF); }

int fpanelDrv_selfTest(FPanelDrvInst_t* drv, FP_DRV_SELF_TEST_INFO* info) {
    // The self test is given five seconds to answer, where the other queries wait one or two.
    return basicQuery(drv, FUNC_SELF_TEST_QUERY, info, sizeof *info, 5);
}

int fpanelDrv_errorStatus(FPanelDrvInst_t* drv, uint8_t* status) {
    return basicQuery(drv, FUNC_ERROR_STATUS_QUERY, status, 1, 2);
}

int fpanelDrv_backlightOn(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_BACKLIGHT_ON); }
int fpanelDrv_backlightOff(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_BACKLIGHT_OFF); }

int fpanelDrv_dutyCycleScale(FPanelDrvInst_t* drv, uint8_t percent) {
    // The scale is held between 80 and 100, so 50 is sent as 80.
    return numberRequest(drv, FUNC_DUTY_CYCLE_SCALE, percent < 80 ? 80 : (percent > 100 ? 100 : percent));
}

int fpanelDrv_clearOnTime(FPanelDrvInst_t* drv) { return basicRequest(drv, FUNC_ONTIME_CLEAR); }

int fpanelDrv_onTime(FPanelDrvInst_t* drv, FP_DRV_ON_TIME_INFO* info) {
    return basicQuery(drv, FUNC_ONTIME_QUERY, info, sizeof *info, 2);
}

int fpanelDrv_readInfo(FPanelDrvInst_t* drv, FP_DRV_ID_INFO* info) {
    return basicQuery(drv, FUNC_ID_QUERY, info, sizeof *info, 2);
}

int fpanelDrv_setSerialNumber(FPanelDrvInst_t* drv, const char* serial) {
    if (serial == nullptr) return FP_DRV_INVALID_ARG;
    // At most 11 characters are sent, the same width parseId accepts for the serial number when it
    // is read back.
    return guardedRequest(drv, std::string(1, char(FUNC_SERIAL_NUMBER)) + std::string(serial, strnlen(serial, 11)) +
                                   "\n");
}

int fpanelDrv_secureErase(FPanelDrvInst_t* drv, uint8_t* erased) {
    return basicQuery(drv, FUNC_MEM_ER_QUERY, erased, 1, 2);
}

int fpanelDrv_diagAveraging(FPanelDrvInst_t* drv, uint8_t n) {
    // Held between 1 and 64: 0 is sent as 1 and 200 as 64.
    return numberRequest(drv, FUNC_DIAG_AVERAGING, n == 0 ? 1 : (n > 64 ? 64 : n));
}

int fpanelDrv_diagTemperature(FPanelDrvInst_t* drv, float* celsius) {
    return basicQuery(drv, FUNC_DIAG_TEMPERATURE_QUERY, celsius, sizeof(float), 2);
}

// ---- receiving ---------------------------------------------------------------------

void discardLine(FPANEL_DRV_PRIVATE* p, const char* line, int length) {
    count(p->discard);
    vantor1_printf(logLevelFault, "FP_DRV: Discarding func 0x%X\n", length > 1 ? unsigned(uint8_t(line[1])) : 0u);
}

// The stored reply: under respMutex, so that a timed-out exchange has either
// taken its place back or gets the reply.
template <class Store>
bool storeReply(FPANEL_DRV_PRIVATE* p, uint8_t func, Store&& store) {
    {
        std::lock_guard<std::mutex> g(p->respMutex);
        // A reply nobody waits for, or one whose exchange has just timed out, is left to the
        // caller to count as discarded.
        if (p->respFunc != func) return false;
        // The copy is made while the mutex is held, so cleanQuery cannot withdraw the buffer
        // halfway. A null buffer is allowed for replies that only signal.
        if (p->respPtr != nullptr) store(p->respPtr, p->respSize);
        p->respPtr = nullptr;
        p->respSize = 0;
        // With the code cleared, a repeat of the same reply finds nothing waiting and cannot
        // overwrite the result.
        p->respFunc = 0;
    }
    // Given after the mutex is released, in keeping with the rule stated at setQuery.
    semGive(p->syncSem);
    return true;
}

// Only a first look, which lets an unwanted line be discarded without being parsed. The exchange
// may time out right after it, so storeReply tests the code again.
bool awaited(FPANEL_DRV_PRIVATE* p, uint8_t func) {
    std::lock_guard<std::mutex> g(p->respMutex);
    return p->respFunc == func;
}

bool awaitedDownload(FPANEL_DRV_PRIVATE* p) {
    std::lock_guard<std::mutex> g(p->respMutex);
    return p->respFunc >= '0' && p->respFunc <= '4';
}

// The text between the code and the line feed; false (logged, counted)
// without a line feed.
bool payloadText(FPANEL_DRV_PRIVATE* p, const char* line, int length, std::string* text) {
    // The search is bounded by the length because the line read from the port has no terminating
    // zero.
    const char* lf = static_cast<const char*>(std::memchr(line, '\n', size_t(length)));
    if (lf == nullptr) {
        vantor1_printf(logLevelFault, "FP_DRV: Missing line feed, func=0x%X\n", unsigned(uint8_t(line[0])));
        count(p->fmtErr);
        return false;
    }
    // The function byte and the line feed are both left out: a code followed by "12" and a line
    // feed yields "12".
    text->assign(line + 1, lf);
    return true;
}

// The waiting exchange is not told of the error. It goes on waiting until a good reply arrives or
// its time runs out.
void formatError(FPANEL_DRV_PRIVATE* p, uint8_t func) {
    vantor1_printf(logLevelFault, "FP_DRV: Formatting error, func=0x%X\n", unsigned(func));
    count(p->fmtErr);
}

bool parseSelfTest(const std::string& text, FP_DRV_SELF_TEST_INFO* out) {
    FP_DRV_SELF_TEST_INFO r{};
    unsigned checksum = 0;
    if (std::sscanf(text.c_str(), "%x,%f,%f,%15[^,]", &checksum, &r.supplyVoltage, &r.adRefVoltage,
                    r.keypadMatrix.matrix) != 4)
        return false;
    // The last two values are single digits read from the end of the text, so the length of the
    // fields before them does not matter. In "1A2B,3.3,2.5,0,1,0" the checksum is 0x1A2B, the
    // matrix text is "0", keypadIntLogic is 1 and lvdsGP0 is 0.
    if (text.size() < 3) return false;
    r.flashChecksum = checksum;
    r.keypadIntLogic = uint32_t(text[text.size() - 3] - '0');
    r.lvdsGP0 = uint32_t(text[text.size() - 1] - '0');
    // A matrix text that starts with a digit counts as a pass; any other text is kept in the
    // record as it came.
    r.keypadMatrix.pass = r.keypadMatrix.matrix[0] >= '0' && r.keypadMatrix.matrix[0] <= '9' ? 1 : 0;
    *out = r;
    return true;
}

bool parseId(const std::string& text, FP_DRV_ID_INFO* out) {
    FP_DRV_ID_INFO r{};
    // The widths keep each field within its limit, and an empty field ends the scan early, so the
    // line is refused. The caller's record is written only when all four fields were read.
    if (std::sscanf(text.c_str(), "%4[^,],%11[^,],%11[^,],%4s", r.assyName, r.partNumber, r.serialNumber,
                    r.fwRevision) != 4)
        return false;
    *out = r;
    return true;
}

void keyEvent(FPANEL_DRV_PRIVATE* p, const char* line, int length, bool repeat) {
    const unsigned key = length > 1 ? uint8_t(line[1]) : 0u;
    if (key < FP_DRV_KEY_FIRST || key > FP_DRV_KEY_LAST) {
        vantor1_printf(logLevelFault,
                       repeat ? "FP_DRV: Invalid FUNC_KEY_CODE_REPEAT key code, 0x%X\n"
                              : "FP_DRV: Invalid FUNC_KEY_CODE key code, 0x%X\n",
                       key);
        count(p->fmtErr);
        return;
    }
    const int i = int(key) - FP_DRV_KEY_FIRST;
    // A repeat must be allowed by both tables, a first press only by keyEnabled. Keys held back
    // here are counted but not logged.
    if (!p->keyEnabled[i].load() || (repeat && !p->keyReptEnabled[i].load())) {
        count(p->discard);
        return;
    }
    // The callback runs on the receive task. It must not wait for a driver reply, because this
    // task is the one that would have to read it.
    p->clbkPtr.load()(repeat ? FUNC_KEY_CODE_REPEAT : FUNC_KEY_CODE, int(key));
}

}  // namespace

// The guard is a binary semaphore, so a task that already holds it and takes it again blocks
// itself. Code that holds it should use fpanelDrv_exchange, which does not take it.
void fpanelDrv_take(FPanelDrvInst_t* drv) { semTake(P(drv)->guardSem, WAIT_FOREVER); }
void fpanelDrv_give(FPanelDrvInst_t* drv) { semGive(P(drv)->guardSem); }

// The caller must hold the guard, since there is room for just one awaited reply. The reply's
// place is set before the message is written, so even an immediate answer finds it.
int fpanelDrv_exchange(FPanelDrvInst_t* drv, const char* msg, size_t len, uint8_t replyFunc, void* reply,
                       int replySize, int timeoutSec) {
    FPANEL_DRV_PRIVATE* p = P(drv);
    setQuery(p, replyFunc, reply, replySize);
    writePort(p, msg, len);
    // The wait is counted in clock ticks: 2 seconds at 60 ticks a second is 120.
    if (semTake(p->syncSem, timeoutSec * sysClkRateGet()) == OK) return FP_DRV_OK;
    // A reply may still land between the timeout and this call. The result is then FP_DRV_NO_REPLY
    // all the same, and the signal left behind is drained by the next setQuery.
    cleanQuery(p);
    return FP_DRV_NO_REPLY;
}

void fpanelDrv_processMessage(FPanelDrvInst_t* drv, const char* line, int length) {
    FPANEL_DRV_PRIVATE* p = P(drv);
    if (length <= 0) return;
    const uint8_t func = uint8_t(line[0]);
    // True for messages that consist of the function byte and a line feed alone.
    const bool lfSecond = length > 1 && line[1] == '\n';
    std::string text;
    switch (func) {
    case '0': case '1': case '2': case '3': case '4':
        if (!awaitedDownload(p)) {
            discardLine(p, line, length);
        } else if (lfSecond) {
            // Any of the five answers the awaited '0'.
            storeReply(p, '0', [&](void* place, int) { *static_cast<uint8_t*>(place) = func; });
        } else {
            vantor1_printf(logLevelFault, "FP_DRV: Invalid F/W update resp format, 0x%X,0x%X\n", unsigned(func),
                           length > 1 ? unsigned(uint8_t(line[1])) : 0u);
            count(p->fmtErr);
        }
        return;
    case FUNC_INITIALIZED:
        if (!lfSecond) {
            vantor1_printf(logLevelFault, "FP_DRV: Invalid FUNC_INITIALIZED msg format, 0x%X,0x%X\n", unsigned(func),
                           length > 1 ? unsigned(uint8_t(line[1])) : 0u);
            count(p->fmtErr);
        } else if (!storeReply(p, func, [](void*, int) {})) {
            discardLine(p, line, length);
        }
        return;
    case FUNC_PIC_FW_REV: {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', size_t(length)));
        // A revision without a line feed is accepted and runs to the end of what was read.
        std::string rev(line + 1, lf != nullptr ? lf : line + length);
        if (!storeReply(p, func, [&](void* place, int size) {
                // One byte is kept for the terminator: "1.23" in a buffer of 4 becomes "1.2".
                size_t n = std::min(rev.size(), size_t(size - 1));
                std::memcpy(place, rev.data(), n);
                static_cast<char*>(place)[n] = '\0';
            }))
            discardLine(p, line, length);
        return;
    }
    case FUNC_POWER_ON_KEY: {
        if (length < 3 || line[2] != '\n') {
            vantor1_printf(logLevelFault, "FP_DRV: Invalid FUNC_POWER_ON_KEY msg format, 0x%X,0x%X\n",
                           unsigned(func), length > 1 ? unsigned(uint8_t(line[1])) : 0u);
            count(p->fmtErr);
            return;
        }
        if (!awaited(p, func)) {
            discardLine(p, line, length);
            return;
        }
        const uint8_t key = uint8_t(line[1]);
        // The upper bound is 0x7F here, not FP_DRV_KEY_LAST as for ordinary key presses. A code
        // outside it is not stored, so the query times out.
        if (key < FP_DRV_KEY_FIRST || key > 0x7F) {
            vantor1_printf(logLevelFault, "FP_DRV: Invalid FUNC_KEY_CODE key code, 0x%X\n", unsigned(key));
            count(p->fmtErr);
            return;
        }
        storeReply(p, func, [&](void* place, int) { *static_cast<uint8_t*>(place) = key; });
        return;
    }
    case FUNC_THERMISTOR:
    case FUNC_DIAG_TEMPERATURE:
        if (!awaited(p, func)) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            // Text that does not start with a number reads as 0 and is stored as such.
            const float value = std::strtof(text.c_str(), nullptr);
            storeReply(p, func, [&](void* place, int) { std::memcpy(place, &value, sizeof value); });
        }
        return;
    case FUNC_SELF_TEST:
        if (!awaited(p, func)) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            FP_DRV_SELF_TEST_INFO info;
            if (!parseSelfTest(text, &info)) formatError(p, func);
            else storeReply(p, func, [&](void* place, int) { std::memcpy(place, &info, sizeof info); });
        }
        return;
    case FUNC_ERROR_STATUS:
        if (!awaited(p, func)) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            // The number is decimal and cut to five bits: "37" is 0x25 and is stored as 5.
            const uint8_t status = uint8_t(std::strtol(text.c_str(), nullptr, 10) & kStatusBits);
            storeReply(p, func, [&](void* place, int) { *static_cast<uint8_t*>(place) = status; });
        }
        return;
    case FUNC_ID:
        if (!awaited(p, func)) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            FP_DRV_ID_INFO info;
            if (!parseId(text, &info)) formatError(p, func);
            else storeReply(p, func, [&](void* place, int) { std::memcpy(place, &info, sizeof info); });
        }
        return;
    case FUNC_ONTIME:
        if (!awaited(p, func)) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            int d = 0, h = 0, m = 0;
            // All three numbers are required: "12 5 30" fills the record with 12, 5 and 30, while
            // "12 5" is a format error.
            if (std::sscanf(text.c_str(), "%d %d %d", &d, &h, &m) != 3) {
                formatError(p, func);
            } else {
                FP_DRV_ON_TIME_INFO info{int16_t(d), uint8_t(h), uint8_t(m)};
                storeReply(p, func, [&](void* place, int) { std::memcpy(place, &info, sizeof info); });
            }
        }
        return;
    case FUNC_MEM_ER:
        if (!awaited(p, func)) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            // Only a text beginning with Y counts as erased; an empty one gives 0.
            const uint8_t erased = !text.empty() && text[0] == 'Y' ? 1 : 0;
            storeReply(p, func, [&](void* place, int) { *static_cast<uint8_t*>(place) = erased; });
        }
        return;
    case FUNC_KEY_CODE: keyEvent(p, line, length, false); return;
    case FUNC_KEY_CODE_REPEAT: keyEvent(p, line, length, true); return;
    case FUNC_CW_RPG:
    case FUNC_CCW_RPG:
        if (!p->rpgEnabled.load()) {
            discardLine(p, line, length);
        } else if (payloadText(p, line, length, &text)) {
            // The direction is in the function code, which goes to the callback as the event, and
            // the number behind it goes as the value.
            p->clbkPtr.load()(func, int(std::strtol(text.c_str(), nullptr, 10)));
        }
        return;
    case FUNC_RPG_SWITCH:
        if (!lfSecond) {
            vantor1_printf(logLevelFault, "FP_DRV: Invalid FUNC_RPG_SWITCH message format, 0x%X,0x%X\n",
                           unsigned(func), length > 1 ? unsigned(uint8_t(line[1])) : 0u);
            count(p->fmtErr);
        } else if (!p->rpgSwitchEnabled.load()) {
            discardLine(p, line, length);
        } else {
            // The message carries no key code, so the switch is always reported with KEY_RPG.
            p->clbkPtr.load()(FUNC_RPG_SWITCH, KEY_RPG);
        }
        return;
    default:
        vantor1_printf(logLevelFault, "FP_DRV: Unexpected func = 0x%X\n", unsigned(func));
        // Unknown codes have their own counter, apart from malformed and unwanted lines.
        count(p->funcErr);
        return;
    }
}

namespace {

int fpanelDrv_process(long a1, long, long, long, long, long, long, long, long, long) {
    auto* drv = reinterpret_cast<FPanelDrvInst_t*>(a1);
    FPANEL_DRV_PRIVATE* p = P(drv);
    vantor1_printf(logLevelInfo, "FP_DRV: *** fpanelDrv_process() started ***\n");
    int port = ioOpen(FP_DRV_PORT_NAME, O_RDWR);
    if (port == ERROR) {
        vantor1_printf(logLevelFault, "FP_DRV: Failed to open serial port %s\n", FP_DRV_PORT_NAME);
    } else {
        // Line mode makes a read return one line, which is what fpanelDrv_processMessage expects;
        // tandem mode is XON/XOFF flow control. A setting that fails is logged, and the task
        // carries on.
        if (ioIoctl(port, FIOSETOPTIONS, OPT_LINE | OPT_TANDEM) == ERROR)
            vantor1_printf(logLevelFault, "FP_DRV: Failed ioctrl(FIOSETOPTIONS)\n");
        if (ioIoctl(port, FIOBAUDRATE, kBaudRate) == ERROR)
            vantor1_printf(logLevelFault, "FP_DRV: Failed ioctrl(FIOBAUDRATE)\n");
        if (ioIoctl(port, FIOFLUSH, 0) == ERROR) vantor1_printf(logLevelFault, "FP_DRV: Failed ioctrl(FIOFLUSH)\n");
        // The port is made known only after it is set up and flushed, so no writer sends at
        // another baud rate. It must also precede the start signal, because the caller may write
        // as soon as it wakes.
        p->port = port;
        semGive(p->startSem);
        char line[FP_DRV_MAX_LINE];
        while (p->taskAlive.load()) {
            int n = ioRead(port, line, sizeof line);
            // A read cancelled by fpanelDrv_delete ends here as well.
            if (n == ERROR) break;
            fpanelDrv_processMessage(drv, line, n);
        }
        // Withdrawn before the close, so that later writes are refused instead of reaching a
        // closed descriptor.
        p->port = -1;
        ioClose(port);
    }
    vantor1_printf(logLevelInfo, "FP_DRV: *** fpanelDrv_process() quitting ***\n");
    SEM_ID start = p->startSem;
    p->startSem = nullptr;
    // If the port did not open, nobody has given this semaphore, and its deletion is what releases
    // fpanelDrv_initialise.
    semDelete(start);
    // The last use of the private record by this task; fpanelDrv_delete waits for it before
    // freeing the record.
    semGive(p->doneSem);
    return 0;
}

}  // namespace

// The entries are matched to the members of FPanelDrvInst_t by position. Many have the same type,
// so two swapped entries would still compile. The leading null is the private record, which
// fpanelDrv_create fills in on its copy.
const FPanelDrvInst_t rom_fpanelDrv = {
    nullptr,
    fpanelDrv_initialise,
    fpanelDrv_registerKeyRPGClbk,
    fpanelDrv_init,
    fpanelDrv_firmwareRevision,
    fpanelDrv_powerOnKey,
    fpanelDrv_enableAllKeys,
    fpanelDrv_disableAllKeys,
    fpanelDrv_enableKey,
    fpanelDrv_disableKey,
    fpanelDrv_keyRepeatRate,
    fpanelDrv_keyRepeatDelay,
    fpanelDrv_enableKeyRepeat,
    fpanelDrv_disableKeyRepeat,
    fpanelDrv_enableKeyClicks,
    fpanelDrv_disableKeyClicks,
    fpanelDrv_soundBeeper,
    fpanelDrv_rpgGateTime,
    fpanelDrv_enableRpg,
    fpanelDrv_disableRpg,
    fpanelDrv_enableRpgSwitch,
    fpanelDrv_disableRpgSwitch,
    fpanelDrv_ledOn,
    fpanelDrv_ledOff,
    fpanelDrv_displayDutyCycle,
    fpanelDrv_displayThermVoltage,
    fpanelDrv_enableLvds,
    fpanelDrv_disableLvds,
    fpanelDrv_lcdVccOn,
    fpanelDrv_lcdVccOff,
    fpanelDrv_selfTest,
    fpanelDrv_errorStatus,
    fpanelDrv_fwUpdate,
    fpanelDrv_fwUpdateFromFile,
    fpanelDrv_backlightOn,
    fpanelDrv_backlightOff,
    fpanelDrv_dutyCycleScale,
    fpanelDrv_clearOnTime,
    fpanelDrv_onTime,
    fpanelDrv_readInfo,
    fpanelDrv_setSerialNumber,
    fpanelDrv_secureErase,
    fpanelDrv_diagAveraging,
    fpanelDrv_diagTemperature,
};

FPanelDrvInst_t* fpanelDrv_create() {
    // Later calls return the same driver, so its state is shared by all users.
    if (theDriver != nullptr) return theDriver;
    auto* drv = new (std::nothrow) FPanelDrvInst_t(rom_fpanelDrv);
    if (drv == nullptr) return nullptr;
    drv->priv = new (std::nothrow) FPANEL_DRV_PRIVATE;
    if (drv->priv == nullptr) {
        delete drv;
        return nullptr;
    }
    // The reply semaphore starts empty, so the first exchange really waits; the guard starts full,
    // so the first caller gets in.
    drv->priv->syncSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    drv->priv->guardSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    theDriver = drv;
    return drv;
}

void fpanelDrv_delete() {
    FPanelDrvInst_t* drv = theDriver;
    if (drv == nullptr) return;
    FPANEL_DRV_PRIVATE* p = drv->priv;
    semDelete(p->syncSem);
    semDelete(p->guardSem);
    if (int port = p->port.load(); port >= 0) {
        // The flag is cleared before the read is cancelled, so the task leaves its loop however
        // that read returns.
        p->taskAlive = 0;
        ioIoctl(port, FIOCANCEL, 0);
        // The task still reads the record until it ends.
        semTake(p->doneSem, 2 * sysClkRateGet());
    }
    semDelete(p->doneSem);
    delete p;
    delete drv;
    theDriver = nullptr;
}

FPANEL_DRV_RECV_LOG fpanelDrv_recvLog(FPanelDrvInst_t* drv) {
    // The three counters are read one after another, so a line arriving meanwhile may show in one
    // and not in the others.
    return {P(drv)->funcErr.load(), P(drv)->fmtErr.load(), P(drv)->discard.load()};
}
