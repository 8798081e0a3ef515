// The application's reporter of errors and happenings outside the command
// path (hardware drivers, screens, diagnostic commands): it logs errors with
// their source location and SCPI text, and hands happenings to the
// framework's happening tee, which passes them on to the display's message
// reporters.  Happenings reported before the framework is up are stored, at
// most 100, and delivered in their order by ReportStoredHappenings.
#pragma once

#include <cstdarg>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_types.h"

struct HrScpiHandle;
struct Hr_TeeHandle;
struct Mcat_Info;
struct Mcat_MessageNode;

class Reporter {
public:
    Reporter();
    ~Reporter();  // the reporter is not meant to be destroyed: reports an assertion

    // Logs the error with file, line and its SCPI text, then reports it;
    // hap_OK and hap_hapReported come back at once.
    Qzl_Happening ReportError(Qzl_Happening happening, const char* file, int line);
    // hap_hapReported when stored or delivered, hap_fail otherwise (also for a full store).
    Qzl_Happening ReportHappening(Qzl_Happening happening);
    Qzl_Happening ReportHappening(Qzl_Happening happening, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Switches from storing to delivering through the framework's tee; needs qzlManager.
    void ReportStoredHappenings();
    Qzl_Happening EnableInternalHappenings();
    Qzl_Happening DisableInternalHappenings();
    const char* GetHrHapErrorText(Qzl_Happening happening);

    static bool storingHappenings;  // true until the stored happenings are delivered
    static bool showInternalHaps;

private:
    Qzl_Happening report(Qzl_Happening happening, const char* format, va_list args);

    // The stored happenings and the switch from storing to reporting; the tee's
    // lock is taken inside it.
    SEM_ID storedHapLock;
    MemoryHandle memMgr;
    HrScpiHandle* scpiHr;
    Hr_TeeHandle* teeHr;
};

extern Reporter* reporter;

// ---- the store of happenings reported before the framework is up ---------------------
inline constexpr int maxStoredHaps = 100;
inline constexpr int maxHapSize = 40;  // text bytes, the NUL included

// Each false when the store is full; texts longer than 39 characters are cut.
bool StoreHappening(Qzl_Happening happening);
bool StoreHappeningStr(Qzl_Happening happening, const char* format, va_list args);
bool StoreHappeningMcat(Qzl_Happening happening, const Mcat_MessageNode* message, va_list args);
// The message's english text (or its default language's); "" when the
// message is missing or not in the catalogue.
const char* McatGetMessage(const Mcat_Info* catalogue, const Mcat_MessageNode* message);
int GetNumStoredHaps();
Qzl_Happening GetStoredHap(int index);
const char* GetStoredHapStr(int index);  // "" for no text

// Tests only: back to the load-time state (empty store, storing).
void reporter_resetStore();
