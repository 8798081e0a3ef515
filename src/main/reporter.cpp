// The application's reporter and its store of early happenings.
#include "src/main/reporter.h"

#include <cstdio>
#include <cstring>

#include "qzl/core/mcat.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/tee.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/status_table.h"

Reporter* reporter = nullptr;
bool Reporter::storingHappenings = true;
bool Reporter::showInternalHaps = false;

namespace {

Qzl_Happening storedHap[maxStoredHaps];
char storedHapStr[maxStoredHaps][maxHapSize];
int numStoredHaps = 0;

// Appends text to the slot so that it holds at most maxHapSize - 1
// characters; -1 when the text was cut.
int appendStored(const char* text, char* slot) {
    size_t used = std::strlen(slot);
    size_t room = maxHapSize - 1 - used;
    size_t length = std::strlen(text);
    size_t n = length < room ? length : room;
    std::memcpy(slot + used, text, n);
    slot[used + n] = '\0';
    return n < length ? -1 : 0;
}

bool storeText(Qzl_Happening happening, const char* format, va_list args) {
    if (numStoredHaps >= maxStoredHaps) return false;
    char* slot = storedHapStr[numStoredHaps];
    slot[0] = '\0';
    if (format != nullptr) {
        char text[256];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        appendStored(text, slot);
    }
    storedHap[numStoredHaps++] = happening;
    return true;
}

bool isNothingToReport(Qzl_Happening happening) {
    return happening == hap_OK || happening == hap_hapReported;
}

}  // namespace

// ---- the store ------------------------------------------------------------------------------
bool StoreHappening(Qzl_Happening happening) {
    if (numStoredHaps >= maxStoredHaps) return false;
    storedHapStr[numStoredHaps][0] = '\0';
    storedHap[numStoredHaps++] = happening;
    return true;
}

bool StoreHappeningStr(Qzl_Happening happening, const char* format, va_list args) {
    return storeText(happening, format, args);
}

bool StoreHappeningMcat(Qzl_Happening happening, const Mcat_MessageNode* message, va_list args) {
    return storeText(happening, McatGetMessage(inst_mcat, message), args);
}

const char* McatGetMessage(const Mcat_Info* catalogue, const Mcat_MessageNode* message) {
    if (catalogue == nullptr || message == nullptr) return "";
    bool listed = false;
    for (const Mcat_Header* block = catalogue->messageHeader; block != nullptr && !listed; block = block->next)
        listed = message->id < block->numMessages && block->messages[message->id] == message;
    if (!listed) return "";
    Qzl_UInt8 position = mcat_english < catalogue->numLanguages ? message->languages[mcat_english] : MCAT_NO_TEXT;
    if (position == MCAT_NO_TEXT) position = message->languages[message->languages[0]];
    if (position == MCAT_NO_TEXT || message->message[position] == nullptr) return "";
    return message->message[position];
}

int GetNumStoredHaps() {
    return numStoredHaps;
}

Qzl_Happening GetStoredHap(int index) {
    return index >= 0 && index < numStoredHaps ? storedHap[index] : hap_OK;
}

const char* GetStoredHapStr(int index) {
    return index >= 0 && index < numStoredHaps ? storedHapStr[index] : "";
}

void reporter_resetStore() {
    numStoredHaps = 0;
    Reporter::storingHappenings = true;
}

// ---- the reporter ------------------------------------------------------------------------------
Reporter::Reporter() : storedHapLock(nullptr), memMgr(nullptr), scpiHr(nullptr), teeHr(nullptr) {
    storedHapLock = semMCreate(SEM_Q_FIFO);
    if (storedHapLock == nullptr) handle_assert_error("storedHapLock != NULL", "src/common/Reporter", 93);
    memMgr = os_memMgrOpen(nullptr, nullptr, 0, 0);
    if (memMgr == nullptr) handle_assert_error("memMgr != NULL", "src/common/Reporter", 100);
    scpiHr = shr_open(memMgr, inst_shr);
    if (scpiHr == nullptr) handle_assert_error("scpiHr != NULL", "src/common/Reporter", 104);
}

Reporter::~Reporter() {
    handle_assert_error("false", "src/common/Reporter", 114);
}

const char* Reporter::GetHrHapErrorText(Qzl_Happening happening) {
    if (scpiHr == nullptr) return nullptr;
    return scpiHr->getHapErrorText(scpiHr, happening);
}

Qzl_Happening Reporter::ReportError(Qzl_Happening happening, const char* file, int line) {
    if (isNothingToReport(happening)) return happening;
    const char* text = GetHrHapErrorText(happening);
    if (text != nullptr)
        vantor1_printf(logLevelFatal, "ERROR %d at %s:%d: %s.\n", happening, file, line, text);
    else
        vantor1_printf(logLevelFatal, "ERROR %d at %s:%d.\n", happening, file, line);
    return ReportHappening(happening);
}

Qzl_Happening Reporter::report(Qzl_Happening happening, const char* format, va_list args) {
    semTake(storedHapLock, WAIT_FOREVER);
    bool ok;
    if (storingHappenings) {
        ok = format == nullptr ? StoreHappening(happening) : StoreHappeningStr(happening, format, args);
    } else if (teeHr == nullptr) {
        ok = false;
    } else if (format == nullptr) {
        ok = teeHr->write(teeHr, happening) == 0;
    } else {
        ok = teeHr->vWriteString(teeHr, happening, format, args) == 0;
    }
    semGive(storedHapLock);
    return ok ? hap_hapReported : hap_fail;
}

Qzl_Happening Reporter::ReportHappening(Qzl_Happening happening) {
    va_list none{};
    return report(happening, nullptr, none);
}

Qzl_Happening Reporter::ReportHappening(Qzl_Happening happening, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Qzl_Happening result = report(happening, format, args);
    va_end(args);
    return result;
}

void Reporter::ReportStoredHappenings() {
    if (qzlManager == nullptr) {
        vantor1_printf(logLevelFault,
                       "FAULT: Reporter::ReportStoredHappenings():Invalid QzlManager object (QZL Sub-System not "
                       "initialised?).\n");
        return;
    }
    teeHr = qzlManager->GetHrTeeHandle();
    semTake(storedHapLock, WAIT_FOREVER);
    storingHappenings = false;
    for (int i = 0; i < numStoredHaps && teeHr != nullptr; ++i) {
        if (isNothingToReport(storedHap[i])) continue;
        if (storedHapStr[i][0] == '\0') teeHr->write(teeHr, storedHap[i]);
        else teeHr->writeString(teeHr, storedHap[i], "%s", storedHapStr[i]);
    }
    semGive(storedHapLock);
}

Qzl_Happening Reporter::EnableInternalHappenings() {
    showInternalHaps = true;
    return hap_OK;
}

Qzl_Happening Reporter::DisableInternalHappenings() {
    showInternalHaps = false;
    return hap_OK;
}
